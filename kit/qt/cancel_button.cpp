/*
 * Registers the button with KeyPresses, whose event filter clicks it on Esc.
 */
#include "kit/qt/cancel_button.h"

#include "kit/qt/command_button.h"

namespace kit {

void makeCancelButton(QPushButton* button) { KeyPresses::makeCancelButton(button); }

}  // namespace kit
