#include "kit/qt/slider.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

namespace kit {

namespace {

constexpr int kNotch = 120;  // eighths of a degree per wheel notch

}  // namespace

Slider::Slider(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) { setFocusPolicy(Qt::StrongFocus); }

void Slider::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    // Styles that draw no focus frame of their own still show one.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void Slider::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    wheelAngle_ += angle.y() != 0 ? angle.y() : -angle.x();
    // Turning the wheel towards the user moves the slider towards its maximum.
    while (wheelAngle_ <= -kNotch) {
        wheelAngle_ += kNotch;
        triggerAction(SliderSingleStepAdd);
    }
    while (wheelAngle_ >= kNotch) {
        wheelAngle_ -= kNotch;
        triggerAction(SliderSingleStepSub);
    }
    event->accept();
}

void Slider::focusInEvent(QFocusEvent* event) {
    QScrollBar::focusInEvent(event);
    update();
}

void Slider::focusOutEvent(QFocusEvent* event) {
    QScrollBar::focusOutEvent(event);
    update();
}

}  // namespace kit
