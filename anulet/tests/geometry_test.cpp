#include "anulet/form1.h"
#include "anulet/tests/ring_rules.h"
#include "testing/sheet_geometry.h"

#include <QApplication>
#include <QtTest>

using namespace kit::testing;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    constexpr int click = UserStep::kClick;
    constexpr double kPointsPerMm = 72 / 25.4;
    // The copies stand on their nodes: no jitter is ever set.
    std::vector<GeometryRow> rows{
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
        {"raster driver brlaser (Brother DCP-1510), A4 of 595 x 842 pt, its margins 2.82, 5.64, 2.82, 2.82 mm",
         {"A4", 595 / kPointsPerMm, 842 / kPointsPerMm, 8 / kPointsPerMm, 16 / kPointsPerMm, 8 / kPointsPerMm,
          8 / kPointsPerMm, false, 210, 297},
         {{"HScroll2", 120}, {"HScroll1", 45}, {"HScroll3", 30}},
         Chain::DriverRaster,
         "drv:///brlaser.drv/br1510.ppd",
         {},
         0.02},
        {"driverless printer of PWG raster, queue default print-scaling fit, A4, its margins 3.4, 3, 5, 12.7 mm",
         {"A4", 210, 297, 3.4, 3, 5, 12.7, false},
         {{"HScroll1", 60}, {"HScroll3", 25}},
         Chain::DriverlessPwgRaster,
         nullptr,
         {"-o", "print-scaling-default=fit"}},
        // The same driver on A6, which it sizes 297 x 420 pt; its margins 8 pt, 16 at the top.
        {"raster driver brlaser (Brother DCP-1510), A6 of 297 x 420 pt, its margins 2.82, 5.64, 2.82, 2.82 mm",
         {"A6", 297 / kPointsPerMm, 420 / kPointsPerMm, 8 / kPointsPerMm, 16 / kPointsPerMm, 8 / kPointsPerMm,
          8 / kPointsPerMm, false, 105, 148},
         {{"HScroll2", 120}, {"HScroll1", 45}, {"HScroll3", 30}},
         Chain::DriverRaster,
         "drv:///brlaser.drv/br1510.ppd",
         {"-o", "PageSize=A6"},
         0.02},
        // Top and bottom, left and right margins apart by half a lattice step and more.
        {"A4, portrait, margins 3, 14, 9.5, 4 mm",
         {"A4", 210, 297, 3, 14, 9.5, 4, false},
         {{"HScroll1", 60}, {"HScroll3", 25}},
         Chain::PdfQueue,
         nullptr,
         {},
         0.02},
        {"A4, landscape, margins 3, 14, 9.5, 4 mm",
         {"A4", 210, 297, 3, 14, 9.5, 4, true},
         {{"HScroll1", 60}, {"HScroll3", 25}},
         Chain::PdfQueue,
         nullptr,
         {},
         0.02},
    };
    // Queue defaults that would add a page, take the page away, mirror it,
    // frame it or turn it the other way, on a PPD queue and on a simulated IPP
    // Everywhere printer of PWG raster and of PDF: the sheet prints as laid out.
    // Reverse landscape is laid out as landscape, reverse portrait as portrait.
    const struct {
        const char* option;
        bool landscape;
    } queueDefaults[] = {
        {"job-sheets-default=standard", false},
        {"page-set-default=even", false},
        {"page-ranges-default=2", false},
        {"mirror-default=true", false},
        {"page-border-default=double-thick", false},
        {"booklet-default=true", false},
        {"orientation-requested-default=5", true},
        {"orientation-requested-default=6", false},
    };
    const struct {
        Chain chain;
        const char* name;
    } chains[] = {{Chain::PdfQueue, "PPD queue"},
                  {Chain::DriverlessPwgRaster, "driverless printer of PWG raster"},
                  {Chain::DriverlessPdf, "driverless printer of PDF"}};
    std::vector<std::string> names;
    for (const auto& chain : chains)
        for (const auto& queueDefault : queueDefaults)
            names.push_back(std::string(chain.name) + ", queue default " + queueDefault.option +
                            ", A4, margins 3.4, 3, 5, 12.7 mm");
    size_t name = 0;
    for (const auto& chain : chains)
        for (const auto& queueDefault : queueDefaults)
            rows.push_back({names[name++].c_str(),
                            {"A4", 210, 297, 3.4, 3, 5, 12.7, queueDefault.landscape},
                            {{"HScroll1", 60}, {"HScroll3", 25}},
                            chain.chain,
                            nullptr,
                            {"-o", queueDefault.option},
                            0.02});
    SheetGeometryTest test({
                               [] { return std::make_unique<anulet::Form1>(); },
                               [](const GeometryRow& row, int, int nodeX, int nodeY) {
                                   const RingByTheRules ring = RingByTheRules::after(row.steps);
                                   // A black disk, a white one on it and a black dot on both.
                                   return std::vector<SheetFigure>{
                                       {"outer edge", double(nodeX), double(nodeY), ring.rOut, ring.rOut, {}},
                                       {"inner edge", double(nodeX), double(nodeY), ring.rIn, ring.rIn, {2}},
                                       {"centre dot", double(nodeX), double(nodeY), ring.rCenter, ring.rCenter, {}},
                                   };
                               },
                               [](const GeometryRow& row) {
                                   const RingByTheRules ring = RingByTheRules::after(row.steps);
                                   return std::pair{ring.dx, ring.dy};
                               },
                           },
                           rows);
    return QTest::qExec(&test, argc, argv);
}
