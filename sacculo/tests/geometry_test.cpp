/*
 * Checks where the grains land on printed sheets for several papers, margins and printer chains.
 * Each row names a page and the user steps before printing; SheetGeometryTest gets a way to build
 * the window and two callbacks giving the expected circles and spacing. The expectations come from
 * PollenByTheRules, which replays the row's steps.
 */
#include "sacculo/form1.h"
#include "sacculo/tests/pollen_rules.h"
#include "testing/sheet_geometry.h"

#include <QApplication>
#include <QtTest>

using namespace kit::testing;

// Written out instead of QTEST_MAIN because the test object needs constructor arguments.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    constexpr int click = UserStep::kClick;
    // Every copy is turned by its own random angle; the copies stand on their nodes.
    const std::vector<GeometryRow> rows{
        {"A4, portrait, margins 8, 3, 12, 5 mm (a unit down 7.5 % longer than across), da 1",
         {"A4", 210, 297, 8, 3, 12, 5, false},
         {{"Command1", click}, {"HScroll11", 100}}},
        {"Letter, portrait, no margins (units across and down equal), size 1.2, da 3.14",
         {"Letter", 215.9, 279.4, 0, 0, 0, 0, false},
         {{"Command1", click}, {"HScroll2", 120}, {"HScroll11", 314}}},
        {"A4, portrait, margins 8, 3, 12, 5 mm, da 0.05 (a few dozen copies to each step of turn)",
         {"A4", 210, 297, 8, 3, 12, 5, false},
         {{"Command1", click}, {"HScroll11", 5}}},
        {"driverless printer of PWG raster, Letter, its margins 3.4, 3, 5, 12.7 mm, da 0.05",
         {"Letter", 215.9, 279.4, 3.4, 3, 5, 12.7, false},
         {{"Command1", click}, {"HScroll11", 5}},
         Chain::DriverlessPwgRaster},
        {"A4, landscape, margins 3.4, 3, 5, 12.7 mm, da 0.5, dx 60",
         {"A4", 210, 297, 3.4, 3, 5, 12.7, true},
         {{"Command1", click}, {"HScroll11", 50}, {"HScroll7", 60}}},
        {"driverless printer of PWG raster, Letter, its margins 3.4, 3, 5, 12.7 mm, da 2",
         {"Letter", 215.9, 279.4, 3.4, 3, 5, 12.7, false},
         {{"Command1", click}, {"HScroll11", 200}},
         Chain::DriverlessPwgRaster},
        {"driverless printer of PWG raster, queue default print-scaling fit, Letter, its margins 3.4, 3, 5, 12.7 mm, "
         "da 2",
         {"Letter", 215.9, 279.4, 3.4, 3, 5, 12.7, false},
         {{"Command1", click}, {"HScroll11", 200}},
         Chain::DriverlessPwgRaster,
         nullptr,
         {"-o", "print-scaling-default=fit"}},
    };
    SheetGeometryTest test({
                               [] { return std::make_unique<sacculo::Form1>(); },
                               [](const GeometryRow& row, int copy, int nodeX, int nodeY) {
                                   // The model is rebuilt for every copy, so the angle depends
                                   // only on the steps and the copy's number, not on the order of
                                   // the calls.
                                   const PollenByTheRules pollen = PollenByTheRules::after(row.steps);
                                   return pollen.circles(nodeX, nodeY, pollen.printedAngle(copy));
                               },
                               [](const GeometryRow& row) {
                                   const PollenByTheRules pollen = PollenByTheRules::after(row.steps);
                                   return std::pair{pollen.dx, pollen.dy};
                               },
                           },
                           rows);
    // qExec returns the number of failed tests, so the exit code is zero only when all pass.
    return QTest::qExec(&test, argc, argv);
}
