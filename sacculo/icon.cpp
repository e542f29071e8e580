// Draws Sacculo's icons: the pollen grain of the start, axis across.
#include "kit/qt/icon_theme.h"
#include "sacculo/pollen.h"

int main(int argc, char* argv[]) {
    return kit::writeIconTheme(argc, argv, "sacculo", [](kit::Surface& surface) {
        sacculo::PollenValues values;
        sacculo::applySizeFactor(values, 1.0f);
        kit::Orientation across;
        across.set(0.0f);
        sacculo::drawPollen(surface, values.full, 0, 0, across);
    });
}
