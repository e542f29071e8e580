#pragma once

#include <QObject>
#include <QScrollBar>

namespace kit {

// A slider's Change: once per change of value by arrows, track or keys, and
// once at the end of a thumb drag, never while the thumb moves.
template <class Receiver, class Handler>
void onChange(QScrollBar* slider, Receiver* receiver, Handler handler) {
    slider->setTracking(false);
    slider->setInvertedControls(false);  // the Right arrow key moves a horizontal slider up
    QObject::connect(slider, &QScrollBar::valueChanged, receiver, handler);
}

}  // namespace kit
