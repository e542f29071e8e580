/*
 * Prints from a program's window through a private CUPS scheduler and measures whether the copies
 * lie on the paper where the layout rules put them. Each row of the test sets up a queue for its
 * chain, presses the print button and fetches what came out, either a PDF or the raster that a
 * printer or driver receives. SheetLayout and onPaper work out the expected ellipses in
 * millimetres from the row's paper, not from the print, and geometryFaults compares them with the
 * rasterised page. The scheduler is shared by all rows, while the queue and the simulated printer
 * belong to one row.
 */
#include "testing/sheet_geometry.h"

#include "testing/ipp_everywhere_printer.h"
#include "testing/paper_picture.h"

#include <cups/cups.h>
#include <cups/pwg.h>
#include "testing/window_helpers.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace kit::testing {

namespace {

constexpr double kPointsPerMm = 72 / 25.4;
// One pixel is about 0.021 mm at this resolution.
constexpr int kDpi = 1200;

// Rounds half to even, as the page pass rounds its bounds.
int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The figures of a landscape sheet on the upright page it arrives on: turned
// a quarter counter-clockwise, its left edge along the page's bottom.
std::vector<ExpectedFigure> upright(const SheetLayout& layout, std::vector<ExpectedFigure> figures) {
    // On a 297 mm wide sheet, a point 10 mm from the left and 20 mm from the top goes to (20, 287)
    // on the upright page, near its bottom. The half axes change places, and the covering ellipses
    // must turn along with the figure they cover.
    auto turn = [&](PaperEllipse& e) { e = PaperEllipse{e.y, layout.paperWidthMm - e.x, e.down, e.across}; };
    for (ExpectedFigure& figure : figures) {
        turn(figure.ellipse);
        for (PaperEllipse& other : figure.others)
            turn(other);
    }
    return figures;
}

// The pages that the scheduler counted for the queue's last job, as its
// filters report them; -1 when it tells none.
int pagesOfLastJob(const QString& queue) {
    // The host in the URI only names the printer; the connection goes to the server that
    // CUPS_HTTP_DEFAULT stands for. Only finished jobs are asked for, so the caller must wait
    // until the queue is idle.
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    const QByteArray uri = "ipp://localhost/printers/" + queue.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
    // Both must be asked for by name, since Get-Jobs otherwise tells little more than a job's id
    // and URI.
    static const char* const kWanted[] = {"job-id", "job-impressions-completed"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    // cupsDoRequest frees the request, so only the response is deleted below.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    int lastId = 0, lastPages = -1, id = 0, pages = -1;
    // The response is one flat list in which an attribute without a name separates the jobs. A job
    // is therefore judged at the separator after it, or at the end of the list, which is why the
    // loop tests for the end inside. The highest id wins whatever the order: job 7 with 1 page
    // beats job 6 with 2. Groups without a job id keep id 0 and are passed over, and an absent
    // response gives -1.
    for (ipp_attribute_t* attribute = ippFirstAttribute(response);; attribute = ippNextAttribute(response)) {
        const char* name = attribute ? ippGetName(attribute) : nullptr;
        if (!name) {
            if (id > lastId) {
                lastId = id;
                lastPages = pages;
            }
            id = 0;
            pages = -1;
            if (!attribute)
                break;
        } else if (ippGetValueTag(attribute) == IPP_TAG_INTEGER) {
            if (QByteArray(name) == "job-id")
                id = ippGetInteger(attribute, 0);
            else if (QByteArray(name) == "job-impressions-completed")
                pages = ippGetInteger(attribute, 0);
        }
    }
    ippDelete(response);
    return lastPages;
}

}  // namespace

// Keeps two sizes: millimetres of the paper as it really is, and twips of the paper by its name.
// They differ when a driver's paper is slightly off the standard, and they must not be exchanged.
// Landscape swaps width and height in both.
SheetLayout::SheetLayout(const TestPaper& paper) {
    const double across = paper.landscape ? paper.heightMm : paper.widthMm;
    const double down = paper.landscape ? paper.widthMm : paper.heightMm;
    // The paper by its name in twips, 1440 to the inch.
    const double namedWidth = paper.namedWidthMm > 0 ? paper.namedWidthMm : paper.widthMm;
    const double namedHeight = paper.namedHeightMm > 0 ? paper.namedHeightMm : paper.heightMm;
    // A4 upright gives 210 * 1440 / 25.4 = 11905.5, rounded to 11906, by 16838 twips.
    widthTwips = static_cast<int>(std::lround((paper.landscape ? namedHeight : namedWidth) * 1440 / 25.4));
    heightTwips = static_cast<int>(std::lround((paper.landscape ? namedWidth : namedHeight) * 1440 / 25.4));
    paperWidthMm = across;
    paperHeightMm = down;
    // Landscape turns the sheet a quarter counter-clockwise: its left edge is the paper's bottom edge.
    left = paper.landscape ? paper.bottom : paper.left;
    // These pairings must agree with upright(): the sheet's top lies along the paper's left edge,
    // its right along the paper's top, and its bottom along the paper's right.
    top = paper.landscape ? paper.left : paper.top;
    const double right = paper.landscape ? paper.top : paper.right;
    const double bottom = paper.landscape ? paper.right : paper.bottom;
    printableWidth = across - left - right;
    printableHeight = down - top - bottom;
}

// Nodes are counted in twips from the sheet's centre, so the first one is negative: -5953 for a
// width of 11906. An odd width such as 11905 has its half, 5952.5, rounded to the even 5952 on
// both sides.
int SheetLayout::firstNodeX() const { return roundHalfEven(-widthTwips / 2.0); }
int SheetLayout::firstNodeY() const { return roundHalfEven(-heightTwips / 2.0); }
// The division drops the last incomplete step and the 1 counts the first node. From -5953 to 5953
// in steps of 1000 that is 11906 / 1000 + 1 = 12 nodes. The step must be above 0.
int SheetLayout::nodesAcross(int step) const { return (roundHalfEven(widthTwips / 2.0) - firstNodeX()) / step + 1; }
int SheetLayout::nodesDown(int step) const { return (roundHalfEven(heightTwips / 2.0) - firstNodeY()) / step + 1; }

// Turns figures from node units into millimetres on the sheet, before any landscape turn. The
// indices in hiddenBy point into the same list and are not checked, so a caller must not reorder
// or filter the figures after setting them.
std::vector<ExpectedFigure> onPaper(const SheetLayout& layout, const std::vector<SheetFigure>& figures) {
    auto ellipseOf = [&](const SheetFigure& f) {
        return PaperEllipse{layout.mmAcross(f.x), layout.mmDown(f.y), f.across * layout.unitMm(),
                            f.down * layout.unitMm()};
    };
    std::vector<ExpectedFigure> expected;
    for (const SheetFigure& figure : figures) {
        ExpectedFigure e{figure.name, ellipseOf(figure), {}};
        for (size_t index : figure.hiddenBy)
            e.others.push_back(ellipseOf(figures[index]));
        expected.push_back(e);
    }
    return expected;
}

// Describes a printer with this one paper, so that the queue cannot pick another. The paper is
// written upright even for a landscape row, whose turn comes from the queue's options.
QString testPrinterPpd(const TestPaper& paper) {
    const double width = paper.widthMm * kPointsPerMm, height = paper.heightMm * kPointsPerMm;
    // Fixed notation with a decimal point whatever the locale, as a PPD needs; six decimals keep
    // rounding far below the tolerances of the test.
    auto n = [](double value) { return QString::number(value, 'f', 6); };
    const QString size = QString("\"%1 %2\"").arg(n(width), n(height));
    // A PPD gives the area as left, bottom, right and top, all measured from the lower left
    // corner, so the right and top margins are taken off the size. A4 with 5 mm margins gives
    // 14.173228 14.173228 581.102362 827.716535.
    const QString area = QString("\"%1 %2 %3 %4\"")
                             .arg(n(paper.left * kPointsPerMm), n(paper.bottom * kPointsPerMm),
                                  n(width - paper.right * kPointsPerMm), n(height - paper.top * kPointsPerMm));
    const QString name = paper.ppdName;
    // The cupsFilter line names no program ("-"), so the queue passes on the PDF that CUPS made,
    // unchanged. Plus90 asks for the counter-clockwise turn that upright() expects.
    return QString(
               "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
               "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"SHEET.PPD\"\n"
               "*Manufacturer: \"Test\"\n*Product: \"(Sheet Test Printer)\"\n*ModelName: \"Sheet Test Printer\"\n"
               "*ShortNickName: \"Sheet Test Printer\"\n*NickName: \"Sheet Test Printer\"\n"
               "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
               "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
               "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n*cupsVersion: 2.4\n"
               "*cupsFilter: \"application/vnd.cups-pdf 0 -\"\n"
               "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
               "*DefaultPageSize: %1\n*PageSize %1/%1: \"<</PageSize[%2 %3]>>setpagedevice\"\n"
               "*CloseUI: *PageSize\n"
               "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
               "*DefaultPageRegion: %1\n*PageRegion %1/%1: \"<</PageSize[%2 %3]>>setpagedevice\"\n"
               "*CloseUI: *PageRegion\n"
               "*DefaultImageableArea: %1\n*ImageableArea %1/%1: %4\n"
               "*DefaultPaperDimension: %1\n*PaperDimension %1/%1: %5\n")
        .arg(name, n(width), n(height), area, size);
}

// Runs the steps in the order given. The value kClick marks a press, so it must be one that no
// slider is ever sent to.
void perform(QWidget& window, const std::vector<UserStep>& steps) {
    for (const UserStep& step : steps) {
        if (step.value == UserStep::kClick)
            click(window, step.control);
        else
            slide(window, step.control, step.value);
    }
}

// Runs once before the rows. Starting the scheduler here spares a start for each row, and a skip
// at this point skips the whole test.
void SheetGeometryTest::initTestCase() {
    collectErrors();
    cups_ = std::make_unique<PrivateCups>();
    if (!cups_->unavailableReason().isEmpty())
        QSKIP(qPrintable("no private CUPS scheduler: " + cups_->unavailableReason()));
}

// Drops the scheduler while the application is still running, rather than when the test object is
// destroyed.
void SheetGeometryTest::cleanupTestCase() { cups_.reset(); }

void SheetGeometryTest::copiesLieWhereTheRulesPutThem_data() {
    // Only the index goes through the data table, so the row's type needs no registration with Qt;
    // the test looks the row up again.
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < rows_.size(); ++i)
        QTest::newRow(rows_[i].name) << int(i);
}

// The order matters: the queue must be ready and the default before the window prints, and the job
// must be finished before its pages are counted or its output is read.
void SheetGeometryTest::copiesLieWhereTheRulesPutThem() {
    QFETCH(int, index);
    const GeometryRow& row = rows_[size_t(index)];
    // A queue name of its own for each row keeps output files and job lists apart, even when an
    // earlier row stopped before removing its queue.
    const QString queue = QString("Geometry%1").arg(index);
    // Declared out here because it must go on running until its documents have been read. Later it
    // also tells the driverless chains, where it is set, from the others.
    std::unique_ptr<IppEverywherePrinter> printer;
    QSizeF driverPaper;  // the paper of the driver's PPD, in points
    if (row.chain == Chain::DriverlessPwgRaster || row.chain == Chain::DriverlessPdf) {
        // Sizes go in as hundredths of a millimetre: A4 is 21000 by 29700.
        const pwg_media_t* media =
            pwgMediaForSize(int(std::lround(row.paper.widthMm * 100)), int(std::lround(row.paper.heightMm * 100)));
        QVERIFY(media);
        IppEverywherePrinter::Settings settings;
        settings.media = QStringList{media->pwg};
        if (row.chain == Chain::DriverlessPdf)
            settings.formats = QStringList{"application/pdf"};
        // In hundredths of a millimetre like the media size, and in QMargins' order of left, top,
        // right, bottom.
        settings.margins = QMargins(int(std::lround(row.paper.left * 100)), int(std::lround(row.paper.top * 100)),
                                    int(std::lround(row.paper.right * 100)), int(std::lround(row.paper.bottom * 100)));
        printer = std::make_unique<IppEverywherePrinter>(settings);
        if (!printer->unavailableReason().isEmpty())
            QSKIP(qPrintable("no simulated IPP Everywhere printer: " + printer->unavailableReason()));
        // CUPS hands a PDF printer the PDF its own filters made.
        const QString format = row.chain == Chain::DriverlessPdf ? "application/vnd.cups-pdf" : printer->format();
        QVERIFY2(cups_->addDriverlessQueue(queue, printer->uri(), format), qPrintable(cups_->lastError()));
    } else if (row.chain == Chain::DriverRaster) {
        QProcess driverd;
        // Writes the driver's PPD to standard output. If the tool is missing or does not know the
        // driver, the text has no cupsFilter line and the row is skipped.
        driverd.start("/usr/lib/cups/daemon/cups-driverd", {"cat", row.driver});
        driverd.waitForFinished(30000);
        const QByteArray driverPpd = driverd.readAllStandardOutput();
        if (!driverPpd.contains("*cupsFilter"))
            QSKIP(
                qPrintable(QString("the driver %1 is not installed (package printer-driver-brlaser)").arg(row.driver)));
        // The queue hands the raster that the driver's filter would get to its file instead.
        QByteArray rasterOnly;
        for (const QByteArray& line : driverPpd.split('\n'))
            rasterOnly +=
                (line.startsWith("*cupsFilter") ? "*cupsFilter: \"application/vnd.cups-raster 0 -\"" : line) + '\n';
        QDir().mkpath(cups_->home());
        // Two copies are kept: the queue is made from the raster-only one, and the driver's own is
        // used further down to run its real filter on the same raster. Each file is closed at the
        // end of its turn of the loop, so both are complete before CUPS reads them.
        for (const auto& [name, text] :
             {std::pair{QString("/driver.ppd"), driverPpd}, {"/raster-only.ppd", rasterOnly}}) {
            QFile file(cups_->home() + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) > 0);
        }
        QVERIFY2(cups_->addPpdQueue(queue, cups_->home() + "/raster-only.ppd"), qPrintable(cups_->lastError()));
        // The part after a slash is the paper's name for people and may be absent. A line such as
        // *PaperDimension A4/A4: "595 842" yields 595 and 842.
        const QRegularExpression dimension("\\*PaperDimension " + QString(row.paper.ppdName) +
                                           R"((?:/[^:]*)?:\s*"([\d.]+)\s+([\d.]+)\")");
        const QRegularExpressionMatch size = dimension.match(QString::fromLatin1(driverPpd));
        QVERIFY2(size.hasMatch(), "the driver has no such paper");
        // Such a paper is 209.903 by 297.039 mm, and the row must state that size: 210 mm is
        // 595.276 pt, far outside the tolerance of 0.001 pt. The named size in TestPaper is there
        // for the standard one.
        driverPaper = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
        // The row's paper is the driver's, which the page is laid out on.
        QVERIFY2(
            std::fabs(driverPaper.width() - row.paper.widthMm * kPointsPerMm) < 0.001 &&
                std::fabs(driverPaper.height() - row.paper.heightMm * kPointsPerMm) < 0.001,
            qPrintable(QString("the driver's paper is %1 x %2 pt").arg(driverPaper.width()).arg(driverPaper.height())));
        // The row's margins are the driver's.
        const QRectF area = cups_->imageableArea(queue, driverPaper);
        // The area is measured from the top left corner here, unlike in the PPD, so its top is
        // compared with the top margin directly.
        QVERIFY2(std::fabs(area.left() - row.paper.left * kPointsPerMm) < 0.01 &&
                     std::fabs(area.top() - row.paper.top * kPointsPerMm) < 0.01,
                 qPrintable(QString("the driver's printable area starts %1, %2 pt from the corner")
                                .arg(area.left())
                                .arg(area.top())));
    } else {
        const QString ppd = cups_->home() + "/" + queue + ".ppd";
        // The folder may not exist yet, and opening a file does not create it.
        QDir().mkpath(cups_->home());
        QFile file(ppd);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(testPrinterPpd(row.paper).toLatin1()) > 0);
        // Closed by hand because the object outlives the addPpdQueue call, which needs the whole
        // file on disk.
        file.close();
        QStringList options;
        // In IPP 4 is landscape, a quarter turn counter-clockwise, the same turn that upright()
        // gives the expected figures.
        if (row.paper.landscape)
            options << "-o"
                    << "orientation-requested-default=4";
        QVERIFY2(cups_->addPpdQueue(queue, ppd, options), qPrintable(cups_->lastError()));
    }
    if (!row.queueDefaults.isEmpty())
        QVERIFY2(cups_->setQueueOptions(queue, row.queueDefaults), qPrintable(cups_->lastError()));
    // Done before the window is made, so that the program finds the right default queue whenever
    // it looks for it.
    QVERIFY2(cups_->setDefault(queue), qPrintable(cups_->lastError()));

    std::unique_ptr<QWidget> form = program_.makeWindow();
    form->show();
    // Cleared after the window is shown, so that only errors from the steps and from printing
    // count.
    reportedErrors().clear();
    perform(*form, row.steps);
    // An output file left from before would satisfy waitForOutput below and be measured in place
    // of this print.
    cups_->removeOutput(queue);
    click(*form, "Command4");
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
    // pagesOfLastJob sees finished jobs only, so the count must wait for this.
    QVERIFY(cups_->waitUntilIdle());
    // One page, as the filters counted them: a banner page would be a second
    // document, which a file queue or the printer keeps in place of the first.
    // The raster that the driver's filter gets is not counted.
    if (row.chain != Chain::DriverRaster)
        QCOMPARE(pagesOfLastJob(queue), 1);
    // The whole page as the printer received it, or the PDF that CUPS made, rasterised window by window.
    std::vector<RasterPage> received;  // the whole page as the printer or its driver received it
    // The queue's own file, replaced below by the printer's document when the printer takes PDF.
    QString output = cups_->outputFile(queue);
    // The paper as the printer holds it, upright for landscape rows too, since the turn has been
    // applied by the time the page arrives.
    const QSizeF uprightPaper(row.paper.widthMm * kPointsPerMm, row.paper.heightMm * kPointsPerMm);
    if (printer) {
        QVERIFY2(printer->waitForDocuments(1, 30000), qPrintable(cups_->errorLog() + printer->log()));
        // A banner page would come as a document of its own.
        QTest::qWait(500);
        QCOMPARE(printer->receivedDocuments().size(), 1);
    }
    if (printer && row.chain == Chain::DriverlessPdf) {
        // From here on the PDF that the printer received is measured. It stays a file and is
        // rasterised window by window, so the list of received pages is left empty.
        output = printer->receivedDocuments().value(0);
        const PdfFacts facts = pdfFacts(output);
        QCOMPARE(facts.pages, 1);
        // The page as it shows, its turn applied, is the paper: nothing for the printer to fit.
        const QSizeF shown = facts.rotation % 180 ? QSizeF(facts.heightPoints, facts.widthPoints)
                                                  : QSizeF(facts.widthPoints, facts.heightPoints);
        // A page of 841.89 by 595.28 pt turned by 90 shows as 595.28 by 841.89 and passes as
        // upright A4; a turn of 180 leaves the sides as they are.
        QVERIFY2(std::fabs(shown.width() - uprightPaper.width()) < 0.01 &&
                     std::fabs(shown.height() - uprightPaper.height()) < 0.01,
                 qPrintable(QString("the printer got a page of %1 x %2 pt turned %3")
                                .arg(facts.widthPoints)
                                .arg(facts.heightPoints)
                                .arg(facts.rotation)));
    } else if (printer) {
        QString error;
        received = decodeRaster(printer->receivedDocuments().value(0), &error);
        // Gathered only on failure. The colour and filter lines of the PPD show what the queue
        // could have sent, beside the log of what the printer got.
        if (received.size() != 1) {
            // What the queue offered and what the printer was sent, to tell whose choice the raster was.
            QFile ppd(cups_->ppdFile(queue));
            QStringList colourLines;
            if (ppd.open(QIODevice::ReadOnly))
                for (const QByteArray& line : ppd.readAll().split('\n'))
                    if (line.contains("ColorModel") || line.contains("ColorDevice") || line.contains("cupsFilter"))
                        colourLines << QString::fromLatin1(line.trimmed());
            error += "\nthe queue's PPD: " + colourLines.join("; ") + "\nthe printer's log: " + printer->log();
        }
        QVERIFY2(received.size() == 1, qPrintable(error));
        received[0].placeDocument(uprightPaper, uprightPaper);
    } else if (row.chain == Chain::DriverRaster) {
        QVERIFY(cups_->waitForOutput(queue));
        QString error;
        received = decodeRaster(output, &error);
        QVERIFY2(received.size() == 1, qPrintable(error));
        // Unlike the driverless raster, this one is placed with the size read from the driver's
        // PPD as its second paper.
        received[0].placeDocument(uprightPaper, driverPaper);
        // And the driver takes it: its filter turns it into the printer's language.
        QProcess driver;
        driver.setStandardOutputFile(cups_->home() + "/printer-data");
        // Uses the driver's own PPD, not the raster-only one, because only that names the real
        // filter; -e asks for every filter the PPD gives.
        driver.start("cupsfilter", {"-p", cups_->home() + "/driver.ppd", "-i", "application/vnd.cups-raster", "-m",
                                    "printer/foo", "-e", output});
        QVERIFY(driver.waitForFinished(60000));
        // An exit code of 0 is not enough, as a filter can end well without writing anything. On
        // failure the last 2000 bytes of its messages are shown.
        QVERIFY2(driver.exitCode() == 0 && QFileInfo(cups_->home() + "/printer-data").size() > 0,
                 driver.readAllStandardError().right(2000).constData());
    } else {
        QVERIFY(cups_->waitForOutput(queue));
        QCOMPARE(pdfFacts(output).pages, 1);
    }

    const SheetLayout layout(row.paper);
    // The program's pitch counts ten twips to the unit: 50 gives steps of 500 twips, about 8.8 mm.
    const auto [dx, dy] = program_.pitch(row);
    const int stepX = 10 * dx, stepY = 10 * dy;
    const int across = layout.nodesAcross(stepX), down = layout.nodesDown(stepY);
    // With five columns the two blocks below take columns 1 and 2, then 2 and 3, so neither
    // reaches the cut copies in column 0 or the last column 4. The same holds for the rows.
    QVERIFY(across >= 5 && down >= 5);
    // Four copies near the top left corner and four near the bottom right, each
    // block in a window of its own: the first row and column are cut by the edge.
    for (const auto& [firstColumn, firstRow] : {std::pair{1, 1}, {across - 3, down - 3}}) {
        std::vector<ExpectedFigure> expected;
        for (int column = firstColumn; column < firstColumn + 2; ++column)
            for (int line = firstRow; line < firstRow + 2; ++line) {
                // Copies are numbered down each column, then on to the next: with 12 rows, column
                // 1 and row 2 make copy 14. The number goes to the program's figures along with
                // the node, so both must mean the same copy.
                const int copy = column * down + line;
                // On a 11906 twip wide sheet with steps of 500, column 1 lies at -5953 + 500 =
                // -5453.
                const int nodeX = layout.firstNodeX() + column * stepX, nodeY = layout.firstNodeY() + line * stepY;
                std::vector<ExpectedFigure> figures = onPaper(layout, program_.figures(row, copy, nodeX, nodeY));
                for (ExpectedFigure& figure : figures)
                    figure.name = QString("copy at node %1, %2: %3").arg(nodeX).arg(nodeY).arg(figure.name);
                expected.insert(expected.end(), figures.begin(), figures.end());
            }
        // Turned before the bounds are taken, because the window is cut from the page as it
        // arrives.
        if (row.paper.landscape)
            expected = upright(layout, expected);
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        // Finds the box around the whole block; across and down are half axes, so the edges lie
        // that far to either side of the centre.
        for (const ExpectedFigure& figure : expected) {
            const PaperEllipse& e = figure.ellipse;
            minX = std::min(minX, e.x - e.across);
            maxX = std::max(maxX, e.x + e.across);
            minY = std::min(minY, e.y - e.down);
            maxY = std::max(maxY, e.y + e.down);
        }
        auto pixel = [](double mm) { return int(std::floor(mm * kDpi / 25.4)); };
        // Half a millimetre of page, about 23 pixels, is kept around the figures, so their
        // outlines are not cut by the window. QRect counts both corner pixels as inside.
        const QRect crop(QPoint(pixel(minX - 0.5), pixel(minY - 0.5)), QPoint(pixel(maxX + 0.5), pixel(maxY + 0.5)));
        PaperPicture window;
        const bool whole = !received.empty();
        if (!whole)
            window = rasterisePdfWindow(output, kDpi, crop);
        // A received raster already holds the whole page and is used as it is; a PDF gives a fresh
        // window for each block. The reference may point to window, which is why that is declared
        // outside the condition.
        const PaperPicture& picture = whole ? received[0].picture : window;
        // A window must also have its full height, or figures cut off by a short picture would be
        // reported as misplaced.
        QVERIFY2(picture.width > 0 && (whole || picture.height == crop.height()), "the page was not rasterised");
        GeometrySummary summary;
        // All faults are collected first and shown together, so one run tells about every copy in
        // the block. How far a centre may be off is set by the row.
        const QStringList faults = geometryFaults(picture, expected, &summary, row.centreWithinMm);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        // Logged for blocks that pass too, so the measured deviations can be read and not just the
        // verdict.
        qInfo("copies from column %d, row %d: %s", firstColumn, firstRow, qPrintable(summary.text()));
    }
    QVERIFY(cups_->removeQueue(queue));
}

}  // namespace kit::testing
