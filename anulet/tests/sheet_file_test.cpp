#include "anulet/form1.h"
#include "anulet/tests/ring_rules.h"
#include "testing/loopback.h"
#include "testing/private_cups.h"
#include "testing/sheet_truth.h"
#include "testing/window_for_everyone.h"
#include "testing/window_helpers.h"
#include "testing/window_set_ups.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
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
void shape(QWidget& form, int jitter = 8) {
    slide(form, "HScroll1", 0);
    slide(form, "HScroll7", 100);
    slide(form, "HScroll8", 100);
    slide(form, "HScroll9", jitter);
    slide(form, "HScroll10", jitter);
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
        double distance = 0;
        const size_t nearest = nearestRow(record, x, y, distance);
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

// The same disks with offsets large enough to take some of the first column
// and row wholly off the printable area (the disks of radius 100 units stand
// within 250 units of the edge's nodes): the ring of the issue that counted
// them as printed.
void shapeWithCopiesOff(QWidget& form) { shape(form, 25); }

// Every row of the record against the page at 1200 dpi: each dark region is
// the disk of one whole or cut row, whole ones at the row's centre within
// 0.05 mm, cut ones reaching the printable edge; an off row's disk has no ink
// at all on the page.
void checkEveryRowAgainstThePage(const QString& pdf, const RecordFile& record) {
    QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
    const GreyPage page = renderFirstPage(pdf, 1200);
    QVERIFY(page.width > 0);
    const double left = kPrintableMm.left() * kPixelsPerMm, top = kPrintableMm.top() * kPixelsPerMm;
    const double right = kPrintableMm.right() * kPixelsPerMm, bottom = kPrintableMm.bottom() * kPixelsPerMm;
    std::vector<int> found(record.rows.size());
    int whole = 0, cut = 0, off = 0;
    for (const DarkRegion& region : darkRegionsOf(page)) {
        const double x = region.centreX() / kPixelsPerMm, y = region.centreY() / kPixelsPerMm;
        double distance = 0;
        const size_t nearest = nearestRow(record, x, y, distance);
        const RecordRow& row = record.rows[nearest];
        ++found[nearest];
        const QString where = QString("copy %1 (%2) at (%3, %4) mm, ink at (%5, %6)")
                                  .arg(row.index)
                                  .arg(row.placement)
                                  .arg(row.x)
                                  .arg(row.y)
                                  .arg(x)
                                  .arg(y);
        QVERIFY2(distance < kDiskRadiusMm, qPrintable(where));
        const bool atEdge = region.left <= left + 2 || region.top <= top + 2 || region.right >= right - 3 ||
                            region.bottom >= bottom - 3;
        QVERIFY2(row.placement == (atEdge ? "cut" : "whole"), qPrintable(where));
        if (!atEdge)
            QVERIFY2(distance < 0.05, qPrintable(where + QString(": %1 mm off").arg(distance)));
    }
    for (size_t i = 0; i < record.rows.size(); ++i) {
        const RecordRow& row = record.rows[i];
        whole += row.placement == "whole";
        cut += row.placement == "cut";
        if (row.placement != "off") {
            QVERIFY2(found[i] == 1, qPrintable(QString("copy %1 found %2 times").arg(row.index).arg(found[i])));
            continue;
        }
        ++off;
        QCOMPARE(found[i], 0);
        // No pixel of its disk, nor of a ring of a pixel around it, is dark.
        const double reach = (kDiskRadiusMm + 0.05) * kPixelsPerMm;
        const double cx = row.x * kPixelsPerMm, cy = row.y * kPixelsPerMm;
        for (int py = int(cy - reach); py <= int(cy + reach) + 1; ++py)
            for (int px = int(cx - reach); px <= int(cx + reach) + 1; ++px)
                if (px >= 0 && py >= 0 && px < page.width && py < page.height &&
                    std::hypot(px + 0.5 - cx, py + 0.5 - cy) <= reach && page.dark(px, py))
                    QFAIL(qPrintable(
                        QString("copy %1 is off, yet has ink at pixel (%2, %3)").arg(row.index).arg(px).arg(py)));
    }
    QCOMPARE(whole, record.whole);
    QCOMPARE(cut, record.cut);
    QCOMPARE(off, record.off);
    QCOMPARE(whole + cut, record.copies);
}

// The job number in a message that names "the job is <queue>-<number>".
int jobNamedIn(const QString& message, const QString& queue) {
    const auto found =
        QRegularExpression(" the job is " + QRegularExpression::escape(queue) + "-(\\d+)").match(message);
    return found.hasMatch() ? found.captured(1).toInt() : -1;
}

// The seed that the status line gives for the last press.
qint64 seedInStatus(const RecordFile& record) {
    const auto found = QRegularExpression("; seed (\\d+)[;.]").match(record.statusAfterPress);
    return found.hasMatch() ? found.captured(1).toLongLong() : -1;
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
        // A save takes the status line's second line, so the press's is read first.
        const QString afterPress = statusText(*form);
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
        QVERIFY2(
            afterPress.contains(
                QString(": %1 copies on Statement; %2 whole; seed %3.").arg(kCopies).arg(kCopies - kCut).arg(seed)),
            qPrintable(afterPress));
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

        // What poppler reads of the PDF's information.
        QProcess info;
        info.start("pdfinfo", {"-isodates", savedPdf});
        QVERIFY(info.waitForFinished(60000));
        const QString facts = QString::fromUtf8(info.readAllStandardOutput());
        for (const QString& line :
             {QString("Title:           Anulet"), QString("Creator:         Anulet"),
              QString("Producer:        Lattice sheets 1."),
              QString("Subject:         Anulet sheet on Statement, seed %1; r_in/r_out 0; diameter 1; r_center 10; "
                      "dx 1000; dy 1000; stx 80; sty 80")
                  .arg(seed),
              QString("CreationDate:    2027-01-01T00:00:00Z")})
            QVERIFY2(facts.contains(line), qPrintable(line + " in\n" + facts));

        // One press from the command line: the sheet of that seed once more, and the line the status line says.
        cups->removeOutput("Small");
        QProcess press;
        press.setProcessEnvironment(environment);
        press.start(ANULET_BINARY, {"--print", "--seed", QString::number(seed), "--set", "r_in/r_out=0", "--set",
                                    "dx=1000", "--set", "dy=1000", "--set", "stx=80", "--set", "sty=80"});
        QVERIFY(press.waitForFinished(120000));
        const QString said = QString::fromLocal8Bit(press.readAllStandardOutput());
        QVERIFY2(press.exitCode() == 0, press.readAllStandardError().constData());
        QVERIFY2(
            said.startsWith("sent to Small as job ") &&
                said.contains(
                    QString(": %1 copies on Statement; %2 whole; seed %3.").arg(kCopies).arg(kCopies - kCut).arg(seed)),
            qPrintable(said));
        QVERIFY(cups->waitForOutput("Small"));
        const GreyPage again = renderFirstPage(cups->outputFile("Small"), 300);
        QVERIFY2(again.pixels == pressed.pixels,
                 "the sheet printed from the command line differs from the pressed one");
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

    // A press, then the printed sheet saved: its PDF is, byte for byte, the
    // document the scheduler received (kept, as the queue holds its jobs),
    // and its record matches that page at 1200 dpi, copies off the paper
    // included; a held job, one that waits for its device and one that
    // fails after it was sent each leave that record, naming the job.
    void theRecordOfAPressIsKeptWhateverBecomesOfItsJob() {
        const int port = freeLoopbackPort();
        QVERIFY(port > 0);
        QVERIFY(cups->setQueueOptions("Small", {"-o", "job-hold-until-default=indefinite"}));
        QVERIFY2(cups->addQueue("Down", "Statement") &&
                     cups->setQueueOptions("Down", {"-v", QString("socket://127.0.0.1:%1/?snmp=false").arg(port)}),
                 qPrintable(cups->lastError()));
        QVERIFY2(cups->addBackendQueue("Fails", "echo 'INFO: The device broke' >&2\nexit 1"),
                 qPrintable(cups->lastError()));
        struct Restore {
            PrivateCups& cups;
            ~Restore() {
                for (const char* queue : {"Small", "Down", "Fails"})
                    cups.cancelAll(queue);
                cups.setQueueOptions("Small", {"-o", "job-hold-until-default=no-hold"});
                cups.removeQueue("Down");
                cups.removeQueue("Fails");
                cups.setDefault("Small");
            }
        } restore{*cups};
        for (const QString queue : {"Small", "Down", "Fails"}) {
            QVERIFY(cups->setDefault(queue));
            auto form = std::make_unique<anulet::Form1>();
            activate(*form);
            shapeWithCopiesOff(*form);
            reportedErrors().clear();
            keys(*form, Qt::Key_P, Qt::ControlModifier);
            const QString message = reportedErrors().value(0);
            qInfo("%s: %s", qPrintable(queue), qPrintable(message));
            reportedErrors().clear();
            const QString pdf = folder->filePath("kept-" + queue + ".pdf");
            const QStringList problems = withDialogs(
                {chooseFile(pdf)}, [&] { keys(*form, Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier); });
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
            QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
            const RecordFile record = readRecord(folder->filePath("kept-" + queue + ".csv"));
            QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
            QCOMPARE(record.object("printed").value("queue").toString(), queue);
            const int job = record.object("printed").value("job").toInt();
            QVERIFY(job > 0);
            if (!message.isEmpty())
                QCOMPARE(jobNamedIn(message, queue), job);
            if (queue == "Small") {
                QVERIFY2(message.contains("its job is held"), qPrintable(message));
                QVERIFY(record.off > 0);
                QVERIFY(record.cut > 0);
                QCOMPARE(contentsOf(pdf), contentsOf(cups->receivedDocument(job)));
                checkEveryRowAgainstThePage(cups->receivedDocument(job), record);
            }
        }
    }

    // Two presses give their seeds in the order they were made, each the
    // place where the one before ended (two values per copy); "Print this
    // sheet again" prints the second sheet once more from its seed, and
    // leaves the program's sequence where it was; with a slider moved since,
    // it prints nothing and says which.
    void seedsFollowEachOtherAndASheetPrintsAgainFromItsSeed() {
        auto form = std::make_unique<anulet::Form1>();
        activate(*form);
        shapeWithCopiesOff(*form);
        auto pressAndSave = [&](const QString& name, const std::function<void()>& press) {
            return pressAndSavePrinted(*form, *cups, "Small", folder->filePath(name + ".pdf"), press);
        };
        auto press = [&] { keys(*form, Qt::Key_P, Qt::ControlModifier); };
        auto printAgain = [&] {
            control<QPushButton>(*form, "Command4")->findChild<QAction*>("mnuPrintAgain")->trigger();
        };

        const RecordFile first = pressAndSave("first", press);
        QVERIFY2(first.error.isEmpty() && !first.rows.empty(), qPrintable(first.error + reportedErrors().join("; ")));
        const qint64 firstSeed = first.json.value("seed").toInteger(-1);
        QCOMPARE(seedInStatus(first), firstSeed);
        const RecordFile second = pressAndSave("second", press);
        QVERIFY2(second.error.isEmpty() && !second.rows.empty(), qPrintable(second.error));
        const qint64 secondSeed = second.json.value("seed").toInteger(-1);
        QCOMPARE(secondSeed, firstSeed + 2 * qint64(first.rows.size()));
        QCOMPARE(seedInStatus(second), secondSeed);

        const RecordFile again = pressAndSave("again", printAgain);
        QVERIFY2(again.error.isEmpty() && !again.rows.empty(), qPrintable(again.error + reportedErrors().join("; ")));
        QCOMPARE(again.json.value("seed").toInteger(-1), secondSeed);
        QVERIFY(again.object("printed").value("job").toInt() > second.object("printed").value("job").toInt());
        QCOMPARE(contentsOf(folder->filePath("again.csv")), contentsOf(folder->filePath("second.csv")));
        const RecordFile third = pressAndSave("third", press);
        QCOMPARE(third.json.value("seed").toInteger(-1), secondSeed + 2 * qint64(second.rows.size()));

        slide(*form, "HScroll7", 120);
        const int jobs = cups->submittedJobs();
        reportedErrors().clear();
        printAgain();
        QCOMPARE(reportedErrors().size(), 1);
        QVERIFY2(reportedErrors()[0].contains("the slider dx shows 1200 now and showed 1000 then") &&
                     reportedErrors()[0].endsWith("Nothing was printed."),
                 qPrintable(reportedErrors()[0]));
        QCOMPARE(cups->submittedJobs(), jobs);
    }

    // The table opens as it is with Python's csv module and with pandas: one
    // header row with units, one row per copy, nothing skipped; the JSON with
    // Python's json module.
    void theFilesOpenInTheToolsPeopleUse() {
        const QString csv = folder->filePath("second.csv");
        QVERIFY(QFileInfo::exists(csv));
        const RecordFile record = readRecord(csv);
        QProcess python;
        // The Debian system's Python, with the set-up's pandas.
        python.start("/usr/bin/python3", {"-c", R"(
import csv, json, sys
import pandas
with open(sys.argv[1], newline='') as f:
    rows = list(csv.reader(f))
table = pandas.read_csv(sys.argv[1])
with open(sys.argv[1][:-4] + '.json') as f:
    description = json.load(f)
print(json.dumps({
    'header': rows[0], 'widths': sorted({len(r) for r in rows}), 'rows': len(rows) - 1,
    'pandas_rows': len(table), 'pandas_columns': list(table.columns),
    'numeric': [str(table[c].dtype) for c in ['x_mm', 'y_mm', 'angle_deg', 'width_mm', 'height_mm']],
    'placements': table['placement'].value_counts().to_dict(),
    'seed': description['seed'], 'on_paper': description['copies']['on_paper']}))
)",
                                          csv});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QJsonObject seen = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        const QStringList columns{"index", "x_mm", "y_mm", "angle_deg", "width_mm", "height_mm", "placement"};
        QCOMPARE(seen.value("header").toVariant().toStringList(), columns);
        QCOMPARE(seen.value("pandas_columns").toVariant().toStringList(), columns);
        QCOMPARE(seen.value("widths").toVariant().toList(), QVariantList{QVariant(7)});
        QCOMPARE(seen.value("rows").toInt(), int(record.rows.size()));
        QCOMPARE(seen.value("pandas_rows").toInt(), int(record.rows.size()));
        QCOMPARE(seen.value("numeric").toVariant().toStringList(), QStringList(5, "float64"));
        const QJsonObject placements = seen.value("placements").toObject();
        QCOMPARE(placements.value("whole").toInt(), record.whole);
        QCOMPARE(placements.value("cut").toInt(), record.cut);
        QCOMPARE(placements.value("off").toInt(), record.off);
        QCOMPARE(seen.value("seed").toInteger(), record.json.value("seed").toInteger(-1));
        QCOMPARE(seen.value("on_paper").toInt(), record.copies);
    }

    // The object's description, field by field: each slider as its read-out
    // shows it, each size worked out from the sliders by the ring's rules, and
    // each radius measured on the printed page at 1200 dpi.
    void theObjectDescriptionIsTheSlidersAndThePrintedRing() {
        auto form = std::make_unique<anulet::Form1>();
        activate(*form);
        const std::vector<UserStep> steps{
            {"HScroll2", 150}, {"HScroll1", 60}, {"HScroll3", 23}, {"HScroll7", 100}, {"HScroll8", 100}};
        for (const UserStep& step : steps)
            slide(*form, step.control, step.value);
        const RingByTheRules ring = RingByTheRules::after(steps);
        const QString pdf = folder->filePath("ring.pdf");
        const RecordFile record = pressAndSavePrinted(*form, *cups, "Small", pdf);
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));

        const QJsonObject settings = record.object("settings");
        const std::pair<const char*, const char*> shown[] = {
            {"diameter", "1.5 x"}, {"r_in/r_out", "0.6"}, {"r_center", "23"}, {"dx", "1000"},
            {"dy", "1000"},        {"stx", "0"},          {"sty", "0"}};
        QCOMPARE(settings.size(), 7);
        for (const auto& [caption, readout] : shown)
            QVERIFY2(settings.value(caption).toString() == readout,
                     qPrintable(QString("%1: %2").arg(caption, settings.value(caption).toString())));
        const QJsonObject sizes = record.object("object").value("sizes").toObject();
        const struct {
            const char* name;
            double units;
        } lengths[] = {{"r_out_mm", ring.rOut}, {"r_in_mm", ring.rIn}, {"r_center_mm", ring.rCenter}};
        for (const auto& [name, units] : lengths)
            QVERIFY2(std::fabs(sizes.value(name).toDouble() - units * kUnitMm) < 1e-12,
                     qPrintable(QString("%1 = %2, the rules give %3")
                                    .arg(name)
                                    .arg(sizes.value(name).toDouble())
                                    .arg(units * kUnitMm)));
        const QJsonArray figures = record.object("object").value("figures").toArray();
        QCOMPARE(figures.size(), 3);
        const char* fills[] = {"#000000", "#ffffff", "#000000"};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject figure = figures[i].toObject();
            QCOMPARE(figure.value("x_mm").toDouble(), 0.0);
            QCOMPARE(figure.value("radius_across_mm").toDouble(), sizes.value(lengths[i].name).toDouble());
            QCOMPARE(figure.value("radius_down_mm").toDouble(), sizes.value(lengths[i].name).toDouble());
            QCOMPARE(figure.value("fill").toString(), QString(fills[i]));
        }

        // A whole ring of the page: from its centre to the right, the dot,
        // the white disk and the black ring end at the three radii.
        const GreyPage page = renderFirstPage(pdf, 1200);
        QVERIFY(page.width > 0);
        const RecordRow* inside = nullptr;
        for (const RecordRow& row : record.rows)
            if (row.placement == "whole" && !inside)
                inside = &row;
        QVERIFY(inside);
        const int cy = int(inside->y * kPixelsPerMm), cx = int(inside->x * kPixelsPerMm);
        std::vector<double> edges;
        bool dark = page.dark(cx, cy);
        QVERIFY(dark);
        for (int px = cx; px < cx + int(5 * kPixelsPerMm) && edges.size() < 3; ++px)
            if (page.dark(px, cy) != dark) {
                dark = !dark;
                edges.push_back((px - inside->x * kPixelsPerMm) / kPixelsPerMm);
            }
        QCOMPARE(int(edges.size()), 3);
        for (int i = 0; i < 3; ++i) {
            const char* name = lengths[2 - i].name;
            QVERIFY2(std::fabs(edges[size_t(i)] - sizes.value(name).toDouble()) < 0.05,
                     qPrintable(QString("%1 is %2 mm on the page").arg(name).arg(edges[size_t(i)])));
        }
    }

    // The command line's errors: each on standard error, exit status 1, no file written.
    void theCommandLineRefusesWhatItCannotDo() {
        struct Case {
            QStringList arguments;
            const char* says;
        };
        const QString name = folder->filePath("refused/sheet.pdf");
        QVERIFY(QDir().mkpath(folder->filePath("refused")));
        const Case cases[] = {
            {{"--save-sheet", name, "--set", "width=3"}, "no slider is called \"width\"; the sliders are r_in/r_out"},
            {{"--save-sheet", name, "--set", "dx=1005"},
             "the slider dx cannot show \"1005\": it goes from 100 to 5000"},
            {{"--save-sheet", name, "--set", "dx"}, "--set takes NAME=VALUE"},
            {{"--save-sheet", name, "--seed", "-3"}, "--seed takes a whole number"},
            {{"--save-sheet", name, "--paper", "B17"}, "The paper \"B17\" is not known"},
            {{"--save-sheet", folder->filePath("refused/sheet.png")}, "--save-sheet takes a name ending in .pdf"},
            {{"--seed", "3"}, "nothing to do"},
            {{"--save-sheet", name, "--print", "--paper", "A3"},
             "--print prints on the default printer's paper, not on \"A3\""},
            {{"--frobnicate"}, "unknown option \"--frobnicate\""},
            {{"--save-sheet", folder->filePath("no such folder/sheet.pdf")}, "could not be saved"},
        };
        for (const Case& c : cases) {
            QProcess cli;
            cli.start(ANULET_BINARY, c.arguments);
            QVERIFY(cli.waitForFinished(60000));
            const QString error = QString::fromLocal8Bit(cli.readAllStandardError());
            QVERIFY2(cli.exitCode() == 1 && error.contains(c.says), qPrintable(c.arguments.join(' ') + ": " + error));
            QVERIFY2(cli.readAllStandardOutput().isEmpty(), qPrintable(c.arguments.join(' ')));
            QCOMPARE(QDir(folder->filePath("refused")).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        QProcess version;
        version.start(ANULET_BINARY, {"--version"});
        QVERIFY(version.waitForFinished(60000));
        QCOMPARE(version.exitCode(), 0);
        QVERIFY(version.readAllStandardOutput().startsWith("Anulet 1."));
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

        // The command line: a saved sheet on A4, said on standard error; a press refused.
        QProcess save, press;
        save.start(ANULET_BINARY, {"--save-sheet", folder->filePath("cli-a4.pdf")});
        QVERIFY(save.waitForFinished(60000));
        QCOMPARE(save.exitCode(), 0);
        QVERIFY(save.readAllStandardError().contains("no default printer, so the sheet is laid out on A4"));
        QCOMPARE(readRecord(folder->filePath("cli-a4.csv")).object("paper").value("name").toString(), QString("A4"));
        press.start(ANULET_BINARY, {"--print"});
        QVERIFY(press.waitForFinished(60000));
        const QString refused = QString::fromLocal8Bit(press.readAllStandardError());
        QVERIFY2(press.exitCode() == 1 && ("\n" + refused).contains("\nanulet: No default printer is set up."),
                 qPrintable(refused));
        QVERIFY(press.readAllStandardOutput().isEmpty());
        QVERIFY(cups->addQueue("Small", "Statement"));
        QVERIFY(cups->setDefault("Small"));
    }

    // The tooltip and the status line count the next press's copies on the
    // paper and the whole ones among them before it, as its record does.
    void theNextPressIsCountedBeforeIt() {
        anulet::Form1 form;
        activate(form);
        checkTheNextPressIsCounted(form, *cups, *folder);
    }
};

QTEST_MAIN(AnuletSheetFiles)
#include "sheet_file_test.moc"
