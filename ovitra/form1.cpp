/*
 * Ties the controls of the window to one shared state_: the shape sliders write state_.figure and
 * repaint Picture1 at full size, the lattice sliders and Command2 run a pass of tenth-size copies
 * on Picture2, and Command4 prints full-size copies on the lattice. The handlers do their work
 * inside boundary_.run, which takes care of exceptions. A shape change reaches Picture2 only with
 * the next lattice pass, because state_.tenth is worked out there and nowhere else. The
 * constructor builds the helpers in a fixed order and runs Form_Load last.
 */
#include "ovitra/form1.h"

#include "kit/core/errors.h"
#include "kit/core/page.h"
#include "kit/qt/cancel_button.h"
#include "kit/qt/caption_fit.h"
#include "kit/qt/first_frame.h"
#include "kit/qt/print_button_tip.h"
#include "kit/qt/print_job.h"
#include "kit/qt/string_conversion.h"
#include "kit/qt/window_frame.h"
#include "kit/qt/window_wiring.h"

#include <QPointer>

#include <array>

namespace ovitra {

namespace {

using kit::CopyCentre;
using kit::LatticeTrigger;

// The trigger selects the centring: a press of Command2 puts the copies on the nodes themselves,
// while moving a lattice slider draws them with jitter. The same parameters can therefore give two
// different pictures.
constexpr std::array<kit::TriggerRow, 5> kLatticeRows{{
    {LatticeTrigger::Command2Click, CopyCentre::Node, false},
    {LatticeTrigger::HScroll7Change, CopyCentre::FullWidthJitter, false},
    {LatticeTrigger::HScroll8Change, CopyCentre::FullWidthJitter, false},
    {LatticeTrigger::HScroll9Change, CopyCentre::FullWidthJitter, false},
    {LatticeTrigger::HScroll10Change, CopyCentre::FullWidthJitter, false},
}};

}  // namespace

// The figure starts from its in-class defaults; the tenth sizes stay zero until the first lattice
// pass fills them.
State::State() : lattice({kLatticeRows, kit::RegularCounter::Node}) {}

// The boundary starts without canvases, since Picture1 and Picture2 do not exist before setupUi.
Form1::Form1(QWidget* parent, PaperReadouts paperReadouts)
    : QWidget(parent), boundary_(this, QStringLiteral("Ovitra"), {}), paperReadouts_(paperReadouts) {
    ui_.setupUi(this);
    // Passed as a function, so the frame reads the lattice parameters of the moment it asks, not
    // those of construction.
    frame_ = new kit::WindowFrame(*this, *ui_.Command4, [this] { return state_.lattice.params; });
    kit::fitCaptions(*this);
    kit::alignReadouts(*this);
    const kit::Rgb face = [this] {
        const QColor colour = palette().color(QPalette::Button);
        return kit::Rgb{static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
                        static_cast<uint8_t>(colour.blue())};
    }();
    // The solid fill of Picture1 lasts only until Form_Load, at the end of this constructor, makes
    // it transparent.
    ui_.Picture1->setUp(face, kit::kFillSolid, kit::kBlack);
    ui_.Picture2->setUp(face, kit::kFillTransparent, kit::kBlack);
    // Assigned in place now that both canvases exist; the address given to sheetFiles_ below stays
    // the same.
    boundary_ = kit::EventBoundary(this, QStringLiteral("Ovitra"), {ui_.Picture1, ui_.Picture2});
    kit::makeCancelButton(ui_.Command4);

    sheetFiles_ = new kit::SheetFiles(
        this, ui_.Command4, &boundary_, QStringLiteral("Ovitra"), QStringLiteral("Ovitra"), state_.random,
        [this](kit::PrinterPage& page, const kit::PdfPageGeometry& geometry, kit::RandomSequence& random,
               const std::function<void(kit::SheetRecord&)>& made) {
            // Draws with the random sequence handed in, not with state_.random. The drawing
            // callback gets no centre as an argument: it reads cellX and cellY from the same nodes
            // object that is passed to this call.
            return kit::printRecordedSheet(
                page, geometry, state_.lattice.params, state_.lattice.nodes, random, nullptr,
                [this](kit::PrinterPage& surface) {
                    const kit::LatticeNodes<float>& nodes = state_.lattice.nodes;
                    drawFigure(surface, nodes.cellX, nodes.cellY, state_.figure);
                },
                made);
        },
        [this] {
            // The figure is drawn about (0, 0), so the recorded positions are offsets from a
            // copy's centre. The aspect carries false because it is a plain ratio, while the other
            // values are lengths in sheet units.
            const FigureParams& f = state_.figure;
            return kit::describeObject({{"ellipse_a", static_cast<double>(f.ellipseA)},
                                        {"ellipse_b_over_a", static_cast<double>(f.ellipseBA), false},
                                        {"circle_r", static_cast<double>(f.circleR)},
                                        {"circle_x", static_cast<double>(f.circleX)},
                                        {"circle_y", static_cast<double>(f.circleY)},
                                        {"circle_z", static_cast<double>(f.circleZ)}},
                                       [&](kit::PrinterPage& surface) { drawFigure(surface, 0, 0, f); });
        });
    sheetFiles_->countNextSheetFor(frame_->tip(), kit::keptAsItWas(state_));
    kit::Wiring::latticeWindow(*this, ui_);
    using On = kit::ControlEvent;
    // Only the six shape sliders, which belong to this program's figure, are listed here.
    kit::wireControls(*this, {{ui_.HScroll1, On::Change, &Form1::HScroll1_Change},
                              {ui_.HScroll2, On::Change, &Form1::HScroll2_Change},
                              {ui_.HScroll3, On::Change, &Form1::HScroll3_Change},
                              {ui_.HScroll4, On::Change, &Form1::HScroll4_Change},
                              {ui_.HScroll5, On::Change, &Form1::HScroll5_Change},
                              {ui_.HScroll6, On::Change, &Form1::HScroll6_Change}});

    Form_Load();
}

// Sets the parameters without moving a slider, so no Change handler runs. The numbers must
// therefore agree with the sliders' starting positions in the form: HScroll2 at 50, for example,
// stands for the aspect 0.5.
void Form1::Form_Load() {
    boundary_.run([this] {
        state_.figure = FigureParams{100, 50, 0.5f, 80, 60, 50};
        state_.lattice.params.dx = 50;
        state_.lattice.params.dy = 50;
        ui_.Picture1->canvas().setFillStyle(kit::kFillTransparent);
    });
    if (paperReadouts_ == PaperReadouts::AtLoad)
        showPaperReadouts();
    else
        kit::afterFirstFrame([window = QPointer<Form1>(this)] {
            // The window may be gone before the first frame; the QPointer is null then and the
            // call is skipped.
            if (window)
                window->showPaperReadouts();
        });
}

// The inner catch keeps a PrinterError from reaching boundary_, so a start without a printer
// raises no error report. Other exceptions still go to the boundary.
void Form1::showPaperReadouts() {
    boundary_.run([this] {
        // Without a usable default printer, or with a printing service that
        // does not answer in time, the program still starts; the read-outs
        // say so and a print reports it.
        try {
            fillPageReadouts(kit::queryDefaultPaper());
        } catch (const kit::PrinterError& error) {
            for (QLineEdit* readout : {ui_.Text11, ui_.Text12})
                kit::showReadoutWithoutPaper(*readout, error.cause(), error.what());
        }
    });
}

// Both read-outs derive from the paper's width alone; its height plays no part.
void Form1::fillPageReadouts(const kit::DefaultPaper& paper) {
    ui_.Text11->setText(kit::qt(kit::pageWidthReadout(paper.widthTwips)) + " Pixel");
    ui_.Text12->setText(kit::qt(kit::unitLengthReadout(paper.widthTwips)) + " mm");
    // An empty tooltip, since there is no missing paper to explain.
    for (QLineEdit* readout : {ui_.Text11, ui_.Text12})
        readout->setToolTip({});
    ui_.Text11->setAccessibleDescription(QStringLiteral("Width of the printed page in units of the sheet."));
    ui_.Text12->setAccessibleDescription(QStringLiteral("Length of one unit of the sheet on the printed page."));
}

// Draws over what is there and leaves clearing to the caller. Command1_Click can skip it, because
// a second drawing of the same figure sets the same pixels.
void Form1::designerRendering() { drawFigure(ui_.Picture1->canvas(), 0, 0, state_.figure); }

void Form1::Command1_Click() {
    boundary_.run([this] {
        ui_.Picture1->canvas().setFillStyle(kit::kFillTransparent);
        designerRendering();
    });
}

// store writes the parameter and returns its text, so it has to run before designerRendering,
// which reads state_.figure. Cls removes the outline of the previous shape.
void Form1::shapeChange(const std::function<std::string(int)>& store, QScrollBar* slider, QLineEdit* readout) {
    boundary_.run([&] {
        readout->setText(kit::qt(store(slider->value())));
        ui_.Picture1->canvas().Cls();
        designerRendering();
    });
}

// The assignment's value is what gets formatted, so the read-out shows the number as stored, after
// the cast.
void Form1::HScroll1_Change() {
    shapeChange([this](int v) { return kit::formatInt16(state_.figure.ellipseA = static_cast<int16_t>(v)); },
                ui_.HScroll1, ui_.Text1);
}

// The slider counts hundredths: 37 is divided in double precision, stored as the float 0.37 and
// shown from that float.
void Form1::HScroll2_Change() {
    shapeChange([this](int v) { return kit::formatSingle(state_.figure.ellipseBA = static_cast<float>(v / 100.0)); },
                ui_.HScroll2, ui_.Text2);
}

void Form1::HScroll3_Change() {
    shapeChange([this](int v) { return kit::formatInt16(state_.figure.circleR = static_cast<int16_t>(v)); },
                ui_.HScroll3, ui_.Text3);
}

void Form1::HScroll4_Change() {
    shapeChange([this](int v) { return kit::formatInt16(state_.figure.circleX = static_cast<int16_t>(v)); },
                ui_.HScroll4, ui_.Text4);
}

void Form1::HScroll5_Change() {
    shapeChange([this](int v) { return kit::formatInt16(state_.figure.circleY = static_cast<int16_t>(v)); },
                ui_.HScroll5, ui_.Text5);
}

void Form1::HScroll6_Change() {
    shapeChange([this](int v) { return kit::formatInt16(state_.figure.circleZ = static_cast<int16_t>(v)); },
                ui_.HScroll6, ui_.Text6);
}

void Form1::Command2_Click() {
    boundary_.run([this] { redrawLattice(LatticeTrigger::Command2Click); });
}

void Form1::HScroll7_Change() { latticeChange(LatticeTrigger::HScroll7Change, ui_.HScroll7, ui_.Text7); }
void Form1::HScroll8_Change() { latticeChange(LatticeTrigger::HScroll8Change, ui_.HScroll8, ui_.Text8); }
void Form1::HScroll9_Change() { latticeChange(LatticeTrigger::HScroll9Change, ui_.HScroll9, ui_.Text9); }
void Form1::HScroll10_Change() { latticeChange(LatticeTrigger::HScroll10Change, ui_.HScroll10, ui_.Text10); }

// setParameter must come before the redraw, which uses the new value. Its text is ten times the
// slider's position: HScroll7 at 10 shows 100.
void Form1::latticeChange(LatticeTrigger trigger, QScrollBar* slider, QLineEdit* readout) {
    boundary_.run([&] {
        readout->setText(kit::qt(state_.lattice.setParameter(trigger, slider->value())));
        redrawLattice(trigger);
    });
}

// The first callback refreshes the tenth sizes for this pass, so a radius of 50 is drawn as 5. The
// aspect is a ratio and is taken unscaled from the figure.
void Form1::redrawLattice(LatticeTrigger trigger) {
    kit::PixelCanvas& picture2 = ui_.Picture2->canvas();
    state_.lattice.redraw(
        trigger, picture2, state_.random, nullptr, [this] { state_.tenth = tenthSizes(state_.figure); },
        [&](float cx, float cy) { drawFigureTenth(picture2, cx, cy, state_.tenth, state_.figure.ellipseBA); });
}

// nodes has to be a reference: the drawing callback reads the current copy's centre from it while
// the sheet is being printed. The figure goes to the page at full size, unlike the preview.
void Form1::Command4_Click() {
    boundary_.run([this] {
        const kit::LatticeNodes<float>& nodes = state_.lattice.nodes;
        frame_->press([&] {
            return kit::printOnDefaultPrinter(
                QStringLiteral("Ovitra"), state_.lattice, sheetFiles_->sequenceForPress(), nullptr,
                [&](kit::PrinterPage& page) { drawFigure(page, nodes.cellX, nodes.cellY, state_.figure); },
                sheetFiles_->keeping());
        });
    });
}

}  // namespace ovitra
