#include "anulet/form1.h"
#include "testing/private_cups.h"
#include "testing/sheet_truth.h"
#include "testing/window_for_everyone.h"
#include "testing/window_helpers.h"
#include "testing/window_set_ups.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonObject>
#include <QMessageBox>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace kit::testing;

namespace {

constexpr double kPixelsPerMm = 1200 / 25.4;

// The queue's paper, Statement upright (5.5 x 8.5 inches, 396 x 612 points,
// the same size in the driver's list and in PWG's, so that the print chain
// neither moves nor scales the page), and the printable area its driver gives
// it: 18 pt left and right, 36 pt top and bottom.
constexpr double kPaperWidthTwips = 5.5 * 1440;
constexpr double kMmPerPoint = 25.4 / 72;
const QRectF kPrintableMm(18 * kMmPerPoint, 36 * kMmPerPoint, 360 * kMmPerPoint, 540 * kMmPerPoint);

// The set-up of every window of the test, in the same order, so that each
// reaches its sheet at the same place of the program's random sequence:
// solid disks (r_in 0) of radius 100 units, pitch 1000 units, offsets within
// 80 units. The disks never touch, an offset never takes a disk wholly off
// the printable area, and only the first column and the first row are cut:
// 8 columns (-3960 ... 3040) of 13 rows (-6120 ... 5880), 20 copies cut.
void shape(QWidget& form) {
    slide(form, "HScroll1", 0);
    slide(form, "HScroll7", 100);
    slide(form, "HScroll8", 100);
    slide(form, "HScroll9", 8);
    slide(form, "HScroll10", 8);
}
constexpr int kCopies = 8 * 13, kCut = 8 + 13 - 1;
// One sheet unit across, in millimetres: the printable width over the paper's width in twips.
const double kUnitMm = kPrintableMm.width() / kPaperWidthTwips;
const double kDiskRadiusMm = 100 * kUnitMm;

QByteArray contentsOf(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds every copy of the record on the page rasterised at 1200 dpi, and
// nothing else: each dark region is one disk; one that reaches the edge of
// the printable area is a cut copy, any other must be a whole disk of the
// radius the rules give, centred within 0.05 mm of where the record says.
void checkPageAgainstRecord(const QString& pdf, const RecordFile& record) {
    QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
    QCOMPARE(record.copies, kCopies);
    QCOMPARE(record.cut, kCut);
    QCOMPARE(record.whole, kCopies - kCut);
    QCOMPARE(int(record.rows.size()), kCopies);

    const GreyPage page = renderFirstPage(pdf, 1200);
    QVERIFY(page.width > 0);
    const std::vector<DarkRegion> regions = darkRegionsOf(page);
    QCOMPARE(int(regions.size()), kCopies);
    const double left = kPrintableMm.left() * kPixelsPerMm, top = kPrintableMm.top() * kPixelsPerMm;
    const double right = kPrintableMm.right() * kPixelsPerMm, bottom = kPrintableMm.bottom() * kPixelsPerMm;
    const double diskPixels = std::numbers::pi * std::pow(kDiskRadiusMm * kPixelsPerMm, 2);

    std::vector<int> found(record.rows.size());
    int whole = 0, cut = 0;
    for (const DarkRegion& region : regions) {
        const double x = region.centreX() / kPixelsPerMm, y = region.centreY() / kPixelsPerMm;
        size_t nearest = 0;
        double distance = 1e9;
        for (size_t i = 0; i < record.rows.size(); ++i) {
            const double d = std::hypot(record.rows[i].x - x, record.rows[i].y - y);
            if (d < distance)
                distance = d, nearest = i;
        }
        const RecordRow& row = record.rows[nearest];
        ++found[nearest];
        const bool atEdge = region.left <= left + 2 || region.top <= top + 2 || region.right >= right - 3 ||
                            region.bottom >= bottom - 3;
        const QString where = QString("copy %1 at (%2, %3) mm, found at (%4, %5)")
                                  .arg(row.index)
                                  .arg(row.x)
                                  .arg(row.y)
                                  .arg(x, 0, 'f', 4)
                                  .arg(y, 0, 'f', 4);
        if (atEdge) {
            ++cut;
            QVERIFY2(row.placement == "cut", qPrintable(where + " is cut on the page"));
            QVERIFY2(distance < kDiskRadiusMm, qPrintable(where));
            continue;
        }
        ++whole;
        QVERIFY2(row.whole, qPrintable(where + " is whole on the page"));
        QVERIFY2(distance < 0.05, qPrintable(where + QString(": %1 mm off").arg(distance)));
        QVERIFY2(std::fabs(static_cast<double>(region.pixels) - diskPixels) < 0.02 * diskPixels,
                 qPrintable(where + QString(": %1 pixels, a disk has %2").arg(region.pixels).arg(diskPixels)));
        QVERIFY2(std::fabs(row.width - 2 * kDiskRadiusMm) < 0.001 && std::fabs(row.height - 2 * kDiskRadiusMm) < 0.001,
                 qPrintable(where + QString(": outer size %1 x %2 mm").arg(row.width).arg(row.height)));
    }
    QCOMPARE(whole, record.whole);
    QCOMPARE(cut, record.cut);
    for (size_t i = 0; i < found.size(); ++i)
        QVERIFY2(found[i] == 1, qPrintable(QString("copy %1 found %2 times").arg(i + 1).arg(found[i])));
}

}  // namespace

class AnuletSheetFiles : public QObject, public SheetFilesSetUp {
    Q_OBJECT

    QString savedPdf, savedCsv, pressedPdf;

    std::unique_ptr<anulet::Form1> shapedWindow() {
        auto form = std::make_unique<anulet::Form1>();
        activate(*form);
        shape(*form);
        return form;
    }

private slots:
    void initTestCase() {
        // The same seed, paper and settings make the same files, dates and all.
        qputenv("SOURCE_DATE_EPOCH", "1798761600");
        SHEET_SET_UP(startSheetFiles());
        savedPdf = folder->filePath("rings.pdf");
        savedCsv = folder->filePath("rings.csv");
    }

    // Ctrl+S: the PDF of the sheet that a press would print now, and its record beside it.
    void aSavedSheetShowsEveryCopyWhereItsRecordSays() {
        auto form = shapedWindow();
        reportedErrors().clear();
        keys(*form, Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(reportedErrors().size(), 1);
        QVERIFY2(reportedErrors()[0].contains("No sheet has been printed"), qPrintable(reportedErrors()[0]));

        reportedErrors().clear();
        QString caption;
        const QStringList problems = withDialogs({chooseFile(folder->filePath("rings"), &caption)},
                                                 [&] { keys(*form, Qt::Key_S, Qt::ControlModifier); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        QVERIFY2(caption.contains("Small") && caption.contains("Statement") && caption.contains("140 x 216 mm"),
                 qPrintable(caption));
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList({"rings.csv", "rings.json", "rings.pdf"}));

        const RecordFile record = readRecord(savedCsv);
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
        QCOMPARE(record.object("paper").value("name").toString(), QString("Statement"));
        const QJsonObject sizes = record.object("object").value("sizes").toObject();
        QCOMPARE(sizes.value("r_out_mm").toDouble(), 100 * kUnitMm);
        QCOMPARE(sizes.value("r_in_mm").toDouble(), 0.0);
        QCOMPARE(sizes.value("r_center_mm").toDouble(), 10 * kUnitMm);
        QVERIFY(!record.json.contains("printed"));
        const PdfFacts facts = pdfFacts(savedPdf);
        QCOMPARE(facts.pages, 1);
        QVERIFY(std::fabs(facts.widthPoints - 396) < 0.01 && std::fabs(facts.heightPoints - 612) < 0.01);
        checkPageAgainstRecord(savedPdf, record);
    }

    // A second window with the same set-up is at the same place of its own
    // sequence: its press (Ctrl+P) prints what the first one saved, and the
    // saved file printed with lp gives that same page.
    void theSavedSheetPrintedWithLpIsThePressedPage() {
        QVERIFY(QFileInfo::exists(savedPdf));
        auto form = shapedWindow();
        cups->removeOutput("Small");
        reportedErrors().clear();
        keys(*form, Qt::Key_P, Qt::ControlModifier);
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Small"));
        pressedPdf = folder->filePath("pressed-output.pdf");
        QVERIFY(QFile::copy(cups->outputFile("Small"), pressedPdf));
        cups->removeOutput("Small");
        QVERIFY(cups->printPlain("Small", savedPdf));
        QVERIFY(cups->waitForOutput("Small"));
        const GreyPage pressed = renderFirstPage(pressedPdf, 300),
                       saved = renderFirstPage(cups->outputFile("Small"), 300);
        QVERIFY(pressed.width > 0);
        QCOMPARE(saved.width, pressed.width);
        QCOMPARE(saved.height, pressed.height);
        QVERIFY2(saved.pixels == pressed.pixels, "the saved sheet printed with lp differs from the pressed one");

        // The printed sheet saved is the saved sheet: the same seed, paper and
        // settings give the same bytes, and its record names the job.
        reportedErrors().clear();
        const QString printedPdf = folder->filePath("printed.pdf");
        const QStringList problems = withDialogs(
            {chooseFile(printedPdf)}, [&] { keys(*form, Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        const RecordFile printed = readRecord(folder->filePath("printed.csv")), saved_ = readRecord(savedCsv);
        QVERIFY2(printed.error.isEmpty(), qPrintable(printed.error));
        QCOMPARE(printed.object("printed").value("queue").toString(), QString("Small"));
        QVERIFY(printed.object("printed").value("job").toInt() > 0);
        const auto seed = printed.json.value("seed").toInteger(-1);
        QCOMPARE(seed, saved_.json.value("seed").toInteger(-2));
        QVERIFY2(statusText(*form).contains(
                     QString(" copies, %1 whole on Statement, seed %2.").arg(kCopies - kCut).arg(seed)),
                 qPrintable(statusText(*form)));
        QCOMPARE(contentsOf(printedPdf), contentsOf(savedPdf));
        QCOMPARE(contentsOf(folder->filePath("printed.csv")), contentsOf(savedCsv));
        checkPageAgainstRecord(pressedPdf, printed);

        // The command line makes the same sheet from the seed, with no window and no display.
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        cli.setProcessEnvironment(environment);
        const QString cliPdf = folder->filePath("cli/made.pdf");
        QVERIFY(QDir().mkpath(folder->filePath("cli")));
        cli.start(ANULET_BINARY, {"--save-sheet", cliPdf, "--seed", QString::number(seed), "--set", "r_in/r_out=0",
                                  "--set", "dx=1000", "--set", "dy=1000", "--set", "stx=80", "--set", "sty=80"});
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QCOMPARE(QDir(folder->filePath("cli")).entryList(QDir::Files),
                 QStringList({"made.csv", "made.json", "made.pdf"}));
        QCOMPARE(contentsOf(cliPdf), contentsOf(savedPdf));
        QCOMPARE(contentsOf(folder->filePath("cli/made.csv")), contentsOf(savedCsv));
    }

    // An existing name is replaced only when the user agrees; a folder that
    // cannot be written and a full disk are reported and leave no file.
    void fileErrorsAreReportedAndLeaveNoPartialFile() {
        QVERIFY(QFileInfo::exists(savedPdf));
        auto form = shapedWindow();
        const QByteArray pdfBefore = contentsOf(savedPdf), csvBefore = contentsOf(savedCsv);
        QString question;
        reportedErrors().clear();
        QStringList problems = withDialogs({chooseFile(savedPdf), answer(QMessageBox::No, &question)},
                                           [&] { keys(*form, Qt::Key_S, Qt::ControlModifier); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ") + reportedErrors().join("; ")));
        QVERIFY2(question.contains("rings.pdf") && question.contains("rings.csv") && question.contains("rings.json"),
                 qPrintable(question));
        QCOMPARE(contentsOf(savedPdf), pdfBefore);
        QCOMPARE(contentsOf(savedCsv), csvBefore);
        problems = withDialogs({chooseFile(savedPdf), answer(QMessageBox::Yes)},
                               [&] { keys(*form, Qt::Key_S, Qt::ControlModifier); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        // No sheet was drawn for the refused question, so this window's first sheet is the first window's.
        QCOMPARE(contentsOf(savedCsv), csvBefore);

        struct Case {
            const char* what;
            const char* options;
            bool fill;
            const char* says;
        };
        for (const Case c : {Case{"a read-only folder", "ro,size=1m", false, "Read-only file system"},
                             Case{"a full disk", "size=64k", true, "is full"}}) {
            QTemporaryDir mountPoint;
            QVERIFY(mountPoint.isValid());
            QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", c.options, "tmpfs", mountPoint.path()}), 0);
            if (c.fill) {
                QFile filler(mountPoint.filePath("filler"));
                QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                const QByteArray block(1024, 'x');
                while (filler.write(block) == block.size()) {
                }
            }
            const QStringList before = QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden);
            reportedErrors().clear();
            problems = withDialogs({chooseFile(mountPoint.filePath("sheet.pdf"))},
                                   [&] { keys(*form, Qt::Key_S, Qt::ControlModifier); });
            const QStringList after = QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden);
            QProcess::execute("umount", {mountPoint.path()});
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
            QVERIFY2(reportedErrors().size() == 1, c.what);
            QVERIFY2(reportedErrors()[0].contains(c.says) && reportedErrors()[0].contains("Nothing was saved"),
                     qPrintable(reportedErrors()[0]));
            QCOMPARE(after, before);
        }
    }

    // Without a default printer the sheet is laid out on A4, and both the dialog and the record say so.
    void withoutAPrinterTheSheetIsA4() {
        auto form = shapedWindow();
        QVERIFY(cups->removeQueue("Small"));
        QString caption;
        reportedErrors().clear();
        const QString name = folder->filePath("a4.pdf");
        const QStringList problems =
            withDialogs({chooseFile(name, &caption)}, [&] { keys(*form, Qt::Key_S, Qt::ControlModifier); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        QVERIFY2(caption.contains("no default printer") && caption.contains("A4"), qPrintable(caption));
        const RecordFile record = readRecord(folder->filePath("a4.csv"));
        QCOMPARE(record.object("paper").value("name").toString(), QString("A4"));
        QCOMPARE(record.object("paper").value("note").toString(), QString("no default printer"));
        QCOMPARE(record.object("paper").value("width_mm").toDouble(), 210.0);
        QCOMPARE(record.object("printable_area").value("height_mm").toDouble(), 297.0);
        const PdfFacts facts = pdfFacts(name);
        QVERIFY(std::fabs(facts.widthPoints - 595.28) < 0.5 && std::fabs(facts.heightPoints - 841.89) < 0.5);
        QVERIFY(cups->addQueue("Small", "Statement"));
        QVERIFY(cups->setDefault("Small"));
    }
};

QTEST_MAIN(AnuletSheetFiles)
#include "sheet_file_test.moc"
