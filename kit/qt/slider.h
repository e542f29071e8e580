#pragma once

#include <QScrollBar>
#include <QStyleOptionSlider>

namespace kit {

// A horizontal scroll bar as the windows use it: it takes the focus by Tab and
// by a click and shows it with a focus frame; a focused slider moves by its
// SmallChange on an arrow key and by its LargeChange on Page Up and Page Down,
// and the mouse wheel moves it by its SmallChange per notch. A step of its
// value repaints only where the handle was and is, where the style shows the
// value by the handle alone. Screen readers find it as a slider whose value
// reads as its read-out shows it, with its unit ("1.5 x", "500 units, 8.3 mm",
// "1.57 rad"): as the value's text, and, for AT-SPI clients of a Qt that
// sends no value text, as the slider's text, changed with it.
class Slider : public QScrollBar {
    Q_OBJECT

public:
    explicit Slider(QWidget* parent = nullptr);

    // The value as a screen reader reads it; the bare number until one is set.
    QString valueText() const;
    void setValueText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void sliderChange(SliderChange change) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool showsValueByHandleAlone() const;
    QRect handleArea(const QStyleOptionSlider& option) const;

    // Where the last paint showed the handle, while the style shows only that
    // of the value and nothing else has changed since, and the bar's look then.
    QRect shownHandle_;
    QStyleOptionSlider shownOption_;
    int wheelAngle_ = 0;  // eighths of a degree not yet turned into a notch
    QString valueText_;
};

}  // namespace kit
