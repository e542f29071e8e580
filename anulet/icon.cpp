// Draws Anulet's icons: a ring whose inner radius is two thirds of the outer,
// around a dot.
#include "anulet/ring.h"
#include "kit/qt/icon_theme.h"

int main(int argc, char* argv[]) { return kit::writeIconTheme(argc, argv, "anulet", &anulet::drawIconObject); }
