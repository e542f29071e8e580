#include "kit/qt/slider.h"

#include "kit/qt/accessible_text.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace kit {

namespace {

constexpr int kNotch = 120;  // eighths of a degree per wheel notch

// A slider to screen readers: its value and range, and its value's text, also
// as a read-only text of its own.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface, public ReadOnlyAccessibleText {
public:
    explicit SliderAccessible(Slider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(static_cast<ReadOnlyAccessibleText*>(this));
        return QAccessibleWidget::interface_cast(type);
    }

    using ReadOnlyAccessibleText::text;
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? slider().valueText() : QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider().value(); }
    void setCurrentValue(const QVariant& value) override { slider().setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider().maximum(); }
    QVariant minimumValue() const override { return slider().minimum(); }
    QVariant minimumStepSize() const override { return slider().singleStep(); }

    QString wholeText() const override { return slider().valueText(); }

private:
    Slider& slider() const { return *static_cast<Slider*>(widget()); }
};

QAccessibleInterface* sliderAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(Slider::staticMetaObject.className()) && object && object->isWidgetType())
        return new SliderAccessible(static_cast<Slider*>(object));
    return nullptr;
}

}  // namespace

Slider::Slider(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::StrongFocus);
    static const bool known = [] {
        QAccessible::installFactory(&sliderAccessible);
        return true;
    }();
    Q_UNUSED(known);
}

QString Slider::valueText() const { return valueText_.isEmpty() ? QString::number(value()) : valueText_; }

void Slider::setValueText(const QString& text) {
    if (text == valueText_)
        return;
    const QString before = valueText();
    valueText_ = text;
    if (!QAccessible::isActive())
        return;
    QAccessibleTextUpdateEvent changed(this, 0, before, valueText());
    QAccessible::updateAccessibility(&changed);
}

// Whether the style's scroll bar shows its value by the place of its handle
// alone, and at once: a step of the value then changes no pixel beyond the
// handle's old and new places. Fusion's does at every step of the windows'
// sliders; another style may show the value in other ways too, such as
// arrows that change at the ends of the range, or a bar that shows only
// while it moves.
bool Slider::showsValueByHandleAlone() const {
    const QStyle& shown = *style();
    return !shown.inherits("QStyleSheetStyle") && !shown.styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) &&
           shown.name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

// Across the bar, where `option` places its handle, with a margin for the
// edges that a device pixel ratio between whole numbers blends into their
// neighbours.
QRect Slider::handleArea(const QStyleOptionSlider& option) const {
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (handle.isEmpty())
        return {};
    constexpr int kMargin = 2;
    return orientation() == Qt::Horizontal ? QRect(handle.left() - kMargin, 0, handle.width() + 2 * kMargin, height())
                                           : QRect(0, handle.top() - kMargin, width(), handle.height() + 2 * kMargin);
}

// The bar is repainted at every step of a slider that draws a lattice pass:
// only where the handle was shown and where it is now, in a style that shows
// nothing else of the value. The handle's place is worked out from the
// bar's look as it was last shown, since only the value has changed.
void Slider::sliderChange(SliderChange change) {
    if (change != SliderValueChange || shownHandle_.isNull()) {
        QScrollBar::sliderChange(change);
        return;
    }
    shownOption_.sliderPosition = sliderPosition();
    shownOption_.sliderValue = value();
    const QRect now = handleArea(shownOption_);
    if (now.isNull())
        QScrollBar::sliderChange(change);
    else
        update(shownHandle_ | now);
}

void Slider::changeEvent(QEvent* event) {
    // A bar of another look is repainted whole, and is then shown anew.
    shownHandle_ = QRect();
    QScrollBar::changeEvent(event);
}

void Slider::resizeEvent(QResizeEvent* event) {
    shownHandle_ = QRect();
    QScrollBar::resizeEvent(event);
}

void Slider::paintEvent(QPaintEvent* event) {
    // Every change of the handle's place repaints the bar where it was, so
    // that a paint shows it where it is.
    shownHandle_ = QRect();
    if (showsValueByHandleAlone()) {
        initStyleOption(&shownOption_);
        shownHandle_ = handleArea(shownOption_);
    }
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
