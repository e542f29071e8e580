/*
 * Shows a ring with a central dot at full radii in Picture1 and at a tenth of them in Picture2,
 * where it is also repeated as a lattice, and prints that lattice at full radii. Handlers write to
 * state_ first and draw afterwards, because zelle1, zelle2 and zelle3 take no measurements as
 * arguments and read them from there. The lattice code moves nodes.cellX and nodes.cellY from copy
 * to copy, while handlers that change only the ring set both to 0 before drawing. Handler bodies
 * run inside boundary_.
 */
#include "anulet/form1.h"

#include "kit/qt/caption_fit.h"
#include "kit/qt/print_button_tip.h"
#include "kit/qt/print_job.h"
#include "kit/qt/string_conversion.h"
#include "kit/qt/window_frame.h"
#include "kit/qt/window_wiring.h"

#include <QSignalBlocker>

#include <array>

namespace anulet {

namespace {

using kit::CopyCentre;
using kit::LatticeTrigger;

// Every trigger that this window passes to the lattice has its row here. The pitch controls centre
// copies on the node; HScroll9 and HScroll10 use the full-width jitter.
constexpr std::array<kit::TriggerRow, 5> kLatticeRows{{
    {LatticeTrigger::Command2Click, CopyCentre::Node, false},
    {LatticeTrigger::HScroll7Change, CopyCentre::Node, false},
    {LatticeTrigger::HScroll8Change, CopyCentre::Node, false},
    {LatticeTrigger::HScroll9Change, CopyCentre::FullWidthJitter, false},
    {LatticeTrigger::HScroll10Change, CopyCentre::FullWidthJitter, false},
}};

}  // namespace

State::State() : lattice({kLatticeRows, kit::RegularCounter::CopyCentre}) {}

// The boundary starts without pictures because the widgets do not exist until setupUi has run; it
// is assigned again once they do. Form_Load comes last and sets the starting values without
// drawing.
Form1::Form1(QWidget* parent) : QWidget(parent), boundary_(this, QStringLiteral("Anulet"), {}) {
    ui_.setupUi(this);
    // The lambda reads the parameters when called, so it reports the current pitch, not the one at
    // construction.
    frame_ = new kit::WindowFrame(*this, *ui_.Command4, [this] { return state_.lattice.params; });
    kit::fitCaptions(*this);
    kit::alignReadouts(*this);
    ui_.Picture1->setUp(kit::kWhite, kit::kFillSolid, kit::kWhite);
    ui_.Picture2->setUp(kit::kWhite, kit::kFillSolid, kit::kBlack);
    boundary_ = kit::EventBoundary(this, QStringLiteral("Anulet"), {ui_.Picture1, ui_.Picture2});
    measurementView_ =
        kit::MeasurementView(ui_.Picture1, state_.measurement, ui_.Text3, {ui_.Label4, ui_.Text3, ui_.Label5});

    // The centre's slider writes the read-out beside it; Text3 is the measured distance's.
    ui_.HScroll3->setProperty(kit::kReadoutProperty, QStringLiteral("Text4"));
    sheetFiles_ = new kit::SheetFiles(
        this, ui_.Command4, &boundary_, QStringLiteral("Anulet"), windowTitle(), state_.random,
        [this](kit::PrinterPage& page, const kit::PdfPageGeometry& geometry, kit::RandomSequence& random,
               const std::function<void(kit::SheetRecord&)>& made) {
            // The callback gets only the surface: zelle3 finds each copy's position in
            // state_.lattice.nodes.
            return kit::printRecordedSheet(
                page, geometry, state_.lattice.params, state_.lattice.nodes, random, nullptr,
                [this](kit::PrinterPage& surface) { zelle3(surface); }, made);
        },
        [this] {
            // Describes one ring at the origin with the same full radii that zelle3 prints.
            const RingRadii& ring = state_.ring;
            return kit::describeObject(
                {{"r_out", ring.rOut}, {"r_in", ring.rIn}, {"r_center", ring.rCenter}},
                [&](kit::PrinterPage& surface) { drawRing(surface, 0, 0, ring.rOut, ring.rIn, ring.rCenter); });
        });
    sheetFiles_->countNextSheetFor(frame_->tip(), kit::keptAsItWas(state_));
    kit::Wiring::latticeWindow(*this, ui_);
    kit::Wiring::measuringCanvas(*this, ui_);
    using On = kit::ControlEvent;
    kit::wireControls(*this, {{ui_.HScroll1, On::Change, &Form1::HScroll1_Change},
                              {ui_.HScroll2, On::Change, &Form1::HScroll2_Change},
                              {ui_.HScroll3, On::Change, &Form1::HScroll3_Change}});

    Form_Load();
}

// Equal outer and inner radii make the starting ratio 1: the white disk covers the whole black
// one, leaving an outline and the dot.
void Form1::Form_Load() {
    boundary_.run([this] {
        RingRadii& ring = state_.ring;
        ring.rCenter = 10;
        state_.lattice.params.dx = 50;
        state_.lattice.params.dy = 50;
        ring.rOut = 100;
        ring.rIn = 100;
        ring.rOutTenth = ring.rOut / 10;
        ring.rInTenth = ring.rIn / 10;
        ring.rCenterTenth = ring.rCenter / 10;
    });
}

void Form1::Command1_Click() {
    boundary_.run([this] {
        ui_.Picture1->canvas().Cls();
        ui_.Picture1->canvas().setFillStyle(kit::kFillSolid);
        // A lattice pass moves the cell position, so it goes back to the origin for zelle2.
        state_.lattice.nodes.cellX = 0;
        state_.lattice.nodes.cellY = 0;
        zelle1();
        zelle2();
        ui_.Label4->hide();
        ui_.Label5->hide();
        ui_.Text3->hide();
    });
}

void Form1::HScroll1_Change() {
    boundary_.run([this] {
        RingRadii& ring = state_.ring;
        // Slider value 50 gives ratio 0.5, so an outer radius of 100 makes rIn 50 and rInTenth 5.
        state_.inOutRatio = static_cast<float>(ui_.HScroll1->value() / 100.0);
        ui_.Text1->setText(kit::qt(kit::formatSingle(state_.inOutRatio)));
        ring.rIn = ring.rOut * state_.inOutRatio;
        state_.lattice.nodes.cellX = 0;
        state_.lattice.nodes.cellY = 0;
        ring.rOutTenth = ring.rOut / 10;
        ring.rInTenth = ring.rIn / 10;
        ring.rCenterTenth = ring.rCenter / 10;
        zelle1();
        zelle2();
    });
}

// Scales the outer radius from its base of 100 and the inner one with it; the dot keeps its size.
// With this slider at 150 and HScroll1 at 60, the radii are 150 and 90, their tenths 15 and 9.
void Form1::HScroll2_Change() {
    boundary_.run([this] {
        RingRadii& ring = state_.ring;
        const int value = ui_.HScroll2->value();
        state_.sizeFactor = static_cast<float>(value / 100.0);
        ui_.Text2->setText(kit::qt(kit::formatDouble(value / 100.0) + " x"));
        state_.lattice.nodes.cellX = 0;
        state_.lattice.nodes.cellY = 0;
        ring.rOut = 100 * state_.sizeFactor;
        // The ring keeps the ratio that its slider shows (1 at the start).
        const auto shownRatio = static_cast<float>(ui_.HScroll1->value() / 100.0);
        // Form_Load does not set state_.inOutRatio, so the ratio is taken from the slider itself.
        ring.rIn = ring.rOut * shownRatio;
        ring.rOutTenth = ring.rOut / 10;
        ring.rInTenth = ring.rIn / 10;
        // A smaller ring would not paint over the rim of a larger one drawn before, hence the
        // clearing.
        ui_.Picture1->canvas().Cls();
        ui_.Picture2->canvas().Cls();
        zelle1();
        zelle2();
    });
}

void Form1::HScroll3_Change() {
    boundary_.run([this] {
        RingRadii& ring = state_.ring;
        ring.rCenter = static_cast<float>(ui_.HScroll3->value());
        ui_.Text4->setText(kit::qt(kit::formatSingle(ring.rCenter)));
        ring.rCenterTenth = ring.rCenter / 10;
        zelle1();
        zelle2();
    });
}

void Form1::Command2_Click() {
    boundary_.run([this] {
        state_.lattice.params.dx = 50;
        state_.lattice.params.dy = 50;
        // The pitch sliders and read-outs show the pitch the lattice now uses.
        for (auto [slider, readout] : {std::pair{ui_.HScroll7, ui_.Text7}, {ui_.HScroll8, ui_.Text8}}) {
            // Without the blocker, setValue would trigger the slider's own change handler and
            // redraw the lattice before both pitches are shown.
            const QSignalBlocker quiet(slider);
            slider->setValue(50);
            // Read-outs show ten times the slider's value, here 500.
            readout->setText(kit::qt(kit::formatInt16(kit::mul16(50, 10))));
        }
        redrawLattice(LatticeTrigger::Command2Click);
    });
}

void Form1::HScroll7_Change() { latticeChange(LatticeTrigger::HScroll7Change, ui_.HScroll7, ui_.Text7); }
void Form1::HScroll8_Change() { latticeChange(LatticeTrigger::HScroll8Change, ui_.HScroll8, ui_.Text8); }
void Form1::HScroll9_Change() { latticeChange(LatticeTrigger::HScroll9Change, ui_.HScroll9, ui_.Text9); }
void Form1::HScroll10_Change() { latticeChange(LatticeTrigger::HScroll10Change, ui_.HScroll10, ui_.Text10); }

// Stores the slider's value before redrawing, since the redraw works from the stored parameters.
// The trigger tells setParameter which one to change.
void Form1::latticeChange(LatticeTrigger trigger, QScrollBar* slider, QLineEdit* readout) {
    boundary_.run([&] {
        readout->setText(kit::qt(state_.lattice.setParameter(trigger, slider->value())));
        redrawLattice(trigger);
    });
}

// The callback ignores its two coordinates because zelle2 reads the cell position from state_.
// Only Command2 sets the fill style to solid beforehand.
void Form1::redrawLattice(LatticeTrigger trigger) {
    kit::PixelCanvas& picture2 = ui_.Picture2->canvas();
    auto prelude = [&] {
        if (trigger == LatticeTrigger::Command2Click)
            picture2.setFillStyle(kit::kFillSolid);
    };
    state_.lattice.redraw(trigger, picture2, state_.random, nullptr, prelude, [this](float, float) { zelle2(); });
}

// Prints the current lattice with zelle3 drawing each copy; sheetFiles_ supplies the random
// sequence and keeps the sheet for saving later.
void Form1::Command4_Click() {
    boundary_.run([this] {
        frame_->press([this] {
            return kit::printOnDefaultPrinter(
                windowTitle(), state_.lattice, sheetFiles_->sequenceForPress(), nullptr,
                [this](kit::PrinterPage& page) { zelle3(page); }, sheetFiles_->keeping());
        });
    });
}

void Form1::Picture1_MouseDown(int16_t button, int16_t, float x, float y) {
    boundary_.run([&] { measurementView_.mouseDown(button, x, y); });
}

void Form1::Picture1_MouseMove(int16_t button, int16_t, float x, float y) {
    boundary_.run([&] { measurementView_.mouseMove(button, x, y); });
}

void Form1::Picture1_MouseUp(int16_t button, int16_t, float x, float y) {
    boundary_.run([&] { measurementView_.mouseUp(button, x, y); });
}

void Form1::zelle1() {
    const RingRadii& ring = state_.ring;
    drawRing(ui_.Picture1->canvas(), 0, 0, ring.rOut, ring.rIn, ring.rCenter);
}

// Outside a lattice pass the caller must zero the cell position, or the ring lands on the last
// node used.
void Form1::zelle2() {
    const RingRadii& ring = state_.ring;
    drawRing(ui_.Picture2->canvas(), state_.lattice.nodes.cellX, state_.lattice.nodes.cellY, ring.rOutTenth,
             ring.rInTenth, ring.rCenterTenth);
}

void Form1::zelle3(kit::PrinterPage& page) {
    const RingRadii& ring = state_.ring;
    drawRing(page, state_.lattice.nodes.cellX, state_.lattice.nodes.cellY, ring.rOut, ring.rIn, ring.rCenter);
}

}  // namespace anulet
