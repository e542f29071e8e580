#pragma once

#include "kit/core/icon.h"
#include "kit/core/surface.h"

#include <QPushButton>
#include <QScrollBar>
#include <QString>

#include <string>

namespace kit {

// A slider's Change: once per change of value by arrows, track or keys, and
// once at the end of a thumb drag, never while the thumb moves.
template <class Receiver, class Handler>
void onChange(QScrollBar* slider, Receiver* receiver, Handler handler) {
    slider->setTracking(false);
    slider->setInvertedControls(false);  // the Right arrow key moves a horizontal slider up
    QObject::connect(slider, &QScrollBar::valueChanged, receiver, handler);
}

// Makes `button` the window's cancel button: Esc anywhere in the window presses it.
void makeCancelButton(QPushButton* button);

// Sets the decimal separator of the read-outs from the system locale.
void useSystemDecimalSeparator();

// Names the running program after its menu entry <name>.desktop, which is
// how Wayland and X11 desktops match its windows to the entry, and gives its
// windows the installed icon of that name, or, where the icon theme has none
// (a program run from its build folder), the same icon drawn of its object,
// once the first window is on the screen.
void identifyAsDesktopProgram(const QString& name, const ObjectDrawing& drawObject);

inline QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace kit

namespace kit {

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kit
