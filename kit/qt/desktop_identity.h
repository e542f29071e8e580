#pragma once

#include "kit/core/icon.h"

#include <QString>

namespace kit {

// Names the running program after its menu entry <name>.desktop, which is
// how Wayland and X11 desktops match its windows to the entry, and gives its
// windows the installed icon of that name, or, where the icon theme has none
// (a program run from its build folder), the same icon drawn of its object,
// once the first window is on the screen.
void identifyAsDesktopProgram(const QString& name, const ObjectDrawing& drawObject);

}  // namespace kit
