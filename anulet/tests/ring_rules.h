#pragma once

#include "testing/sheet_geometry.h"

#include <cstring>
#include <vector>

// The ring's values as the window's rules set them, step by step, worked out
// here from the rules alone: a slider's value divided in double precision and
// stored in single, products in single precision, each tenth-scale radius its
// radius over ten; a new size keeps the ratio that the ratio slider shows.
struct RingByTheRules {
    float rOut = 100, rIn = 100, rCenter = 10;
    float rOutTenth = 10, rInTenth = 10, rCenterTenth = 1;
    float inOutRatio = 0, sizeFactor = 0;
    int dx = 50, dy = 50;
    int ratioSlider = 100;

    void apply(const kit::testing::UserStep& step) {
        const auto is = [&](const char* name) { return std::strcmp(step.control, name) == 0; };
        if (is("HScroll1")) {
            ratioSlider = step.value;
            inOutRatio = static_cast<float>(step.value / 100.0);
            rIn = rOut * inOutRatio;
            rOutTenth = rOut / 10;
            rInTenth = rIn / 10;
            rCenterTenth = rCenter / 10;
        } else if (is("HScroll2")) {
            sizeFactor = static_cast<float>(step.value / 100.0);
            rOut = 100 * sizeFactor;
            rIn = rOut * static_cast<float>(ratioSlider / 100.0);
            rOutTenth = rOut / 10;
            rInTenth = rIn / 10;
        } else if (is("HScroll3")) {
            rCenter = static_cast<float>(step.value);
            rCenterTenth = rCenter / 10;
        } else if (is("Command2")) {
            dx = dy = 50;
        } else if (is("HScroll7")) {
            dx = step.value;
        } else if (is("HScroll8")) {
            dy = step.value;
        }
    }
    static RingByTheRules after(const std::vector<kit::testing::UserStep>& steps) {
        RingByTheRules ring;
        for (const kit::testing::UserStep& step : steps)
            ring.apply(step);
        return ring;
    }
};
