#include "kit/core/check_page.h"
#include "kit/qt/scale_check.h"
#include "kit/qt/scan_check_dialog.h"
#include "kit/qt/scan_image.h"
#include "sacculo/form1.h"
#include "testing/ipp_everywhere_printer.h"
#include "testing/paper_picture.h"
#include "testing/private_cups.h"
#include "testing/scan_sheets.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

// The scale check page measured on paper, as poppler renders it and as a
// printer receives it; scans of printed sheets checked from the command
// line, from the window's dialog, and from a printer's raster of a press.

using namespace kit::testing;

namespace {

constexpr double kMmPerPoint = 25.4 / 72;

// A bar found on a picture of the page: dark along one row (or column) for
// more than 50 mm, its length the ink along its middle row, ends antialiased
// or not.
struct MeasuredBar {
    bool across;
    double lengthMm;
};

std::vector<MeasuredBar> barsAlong(const std::vector<unsigned char>& grey, int width, int height, double dpi,
                                   bool across) {
    const int lines = across ? height : width, along = across ? width : height;
    auto at = [&](int line, int i) {
        return across ? grey[static_cast<size_t>(line) * static_cast<size_t>(width) + static_cast<size_t>(i)]
                      : grey[static_cast<size_t>(i) * static_cast<size_t>(width) + static_cast<size_t>(line)];
    };
    const double least = 50 / 25.4 * dpi;
    struct Run {
        int line, start, end;
    };
    std::vector<std::vector<Run>> groups;
    int lastLine = -2;
    for (int line = 0; line < lines; ++line) {
        Run best{line, 0, 0};
        for (int i = 0; i < along;) {
            if (at(line, i) >= 128) {
                ++i;
                continue;
            }
            const int start = i;
            while (i < along && at(line, i) < 128)
                ++i;
            if (i - start > best.end - best.start)
                best = {line, start, i};
        }
        if (best.end - best.start < least)
            continue;
        if (line != lastLine + 1)
            groups.emplace_back();
        groups.back().push_back(best);
        lastLine = line;
    }
    std::vector<MeasuredBar> bars;
    for (const std::vector<Run>& rows : groups) {
        const Run& middle = rows[rows.size() / 2];
        double ink = 0;
        for (int i = std::max(0, middle.start - 3); i < std::min(along, middle.end + 3); ++i)
            ink += (255.0 - at(middle.line, i)) / 255.0;
        bars.push_back({across, ink / dpi * 25.4});
    }
    return bars;
}

std::vector<MeasuredBar> barsOf(const std::vector<unsigned char>& grey, int width, int height, double dpiX,
                                double dpiY) {
    std::vector<MeasuredBar> bars = barsAlong(grey, width, height, dpiX, true);
    for (const MeasuredBar& bar : barsAlong(grey, width, height, dpiY, false))
        bars.push_back(bar);
    return bars;
}

// What the bars must be on a paper whose printable area is `printableMm`
// and whose paper is `twips` across and down: 100 mm, and the largest whole
// thousand of units within 100 mm, one unit being the printable length over
// the paper's twips.
struct ExpectedBar {
    bool across;
    double lengthMm;
    QString label;
};
std::vector<ExpectedBar> expectedBars(QSizeF printableMm, QSize twips) {
    std::vector<ExpectedBar> bars;
    for (const bool across : {true, false}) {
        const double unit = across ? printableMm.width() / twips.width() : printableMm.height() / twips.height();
        const int units = 1000 * static_cast<int>(std::floor(100 / (1000 * unit)));
        const QString way = across ? " across" : " down";
        bars.push_back({across, 100, "100.0 mm" + way});
        bars.push_back({across, units * unit,
                        QLocale(QLocale::English).toString(units) +
                            " units = " + QString::number(units * unit, 'f', 2) + " mm" + way});
    }
    return bars;
}

// Each bar found is one expected, within 0.05 mm; none is left over.
void compareBars(const std::vector<MeasuredBar>& found, const std::vector<ExpectedBar>& expected) {
    QString seen;
    for (const MeasuredBar& bar : found)
        seen += QString(" %1 %2 mm;").arg(bar.across ? "across" : "down").arg(bar.lengthMm, 0, 'f', 4);
    QVERIFY2(found.size() == expected.size(), qPrintable("bars found:" + seen));
    std::vector<bool> used(found.size());
    double farthest = 0;
    for (const ExpectedBar& want : expected) {
        bool matched = false;
        for (size_t i = 0; i < found.size() && !matched; ++i)
            if (!used[i] && found[i].across == want.across && std::fabs(found[i].lengthMm - want.lengthMm) < 0.05) {
                used[i] = matched = true;
                farthest = std::max(farthest, std::fabs(found[i].lengthMm - want.lengthMm));
            }
        QVERIFY2(matched,
                 qPrintable(QString("no bar of %1 mm (%2); bars found:").arg(want.lengthMm).arg(want.label) + seen));
    }
    qInfo("bars:%s farthest from its label %.4f mm", qPrintable(seen), farthest);
}

QString textOf(const QString& pdf) {
    QProcess poppler;
    poppler.start("pdftotext", {"-raw", pdf, "-"});
    poppler.waitForFinished(60000);
    // Words of turned text come a line each.
    return QString::fromUtf8(poppler.readAllStandardOutput()).simplified();
}

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};
Run runSacculo(const QStringList& arguments) {
    QProcess cli;
    cli.start(SACCULO_BINARY, arguments);
    Run run;
    if (!cli.waitForFinished(120000))
        return run;
    run.exitCode = cli.exitCode();
    run.out = cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    return run;
}

// A scan written as a PNG, with its resolution where `dpi` is above 0.
QString writeScan(const kit::GreyScan& scan, const QString& name, int dpi) {
    QImage image(scan.width, scan.height, QImage::Format_Grayscale8);
    for (int y = 0; y < scan.height; ++y)
        std::copy_n(scan.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(scan.width), scan.width,
                    image.scanLine(y));
    if (dpi > 0) {
        image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    } else {
        // What Qt writes when nothing was set: no scanner writes it.
        const QImage unstated(1, 1, QImage::Format_Grayscale8);
        image.setDotsPerMeterX(unstated.dotsPerMeterX());
        image.setDotsPerMeterY(unstated.dotsPerMeterY());
    }
    image.save(name, "PNG");
    return name;
}

// A4 with the whole sheet printable, as the command line lays it out without a printer.
kit::PdfPageGeometry wholeA4() {
    const double w = 210 / kMmPerPoint, h = 297 / kMmPerPoint;
    return {w, h, 0, 0, w, h};
}

}  // namespace

class SacculoScaleCheck : public QObject {
    Q_OBJECT

    ScratchFolder folder;

    QString file(const QString& name) const { return QString::fromStdString((folder.path() / name.toStdString())); }

private slots:
    // The bars of check pages saved from the command line on papers of its
    // own, and of one written for a printer with an office driver's margins,
    // rendered at 1200 dpi: each is as long as its label says, within
    // 0.05 mm, and the labels say what the rules give.
    void theCheckPageBarsAreAsLongAsTheirLabels() {
        struct Case {
            QString paper;
            QSizeF paperMm;
            QMarginsF marginsPt;
        };
        const kit::PdfPageGeometry office = officeA4();
        const QMarginsF officeMargins(office.printableLeft, office.printableTop,
                                      office.paperWidth - office.printableLeft - office.printableWidth,
                                      office.paperHeight - office.printableTop - office.printableHeight);
        for (const Case& c : {Case{"A4", {210, 297}, {}}, Case{"Letter", {215.9, 279.4}, {}},
                              Case{"A5", {148, 210}, {}}, Case{"office A4", {210, 297}, officeMargins}}) {
            const QString pdf = file("check-" + QString(c.paper).replace(' ', '-') + ".pdf");
            const QSize twips(static_cast<int>(std::lround(c.paperMm.width() * 1440 / 25.4)),
                              static_cast<int>(std::lround(c.paperMm.height() * 1440 / 25.4)));
            if (c.marginsPt.isNull()) {
                const Run run = runSacculo({"--save-check-page", pdf, "--paper", c.paper});
                QVERIFY2(run.exitCode == 0, run.err.constData());
            } else {
                kit::CheckPageFacts facts;
                facts.geometry = office;
                facts.unitsAcross = twips.width();
                facts.unitsDown = twips.height();
                facts.program = "Sacculo";
                facts.queue = "Office\nqueue\x1b[31m";  // outside text with control characters
                facts.paper = "A4";
                QFile out(pdf);
                QVERIFY(out.open(QIODevice::WriteOnly));
                const std::string document = kit::checkPageDocument(facts, "check", {});
                out.write(document.data(), static_cast<qint64>(document.size()));
            }
            const QSizeF printableMm(c.paperMm.width() - (c.marginsPt.left() + c.marginsPt.right()) * kMmPerPoint,
                                     c.paperMm.height() - (c.marginsPt.top() + c.marginsPt.bottom()) * kMmPerPoint);
            const std::vector<ExpectedBar> expected = expectedBars(printableMm, twips);
            const QString text = textOf(pdf);
            for (const ExpectedBar& bar : expected)
                QVERIFY2(text.contains(bar.label), qPrintable(c.paper + ": no label " + bar.label + " in\n" + text));
            QVERIFY2(text.contains("measure each bar with a ruler"), qPrintable(text));
            if (!c.marginsPt.isNull()) {
                QVERIFY2(text.contains("Printer queue: Office?queue?[31m"), qPrintable(text));
                QVERIFY(!text.contains('\x1b'));
            }
            const double dpi = 1200;
            const QRect crop(0, 0, static_cast<int>(150 / 25.4 * dpi), static_cast<int>(205 / 25.4 * dpi));
            const GreyPage page = renderFirstPage(pdf, static_cast<int>(dpi), crop);
            QVERIFY(page.width > 0);
            compareBars(barsOf(page.pixels, page.width, page.height, dpi, dpi), expected);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable("on " + c.paper));
        }

        // A printable area too small for a bar of 100 mm down and its labels is refused, not shrunk.
        kit::CheckPageFacts small;
        small.geometry = {420, 298, 10, 10, 400, 278};  // A5 landscape, 141 x 98 mm printable
        small.unitsAcross = 11906;
        small.unitsDown = 8391;
        small.paper = "A5";
        try {
            kit::checkPageDocument(small, "check", {});
            QFAIL("a check page was made on 141 x 98 mm");
        } catch (const kit::PrinterError& error) {
            QVERIFY2(QString(error.what()).contains("cannot hold the check page's bars"), error.what());
        }
    }

    // A check page printed from the window's menu to the simulated IPP
    // Everywhere printer through a driverless queue, once: its bars on the raster that the printer receives are
    // as long as their labels, within 0.05 mm, on the printer's own margins.
    void theCheckPageOnThePrintersRaster() {
        PrivateCups cups;
        if (!cups.unavailableReason().isEmpty())
            QSKIP(qPrintable("no private CUPS scheduler: " + cups.unavailableReason()));
        IppEverywherePrinter::Settings settings;
        settings.dpi = 1200;
        IppEverywherePrinter printer(settings);
        if (!printer.unavailableReason().isEmpty())
            QSKIP(qPrintable("no simulated IPP Everywhere printer: " + printer.unavailableReason()));
        QVERIFY2(cups.addDriverlessQueue("Office", printer.uri(), printer.format()), qPrintable(cups.lastError()));
        QVERIFY2(cups.setDefault("Office"), qPrintable(cups.lastError()));

        // Printed from the print button's menu, as a user does; the box says where it went.
        sacculo::Form1 form;
        form.show();
        auto* entry = form.findChild<QPushButton*>("Command4")->findChild<QAction*>("mnuPrintCheckPage");
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The status line's second line says where the page went.
        const QString told = form.findChild<QLabel*>("statusText")->text().section('\n', 1);
        QVERIFY2(told.startsWith("The scale check page was sent to Office as job "), qPrintable(told));
        QVERIFY(cups.waitUntilIdle());
        QVERIFY2(printer.waitForDocuments(1), qPrintable(printer.log()));
        QCOMPARE(printer.receivedDocuments().size(), 1);  // one press, one page
        QString error;
        std::vector<RasterPage> pages = decodeRaster(printer.receivedDocuments().value(0), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const PaperPicture& picture = pages[0].picture;
        const QMargins& m = printer.settings().margins;
        const QSizeF printableMm((21000 - m.left() - m.right()) / 100.0, (29700 - m.top() - m.bottom()) / 100.0);
        compareBars(barsOf(picture.grey, picture.width, picture.height, picture.dpiX, picture.dpiY),
                    expectedBars(printableMm, QSize(11906, 16838)));
    }

    // A real press of Sacculo's turned grains on the simulated printer, and
    // its record made again from the same seed and settings: the printer's
    // raster, read as a scan, shows scale 1 within 0.1 % across and down, no
    // turn, and at least 95 % of the whole copies.
    void aScanOfThePrintersRasterOfAPress() {
        PrivateCups cups;
        if (!cups.unavailableReason().isEmpty())
            QSKIP(qPrintable("no private CUPS scheduler: " + cups.unavailableReason()));
        IppEverywherePrinter printer;
        if (!printer.unavailableReason().isEmpty())
            QSKIP(qPrintable("no simulated IPP Everywhere printer: " + printer.unavailableReason()));
        QVERIFY2(cups.addDriverlessQueue("Office", printer.uri(), printer.format()), qPrintable(cups.lastError()));
        QVERIFY2(cups.setDefault("Office"), qPrintable(cups.lastError()));

        const QStringList settings{"--seed", "4242", "--set", "da=3.14"};
        const Run press = runSacculo(QStringList{"--print"} + settings);
        QVERIFY2(press.exitCode == 0, press.err.constData());
        const QString pdf = file("press.pdf");
        const Run saved = runSacculo(QStringList{"--save-sheet", pdf} + settings);
        QVERIFY2(saved.exitCode == 0, saved.err.constData());
        QVERIFY(cups.waitUntilIdle());
        QVERIFY2(printer.waitForDocuments(1), qPrintable(printer.log()));
        QString error;
        std::vector<RasterPage> pages = decodeRaster(printer.receivedDocuments().value(0), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const PaperPicture& picture = pages[0].picture;
        kit::GreyScan scan{picture.width, picture.height, picture.grey, picture.dpiX, picture.dpiY};
        const kit::ScanRecord record = kit::readScanRecord(file("press.csv"));
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
        const kit::ScanCheck check = kit::checkScan(scan, record.copies, record.unitAcross, record.unitDown);
        QVERIFY2(check.matches, check.reason.c_str());
        QVERIFY2(std::fabs(check.scaleAcross - 1) < 0.001, qPrintable(QString::number(check.scaleAcross, 'f', 6)));
        QVERIFY2(std::fabs(check.scaleDown - 1) < 0.001, qPrintable(QString::number(check.scaleDown, 'f', 6)));
        QVERIFY2(std::fabs(check.turnDegrees) < 0.03, qPrintable(QString::number(check.turnDegrees, 'f', 4)));
        QVERIFY(check.copiesExpected > 100);
        QVERIFY2(check.copiesFound >= 0.95 * check.copiesExpected,
                 qPrintable(QString("%1 of %2").arg(check.copiesFound).arg(check.copiesExpected)));
        qInfo(
            "printer's raster of a press: scale %.5f across, %.5f down, turn %.4f degrees, %d of %d copies, "
            "largest distance %.3f mm",
            check.scaleAcross, check.scaleDown, check.turnDegrees, check.copiesFound, check.copiesExpected,
            check.largestResidualMm);
    }

    // A sheet saved from the command line, scanned with errors of known size
    // and saved as a PNG: --check-scan --json prints one object of exactly
    // the eight figures, each error told back; a record of another sheet
    // does not match, with no figures; a PNG without its resolution needs --dpi.
    void theCommandLineChecksAScanOfASavedSheet() {
        const QString pdf = file("saved.pdf"), other = file("other.pdf");
        const QStringList settings{"--set", "da=3.14"};
        const Run saved = runSacculo(QStringList{"--save-sheet", pdf, "--seed", "900"} + settings);
        QVERIFY2(saved.exitCode == 0, saved.err.constData());
        const Run saved2 = runSacculo(QStringList{"--save-sheet", other, "--seed", "901"} + settings);
        QVERIFY2(saved2.exitCode == 0, saved2.err.constData());

        ScanError error;
        error.scaleAcross = 1.003;
        error.scaleDown = 0.9975;
        error.turnDegrees = 1.7;
        error.shiftRight = 6;
        error.shiftDown = 4;
        error.widthMm = 200;
        error.heightMm = 280;
        error.dpi = 300;
        error.paperLeft = 235;
        error.paperRight = 215;
        error.noise = 6;
        const kit::GreyScan scan = simulatedScan(pdf.toStdString(), wholeA4(), error);
        const QString png = writeScan(scan, file("scan.png"), 300);

        const Run run = runSacculo({"--check-scan", png, "--record", file("saved.csv"), "--json"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QJsonParseError parseError{};
        const QJsonObject figures = QJsonDocument::fromJson(run.out, &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, run.out.constData());
        QStringList keys = figures.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"copies_expected", "copies_found", "largest_residual_mm", "scale_across",
                                    "scale_down", "shift_down_mm", "shift_right_mm", "turn_degrees"}));
        QVERIFY2(std::fabs(figures["scale_across"].toDouble() / error.scaleAcross - 1) < 0.001, run.out.constData());
        QVERIFY2(std::fabs(figures["scale_down"].toDouble() / error.scaleDown - 1) < 0.001, run.out.constData());
        QVERIFY2(std::fabs(figures["turn_degrees"].toDouble() - error.turnDegrees) < 0.03, run.out.constData());
        QVERIFY2(std::fabs(figures["shift_right_mm"].toDouble() - error.shiftRight) < 0.1, run.out.constData());
        QVERIFY2(std::fabs(figures["shift_down_mm"].toDouble() - error.shiftDown) < 0.1, run.out.constData());
        const int expected = figures["copies_expected"].toInt();
        QVERIFY(expected > 100);
        QVERIFY2(figures["copies_found"].toInt() >= 0.95 * expected, run.out.constData());
        QVERIFY2(figures["largest_residual_mm"].toDouble() < 0.1, run.out.constData());

        const Run mismatch = runSacculo({"--check-scan", png, "--record", file("other.csv"), "--json"});
        QCOMPARE(mismatch.exitCode, 1);
        QVERIFY2(mismatch.out.isEmpty(), mismatch.out.constData());
        QVERIFY2(mismatch.err.contains("does not match"), mismatch.err.constData());

        const QString bare = writeScan(scan, file("bare.png"), 0);
        const Run noDpi = runSacculo({"--check-scan", bare, "--record", file("saved.csv")});
        QCOMPARE(noDpi.exitCode, 1);
        QVERIFY2(noDpi.err.contains("--dpi"), noDpi.err.constData());
        const QString fit = file("fit.png");
        const Run withDpi =
            runSacculo({"--check-scan", bare, "--record", file("saved.csv"), "--dpi", "300", "--picture", fit});
        QVERIFY2(withDpi.exitCode == 0, withDpi.err.constData());
        QVERIFY2(withDpi.out.contains("Scale across: 1.003"), withDpi.out.constData());
        // The picture is the scan's, shrunk to fit 560 pixels.
        const QImage picture(fit);
        QCOMPARE(picture.height(), 560);
        QCOMPARE(picture.width(), static_cast<int>(std::lround(560.0 * scan.width / scan.height)));
    }

    // The print button's menu holds both entries, and the dialog checks a
    // scan off the window's thread: it shows its progress first, and the
    // figures and the picture once the check reports back.
    void theMenuEntriesAndTheDialog() {
        sacculo::Form1 form;
        auto* printButton = form.findChild<QPushButton*>("Command4");
        QVERIFY(printButton);
        QStringList texts;
        for (const QAction* action : printButton->actions())
            texts << action->text();
        QVERIFY2(texts.contains("Print a scale check page"), qPrintable(texts.join(", ")));
        QVERIFY2(texts.contains("Check a scan of a printed sheet..."), qPrintable(texts.join(", ")));
        QVERIFY2(texts.contains("Save sheet as PDF..."), qPrintable(texts.join(", ")));

        const QString pdf = file("dialog.pdf");
        const Run saved = runSacculo({"--save-sheet", pdf, "--seed", "77", "--set", "da=3.14"});
        QVERIFY2(saved.exitCode == 0, saved.err.constData());
        ScanError error;
        error.widthMm = 120;
        error.heightMm = 150;
        error.shiftRight = -30;
        error.shiftDown = -40;
        error.turnDegrees = -2;
        error.dpi = 200;
        kit::ScanRecord record = kit::readScanRecord(file("dialog.csv"));
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
        kit::ScanCheckDialog dialog(&form, "Sacculo", "scan.png", simulatedScan(pdf.toStdString(), wholeA4(), error),
                                    std::move(record));
        QSignalSpy checked(&dialog, &kit::ScanCheckDialog::checked);
        QVERIFY(dialog.result() == nullptr);
        QVERIFY(checked.wait(60000));
        const kit::ScanCheck* result = dialog.result();
        QVERIFY(result != nullptr);
        QVERIFY2(result->matches, result->reason.c_str());
        QVERIFY2(std::fabs(result->turnDegrees - error.turnDegrees) < 0.03,
                 qPrintable(QString::number(result->turnDegrees)));
        const auto* figures = dialog.findChild<QLabel*>("scanCheckFigures");
        const auto* picture = dialog.findChild<QLabel*>("scanCheckPicture");
        QVERIFY(figures && picture);
        QVERIFY2(figures->text().contains("Turn: -2.0"), qPrintable(figures->text()));
        QVERIFY(!picture->pixmap().isNull());
    }
};

QTEST_MAIN(SacculoScaleCheck)
#include "scale_check_test.moc"
