#pragma once

#include "kit/qt/canvas_widget.h"
#include "kit/qt/slider_change.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

namespace kit {

// The events of a form's controls that a window answers; each handler is
// named after its control and one of these (Command4_Click, HScroll7_Change,
// Picture1_MouseDown).
enum class ControlEvent { Click, Change, MouseDown, MouseMove, MouseUp };

// One handler of a window: the control, the event of it that the handler
// answers, and the handler. Mouse handlers take the button, the shift keys
// and the position in canvas units; the others take nothing.
template <class Window>
struct Wire {
    using Plain = void (Window::*)();
    using Mouse = void (Window::*)(int16_t button, int16_t shift, float x, float y);

    QWidget* control;
    ControlEvent event;
    std::variant<Plain, Mouse> handler;
};

namespace wiring {

// The control of a row as the kind of control its event belongs to; a row
// that pairs an event with a control that has no such event is a mistake of
// the window's table, found when the window is made.
template <class Control, class Window>
Control* controlOf(const Wire<Window>& row) {
    auto* control = qobject_cast<Control*>(row.control);
    if (!control)
        throw std::logic_error("the control " + (row.control ? row.control->objectName().toStdString() : "(none)") +
                               " of a window's wiring does not have the event of its row");
    return control;
}

template <class Handler, class Window>
Handler handlerOf(const Wire<Window>& row) {
    if (!std::holds_alternative<Handler>(row.handler))
        throw std::logic_error("the handler of " + row.control->objectName().toStdString() +
                               " in a window's wiring does not take its event's arguments");
    return std::get<Handler>(row.handler);
}

}  // namespace wiring

// Connects every handler of a window's table to its control's event, as the
// form's controls deliver them: a click once per press, a slider's Change as
// kit::onChange delivers it, and the canvas's mouse events in canvas units.
template <class Window>
void wireControls(Window& window, std::type_identity_t<std::initializer_list<Wire<Window>>> table) {
    using Plain = typename Wire<Window>::Plain;
    using Mouse = typename Wire<Window>::Mouse;
    for (const Wire<Window>& row : table) {
        switch (row.event) {
            case ControlEvent::Click:
                QObject::connect(wiring::controlOf<QAbstractButton>(row), &QAbstractButton::clicked, &window,
                                 wiring::handlerOf<Plain>(row));
                break;
            case ControlEvent::Change:
                onChange(wiring::controlOf<QScrollBar>(row), &window, wiring::handlerOf<Plain>(row));
                break;
            case ControlEvent::MouseDown:
                QObject::connect(wiring::controlOf<CanvasWidget>(row), &CanvasWidget::mouseDown, &window,
                                 wiring::handlerOf<Mouse>(row));
                break;
            case ControlEvent::MouseMove:
                QObject::connect(wiring::controlOf<CanvasWidget>(row), &CanvasWidget::mouseMove, &window,
                                 wiring::handlerOf<Mouse>(row));
                break;
            case ControlEvent::MouseUp:
                QObject::connect(wiring::controlOf<CanvasWidget>(row), &CanvasWidget::mouseUp, &window,
                                 wiring::handlerOf<Mouse>(row));
                break;
        }
    }
}

// The wiring that the lattice windows share: the controls every one of them
// has, each with the handler named after it and its event. A window names
// this its friend, so that its handlers stay its own.
struct Wiring {
    // The designer's Command1, the lattice's Command2 and pitch and jitter
    // sliders HScroll7 to HScroll10, and the print button Command4.
    template <class Window, class Form>
    static void latticeWindow(Window& window, const Form& ui) {
        using On = ControlEvent;
        wireControls(window, {{ui.Command1, On::Click, &Window::Command1_Click},
                              {ui.Command2, On::Click, &Window::Command2_Click},
                              {ui.HScroll7, On::Change, &Window::HScroll7_Change},
                              {ui.HScroll8, On::Change, &Window::HScroll8_Change},
                              {ui.HScroll9, On::Change, &Window::HScroll9_Change},
                              {ui.HScroll10, On::Change, &Window::HScroll10_Change},
                              {ui.Command4, On::Click, &Window::Command4_Click}});
    }

    // The designer canvas Picture1 that a drag measures on.
    template <class Window, class Form>
    static void measuringCanvas(Window& window, const Form& ui) {
        using On = ControlEvent;
        wireControls(window, {{ui.Picture1, On::MouseDown, &Window::Picture1_MouseDown},
                              {ui.Picture1, On::MouseMove, &Window::Picture1_MouseMove},
                              {ui.Picture1, On::MouseUp, &Window::Picture1_MouseUp}});
    }
};

}  // namespace kit
