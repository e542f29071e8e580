#pragma once

#include <QPushButton>

namespace kit {

// Makes `button` the window's cancel button: a fresh Esc anywhere in the
// window presses it, unless it hides a tooltip (KeyPresses).
void makeCancelButton(QPushButton* button);

}  // namespace kit
