#include "kit/qt/command_button.h"

#include <chrono>

#include <QApplication>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>
#include <QWindow>

namespace kit {

namespace {

bool pressesButtons(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space; }

}  // namespace

CommandButton::CommandButton(QWidget* parent) : QPushButton(parent) { KeyPresses::watch(); }

void CommandButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    if (pressesButtons(event->key()) && !KeyPresses::isFresh(event)) {
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

KeyPresses& KeyPresses::instance() {
    static KeyPresses* watch = [] {
        auto* created = new KeyPresses;
        created->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(created);
        return created;
    }();
    return *watch;
}

void KeyPresses::watch() { instance(); }

bool KeyPresses::isFresh(const QKeyEvent* event) {
    const KeyPresses& self = instance();
    // A press sent to a widget directly, not through its window, is told by its own mark.
    return !event->isAutoRepeat() && (event != self.windowPress_ || self.windowPressFresh_);
}

void KeyPresses::makeCancelButton(QPushButton* button) { instance().cancelButtons_.push_back(button); }

namespace {

// The tooltip shown, hidden at once (QToolTip::hideText takes its time).
void hideToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowType() == Qt::ToolTip)
            widget->hide();
}

}  // namespace

bool KeyPresses::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowBlocked && watched->isWindowType()) {
        releaseMayBeLost_.insert(held_.begin(), held_.end());
        releaseMayBeLost_.insert(heldForShortcuts_.begin(), heldForShortcuts_.end());
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride)
        return judgeShortcut(watched, static_cast<QKeyEvent*>(event));
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A key event reaches its window once, as the window system sends it,
    // and then the focused widget and its parents: it is judged at the window.
    if (watched->isWindowType()) {
        if (event->type() == QEvent::KeyRelease) {
            if (!key->isAutoRepeat()) {
                held_.erase(key->key());
                heldForShortcuts_.erase(key->key());
                releaseMayBeLost_.erase(key->key());
            }
            return false;
        }
        pressAgainAfterLostRelease(key);
        windowPress_ = key;
        windowPressFresh_ = !key->isAutoRepeat() && held_.insert(key->key()).second;
    } else if (event->type() == QEvent::KeyRelease || !watched->isWidgetType()) {
        return false;
    }
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    // Esc goes no further than the window of a cancel button. One that
    // arrives at a widget did not come through the window: it was sent there.
    for (const QPointer<QPushButton>& cancel : cancelButtons_) {
        QPushButton* button = cancel.data();
        if (!button)
            continue;
        QWidget* window = button->window();
        if (watched->isWindowType() ? window->windowHandle() != watched
                                    : static_cast<QWidget*>(watched)->window() != window)
            continue;
        if (isFresh(key)) {
            if (QToolTip::isVisible())
                hideToolTip();
            else if (button->isEnabled())
                button->click();
        }
        return true;
    }
    return false;
}

bool KeyPresses::judgeShortcut(QObject* watched, QKeyEvent* key) {
    // A press comes to the shortcuts before its window, once, at the focused
    // widget, and then goes up its parents: it is judged there.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    QWidget* focus = widget->window()->focusWidget();
    if ((focus ? focus : widget->window()) != widget)
        return false;
    pressAgainAfterLostRelease(key);
    if (!key->isAutoRepeat() && heldForShortcuts_.insert(key->key()).second)
        return false;
    // A held key's repeats go on as plain key presses, which trigger no shortcut.
    key->accept();
    return true;
}

void KeyPresses::pressAgainAfterLostRelease(const QKeyEvent* key) {
    // A held key repeats with the modifiers it was pressed with, after at
    // most about a second (X11's default delay is 660 ms) and then many times
    // a second. The events' own timestamps are not kept by every window
    // system (X11's synthetic events have none): the time is taken here.
    constexpr std::chrono::milliseconds kLongestRepeatDelay{1500};
    const auto now = std::chrono::steady_clock::now();
    const auto last = lastPress_.find(key->key());
    const bool again = last != lastPress_.end() &&
                       (now - last->second.when > kLongestRepeatDelay || key->modifiers() != last->second.modifiers);
    lastPress_[key->key()] = {now, key->modifiers()};
    if (!again || releaseMayBeLost_.erase(key->key()) == 0)
        return;
    held_.erase(key->key());
    heldForShortcuts_.erase(key->key());
}

}  // namespace kit
