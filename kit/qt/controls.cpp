/*
 * Sets program-wide Qt state (decimal separator, desktop name, icon, wait cursor) and ties Esc to
 * a button's click.
 */
#include "kit/qt/controls.h"

#include "kit/core/numbers.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QShortcut>

namespace kit {

void makeCancelButton(QPushButton* button) {
    // The window is looked up here once, so the button must already be placed in it.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), button->window());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
}

void useSystemDecimalSeparator() {
    setDecimalSeparator(QLocale::system().decimalPoint().toStdString());
}

void identifyAsDesktopProgram(const QString& name) {
    QGuiApplication::setDesktopFileName(name);
    const QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
}

}  // namespace kit

#include <QApplication>

namespace kit {

// Qt stacks override cursors, so nested objects each take back one entry.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace kit
