#pragma once

#include "kit/core/lattice.h"
#include "kit/core/numbers.h"
#include "kit/qt/event_boundary.h"
#include "kit/qt/sheet_files.h"
#include "kit/qt/window_frame.h"
#include "kit/qt/window_wiring.h"
#include "ovitra/figure.h"
#include "ui_form1.h"

#include <QWidget>

#include <functional>
#include <string>

namespace ovitra {

// Everything the window of Ovitra holds for the run.
struct State {
    FigureParams figure;
    TenthSizes tenth;
    kit::Lattice<float> lattice;
    kit::RandomSequence random;

    State();
};

// The elliptic-pollen program's window.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // When the page read-outs ask the default printer: during the Load, or,
    // for a start that does not wait for the printer, once the window shows.
    enum class PaperReadouts { AtLoad, AfterFirstFrame };

    explicit Form1(QWidget* parent = nullptr, PaperReadouts paperReadouts = PaperReadouts::AtLoad);

    const State& state() const { return state_; }

private:
    friend struct kit::Wiring;

    void Form_Load();
    void showPaperReadouts();
    void Command1_Click();
    void HScroll1_Change();
    void HScroll2_Change();
    void HScroll3_Change();
    void HScroll4_Change();
    void HScroll5_Change();
    void HScroll6_Change();
    void Command2_Click();
    void HScroll7_Change();
    void HScroll8_Change();
    void HScroll9_Change();
    void HScroll10_Change();
    void Command4_Click();

    // A shape slider: its parameter and read-out are set, then the designer redraws.
    void shapeChange(const std::function<std::string(int)>& store, QScrollBar* slider, QLineEdit* readout);
    void designerRendering();
    void fillPageReadouts(const kit::DefaultPaper& paper);
    void latticeChange(kit::LatticeTrigger trigger, QScrollBar* slider, QLineEdit* readout);
    void redrawLattice(kit::LatticeTrigger trigger);

    Ui::Form1 ui_;
    kit::WindowFrame* frame_ = nullptr;
    State state_;
    kit::EventBoundary boundary_;
    kit::SheetFiles* sheetFiles_ = nullptr;
    PaperReadouts paperReadouts_;
};

}  // namespace ovitra
