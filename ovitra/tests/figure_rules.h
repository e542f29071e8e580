#pragma once

#include "testing/sheet_geometry.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The figure's parameters and the lattice as the window's rules set them, step
// by step, worked out here from the rules alone; the tenth-scale sizes are
// worked out at each lattice pass, from the parameters of that moment.
struct FigureByTheRules {
    int16_t ellipseA = 100, circleR = 50, circleX = 80, circleY = 60, circleZ = 50;
    float ellipseBA = 0.5f;
    float ellipseATenth = 0, circleXTenth = 0, circleYTenth = 0, circleRTenth = 0, circleZTenth = 0;
    int dx = 50, dy = 50;

    void apply(const kit::testing::UserStep& step) {
        const auto is = [&](const char* name) { return std::strcmp(step.control, name) == 0; };
        const auto value = static_cast<int16_t>(step.value);
        if (is("HScroll1"))
            ellipseA = value;
        else if (is("HScroll2"))
            ellipseBA = static_cast<float>(step.value / 100.0);
        else if (is("HScroll3"))
            circleR = value;
        else if (is("HScroll4"))
            circleX = value;
        else if (is("HScroll5"))
            circleY = value;
        else if (is("HScroll6"))
            circleZ = value;
        if (is("HScroll7"))
            dx = step.value;
        if (is("HScroll8"))
            dy = step.value;
        if (is("Command2") || is("HScroll7") || is("HScroll8") || is("HScroll9") || is("HScroll10")) {
            ellipseATenth = static_cast<float>(ellipseA / 10.0);
            circleXTenth = static_cast<float>(circleX / 10.0);
            circleYTenth = static_cast<float>(circleY / 10.0);
            circleRTenth = static_cast<float>(circleR / 10.0);
            circleZTenth = static_cast<float>(circleZ / 10.0);
        }
    }
    static FigureByTheRules after(const std::vector<kit::testing::UserStep>& steps) {
        FigureByTheRules figure;
        for (const kit::testing::UserStep& step : steps)
            figure.apply(step);
        return figure;
    }

    // The ellipse and the three circles of a copy centred on (cx, cy): the
    // ellipse's half-axes by the aspect rule, a radius counted across.
    std::vector<kit::testing::SheetFigure> figures(double cx, double cy) const {
        const double a = ellipseA, ba = ellipseBA;
        const double across = ba <= 1 ? a : a / ba, down = ba <= 1 ? a * ba : a;
        // The printed figure is the black union of its four shapes.
        return {{"ellipse", cx, cy, across, down, {1, 2, 3}},
                {"lower right circle", cx + circleX, cy + circleY, double(circleR), double(circleR), {0, 2, 3}},
                {"lower left circle", cx - circleX, cy + circleY, double(circleR), double(circleR), {0, 1, 3}},
                {"upper circle", cx, cy - circleZ, double(circleR), double(circleR), {0, 1, 2}}};
    }
};
