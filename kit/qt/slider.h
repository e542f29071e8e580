#pragma once

#include <QScrollBar>

namespace kit {

// A horizontal scroll bar as the windows use it: it takes the focus by Tab and
// by a click and shows it with a focus frame; a focused slider moves by its
// SmallChange on an arrow key and by its LargeChange on Page Up and Page Down,
// and the mouse wheel moves it by its SmallChange per notch.
class Slider : public QScrollBar {
    Q_OBJECT

public:
    explicit Slider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int wheelAngle_ = 0;  // eighths of a degree not yet turned into a notch
};

}  // namespace kit
