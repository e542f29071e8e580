/*
 * Tests printing from end to end on a private CUPS scheduler: what a simulated IPP Everywhere
 * printer receives, and what error a press returns when nothing is printed. The setup joins
 * scheduler and printer through the queue Office, which the tests share. A plain document goes in
 * as a PDF file and comes back as raster to be measured. The failure tests each install a queue
 * from an altered PPD, make it the default, press through printPage and read the text it returns.
 */
#include "kit/core/errors.h"
#include "kit/qt/print_job.h"
#include "testing/geometry_oracle.h"
#include "testing/ipp_everywhere_printer.h"
#include "testing/paper_picture.h"
#include "testing/private_cups.h"
#include "testing/sheet_geometry.h"

#include <QFile>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace kit::testing;

namespace {

constexpr double kPointsPerMm = 72 / 25.4;

// A one-page PDF of the given size in mm with black ellipses at places in mm
// from its top left corner, as a user's document.
QByteArray documentWith(double widthMm, double heightMm, const std::vector<PaperEllipse>& ellipses) {
    // Length of a Bézier handle as a fraction of the radius, with which four cubic curves come
    // very close to an ellipse.
    const double kappa = 0.5522847498307936;
    QByteArray content = "0 g\n";
    // Fixed notation, because PDF numbers have no exponent form.
    auto n = [](double value) { return QByteArray::number(value, 'f', 4); };
    for (const PaperEllipse& e : ellipses) {
        // PDF measures y upwards from the bottom edge, so y is flipped: 40 mm down a 297 mm page
        // is 257 mm up, about 728.5 pt.
        const double x = e.x * kPointsPerMm, y = (heightMm - e.y) * kPointsPerMm;
        const double a = e.across * kPointsPerMm, b = e.down * kPointsPerMm, ka = kappa * a, kb = kappa * b;
        // Starts at the rightmost point and goes round in four quarter curves; across and down
        // serve as radii, not diameters.
        content += n(x + a) + " " + n(y) + " m " + n(x + a) + " " + n(y + kb) + " " + n(x + ka) + " " + n(y + b) + " " +
                   n(x) + " " + n(y + b) + " c " + n(x - ka) + " " + n(y + b) + " " + n(x - a) + " " + n(y + kb) + " " +
                   n(x - a) + " " + n(y) + " c " + n(x - a) + " " + n(y - kb) + " " + n(x - ka) + " " + n(y - b) + " " +
                   n(x) + " " + n(y - b) + " c " + n(x + ka) + " " + n(y - b) + " " + n(x + a) + " " + n(y - kb) + " " +
                   n(x + a) + " " + n(y) + " c f\n";
    }
    return onePagePdf(n(widthMm * kPointsPerMm) + " " + n(heightMm * kPointsPerMm), content);
}

// One page of the default printer with a disk at its centre, as a press
// prints it; the error of the job, empty when it printed.
QString printPage() {
    try {
        kit::CupsPrintJob page(QStringLiteral("Chain"));
        page.setFillStyle(kit::kFillSolid);
        page.Circle(0, 0, 2000);
        // Inside the try block, so that an error raised while finishing the job is returned as
        // text like one raised while drawing.
        page.EndDoc();
        return {};
    } catch (const kit::RuntimeError& error) {
        return QString::fromStdString(error.what());
    }
}

}  // namespace

class PrintChain : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<IppEverywherePrinter> printer;

    // A queue of the PPD `ppd` writing PDF, the default destination.
    bool makeDefaultQueue(const QString& name, const QString& ppd) {
        QDir().mkpath(cups->home());
        QFile file(cups->home() + "/" + name + ".ppd");
        // A write that fails gives -1 and an empty PPD gives 0; both end here before CUPS is asked
        // for a queue.
        if (!file.open(QIODevice::WriteOnly) || file.write(ppd.toLatin1()) <= 0)
            return false;
        // Closing flushes the buffered text, which has to be on disk before addPpdQueue opens the
        // file by its name.
        file.close();
        return cups->addPpdQueue(name, file.fileName()) && cups->setDefault(name);
    }

private slots:
    void initTestCase() {
        cups = std::make_unique<PrivateCups>();
        if (!cups->unavailableReason().isEmpty())
            QSKIP(qPrintable("no private CUPS scheduler: " + cups->unavailableReason()));
        // Has to be running before the queue is added, which needs its address and format. A skip
        // in this method skips all the tests of the class.
        printer = std::make_unique<IppEverywherePrinter>();
        if (!printer->unavailableReason().isEmpty())
            QSKIP(qPrintable("no simulated IPP Everywhere printer: " + printer->unavailableReason()));
        QVERIFY2(cups->addDriverlessQueue("Office", printer->uri(), printer->format()), qPrintable(cups->lastError()));
        QVERIFY2(cups->setDefault("Office"), qPrintable(cups->lastError()));
    }
    void cleanupTestCase() {
        // The scheduler goes first, while the printer its queue points to still exists. Resetting
        // a null pointer does nothing, so this also holds when the setup skipped early.
        cups.reset();
        printer.reset();
    }

    // The queue CUPS makes for the printer tells the printer's margins.
    void theDriverlessQueueHasThePrintersMargins() {
        const QRectF area = cups->imageableArea("Office", QSizeF(210 * kPointsPerMm, 297 * kPointsPerMm));
        const QMargins& m = printer->settings().margins;
        // Margins are in hundredths of a millimetre: 500 on both the left and the right would
        // leave 20000, or 200 mm, about 566.9 pt wide.
        const QRectF expected(m.left() / 100.0 * kPointsPerMm, m.top() / 100.0 * kPointsPerMm,
                              (21000 - m.left() - m.right()) / 100.0 * kPointsPerMm,
                              (29700 - m.top() - m.bottom()) / 100.0 * kPointsPerMm);
        // One hundredth of a millimetre is about 0.028 pt, so the tolerance of 0.01 pt still
        // notices a margin that is off by a single unit.
        for (auto [got, want] : {std::pair{area.left(), expected.left()},
                                 {area.top(), expected.top()},
                                 {area.width(), expected.width()},
                                 {area.height(), expected.height()}})
            QVERIFY2(std::fabs(got - want) < 0.01, qPrintable(QString("printable area %1, %2, %3 x %4 pt")
                                                                  .arg(area.left())
                                                                  .arg(area.top())
                                                                  .arg(area.width())
                                                                  .arg(area.height())));
    }

    // A plain job of an A4 document reaches the printer as one page of PWG
    // raster at its resolution, the whole sheet, with every figure where the
    // document put it: CUPS rasterised it without scaling or moving it.
    void aPlainJobReachesThePrinterAsPwgRasterInPlace() {
        // Centre and radii in mm. The sizes differ from place to place, so a mirrored or
        // upside-down sheet would not coincide with this one.
        const std::vector<PaperEllipse> figures{
            {30, 40, 5, 5}, {180, 40, 3, 3}, {105, 150, 8, 4}, {30, 270, 2.5, 2.5}, {190, 280, 4, 6}};
        const QString document = cups->home() + "/figures.pdf";
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(documentWith(210, 297, figures)) > 0);
        file.close();
        // Forgets earlier documents, so that the wait for one document and the value(0) below
        // concern this job.
        printer->removeReceived();
        QVERIFY2(cups->printPlain("Office", document), qPrintable(cups->lastError()));
        QVERIFY(cups->waitUntilIdle());
        QVERIFY2(printer->waitForDocuments(1), qPrintable(printer->log()));
        QString error;
        std::vector<RasterPage> pages = decodeRaster(printer->receivedDocuments().value(0), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        RasterPage& page = pages[0];
        QCOMPARE(page.hwResolutionX, 600);
        QCOMPARE(page.hwResolutionY, 600);
        // A4 in whole points: 595.28 and 841.89 round to 595 and 842.
        QCOMPARE(page.pageSizeX, 595);
        QCOMPARE(page.pageSizeY, 842);
        // The full sheet width, not the printable part: 210 mm at 600 dpi is 4960.6, rounded to
        // 4961 pixels.
        QCOMPARE(page.picture.width, int(std::lround(210 / 25.4 * 600)));
        const QSizeF a4(210 * kPointsPerMm, 297 * kPointsPerMm);
        page.placeDocument(a4, a4);
        std::vector<ExpectedFigure> expected;
        expected.reserve(figures.size());
        for (const PaperEllipse& figure : figures)
            expected.push_back({QString("disk at %1, %2 mm").arg(figure.x).arg(figure.y), figure, {}});
        const QStringList faults = geometryFaults(page.picture, expected);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    // A queue whose driver tells the pages it prints, and which once prints
    // none: the press that printed nothing says so, and is not reported sent.
    void aJobThatPrintedNoPageIsNotSent() {
        const QString dropFlag = cups->home() + "/drop-pages";
        // CUPS passes a filter its input as a sixth argument or on standard input; the first line
        // makes both the same. While the flag file exists, the script swallows the job and still
        // exits with success. Otherwise it copies the job through and reports page 1, one copy, on
        // standard error.
        QVERIFY2(cups->addFilter("sheet-counting-driver", QString("[ -n \"$6\" ] && exec <\"$6\"\n"
                                                                  "if [ -e '%1' ]; then cat >/dev/null; exit 0; fi\n"
                                                                  "cat\necho 'PAGE: 1 1' >&2")
                                                              .arg(dropFlag)),
                 qPrintable(cups->lastError()));
        QString ppd = testPrinterPpd({"A4", 210, 297, 5, 5, 5, 5, false});
        // The "-" stands for no filter. QString::replace changes nothing when the text is not
        // found, so this has to match the line of testPrinterPpd exactly.
        ppd.replace("*cupsFilter: \"application/vnd.cups-pdf 0 -\"",
                    "*cupsFilter: \"application/vnd.cups-pdf 0 sheet-counting-driver\"");
        QVERIFY2(makeDefaultQueue("Counted", ppd), qPrintable(cups->lastError()));
        QFile::remove(dropFlag);
        QString error = printPage();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The first job has to be through the filter before the flag appears, or it could be
        // dropped as well.
        QVERIFY(cups->waitForOutput("Counted"));

        // Only the file's existence counts; the temporary QFile creates it empty and closes it at
        // the end of the statement.
        QVERIFY(QFile(dropFlag).open(QIODevice::WriteOnly));
        error = printPage();
        // Removed before the checks, because a failing QVERIFY2 leaves the function at once.
        QFile::remove(dropFlag);
        QVERIFY2(error.contains("No page came out of the printer \"Counted\"") &&
                     error.contains("job-impressions-completed 0") && error.contains("Nothing was printed"),
                 qPrintable(error));
        QVERIFY(cups->setDefault("Office"));
    }

    // A queue whose driver rules a job option out together with the queue's
    // own setting (its envelope feeder takes no A4): the press prints
    // nothing and names both.
    void aConstraintOfTheQueueIsNamed() {
        QString ppd = testPrinterPpd({"A4", 210, 297, 5, 5, 5, 5, false});
        // The queue defaults to the envelope feeder while the job asks for A4, so the conflict
        // arises without the job naming a tray. The constraint is written in both directions, as
        // is usual in a PPD.
        ppd +=
            "*OpenUI *InputSlot/Media Source: PickOne\n*OrderDependency: 20 AnySetup *InputSlot\n"
            "*DefaultInputSlot: Envelope\n*InputSlot Tray1/Tray 1: \"\"\n"
            "*InputSlot Envelope/Envelope Feeder: \"\"\n*CloseUI: *InputSlot\n"
            "*UIConstraints: *InputSlot Envelope *PageSize A4\n*UIConstraints: *PageSize A4 *InputSlot Envelope\n";
        QVERIFY2(makeDefaultQueue("Constrained", ppd), qPrintable(cups->lastError()));
        // Compared again once the scheduler is idle: an equal count shows that the press was
        // refused before any job was submitted.
        const int jobsBefore = cups->submittedJobs();
        const QString error = printPage();
        QVERIFY2(!error.isEmpty(), "printed");
        qInfo("the message: %s", qPrintable(error));
        QVERIFY2(error.contains("\"Constrained\"") && error.contains("PageSize=A4") &&
                     error.contains("InputSlot=Envelope") && error.contains("Nothing was printed"),
                 qPrintable(error));
        QVERIFY(cups->waitUntilIdle());
        QCOMPARE(cups->submittedJobs(), jobsBefore);
        QVERIFY(cups->setDefault("Office"));
    }
};

// Supplies main(). The .moc file is included below because the Q_OBJECT class is defined in a
// source file, not in a header.
QTEST_MAIN(PrintChain)
#include "print_chain_test.moc"
