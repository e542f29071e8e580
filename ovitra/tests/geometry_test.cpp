/*
 * Checks the geometry of the sheet for two papers with different margins and slider steps. The
 * expected shapes and node spacing come from FigureByTheRules, which replays each row's steps
 * without using the window's own state.
 */
#include "ovitra/form1.h"
#include "ovitra/tests/figure_rules.h"
#include "testing/sheet_geometry.h"

#include <QApplication>
#include <QtTest>

using namespace kit::testing;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The copies stand on their nodes: no jitter is ever set.
    const std::vector<GeometryRow> rows{
        {"Letter, landscape, margins 6.35, 4.23, 3.18, 8.47 mm, flat ellipse",
         {"Letter", 215.9, 279.4, 6.35, 4.23, 3.18, 8.47, true},
         {{"HScroll3", 30}, {"HScroll2", 40}, {"HScroll5", 45}}},
        {"A4, portrait, margins 4, 10, 6, 15 mm, upright ellipse",
         {"A4", 210, 297, 4, 10, 6, 15, false},
         {{"HScroll1", 80},
          {"HScroll2", 150},
          {"HScroll3", 25},
          {"HScroll4", 90},
          {"HScroll6", 100},
          {"HScroll8", 60}}},
    };
    SheetGeometryTest test({
                               [] { return std::make_unique<ovitra::Form1>(); },
                               [](const GeometryRow& row, int, int nodeX, int nodeY) {
                                   // In the second row ellipseA is 80 and the aspect 1.5, so the
                                   // ellipse must reach 80 / 1.5 = 53.3 across and 80 down.
                                   return FigureByTheRules::after(row.steps).figures(nodeX, nodeY);
                               },
                               [](const GeometryRow& row) {
                                   // The spacing follows from the steps too: the second row sets
                                   // dy to 60 and leaves dx at 50.
                                   const FigureByTheRules figure = FigureByTheRules::after(row.steps);
                                   return std::pair{figure.dx, figure.dy};
                               },
                           },
                           rows);
    return QTest::qExec(&test, argc, argv);
}
