// Times the two heavy paths of Sacculo against plain QPainter doing the same
// drawing in the same process: the worst-case lattice preview, and the
// worst-case printed page rendered into a PDF file. Arguments "preview",
// "print", "tip", "start" or "scan" run one case only, and "page" the page
// writer against its bound and the rasterisers alone.

#include "kit/core/page.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/event_boundary.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/scan_image.h"
#include "kit/qt/sheet_files.h"
#include "sacculo/form1.h"
#include "testing/page_comparison.h"
#include "testing/private_cups.h"
#include "testing/qt_reference_page.h"
#include "testing/recording_surface.h"
#include "testing/scan_sheets.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Reading does not stop the clock, so callers can take a second reading and subtract the first.
// Dividing nanoseconds by 1e6 keeps fractions of a millisecond, which matter for repaints far
// shorter than one.
double elapsedMs(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// Takes its list by value, so sorting leaves the caller's order alone. The list must not be empty.
// Nine values give index 4, the fifth smallest; an even count would give the upper of the two
// middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each run times the whole call, including the destruction of whatever the work creates inside
// itself. At least one run is needed; five runs give index 2, the third fastest.
double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Searches the whole tree of children by object name. The result is null when no child has both
// that name and that type, and callers here use it unchecked, so names and types must match the
// form's.
template <class T>
T* control(QWidget& window, const char* name) {
    return window.findChild<T*>(name);
}

// Shows an image 1:1 at the widget's device pixel ratio, as a canvas shows its pixels.
class ImageView : public QWidget {
public:
    // The image is kept by reference and must outlive the view. In exchange the caller can assign
    // a new image to the same variable and the next paint shows it.
    explicit ImageView(const QImage& image) : image_(image) {
        // The image covers the whole widget, so Qt need not clear the background first; clearing
        // would add work to the measured repaint.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(461, 461);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // No scaling happens, because the image carries its own device pixel ratio: 922 pixels at
        // ratio 2 fill the widget's 461 logical units.
        painter.drawImage(0, 0, image_);
    }

private:
    const QImage& image_;
};

void previewCase() {
    sacculo::Form1 form;
    for (auto [name, value] : {std::pair{"HScroll7", 10}, {"HScroll8", 10}, {"HScroll9", 200}, {"HScroll10", 200}})
        control<QScrollBar>(form, name)->setValue(value);
    // This slider counts in hundredths of da: 314 is da 3.14 and 313 is 3.13.
    auto* da = control<QScrollBar>(form, "HScroll11");

    // The circles of one worst-case pass, from the random state the next pass starts with.
    kit::testing::RecordingSurface recorded;
    {
        // Lattice, random sequence and orientation are copies, so recording the circles leaves the
        // form's own state where it was and its next pass still starts from the same point.
        kit::Lattice<int16_t> lattice = form.state().lattice;
        kit::RandomSequence random = form.state().random;
        kit::Orientation orientation = form.state().orientation;
        lattice.params.da = 3.14f;
        const kit::TriggerRow row{kit::LatticeTrigger::HScroll11Change, kit::CopyCentre::FullWidthJitter, true};
        // The callback ignores its two arguments and reads the cell from the lattice's nodes and
        // the turn from the local orientation, both handed to the pass by reference.
        kit::latticePass(row, kit::RegularCounter::CopyCentre, lattice.params, lattice.nodes, random, &orientation,
                         [&](float, float) {
                             sacculo::drawPollen(recorded, form.state().shape.tenth, lattice.nodes.cellX,
                                                 lattice.nodes.cellY, orientation);
                         });
    }
    // A copy is drawn with 11 circles, so the circle count divided by 11 is the number of copies.
    std::printf("preview: %zu copies, %zu circles\n", recorded.circles.size() / 11, recorded.circles.size());

    // The reference shows its picture as a widget of the canvas's size shows an image.
    QImage image;
    // The image is still null here, and the view draws nothing until the loop below assigns a real
    // one.
    ImageView reference(image);
    form.show();
    reference.show();
    QCoreApplication::processEvents();
    auto* preview = form.findChild<kit::CanvasWidget*>("Picture2");

    // On a screen at device pixel ratio 1, and on one at 2, where the canvas
    // holds four times the pixels; the reference draws the same at the same
    // ratio. Each run is a pair, ours and then the reference's: a lattice pass
    // (the slider step that draws it), then the repaint that shows it.
    for (double ratio : {1.0, 2.0}) {
        // Comparing doubles for equality is fine here, since 1.0 and 2.0 are exact. If several
        // screens have the ratio, the last one is taken.
        QScreen* screen = nullptr;
        for (QScreen* candidate : QGuiApplication::screens())
            if (candidate->devicePixelRatio() == ratio)
                screen = candidate;
        // The platform can be chosen from outside, so a ratio may have no screen. That ratio is
        // then skipped and the other is still measured.
        if (!screen) {
            std::printf("preview at ratio %.0f: no screen at that ratio\n", ratio);
            continue;
        }
        // Both windows go to the same screen, so both repaints are measured under the same
        // conditions. The window handles exist because both windows have been shown already.
        for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&reference)}) {
            window->windowHandle()->setScreen(screen);
            window->move(screen->geometry().topLeft() + QPoint(20, 20));
        }
        // The widgets take up the new ratio only as events are handled. Measuring before both
        // report it would time a picture of the wrong size.
        while (preview->devicePixelRatioF() != ratio || reference.devicePixelRatioF() != ratio)
            QCoreApplication::processEvents();
        // 461 logical units need 461 pixels at ratio 1 and 922 at ratio 2; rounding up would cover
        // a part pixel at a fractional ratio.
        const int side = static_cast<int>(std::ceil(461 * ratio));
        image = QImage(side, side, QImage::Format_RGB32);
        // With the ratio set on the image, a painter on it works in logical units, so the same
        // recorded coordinates serve both ratios.
        image.setDevicePixelRatio(ratio);
        // A scroll bar signals only a real change of value, so the steps alternate between 314
        // (even) and 313 (odd). Three warm-up steps and 41 runs use steps 0 to 43, ending on 313,
        // so the next ratio's first step to 314 is a change again.
        int step = 0;
        // The first passes at a new ratio may include one-time work, so three are run unmeasured.
        for (int warm = 0; warm < 3; ++warm) {
            da->setValue(step++ % 2 ? 313 : 314);
            preview->repaint();
        }
        std::vector<double> passOurs, passTheirs, stepRatios, passRatios, showOurs, showTheirs;
        for (int run = 0; run < 41; ++run) {
            QElapsedTimer clock;
            clock.start();
            da->setValue(step++ % 2 ? 313 : 314);
            const double ours = elapsedMs(clock);
            // repaint() paints before it returns, whereas update() would only schedule a paint and
            // leave it outside the measured time.
            preview->repaint();
            // The clock has run on since the slider step, so the pass is subtracted to leave the
            // repaint alone.
            const double oursShown = elapsedMs(clock) - ours;

            clock.restart();
            // Clearing to the background grey belongs to the reference's pass and is timed with
            // it.
            image.fill(QColor(192, 192, 192));
            {
                // The inner block ends the painter before the time is read, so finishing the
                // drawing is counted and the image is free to be shown.
                QPainter p(&image);
                // The recorded coordinates are relative to the picture's centre; in 461 units
                // numbered 0 to 460 the middle one is 230.
                p.translate(230, 230);
                // A pen of width 0 is cosmetic: its line stays one device pixel wide at either
                // ratio.
                p.setPen(QPen(Qt::black, 0));
                p.setBrush(Qt::NoBrush);
                for (const auto& c : recorded.circles)
                    p.drawEllipse(QPointF(c.x, c.y), c.horizontal, c.vertical);
            }
            const double painter = elapsedMs(clock);
            reference.repaint();
            const double painterShown = elapsedMs(clock) - painter;

            passOurs.push_back(ours);
            passTheirs.push_back(painter);
            showOurs.push_back(oursShown);
            showTheirs.push_back(painterShown);
            // The ratio is taken within each pair, so a slow moment of the machine tends to affect
            // both sides. Above 1 the canvas is faster: 8 ms against 2 ms gives 4.
            passRatios.push_back(painter / ours);
            // This ratio covers the whole step, pass and repaint together: (8 + 1) ms against (2 +
            // 1) ms gives 3.
            stepRatios.push_back((painter + painterShown) / (ours + oursShown));
        }
        std::printf("preview at ratio %.0f: canvas %d x %d device pixels\n", ratio, preview->canvas().deviceSize(),
                    preview->canvas().deviceSize());
        std::printf("preview ours     %9.3f ms pass, %7.3f ms repaint (medians of 41)\n", median(passOurs),
                    median(showOurs));
        std::printf("preview QPainter %9.3f ms pass, %7.3f ms repaint (medians of 41)\n", median(passTheirs),
                    median(showTheirs));
        std::printf("preview ratio %.1f at device pixel ratio %.0f\n", median(passRatios), ratio);
        std::printf("preview step ratio %.1f at device pixel ratio %.0f\n", median(stepRatios), ratio);
    }
}

void printCase() {
    sacculo::Form1 form;
    control<QScrollBar>(form, "HScroll7")->setValue(10);
    control<QScrollBar>(form, "HScroll8")->setValue(10);
    // A copy of the form's state, so the runs below can change its nodes and orientation without
    // touching the form.
    sacculo::State state = form.state();
    const QString ourFile = QDir::tempPath() + "/sheet-bench-ours.pdf";
    const QString bareFile = QDir::tempPath() + "/sheet-bench-bare.pdf";

    // The same circles in device pixels, for the bare calls.
    kit::testing::RecordingPage recorded(11906, 16838);
    {
        // Starting from a copy of the same random sequence as the runs below, the recording leaves
        // the original unused for them.
        kit::RandomSequence random = state.random;
        kit::LatticeNodes<int16_t> nodes;
        kit::Orientation orientation;
        kit::printSheet(recorded, state.lattice.params, nodes, random, &orientation, [&] {
            sacculo::drawPollen(recorded, state.shape.full, nodes.cellX, nodes.cellY, orientation);
        });
    }
    // This printer prints nothing. It only turns the paper and its margins into a layout and gives
    // the printable size in device pixels.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    const kit::DefaultPaper paper = kit::testing::genericA4();
    const QPageLayout layout(QPageSize(paper.sizePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                             QPageLayout::Portrait, paper.marginsPoints, QPageLayout::Point);
    probe.setPageLayout(layout);
    const QSizeF printable = probe.pageRect(QPrinter::DevicePixel).size();
    // The sheet's 11906 by 16838 units are stretched over the printable area, not the whole paper,
    // so the two scales can differ slightly.
    const double unitX = printable.width() / 11906.0, unitY = printable.height() / 16838.0;
    struct DeviceCircle {
        QPointF centre;
        double rx, ry;
    };
    std::vector<DeviceCircle> device;
    // Recorded positions count from the sheet's centre, so half of each side (5953 and 8419) is
    // added first: a circle at 0, 0 lands in the middle of the printable area. Both radii use the
    // scale across, so equal radii stay equal and the circle stays round.
    for (const auto& c : recorded.circles)
        device.push_back(
            {QPointF((c.x + 5953) * unitX, (c.y + 8419) * unitY), c.horizontal * unitX, c.vertical * unitX});
    std::printf("print: %zu copies, %zu circles\n", device.size() / 11, device.size());

    // The random sequence is copied inside the run, so each run starts from the same one. Creating
    // and destroying the page count in the time, as creating the printer and painter does for the
    // bare run.
    const double ours = medianMs(5, [&] {
        kit::RandomSequence random = state.random;
        kit::PdfPage page(paper, "Sacculo", ourFile);
        kit::printSheet(page, state.lattice.params, state.lattice.nodes, random, &state.orientation, [&] {
            sacculo::drawPollen(page, state.shape.full, state.lattice.nodes.cellX, state.lattice.nodes.cellY,
                                state.orientation);
        });
    });
    const double bare = medianMs(3, [&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(bareFile);
        printer.setPageLayout(layout);
        // Declared after the printer, the painter is destroyed first. That order is required,
        // since a painter must end before its device goes, and it puts the finishing of the PDF
        // inside the timed work.
        QPainter p(&printer);
        p.setClipRect(QRectF(QPointF(0, 0), printable));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::black);
        for (const DeviceCircle& c : device)
            p.drawEllipse(c.centre, c.rx, c.ry);
    });
    // The sizes are those of the last run's files and must be read before the files are removed.
    const auto ourBytes = static_cast<double>(QFileInfo(ourFile).size());
    const auto bareBytes = static_cast<double>(QFileInfo(bareFile).size());
    QFile::remove(ourFile);
    QFile::remove(bareFile);
    std::printf("print ours             %9.1f ms (median of 5), %10.0f bytes\n", ours, ourBytes);
    std::printf("print Qt's PDF engine  %9.1f ms (median of 3), %10.0f bytes\n", bare, bareBytes);
    // Above 1 means ours is faster: 300 ms against 20 ms gives 15. The size ratio below reads the
    // same way, larger meaning our file is smaller.
    std::printf("print speedup %.1f\n", bare / ours);
    std::printf("print size ratio %.1f\n", bareBytes / ourBytes);

    // The worst page of turned copies (da 3.14) on the same paper, whose
    // units across and down differ, against the unturned one: pairs of runs,
    // unturned then turned.
    sacculo::State turnedState = state;
    turnedState.lattice.params.da = 3.14f;
    // The state is passed by value, so each run starts from the same random sequence and
    // orientation, and the copy is made before the clock starts. The time is read before the page
    // is destroyed, for unturned and turned pages alike.
    auto printed = [&](sacculo::State from, const QString& file) {
        QElapsedTimer clock;
        clock.start();
        kit::PdfPage page(paper, "Sacculo", file);
        kit::printSheet(page, from.lattice.params, from.lattice.nodes, from.random, &from.orientation, [&] {
            sacculo::drawPollen(page, from.shape.full, from.lattice.nodes.cellX, from.lattice.nodes.cellY,
                                from.orientation);
        });
        return elapsedMs(clock);
    };
    const QString turnedFile = QDir::tempPath() + "/sheet-bench-turned.pdf";
    std::vector<double> unturnedTimes, turnedTimes, timeRatios;
    for (int run = 0; run < 7; ++run) {
        const double unturned = printed(state, ourFile);
        const double turned = printed(turnedState, turnedFile);
        unturnedTimes.push_back(unturned);
        turnedTimes.push_back(turned);
        timeRatios.push_back(turned / unturned);
    }
    const double unturnedBytes = static_cast<double>(QFileInfo(ourFile).size());
    const double turnedBytes = static_cast<double>(QFileInfo(turnedFile).size());
    QFile::remove(ourFile);
    QFile::remove(turnedFile);
    std::printf("print unturned         %9.1f ms (median of 7), %10.0f bytes\n", median(unturnedTimes), unturnedBytes);
    std::printf("print turned           %9.1f ms (median of 7), %10.0f bytes\n", median(turnedTimes), turnedBytes);
    // A ratio of 1 means turned copies cost no more time than unturned ones; 1.5 means half as
    // much again.
    std::printf("turned time ratio R %.2f\n", median(timeRatios));
    std::printf("turned size ratio Q %.2f\n", turnedBytes / unturnedBytes);
}

// The count of the next sheet's copies that the print button's tooltip and
// the status line show, on the worst page (pitch 10, 20,280 copies, turned
// by da 3.14), against the page pass of a press on the same page, into its
// PDF in memory: pairs of runs, the press's pass then the count's dry run
// (on a paper a tenth of a point apart each time, so that it runs whole),
// and the count again with nothing changed, as a slider step that moves no
// input of it asks.
void tipCase() {
    sacculo::Form1 form;
    control<QScrollBar>(form, "HScroll7")->setValue(10);
    control<QScrollBar>(form, "HScroll8")->setValue(10);
    control<QScrollBar>(form, "HScroll11")->setValue(314);
    kit::SheetFiles* files = nullptr;
    // Only the form's direct children are looked at, and the last match wins. The loop below uses
    // the pointer unchecked, so the form must have such a child.
    for (QObject* child : form.children())
        if (auto* found = dynamic_cast<kit::SheetFiles*>(child))
            files = found;
    const kit::LatticeParams params = form.state().lattice.params;
    kit::DefaultPaper papers[2] = {kit::testing::genericA4(), kit::testing::genericA4()};
    // The runs alternate between the two papers, so the first request in each run differs from the
    // last one answered and has to be worked out again.
    papers[1].marginsPoints.setLeft(papers[1].marginsPoints.left() + 0.1);
    std::vector<double> passTimes, countTimes, keptTimes, ratios;
    int32_t copies = 0, whole = 0, rows = 0;
    for (int run = 0; run < 9; ++run) {
        // The pass changes this copy only, so the form stays as it was and each run prints the
        // same page.
        sacculo::State state = form.state();
        QElapsedTimer clock;
        clock.start();
        {
            const kit::PdfPageGeometry geometry = kit::geometryOf(papers[0]);
            // The page is built in memory with no file written, so the disk plays no part in the
            // comparison.
            kit::PdfSheetPage page(papers[0].widthTwips, papers[0].heightTwips, geometry, "Sacculo", &kit::zlibDeflate);
            kit::printRecordedSheet(page, geometry, state.lattice.params, state.lattice.nodes, state.random,
                                    &state.orientation, [&](kit::PrinterPage& surface) {
                                        sacculo::drawPollen(surface, state.shape.full, state.lattice.nodes.cellX,
                                                            state.lattice.nodes.cellY, state.orientation);
                                    });
        }
        const double pass = elapsedMs(clock);
        clock.restart();
        const kit::SheetRecord& next = files->nextSheet(papers[run % 2], params);
        const double counted = elapsedMs(clock);
        clock.restart();
        // The same paper and parameters as the call before, asked again for its time only.
        files->nextSheet(papers[run % 2], params);
        const double kept = elapsedMs(clock);
        copies = next.onPaper();
        whole = next.count(kit::Placement::Whole);
        rows = static_cast<int32_t>(next.copies.size());
        passTimes.push_back(pass);
        countTimes.push_back(counted);
        keptTimes.push_back(kept);
        // Below 1 the dry run is cheaper than the page pass: 5 ms against 50 ms gives 0.1.
        ratios.push_back(counted / pass);
    }
    std::printf("tip count: %d rows, %d copies on the paper, %d whole\n", rows, copies, whole);
    std::printf("tip page pass of a press %9.2f ms (median of 9)\n", median(passTimes));
    std::printf("tip count's dry run      %9.2f ms (median of 9)\n", median(countTimes));
    std::printf("tip count kept           %9.3f ms (median of 9)\n", median(keptTimes));
    std::printf("tip dry run ratio to the page pass %.3f\n", median(ratios));
}

// The check of a 300-dpi scan of a whole A4 sheet (turned, blurred, noisy),
// against decoding the scan's PNG file, which every check starts with: pairs
// of runs, decoding then checking.
void scanCase() {
    using namespace kit::testing;
    const ScratchFolder folder;
    const ScanError error{1.002, 0.998, 1.5, -3, -2, 210, 297, 300, 235, 215, 30, 6, true};
    for (auto [object, name] : {std::pair{SheetObject::Pollen, "grains"}, {SheetObject::Ring, "rings"}}) {
        // A new random sequence for each kind of object, so neither sheet depends on the order of
        // the loop.
        kit::RandomSequence random;
        const PrintedSheet sheet = printTestSheet(object, officeA4(), 11906, 16838, random);
        const kit::GreyScan scan = simulatedScan(folder.write("sheet.pdf", sheet.document), sheet.geometry, error);
        // The image uses the scan's pixels without copying them, so the scan must outlive it. The
        // line length is given because Qt otherwise expects each line to start on a four-byte
        // boundary, which would skew a scan whose width is not a multiple of four.
        QImage image(scan.pixels.data(), scan.width, scan.height, scan.width, QImage::Format_Grayscale8);
        // Qt and PNG keep the resolution in whole pixels per metre: 300 / 0.0254 is 11811.02,
        // rounded to 11811.
        image.setDotsPerMeterX(qRound(300 / 0.0254));
        image.setDotsPerMeterY(qRound(300 / 0.0254));
        const QString png = QString::fromStdString((folder.path() / "scan.png").string());
        image.save(png);
        kit::RecordTable record = kit::readRecordTable(sheet.csv);
        // The record is read and prepared once, outside the timed loop, so the check's time is the
        // check alone.
        addInkOffsets(object, record.copies, record.unitAcross, record.unitDown);
        std::vector<double> decodeTimes, checkTimes, ratios;
        // Declared outside the loop so that the last run's findings can be printed after it.
        kit::ScanCheck check;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer clock;
            clock.start();
            const kit::ScanImage read = kit::readScanImage(png);
            const double decode = elapsedMs(clock);
            clock.restart();
            check = kit::checkScan(read.scan, record.copies, record.unitAcross, record.unitDown);
            const double checked = elapsedMs(clock);
            decodeTimes.push_back(decode);
            checkTimes.push_back(checked);
            ratios.push_back(checked / decode);
        }
        std::printf("scan %s: %d x %d pixels, %d of %d copies found, turn %.4f degrees, scale %.5f %.5f\n", name,
                    scan.width, scan.height, check.copiesFound, check.copiesExpected, check.turnDegrees,
                    check.scaleAcross, check.scaleDown);
        std::printf("scan %s decode PNG  %9.1f ms (median of 7)\n", name, median(decodeTimes));
        std::printf("scan %s check       %9.1f ms (median of 7)\n", name, median(checkTimes));
        std::printf("scan %s check ratio %.2f\n", name, median(ratios));
        std::printf("scan %s check seconds %.3f\n", name, median(checkTimes) / 1000);
    }
}

// The bound a page writer is measured against: the least a writer of the
// same page does. The first copy's figures are one form in sheet units;
// each unturned copy is a whole relative move and a use of it, each turned
// copy its turn to four decimals and its centre in whole units around a use.
// It keeps no circle round on a page whose units across and down differ,
// nor a rasteriser fast: it is only what the page's bytes and time need.
class BoundPage : public kit::PrinterPage {
public:
    BoundPage(int32_t widthTwips, int32_t heightTwips, kit::PdfPageGeometry geometry)
        : width_(widthTwips), height_(heightTwips), geometry_(geometry) {}
    int32_t Width() override { return width_; }
    int32_t Height() override { return height_; }
    // Writes one use of the shared form. The first call also writes the page's opening lines, and
    // the rounded centre stored here is what paintEllipse measures from while the form is being
    // recorded.
    void beginCopy(double cx, double cy, float cosA, float sinA) override {
        if (content_.empty()) {
            // The opening matrices first flip the page, since PDF counts upwards from the bottom,
            // then map the sheet's scale onto the printable area: a point at scaleLeft() comes out
            // at exactly printableLeft, and one at scaleTop() at printableTop.
            const double across = geometry_.printableWidth / scaleWidth(),
                         down = geometry_.printableHeight / scaleHeight();
            content_ = "1 0 0 -1 0 " + std::to_string(geometry_.paperHeight) + " cm 0 w 0 G " + std::to_string(across) +
                       " 0 0 " + std::to_string(down) + " " +
                       std::to_string(geometry_.printableLeft - scaleLeft() * across) + " " +
                       std::to_string(geometry_.printableTop - scaleTop() * down) + " cm\n";
            // Room for a megabyte up front, so that adding thousands of short lines does not keep
            // moving the text.
            content_.reserve(size_t{1} << 20);
        }
        // The absolute centre is rounded, and moves are differences of rounded centres, so
        // rounding errors do not add up along the sheet: 10.4, 20.8 and 31.2 become 10, 21 and 31,
        // reached by moves of 10, 11 and 10.
        x_ = std::lround(cx);
        y_ = std::lround(cy);
        // snprintf returns the full length even when it cuts the text, and that length is
        // appended, so the buffer must hold the longest line, about 60 characters here.
        char text[96];
        if (content_.size() < 256) {
            cosA_ = cosA;
            sinA_ = sinA;
        }
        if (cosA == cosA_ && sinA == sinA_) {
            const int n = std::snprintf(text, sizeof text, "1 0 0 1 %ld %ld cm /F Do\n", x_ - atX_, y_ - atY_);
            content_.append(text, static_cast<size_t>(n));
            // This move is not undone in the PDF, so later ones count from here: centres at 100
            // and then 250 are written as moves of 100 and 150.
            atX_ = x_;
            atY_ = y_;
        } else {
            // The q and Q around the copy restore the earlier matrix, so neither turn nor move
            // lasts and the reached position stays unchanged.
            const int n = std::snprintf(text, sizeof text, "q %.4f %.4f %.4f %.4f %ld %ld cm /F Do Q\n", cosA, sinA,
                                        -sinA, cosA, x_ - atX_, y_ - atY_);
            content_.append(text, static_cast<size_t>(n));
        }
        inCopy_ = true;
    }
    void endCopy() override {
        inCopy_ = false;
        // The form is complete after the first copy that drew anything; a copy without circles
        // leaves it open for the next.
        haveForm_ = haveForm_ || !form_.empty();
    }
    void EndDoc() override {
        // Both streams are compressed before the document is put together, because each stated
        // length is that of the compressed bytes.
        const std::string page = kit::zlibDeflate(content_), form = kit::zlibDeflate(form_);
        document_ =
            "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] "
            "/Count 1 >> endobj\n3 0 obj << /Type /Page /Parent 2 0 R /Resources << /XObject << /F 5 0 R >> "
            ">> /Contents 4 0 R >> endobj\n4 0 obj << /Filter /FlateDecode /Length " +
            std::to_string(page.size()) + " >> stream\n" + page +
            "\nendstream endobj\n5 0 obj << /Subtype /Form /BBox [-999 -999 999 999] /Filter /FlateDecode "
            "/Length " +
            std::to_string(form.size()) + " >> stream\n" + form +
            "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    }
    // Empty until EndDoc has run.
    const std::string& document() const { return document_; }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override {
        // Only circles inside a copy are recorded, and only until the form is complete; later
        // copies reuse it, so their circles cost nothing here.
        if (!inCopy_ || haveForm_)
            return;
        // Coordinates are taken relative to the copy's rounded centre, so the form can be placed
        // by whole moves. The factor k is the usual one for drawing a quarter circle as one Bézier
        // curve.
        const double x = cx - static_cast<double>(x_), y = cy - static_cast<double>(y_), k = 0.5523;
        const double rx = horizontal, ry = vertical;
        char text[400];
        // The path starts at the right end, goes round in four curves back to its start, and is
        // then filled and stroked by B.
        const int n = std::snprintf(
            text, sizeof text,
            "%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f "
            "%.2f c %.2f %.2f %.2f %.2f %.2f %.2f c B\n",
            x + rx, y, x + rx, y + k * ry, x + k * rx, y + ry, x, y + ry, x - k * rx, y + ry, x - rx, y + k * ry,
            x - rx, y, x - rx, y - k * ry, x - k * rx, y - ry, x, y - ry, x + k * rx, y - ry, x + rx, y - k * ry,
            x + rx, y);
        form_.append(text, static_cast<size_t>(n));
    }

private:
    int32_t width_, height_;
    kit::PdfPageGeometry geometry_;
    std::string content_, form_, document_;
    // x_ and y_ are the current copy's rounded centre; atX_ and atY_ are the position that the
    // lasting moves have reached.
    long x_ = 0, y_ = 0, atX_ = 0, atY_ = 0;
    float cosA_ = 1, sinA_ = 0;  // the form's turn
    bool inCopy_ = false, haveForm_ = false;
};

// The state comes by value, so each call prints the same page from the same random sequence,
// whichever page type is given. The callback reads the nodes and orientation that printSheet was
// handed.
template <class Page>
void printPollen(Page& page, sacculo::State state) {
    kit::printSheet(page, state.lattice.params, state.lattice.nodes, state.random, &state.orientation, [&] {
        sacculo::drawPollen(page, state.shape.full, state.lattice.nodes.cellX, state.lattice.nodes.cellY,
                            state.orientation);
    });
}

// Seconds a rasteriser takes on a file at 600 dpi, or NaN when it fails.
double rasteriseSeconds(const QString& tool, const QString& file, const QString& folder) {
    QStringList arguments;
    QString program = tool;
    if (tool == "gs")
        arguments = {"-q",
                     "-dNOPAUSE",
                     "-dBATCH",
                     "-dSAFER",
                     "-sDEVICE=pwgraster",
                     "-r600",
                     "-sOutputFile=" + folder + "/out.pwg",
                     file};
    else if (tool == "pdftoppm")
        arguments = {"-r", "600", "-mono", file, folder + "/out"};
    else if (tool == "mutool")
        arguments = {"draw", "-q", "-r", "600", "-c", "mono", "-o", folder + "/out.pbm", file};
    else {
        // CUPS keeps its filters outside the usual search path, hence the full path. A filter
        // takes its arguments by position: job, user, title, copies, options, file.
        program = "/usr/lib/cups/filter/pdftoraster";
        arguments = {"1", "bench", "page", "1", "Resolution=600dpi", file};
    }
    QProcess process;
    // A CUPS filter writes its raster to standard output, so that goes to a file and is not held
    // in this process's memory.
    process.setStandardOutputFile(folder + "/out.ras");
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // A tool that is not installed, runs over ten minutes (600,000 ms), crashes or returns an
    // error gives NaN, which then shows in the printed ratio and does not stop the other tools.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nan("");
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// The peak resident memory of a child process that writes the page, and by
// how much it grew while the child wrote it, in kilobytes.
struct PeakMemory {
    long peakKb = 0, growthKb = 0;
};

// A process's peak memory never goes down again, so measuring here would include whatever earlier
// cases used. The page is therefore written in a forked child, which sends its figures back
// through a pipe. All zeros mean that the measurement failed.
PeakMemory pagePeakMemory(sacculo::State state, int32_t widthTwips, int32_t heightTwips,
                          kit::PdfPageGeometry geometry) {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        long before = 0;
        // The first number in statm is the total size and the second the resident size. Reading
        // both into the same variable leaves the resident one, counted in pages.
        std::ifstream("/proc/self/statm") >> before >> before;
        // Pages become kilobytes: with 4096-byte pages, 1000 pages are 4000 kB, the unit in which
        // Linux gives ru_maxrss.
        before *= sysconf(_SC_PAGESIZE) / 1024;
        {
            kit::PdfSheetPage page(widthTwips, heightTwips, geometry, "Sacculo", &kit::zlibDeflate);
            printPollen(page, state);
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const PeakMemory peak{usage.ru_maxrss, usage.ru_maxrss - before};
        // Parent and child are the same program, so the struct can cross the pipe as raw bytes; it
        // is small enough to be written in one piece.
        const ssize_t written = write(ends[1], &peak, sizeof peak);
        // _exit skips exit handlers and the flushing of stdio. The child inherited the parent's
        // unwritten output, and a normal exit could print it a second time.
        _exit(written == sizeof peak ? 0 : 1);
    }
    // The parent must close its writing end before reading. Otherwise, if the child died without
    // writing, the read would never see the end of the pipe and would wait for ever.
    close(ends[1]);
    PeakMemory peak;
    if (child < 0 || read(ends[0], &peak, sizeof peak) != sizeof peak)
        peak = {};
    close(ends[0]);
    // Collects the ended child. Without the test, a failed fork would pass -1, which means any
    // child.
    if (child > 0)
        waitpid(child, nullptr, 0);
    return peak;
}

void pageCase() {
    sacculo::Form1 form;
    control<QScrollBar>(form, "HScroll7")->setValue(10);
    control<QScrollBar>(form, "HScroll8")->setValue(10);
    const sacculo::State unturned = form.state();
    sacculo::State turned = unturned;
    turned.lattice.params.da = 3.14f;
    const kit::DefaultPaper paper = kit::testing::genericA4();
    const kit::PdfPageGeometry geometry = kit::geometryOf(paper);
    QTemporaryDir folder;
    for (const auto& [name, state] : {std::pair{"unturned", unturned}, std::pair{"turned", turned}}) {
        // Interleaved pairs: ours, then the bound's.
        std::vector<double> timeRatios, ours;
        size_t ourBytes = 0, boundBytes = 0;
        for (int run = 0; run < 9; ++run) {
            // Building the page, printing it and compressing it are all timed, for ours and for
            // the bound alike.
            QElapsedTimer clock;
            clock.start();
            kit::PdfSheetPage page(paper.widthTwips, paper.heightTwips, geometry, "Sacculo", &kit::zlibDeflate);
            printPollen(page, state);
            const double ourMs = elapsedMs(clock);
            clock.restart();
            BoundPage bound(paper.widthTwips, paper.heightTwips, geometry);
            printPollen(bound, state);
            const double boundMs = elapsedMs(clock);
            timeRatios.push_back(ourMs / boundMs);
            ours.push_back(ourMs);
            ourBytes = page.document().size();
            boundBytes = bound.document().size();
            // The runs print the same page from copies of one state, so the first run's document
            // serves for the rasterisers. The QFile closes at the end of this block, so the data
            // is written out before they open it.
            if (run == 0) {
                QFile file(folder.path() + "/ours.pdf");
                file.open(QIODevice::WriteOnly);
                file.write(page.document().data(), static_cast<qint64>(page.document().size()));
            }
        }
        std::printf("%s page: %zu bytes, %.2f ms (median of 9); bound %zu bytes\n", name, ourBytes, median(ours),
                    boundBytes);
        std::printf("%s page bytes over bound %.2f\n", name,
                    static_cast<double>(ourBytes) / static_cast<double>(boundBytes));
        std::printf("%s page time over bound %.2f\n", name, median(timeRatios));
        {
            // The inner block destroys Qt's page before the rasterisers open its file.
            kit::testing::QtReferencePage qt(paper, "Sacculo", folder.path() + "/qt.pdf");
            printPollen(qt, state);
        }
        for (const char* tool : {"gs", "pdftoppm", "pdftoraster", "mutool"}) {
            const double ourSeconds = rasteriseSeconds(tool, folder.path() + "/ours.pdf", folder.path());
            const double qtSeconds = rasteriseSeconds(tool, folder.path() + "/qt.pdf", folder.path());
            std::printf("%s rasterise ratio %s %.2f (%.2f s against Qt's page's %.2f s)\n", name, tool,
                        ourSeconds / qtSeconds, ourSeconds, qtSeconds);
            // A rasteriser can take minutes, and output sent to a pipe or file is held back in a
            // buffer, so each line is flushed at once.
            std::fflush(stdout);
        }
    }
    // A1 with 12 pt margins.
    const kit::PdfPageGeometry a1{1684, 2384, 12, 12, 1660, 2360};
    // The sheet is given in twips, twenty to a point, and the geometry in points: 33676 twips are
    // 1683.8 points, which the geometry rounds to 1684. Less 12 on either side, that leaves 1660
    // printable.
    const PeakMemory flat = pagePeakMemory(unturned, 33676, 47679, a1),
                     turnedPeak = pagePeakMemory(turned, 33676, 47679, a1);
    std::printf("A1 unturned peak memory %ld kB, %ld kB of it while writing the page\n", flat.peakKb, flat.growthKb);
    std::printf("A1 turned peak memory %ld kB, %ld kB of it while writing the page\n", turnedPeak.peakKb,
                turnedPeak.growthKb);
    std::printf("A1 turned peak memory over unturned %.2f, growth over unturned %.2f\n",
                static_cast<double>(turnedPeak.peakKb) / static_cast<double>(flat.peakKb),
                static_cast<double>(turnedPeak.growthKb) / static_cast<double>(flat.growthKb));
}

// From the press of the print button to the printed file, through a private
// scheduler, for the default page and the worst-case one: information, where
// a scheduler can be started (as root).
void pressCase() {
    kit::testing::PrivateCups cups;
    if (!cups.unavailableReason().isEmpty() || !cups.addQueue("Bench", "A4") || !cups.setDefault("Bench")) {
        std::printf("press to printed file: no private scheduler (%s)\n",
                    qPrintable(cups.unavailableReason().isEmpty() ? cups.lastError() : cups.unavailableReason()));
        return;
    }
    // Nobody is there to answer a message during a benchmark, so a failed press is reported as a
    // line of output.
    kit::EventBoundary::setPresenter([](QWidget*, const QString&, const QString& message) {
        std::printf("press failed: %s\n", qPrintable(message));
    });
    for (int pitch : {50, 10}) {
        sacculo::Form1 form;
        control<QScrollBar>(form, "HScroll7")->setValue(pitch);
        control<QScrollBar>(form, "HScroll8")->setValue(pitch);
        // Output left from the previous pitch would end the wait below at once, so it is removed
        // before the press.
        cups.removeOutput("Bench");
        QElapsedTimer clock;
        clock.start();
        // click() runs the button's handlers before it returns, so the time read next covers
        // everything the press does in the form itself.
        control<QPushButton>(form, "Command4")->click();
        const double submitted = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const bool printed = cups.waitForOutput("Bench", 120000);
        // The clock is not restarted, so the second time includes the first: it runs from the
        // press to the printed file, or to the two-minute limit.
        std::printf("press to printed file, pitch %d: submitted after %.1f ms, printed file after %.1f ms%s\n", pitch,
                    submitted, static_cast<double>(clock.nsecsElapsed()) / 1e6, printed ? "" : " (nothing printed)");
    }
}

// From the start of a program to its first frame on the screen, over the
// same for a minimal Qt window, in pairs of runs one after the other, each
// with the first-frame probe preloaded: information.
double firstFrameMs(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", SHEET_FIRST_FRAME_PROBE);
    // Points CUPS at a socket that is not in the temporary folder, so the printers set up on this
    // machine cannot affect the start-up time.
    environment.insert("CUPS_SERVER", folder + "/no-scheduler.sock");
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // The probe's text may arrive in pieces, so they are joined before the search. The loop also
    // ends when nothing arrives for 30 seconds or the program stops.
    QByteArray output;
    while (!output.contains("first frame") && process.waitForReadyRead(30000))
        output += process.readAllStandardOutput();
    // Read before waiting for the process to finish, so the program's exit does not count.
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished(30000);
    return output.contains("first frame") ? elapsed : std::nan("");
}

void startCase() {
    QTemporaryDir folder;
    // The minimal window is this same program run with another argument, so no further binary is
    // needed for the comparison.
    const QString self = QCoreApplication::applicationFilePath();
    for (const char* name : {"sacculo", "ovitra", "anulet"}) {
        // The three programs must lie in the same folder as the benchmark.
        const QString program = QCoreApplication::applicationDirPath() + "/" + name;
        std::vector<double> ratios, theirs, minimal;
        for (int run = 0; run < 9; ++run) {
            const double bare = firstFrameMs(self, {"minimal-window"}, folder.path());
            const double ours = firstFrameMs(program, {}, folder.path());
            ratios.push_back(ours / bare);
            theirs.push_back(ours);
            minimal.push_back(bare);
        }
        std::printf("start %-8s first frame %7.1f ms, minimal Qt window %7.1f ms (medians of 9), start ratio %.2f\n",
                    name, median(theirs), median(minimal), median(ratios));
    }
}

// Runs until its window is closed; when started by startCase, the preloaded probe ends it at its
// first frame.
int minimalWindow(QApplication& app) {
    QWidget window;
    window.resize(640, 480);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Two screens, at device pixel ratios 1 and 2.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SHEET_BENCH_SCREENS);
    // The platform is chosen when this object is created, so the variable must be set before it.
    // Programs started later inherit the variable and run on the same screens.
    QApplication app(argc, argv);
    const QStringList cases = app.arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, where indexing would fail. This
    // case and the minimal window count only as the first argument; the names below may stand
    // anywhere and be combined.
    if (cases.value(0) == "page") {
        pageCase();
        return 0;
    }
    if (cases.value(0) == "minimal-window")
        return minimalWindow(app);
    if (cases.isEmpty() || cases.contains("preview"))
        previewCase();
    // "print" also runs the page and press cases, so a run without arguments includes them.
    if (cases.isEmpty() || cases.contains("print")) {
        printCase();
        pageCase();
        pressCase();
    }
    if (cases.isEmpty() || cases.contains("tip"))
        tipCase();
    if (cases.isEmpty() || cases.contains("start"))
        startCase();
    if (cases.isEmpty() || cases.contains("scan"))
        scanCase();
    return 0;
}
