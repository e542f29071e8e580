#pragma once

#include "kit/core/lattice.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kit::testing {

// A slider and the read-out its Change writes.
struct SliderReadout {
    const char* slider;
    const char* readout;
    std::function<QString(int value)> text;  // what the Change writes for a value
};

// The text a read-out shows for slider value / 100, worked out on the digits
// alone: "1.57", "1.5", "0.05", "2" (trailing zeros dropped, a full stop).
inline QString hundredths(int value) {
    const QString sign = value < 0 ? "-" : "";
    value = value < 0 ? -value : value;
    QString text = QString::number(value / 100);
    QString fraction = QString::number(value % 100).rightJustified(2, '0');
    while (fraction.endsWith('0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += "." + fraction;
    return sign + text;
}

// What the long random sessions need to know of a program's window.
struct SoakProgram {
    std::function<std::unique_ptr<QWidget>()> makeWindow;
    std::vector<SliderReadout> readouts;
    std::vector<const char*> startButtons;
    bool escPrints = false;
    bool measures = false;
    // Program state that must agree with the sliders; empty when it does.
    std::function<QString(QWidget& window)> disagreement;
};

// Where the lattice parameters differ from the pitch and amplitude sliders
// (and the angle slider, when the window has one); empty when they agree.
QString latticeDisagreement(const LatticeParams& params, QWidget& window);

// A seeded random session of user actions on a fresh window, checking after
// every action that the window lives and its read-outs and state agree with
// its sliders, and that every page printed is a valid one-page PDF. The seed
// comes from SHEET_SOAK_SEED when set and is printed for replay.
void runSoak(const SoakProgram& program, int actions);

// Thousands of lattice passes and hundreds of print presses on one window,
// reporting the resident memory and pass times at the start and at the end.
void runRepetition(const SoakProgram& program, int passes, int prints);

}  // namespace kit::testing
