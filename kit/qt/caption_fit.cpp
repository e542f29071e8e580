/*
 * Measures captions against the boxes they are drawn in and narrows the font of those that do not
 * fit. captionBox gives the box, text and wrapping of labels and push buttons, and textFits
 * decides, so captionFits and fitCaptions judge by the same rule. The layout must be final
 * beforehand, since the boxes are read as they are at the call.
 */
#include "kit/qt/caption_fit.h"

#include "kit/qt/command_button.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>

namespace kit {

namespace {

constexpr int kNarrowestStretch = 60;

bool textFits(const QFont& font, const QRect& box, const QString& text, bool wraps) {
    const QFontMetrics metrics(font);
    if (!wraps)
        return metrics.horizontalAdvance(text) <= box.width() && metrics.height() <= box.height();
    // The height is left practically open so that wrapping alone decides it. The width still needs
    // checking, as a single word wider than the box cannot wrap.
    const QRect needed = metrics.boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

// The box a control's caption is drawn in, and whether the caption wraps in it.
bool captionBox(const QWidget& control, QRect& box, QString& text, bool& wraps) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        text = label->text();
        wraps = label->wordWrap();
        return true;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        box = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        text = button->text();
        // CommandButton paints its text with word wrap in this same rectangle; a plain QPushButton
        // does not wrap.
        wraps = qobject_cast<const CommandButton*>(button) != nullptr;
        return true;
    }
    return false;
}

}  // namespace

bool captionFits(const QWidget& control) {
    QRect box;
    QString text;
    bool wraps = false;
    if (!captionBox(control, box, text, wraps))
        return true;
    return text.isEmpty() || textFits(control.font(), box, text, wraps);
}

void fitCaptions(QWidget& window) {
    for (QWidget* control : window.findChildren<QWidget*>()) {
        QRect box;
        QString text;
        bool wraps = false;
        if (!captionBox(*control, box, text, wraps) || text.isEmpty())
            continue;
        QFont font = control->font();
        // Steps down through 98, 96 and so on, and stops at 60 even if the caption is still cut
        // off.
        for (int stretch = 100; !textFits(font, box, text, wraps) && stretch > kNarrowestStretch;) {
            stretch -= 2;
            font.setStretch(stretch);
        }
        if (font.stretch() != control->font().stretch())
            control->setFont(font);
    }
}

// The horizontal alignment is kept; only the vertical part is replaced.
void alignReadouts(QWidget& window) {
    for (QLineEdit* readout : window.findChildren<QLineEdit*>())
        if (!readout->hasFrame())
            readout->setAlignment((readout->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
}

}  // namespace kit
