// Draws Ovitra's icons: the elliptic pollen figure of the start.
#include "kit/qt/icon_theme.h"
#include "ovitra/figure.h"

int main(int argc, char* argv[]) { return kit::writeIconTheme(argc, argv, "ovitra", &ovitra::drawIconObject); }
