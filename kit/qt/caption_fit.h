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

// Aligns the text of each borderless read-out of the window to the top, as
// the caption beside it is, so that the two read as one line.
void alignReadouts(QWidget& window);

}  // namespace kit
