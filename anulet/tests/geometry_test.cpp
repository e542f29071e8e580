/*
 * Checks the geometry of printed sheets against radii and pitch worked out independently of the
 * window. Each row names a paper with its margins, the user steps to take and, where needed, a
 * print chain. The shared test gets a factory for the window and two functions that replay the
 * row's steps through RingByTheRules, one for the figures expected at a node and one for the
 * pitch.
 */
#include "anulet/form1.h"
#include "anulet/tests/ring_rules.h"
#include "testing/sheet_geometry.h"

#include <QApplication>
#include <QtTest>

using namespace kit::testing;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    constexpr int click = UserStep::kClick;
    // An inch is 72 points or 25.4 mm, which makes about 2.83 points per mm; a margin of 8 points
    // is thus 2.82 mm and one of 16 points 5.64 mm.
    constexpr double kPointsPerMm = 72 / 25.4;
    // The copies stand on their nodes: no jitter is ever set.
    const std::vector<GeometryRow> rows{
        {"custom 150 x 200 mm, landscape, margins 5, 3, 8, 12 mm",
         {"150x200mm", 150, 200, 5, 3, 8, 12, true},
         {{"Command1", click}, {"HScroll1", 50}, {"HScroll3", 20}, {"HScroll8", 40}}},
        {"A4, portrait, margins 6.35 mm all round",
         {"A4", 210, 297, 6.35, 6.35, 6.35, 6.35, false},
         {{"HScroll2", 150}, {"HScroll1", 70}, {"HScroll3", 35}, {"HScroll7", 60}}},
        {"driverless printer of PWG raster, A4, its margins 3.4, 3, 5, 12.7 mm",
         {"A4", 210, 297, 3.4, 3, 5, 12.7, false},
         {{"HScroll1", 60}, {"HScroll3", 25}},
         Chain::DriverlessPwgRaster},
        // The driver's margins: 8 points at the sides and the bottom, 16 at the top.
        {"raster driver brlaser (Brother DCP-1510), A4, its margins 2.82, 5.64, 2.82, 2.82 mm",
         {"A4", 210, 297, 8 / kPointsPerMm, 16 / kPointsPerMm, 8 / kPointsPerMm, 8 / kPointsPerMm, false},
         {{"HScroll2", 120}, {"HScroll1", 45}, {"HScroll3", 30}},
         Chain::DriverRaster,
         "drv:///brlaser.drv/br1510.ppd"},
        {"driverless printer of PWG raster, queue default print-scaling fit, A4, its margins 3.4, 3, 5, 12.7 mm",
         {"A4", 210, 297, 3.4, 3, 5, 12.7, false},
         {{"HScroll1", 60}, {"HScroll3", 25}},
         Chain::DriverlessPwgRaster,
         nullptr,
         {"-o", "print-scaling-default=fit"}},
    };
    SheetGeometryTest test({
                               [] { return std::make_unique<anulet::Form1>(); },
                               [](const GeometryRow& row, int, int nodeX, int nodeY) {
                                   // The steps are replayed in their order. For the portrait A4
                                   // row, HScroll2 at 150 makes both radii 150, HScroll1 at 70
                                   // brings rIn to about 105, and HScroll3 at 35 sets the dot.
                                   const RingByTheRules ring = RingByTheRules::after(row.steps);
                                   // A black disk, a white one on it and a black dot on both.
                                   return std::vector<SheetFigure>{
                                       {"outer edge", double(nodeX), double(nodeY), ring.rOut, ring.rOut, {}},
                                       {"inner edge", double(nodeX), double(nodeY), ring.rIn, ring.rIn, {2}},
                                       {"centre dot", double(nodeX), double(nodeY), ring.rCenter, ring.rCenter, {}},
                                   };
                               },
                               [](const GeometryRow& row) {
                                   // A pitch that no step touches keeps its start of 50: the first
                                   // row moves only HScroll8, so it expects 50 by 40.
                                   const RingByTheRules ring = RingByTheRules::after(row.steps);
                                   return std::pair{ring.dx, ring.dy};
                               },
                           },
                           rows);
    return QTest::qExec(&test, argc, argv);
}
