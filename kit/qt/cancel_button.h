#pragma once

#include <QPushButton>

namespace kit {

// Makes `button` the window's cancel button: Esc anywhere in the window presses it.
void makeCancelButton(QPushButton* button);

}  // namespace kit
