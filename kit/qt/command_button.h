#pragma once

#include <QPushButton>

namespace kit {

// A push button whose caption wraps onto further lines when it is wider than
// the button, as the window layouts expect of their captions.
class CommandButton : public QPushButton {
    Q_OBJECT

public:
    explicit CommandButton(QWidget* parent = nullptr) : QPushButton(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kit
