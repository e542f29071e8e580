#pragma once

#include <QWidget>

namespace kit {

// Whether the caption of a label or push button is shown whole in its box
// with the font it has.
bool captionFits(const QWidget& control);

// Narrows, by the font's stretch, each caption of the window that its font
// would show cut off in its box, just enough to show it whole; the box, the
// point size and the family stay as they are.
void fitCaptions(QWidget& window);

}  // namespace kit
