#include "ovitra/form1.h"
#include "ovitra/tests/figure_rules.h"
#include "testing/private_cups.h"
#include "testing/sheet_truth.h"
#include "testing/window_helpers.h"
#include "testing/window_set_ups.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace kit::testing;

namespace {

constexpr double kMmPerPoint = 25.4 / 72;
constexpr double kPixelsPerMm = 1200 / 25.4;

// Statement paper (396 x 612 pt) with 18 pt margins left and right and 36 pt
// top and bottom (360 x 540 pt printable); one sheet unit is the printable
// width over the paper's width in twips across, and the printable height
// over its height down.
const double kUnitAcross = 360 * kMmPerPoint / (5.5 * 1440), kUnitDown = 540 * kMmPerPoint / (8.5 * 1440);

// A figure of the record: its centre from the copy's centre in sheet units
// (y downwards), and its half-axes in units across.
struct Shape {
    double x, y, across, down;
};

std::vector<Shape> figureOf(const RecordFile& record) {
    std::vector<Shape> shapes;
    for (const auto& value : record.object("object").value("figures").toArray()) {
        const QJsonObject f = value.toObject();
        shapes.push_back({f.value("x_units").toDouble(), f.value("y_units").toDouble(),
                          f.value("radius_across_units").toDouble(), f.value("radius_down_units").toDouble()});
    }
    return shapes;
}

}  // namespace

class OvitraSheetFiles : public QObject, public SheetFilesSetUp {
    Q_OBJECT

private slots:
    void initTestCase() { SHEET_SET_UP(startSheetFiles()); }

    // The record's description field by field: each slider as its read-out
    // shows it, each size and figure as the rules give them, and the figure
    // drawn from the record alone is the one on the printed page at 1200 dpi,
    // copy by copy.
    void theRecordIsTheSlidersTheRulesAndThePage() {
        auto form = std::make_unique<ovitra::Form1>();
        activate(*form);
        const std::vector<UserStep> steps{{"HScroll1", 120}, {"HScroll2", 70}, {"HScroll3", 30},  {"HScroll4", 60},
                                          {"HScroll5", 40},  {"HScroll6", 70}, {"HScroll7", 100}, {"HScroll8", 100}};
        for (const UserStep& step : steps)
            slide(*form, step.control, step.value);
        const FigureByTheRules rules = FigureByTheRules::after(steps);
        const QString pdf = folder->filePath("figures.pdf");
        const RecordFile record = pressAndSavePrinted(*form, *cups, "Small", pdf);
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
        QCOMPARE(record.object("printed").value("queue").toString(), QString("Small"));

        const QJsonObject settings = record.object("settings");
        const std::pair<const char*, const char*> shown[] = {
            {"Ellipse a", "120"}, {"Ellipse b/a", "0.7"}, {"r-circle", "30"}, {"x-circle", "60"}, {"y-circle", "40"},
            {"z-circle", "70"},   {"dx", "1000"},         {"dy", "1000"},     {"Stx", "0"},       {"Sty", "0"}};
        QCOMPARE(settings.size(), 10);
        for (const auto& [caption, readout] : shown)
            QVERIFY2(settings.value(caption).toString() == readout,
                     qPrintable(QString("%1: %2").arg(caption, settings.value(caption).toString())));
        const QJsonObject sizes = record.object("object").value("sizes").toObject();
        const std::pair<const char*, double> lengths[] = {{"ellipse_a_mm", rules.ellipseA},
                                                          {"circle_r_mm", rules.circleR},
                                                          {"circle_x_mm", rules.circleX},
                                                          {"circle_y_mm", rules.circleY},
                                                          {"circle_z_mm", rules.circleZ}};
        for (const auto& [name, units] : lengths)
            QVERIFY2(std::fabs(sizes.value(name).toDouble() - units * kUnitAcross) < 1e-12,
                     qPrintable(QString("%1 = %2, the rules give %3")
                                    .arg(name)
                                    .arg(sizes.value(name).toDouble())
                                    .arg(units * kUnitAcross)));
        QCOMPARE(sizes.value("ellipse_b_over_a").toDouble(), double(rules.ellipseBA));

        const std::vector<Shape> shapes = figureOf(record);
        const std::vector<SheetFigure> expected = rules.figures(0, 0);
        QCOMPARE(shapes.size(), expected.size());
        for (size_t i = 0; i < shapes.size(); ++i) {
            const Shape& s = shapes[i];
            const SheetFigure& e = expected[i];
            QVERIFY2(std::fabs(s.x - e.x) < 1e-9 && std::fabs(s.y - e.y) < 1e-9 &&
                         std::fabs(s.across - e.across) < 1e-4 && std::fabs(s.down - e.down) < 1e-4,
                     qPrintable(QString("%1: (%2, %3) half-axes %4 x %5 units in the record, the rules give (%6, %7) "
                                        "%8 x %9")
                                    .arg(e.name)
                                    .arg(s.x)
                                    .arg(s.y)
                                    .arg(s.across)
                                    .arg(s.down)
                                    .arg(e.x)
                                    .arg(e.y)
                                    .arg(e.across)
                                    .arg(e.down)));
        }

        // Each whole copy on the page is the union of the record's figures
        // at the record's centre: its centroid within 0.05 mm, under 2 % of
        // its pixels differing (the edges' pixels make about 1 %).
        const GreyPage page = renderFirstPage(pdf, 1200);
        QVERIFY(page.width > 0);
        const double reach = 140;  // units: the upper circle's top, 70 + 30, and the ellipse's 120 across
        int whole = 0;
        for (const RecordRow& row : record.rows) {
            if (row.placement != "whole")
                continue;
            ++whole;
            const int half = int(std::ceil(reach * kUnitAcross * kPixelsPerMm)) + 8;
            const int px = int(row.x * kPixelsPerMm), py = int(row.y * kPixelsPerMm);
            long covered = 0, differing = 0;
            double coveredX = 0, coveredY = 0, darkX = 0, darkY = 0;
            long dark = 0;
            for (int j = py - half; j <= py + half; ++j)
                for (int i = px - half; i <= px + half; ++i) {
                    const double mx = (i + 0.5) / kPixelsPerMm, my = (j + 0.5) / kPixelsPerMm;
                    bool inside = false;
                    for (const Shape& s : shapes) {
                        const double dx = (mx - row.x - s.x * kUnitAcross) / (s.across * kUnitAcross);
                        const double dy = (my - row.y - s.y * kUnitDown) / (s.down * kUnitAcross);
                        inside = inside || dx * dx + dy * dy <= 1;
                    }
                    const bool ink = page.dark(i, j);
                    differing += inside != ink;
                    if (inside)
                        ++covered, coveredX += mx, coveredY += my;
                    if (ink)
                        ++dark, darkX += mx, darkY += my;
                }
            const QString where = QString("copy %1 at (%2, %3) mm").arg(row.index).arg(row.x).arg(row.y);
            QVERIFY2(covered > 0 && dark > 0, qPrintable(where));
            const double off = std::hypot(coveredX / double(covered) - darkX / double(dark),
                                          coveredY / double(covered) - darkY / double(dark));
            QVERIFY2(off < 0.05, qPrintable(where + QString(": the figure's centroid is %1 mm off").arg(off)));
            QVERIFY2(double(differing) < 0.02 * double(covered),
                     qPrintable(where + QString(": %1 of %2 pixels differ").arg(differing).arg(covered)));
        }
        QCOMPARE(whole, record.whole);
        QVERIFY(whole > 0);
    }

    // The tooltip and the status line count the next press's copies on the
    // paper and the whole ones among them before it, as its record does.
    void theNextPressIsCountedBeforeIt() {
        ovitra::Form1 form;
        activate(form);
        checkTheNextPressIsCounted(form, *cups, *folder);
    }
};

QTEST_MAIN(OvitraSheetFiles)
#include "sheet_file_test.moc"
