#include "kit/qt/cancel_button.h"

#include <QShortcut>

namespace kit {

void makeCancelButton(QPushButton* button) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), button->window());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
}

}  // namespace kit
