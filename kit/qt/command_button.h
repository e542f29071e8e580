#pragma once

#include <QPushButton>

namespace kit {

// A push button whose caption wraps onto further lines when it is wider than
// the button, as the window layouts expect of their captions. When it has
// the focus, Enter presses it as Space does.
class CommandButton : public QPushButton {
    Q_OBJECT

public:
    explicit CommandButton(QWidget* parent = nullptr) : QPushButton(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kit
