/*
 * Declares the window and the state behind it. State holds the ring, the lattice, the measurement
 * and the random sequence, which the handlers, both pictures and the printed sheet share. Control
 * events enter through the private handlers, which update State and then call the zelle methods to
 * draw from it.
 */
#pragma once

#include "anulet/ring.h"
#include "kit/core/lattice.h"
#include "kit/core/measurement.h"
#include "kit/core/numbers.h"
#include "kit/core/page.h"
#include "kit/qt/event_boundary.h"
#include "kit/qt/measurement_view.h"
#include "kit/qt/sheet_files.h"
#include "kit/qt/window_frame.h"
#include "kit/qt/window_wiring.h"
#include "ui_form1.h"

#include <QWidget>

namespace anulet {

// Everything the window of Anulet holds for the run.
struct State {
    RingRadii ring;
    // Stays 0 until HScroll1 first changes, although the ring starts with equal radii, a ratio of
    // 1.
    float inOutRatio = 0;
    float sizeFactor = 0;
    kit::Lattice<int16_t> lattice;
    kit::Measurement measurement;
    kit::RandomSequence random;

    State();
};

// The ring program's window.
class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);

    const State& state() const { return state_; }

private:
    // Lets the wiring functions reach the private handlers and widgets.
    friend struct kit::Wiring;

    void Form_Load();
    void Command1_Click();
    void HScroll1_Change();
    void HScroll2_Change();
    void HScroll3_Change();
    void Command2_Click();
    void HScroll7_Change();
    void HScroll8_Change();
    void HScroll9_Change();
    void HScroll10_Change();
    void Command4_Click();
    void Picture1_MouseDown(int16_t button, int16_t shift, float x, float y);
    void Picture1_MouseMove(int16_t button, int16_t shift, float x, float y);
    void Picture1_MouseUp(int16_t button, int16_t shift, float x, float y);

    void latticeChange(kit::LatticeTrigger trigger, QScrollBar* slider, QLineEdit* readout);
    void redrawLattice(kit::LatticeTrigger trigger);

    void zelle1();
    void zelle2();
    void zelle3(kit::PrinterPage& page);

    Ui::Form1 ui_;
    kit::WindowFrame* frame_ = nullptr;
    State state_;
    kit::EventBoundary boundary_;
    kit::SheetFiles* sheetFiles_ = nullptr;
    // Declared after state_, so it is destroyed first, while the measurement it was set up with
    // still exists.
    kit::MeasurementView measurementView_;
};

}  // namespace anulet
