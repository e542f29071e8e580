// Draws Sacculo's icons: the pollen grain of the start, axis across.
#include "kit/qt/icon_theme.h"
#include "sacculo/pollen.h"

int main(int argc, char* argv[]) { return kit::writeIconTheme(argc, argv, "sacculo", &sacculo::drawIconObject); }
