/*
 * Runs the window that draws one pollen grain in Picture1, a lattice of tenth-scale grains in
 * Picture2 and the full-scale lattice on paper. The handlers write their settings into state_ and
 * then draw from it: the zelle methods read shape, centre and orientation there, so these must be
 * set before a draw. The lattice sliders go through latticeChange to redrawLattice, while printing
 * and the sheet files share zelle3. Helpers such as redrawLattice rely on their callers for
 * boundary_.run.
 */
#include "sacculo/form1.h"

#include "kit/qt/caption_fit.h"
#include "kit/qt/print_button_tip.h"
#include "kit/qt/print_job.h"
#include "kit/qt/string_conversion.h"
#include "kit/qt/window_frame.h"
#include "kit/qt/window_wiring.h"

#include <array>

namespace sacculo {

namespace {

using kit::CopyCentre;
using kit::LatticeTrigger;

// The flag is true for the three sliders whose passes, by the rules in the tests, take a third
// random value per node for the copy's angle.
constexpr std::array<kit::TriggerRow, 6> kLatticeRows{{
    {LatticeTrigger::Command2Click, CopyCentre::Node, false},
    {LatticeTrigger::HScroll7Change, CopyCentre::HalfWidthJitter, false},
    {LatticeTrigger::HScroll8Change, CopyCentre::FullWidthJitter, false},
    {LatticeTrigger::HScroll9Change, CopyCentre::FullWidthJitter, true},
    {LatticeTrigger::HScroll10Change, CopyCentre::FullWidthJitter, true},
    {LatticeTrigger::HScroll11Change, CopyCentre::FullWidthJitter, true},
}};

}  // namespace

State::State() : lattice({kLatticeRows, kit::RegularCounter::CopyCentre}) {}

Form1::Form1(QWidget* parent) : QWidget(parent), boundary_(this, QStringLiteral("Sacculo"), {}) {
    ui_.setupUi(this);
    frame_ = new kit::WindowFrame(*this, *ui_.Command4, [this] { return state_.lattice.params; });
    kit::fitCaptions(*this);
    kit::alignReadouts(*this);
    ui_.Picture1->setUp(kit::kLightGrey, kit::kFillSolid, kit::kBlack);
    ui_.Picture2->setUp(kit::kLightGrey, kit::kFillTransparent, kit::kBlack);
    // The canvases exist only after setupUi, so boundary_ starts with an empty list and is
    // replaced here.
    boundary_ = kit::EventBoundary(this, QStringLiteral("Sacculo"), {ui_.Picture1, ui_.Picture2});
    measurementView_ = kit::MeasurementView(ui_.Picture1, state_.measurement, ui_.Text3,
                                            {ui_.Label4, ui_.Text3, ui_.Label5, ui_.Label16, ui_.Text4, ui_.Label6});

    sheetFiles_ = new kit::SheetFiles(
        this, ui_.Command4, &boundary_, QStringLiteral("Sacculo"), windowTitle(), state_.random,
        [this](kit::PrinterPage& page, const kit::PdfPageGeometry& geometry, kit::RandomSequence& random,
               const std::function<void(kit::SheetRecord&)>& made) {
            return kit::printRecordedSheet(
                page, geometry, state_.lattice.params, state_.lattice.nodes, random, &state_.orientation,
                [this](kit::PrinterPage& surface) { zelle3(surface); }, made);
        },
        [this] {
            // A reference to the live shape, so a later description has the size set by then; the
            // angle of 0 keeps the last copy's turn out.
            const PollenShape& s = state_.shape.full;
            kit::Orientation unturned;
            unturned.set(0.0f);
            // Narrowed to float and widened again, this is the very factor that HScroll2_Change
            // scales the shape by.
            return kit::describeObject(
                {{"size_factor", static_cast<double>(static_cast<float>(ui_.HScroll2->value() / 100.0)), false},
                 {"radius0", s.radius0},
                 {"radius1", s.radius1},
                 {"radius2", s.radius2},
                 {"radius3", s.radius3},
                 {"radius4", s.radius4},
                 {"radius5", s.radius5},
                 {"axis_distance1", s.axisDist1},
                 {"axis_distance2", s.axisDist2},
                 {"axis_distance3", s.axisDist3},
                 {"axis_distance4", s.axisDist4},
                 {"axis_distance5", s.axisDist5},
                 {"side_offset1", s.sideOffset1},
                 {"side_offset2", s.sideOffset2}},
                [&](kit::PrinterPage& surface) { drawPollen(surface, s, 0, 0, unturned); });
        });
    sheetFiles_->countNextSheetFor(frame_->tip(), kit::keptAsItWas(state_));
    kit::Wiring::latticeWindow(*this, ui_);
    kit::Wiring::measuringCanvas(*this, ui_);
    kit::wireControls(*this, {{ui_.HScroll2, kit::ControlEvent::Change, &Form1::HScroll2_Change},
                              {ui_.HScroll11, kit::ControlEvent::Change, &Form1::HScroll11_Change}});

    // Replaces the solid fill that setUp gave Picture1, so a size change before the first
    // Command1_Click draws outlines too.
    Form_Load();
}

void Form1::Form_Load() {
    boundary_.run([this] {
        state_.lattice.params.dx = 50;
        state_.lattice.params.dy = 50;
        applySizeFactor(state_.shape, 1.0f);
        ui_.Picture1->canvas().setFillStyle(kit::kFillTransparent);
    });
}

void Form1::Command1_Click() {
    boundary_.run([this] {
        kit::PixelCanvas& picture1 = ui_.Picture1->canvas();
        picture1.Cls();
        picture1.setFillStyle(kit::kFillTransparent);
        // zelle1 reads angle and centre from state_, where lattice passes leave their own, so both
        // are reset first.
        state_.orientation.set(3.14f);
        state_.lattice.nodes.cellX = 0;
        state_.lattice.nodes.cellY = 0;
        zelle1();
        ui_.Label4->hide();
        ui_.Text3->hide();
        ui_.Label5->hide();
        // The designer draws whatever the printing service does; the read-out
        // says what there is to print on.
        if (const kit::DefaultPaper* paper = frame_->currentPaper()) {
            ui_.Text4->setText(kit::qt(kit::pageWidthReadout(paper->widthTwips)));
            ui_.Text4->setToolTip({});
            ui_.Text4->setAccessibleDescription(QStringLiteral("Width of the printed page in units of the sheet."));
        } else {
            kit::showReadoutWithoutPaper(*ui_.Text4, frame_->tip().failureCause(), frame_->tip().failure());
        }
    });
}

void Form1::HScroll2_Change() {
    boundary_.run([this] {
        const int value = ui_.HScroll2->value();
        // The slider holds hundredths: 150 takes radius0 from 84 to 126, and to 12.6 at tenth
        // scale. The read-out uses the double, without the float's rounding.
        state_.sizeFactor = static_cast<float>(value / 100.0);
        ui_.Text2->setText(kit::qt(kit::formatDouble(value / 100.0) + " x"));
        applySizeFactor(state_.shape, state_.sizeFactor);
        state_.lattice.nodes.cellX = 0;
        state_.lattice.nodes.cellY = 0;
        ui_.Picture1->canvas().Cls();
        ui_.Picture2->canvas().Cls();
        zelle1();
        zelle2();
    });
}

void Form1::Command2_Click() {
    boundary_.run([this] { redrawLattice(LatticeTrigger::Command2Click); });
}

void Form1::HScroll7_Change() { latticeChange(LatticeTrigger::HScroll7Change, ui_.HScroll7, ui_.Text7); }
void Form1::HScroll8_Change() { latticeChange(LatticeTrigger::HScroll8Change, ui_.HScroll8, ui_.Text8); }
void Form1::HScroll9_Change() { latticeChange(LatticeTrigger::HScroll9Change, ui_.HScroll9, ui_.Text9); }
void Form1::HScroll10_Change() { latticeChange(LatticeTrigger::HScroll10Change, ui_.HScroll10, ui_.Text10); }
void Form1::HScroll11_Change() { latticeChange(LatticeTrigger::HScroll11Change, ui_.HScroll11, ui_.Text11); }

// The trigger tells setParameter which value to store, so each handler above must pair it with its
// own slider. 100 from HScroll7 becomes dx = 100 and reads 1000, the pitch on the sheet.
void Form1::latticeChange(LatticeTrigger trigger, QScrollBar* slider, QLineEdit* readout) {
    boundary_.run([&] {
        readout->setText(kit::qt(state_.lattice.setParameter(trigger, slider->value())));
        redrawLattice(trigger);
    });
}

void Form1::redrawLattice(LatticeTrigger trigger) {
    kit::PixelCanvas& picture2 = ui_.Picture2->canvas();
    auto prelude = [&] {
        if (trigger == LatticeTrigger::Command2Click)
            picture2.setFillStyle(kit::kFillTransparent);
    };
    // Each pass goes on in the window's random sequence: HScroll7 at 100 with dy 50 visits (460 /
    // 100 + 1) * (460 / 50 + 1) = 50 nodes and takes 100 values. The callback ignores its
    // arguments because zelle2 reads the centre from state_.
    state_.lattice.redraw(trigger, picture2, state_.random, &state_.orientation, prelude,
                          [this](float, float) { zelle2(); });
}

// Printing moves the live nodes and orientation. On A4 the nodes start at -5953 and -8419 and step
// by 500, which gives 24 * 34 = 816 copies and leaves the grid at 6047 and 8581.
void Form1::Command4_Click() {
    boundary_.run([this] {
        frame_->press([this] {
            return kit::printOnDefaultPrinter(
                windowTitle(), state_.lattice, sheetFiles_->sequenceForPress(), &state_.orientation,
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
    drawPollen(ui_.Picture1->canvas(), state_.shape.full, state_.lattice.nodes.cellX, state_.lattice.nodes.cellY,
               state_.orientation);
}

// The tenth-scale shape goes with a pitch of 50 where the sheet has 500, so preview and print keep
// the same proportions.
void Form1::zelle2() {
    drawPollen(ui_.Picture2->canvas(), state_.shape.tenth, state_.lattice.nodes.cellX, state_.lattice.nodes.cellY,
               state_.orientation);
}

// The centre is held in 16 bits, which limits the paper: 1100 mm square prints, while at 1150 mm
// the press is refused.
void Form1::zelle3(kit::PrinterPage& page) {
    drawPollen(page, state_.shape.full, state_.lattice.nodes.cellX, state_.lattice.nodes.cellY, state_.orientation);
}

}  // namespace sacculo
