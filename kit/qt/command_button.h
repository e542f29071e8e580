#pragma once

#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <map>
#include <set>
#include <vector>

class QKeyEvent;

namespace kit {

// A push button whose caption wraps onto further lines when it is wider than
// the button, as the window layouts expect of their captions. When it has
// the focus, Enter presses it as Space does. Only a fresh press of a key
// presses it (see KeyPresses).
class CommandButton : public QPushButton {
    Q_OBJECT

public:
    explicit CommandButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Which key presses a user made afresh: the first press of a key after its
// release. A held key's repeats are not, whether the window system marks them
// as repeats or sends them without releases in between, and neither are the
// presses of a key held since a press that went to another window, such as a
// message box that has closed. It watches the key events of every window of
// the application as they arrive from the window system, and lets a
// shortcut take only a fresh press. A window that a modal dialog blocks gets
// no key events at all, so the release of a key held when the dialog opened
// may never come: such a key counts as pressed afresh when it comes with
// other modifiers, or after a longer pause than any key repeat's delay.
class KeyPresses : public QObject {
    Q_OBJECT

public:
    // Starts watching, once per application.
    static void watch();
    // Whether `event`, a key press being delivered, is a fresh press.
    static bool isFresh(const QKeyEvent* event);
    // Makes `button` its window's cancel button: a fresh Esc anywhere in the
    // window presses it, unless it hides a tooltip, which is all it does then.
    static void makeCancelButton(QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyPresses() = default;
    static KeyPresses& instance();
    // Lets a shortcut take only a fresh press of its key.
    bool judgeShortcut(QObject* watched, QKeyEvent* key);
    // Forgets `key` as held where its release may have been lost and this
    // press is not one of its repeats (other modifiers, or a longer pause
    // than a repeat's); notes the press.
    void pressAgainAfterLostRelease(const QKeyEvent* key);

    std::set<int> held_;
    std::set<int> heldForShortcuts_;
    std::set<int> releaseMayBeLost_;
    struct Press {
        std::chrono::steady_clock::time_point when;
        Qt::KeyboardModifiers modifiers;
    };
    std::map<int, Press> lastPress_;
    const QKeyEvent* windowPress_ = nullptr;  // the last press that came through a window
    bool windowPressFresh_ = false;
    std::vector<QPointer<QPushButton>> cancelButtons_;
};

}  // namespace kit
