#pragma once

#include "kit/core/icon.h"

namespace kit {

// The main function of a program's icon tool:
//   <tool> <folder> <size>...
// writes <folder>/hicolor/<size>x<size>/apps/<name>.png for every size.
int writeIconTheme(int argc, char* argv[], const char* name, const ObjectDrawing& drawObject);

}  // namespace kit
