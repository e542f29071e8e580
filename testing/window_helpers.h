#pragma once

#include "kit/core/pixel_canvas.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/caption_fit.h"
#include "kit/qt/event_boundary.h"
#include "testing/private_cups.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

#include <functional>

#include <cstdlib>

#include <sys/statvfs.h>

namespace kit::testing {

// The control of a window by its object name; a missing one ends the test run.
template <class T>
T* control(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("no control %s", name);
    return found;
}

inline PixelCanvas& canvasOf(QWidget& window, const char* name) {
    return control<CanvasWidget>(window, name)->canvas();
}

inline QString textOf(QWidget& window, const char* box) { return control<QLineEdit>(window, box)->text(); }
inline void slide(QWidget& window, const char* slider, int value) {
    control<QScrollBar>(window, slider)->setValue(value);
}
inline void click(QWidget& window, const char* button) { control<QPushButton>(window, button)->click(); }

// Pixels that differ from the canvas background.
inline int inkPixels(const PixelCanvas& canvas) {
    int count = 0;
    for (int y = PixelCanvas::kMin; y <= PixelCanvas::kMax; ++y)
        for (int x = PixelCanvas::kMin; x <= PixelCanvas::kMax; ++x)
            count += canvas.pixel(x, y) != canvas.background();
    return count;
}

// The error reports of the windows, collected instead of shown in message boxes.
inline QStringList& reportedErrors() {
    static QStringList errors;
    return errors;
}
inline void collectErrors() {
    EventBoundary::setPresenter([](QWidget*, const QString&, const QString& message) { reportedErrors() << message; });
}

// A snapshot of `before` with the pixels of a drawn segment in black.
inline std::vector<uint32_t> withSegment(std::vector<uint32_t> before, float x1, float y1, float x2, float y2) {
    PixelCanvas::forEachLinePixel(x1, y1, x2, y2, [&](long x, long y) {
        if (PixelCanvas::contains(static_cast<int>(x), static_cast<int>(y)))
            before[static_cast<size_t>(y - PixelCanvas::kMin) * PixelCanvas::kSize +
                   static_cast<size_t>(x - PixelCanvas::kMin)] = PixelCanvas::encode(kBlack);
    });
    return before;
}

// Presses print, by `press`, with the default queue `queue` rejecting jobs and
// then with no default queue at all: each press must be reported and print nothing.
inline void checkRefusedPrints(PrivateCups& cups, const QString& queue, const std::function<void()>& press) {
    QVERIFY(cups.reject(queue));
    cups.removeOutput(queue);
    reportedErrors().clear();
    press();
    QCOMPARE(reportedErrors().size(), 1);
    QVERIFY2(reportedErrors()[0].contains("not accepting jobs"), qPrintable(reportedErrors()[0]));
    QVERIFY(cups.waitUntilIdle());
    QVERIFY(!QFileInfo::exists(cups.outputFile(queue)));
    QVERIFY(cups.accept(queue));

    QVERIFY(cups.removeQueue(queue));
    reportedErrors().clear();
    press();
    QCOMPARE(reportedErrors().size(), 1);
    QVERIFY2(reportedErrors()[0].contains("No default printer"), qPrintable(reportedErrors()[0]));
}

// Presses print, by `press`, with the temporary folder on a file system that
// has only `room` bytes left: none, or less than the page needs, so that the
// page's write fails outright or takes only part of the page. The press must
// be reported as such, and no job may reach the scheduler. Needs root to
// mount the file system.
inline void checkTemporaryFolderWithRoom(PrivateCups& cups, const QString& queue, const std::function<void()>& press,
                                         qint64 room) {
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    QProcess mount;
    const qint64 filled = qint64{64} * 1024;
    mount.start("mount", {"-t", "tmpfs", "-o", QString("size=%1").arg(filled + room), "tmpfs", mountPoint.path()});
    // Unmounted on every way out, a failed check included, before its mount
    // point is removed; TMPDIR as it was.
    struct Restore {
        QString mountPoint;
        QByteArray tmpdir = qgetenv("TMPDIR");
        ~Restore() {
            if (tmpdir.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmpdir);
            QProcess::execute("umount", {mountPoint});
        }
    } restore{mountPoint.path()};
    QVERIFY(mount.waitForFinished(10000));
    QVERIFY2(mount.exitCode() == 0, mount.readAllStandardError().constData());
    {
        // A file takes the room that others have left, as in a temporary folder.
        QFile filler(mountPoint.path() + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        for (qint64 written = 0; (room == 0 || written < filled) && filler.write(block) == block.size();)
            written += block.size();
    }
    // Asked of the file system itself: QStorageInfo goes by the mount table,
    // which a system without /etc/mtab (a fresh chroot) does not show it.
    struct statvfs facts {};
    QVERIFY(statvfs(QFile::encodeName(mountPoint.path()).constData(), &facts) == 0);
    const auto free = static_cast<qint64>(facts.f_bavail) * static_cast<qint64>(facts.f_frsize);
    QVERIFY2(room == 0 ? free == 0 : qAbs(free - room) < 4096,
             qPrintable(QString("%1 bytes left instead of %2").arg(free).arg(room)));
    qputenv("TMPDIR", QFile::encodeName(mountPoint.path()));
    const int jobsBefore = cups.submittedJobs();
    cups.removeOutput(queue);
    reportedErrors().clear();
    press();
    const QStringList errors = reportedErrors();
    // Nothing of the page is left behind.
    const QStringList left = QDir(mountPoint.path()).entryList(QDir::Files);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains("temporary folder") && errors[0].contains("full") &&
                 errors[0].contains("Nothing was printed"),
             qPrintable(errors[0]));
    QCOMPARE(left, QStringList{"filler"});
    QVERIFY(cups.waitUntilIdle());
    QCOMPARE(cups.submittedJobs(), jobsBefore);
    QVERIFY(!QFileInfo::exists(cups.outputFile(queue)));
}

inline void checkFullTemporaryFolder(PrivateCups& cups, const QString& queue, const std::function<void()>& press) {
    checkTemporaryFolderWithRoom(cups, queue, press, 0);
}

// The tooltip a control shows when the pointer rests on it.
inline QString tooltipOf(QWidget& window, const char* name) {
    auto* target = control<QWidget>(window, name);
    const QPoint at = target->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return target->toolTip();
}

// Every label and button caption of the window is shown whole in its box.
inline void checkCaptionsFit(QWidget& window) {
    QStringList cut;
    for (QWidget* control : window.findChildren<QWidget*>())
        if ((qobject_cast<QLabel*>(control) || qobject_cast<QPushButton*>(control)) && !captionFits(*control))
            cut << control->objectName();
    QVERIFY2(cut.isEmpty(), qPrintable("cut off: " + cut.join(", ")));
}

// Scrolls the window's layout, where it is larger than the window, so that
// the control shows, as a user scrolls to it before clicking.
inline void scrollIntoView(QWidget& control) {
    for (QWidget* up = control.parentWidget(); up; up = up->parentWidget())
        if (auto* scrolling = qobject_cast<QScrollArea*>(up)) {
            scrolling->ensureWidgetVisible(&control, 0, 0);
            return;
        }
}

// Shows the window and makes it the active one, as a click on it would.
inline void activate(QWidget& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Presses a key as the keyboard does: through the window, to whatever has the focus.
inline void press(QWidget& window, Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }

// A keyboard alone reaches the sliders by Tab in `order` and moves the focused
// one: an arrow key by its SmallChange, Page Up and Page Down by its
// LargeChange, one Change each; a click gives a slider the focus; a wheel
// notch moves it by its SmallChange.
inline void checkSlidersByKeyboard(QWidget& window, const QStringList& order) {
    activate(window);
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QStringList reached;
    for (int presses = 0; presses < 100 && reached.size() < order.size(); ++presses) {
        press(window, Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (qobject_cast<QScrollBar*>(focused) && !reached.contains(focused->objectName()))
            reached << focused->objectName();
    }
    QCOMPARE(reached, order);

    for (const QString& name : order) {
        auto* slider = control<QScrollBar>(window, qPrintable(name));
        slider->setValue((slider->minimum() + slider->maximum()) / 2);
        scrollIntoView(*slider);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          slider->mapTo(&window, slider->rect().center()));
        QCOMPARE(QApplication::focusWidget(), slider);
        QSignalSpy changes(slider, &QScrollBar::valueChanged);
        struct Step {
            Qt::Key key;
            int by;
        };
        for (Step step : {Step{Qt::Key_Right, slider->singleStep()},
                          {Qt::Key_Left, -slider->singleStep()},
                          {Qt::Key_PageUp, slider->pageStep()},
                          {Qt::Key_PageDown, -slider->pageStep()}}) {
            const int before = slider->value();
            changes.clear();
            press(window, step.key);
            QVERIFY2(slider->value() - before == step.by && changes.size() == 1,
                     qPrintable(QString("%1: %2 moved by %3 in %4 Changes")
                                    .arg(name)
                                    .arg(QKeySequence(step.key).toString())
                                    .arg(slider->value() - before)
                                    .arg(changes.size())));
        }
        for (int notch : {-120, 120}) {
            const int before = slider->value();
            changes.clear();
            const QPoint at = slider->rect().center();
            QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(slider, &wheel);
            QVERIFY2(qAbs(slider->value() - before) == slider->singleStep() && changes.size() == 1,
                     qPrintable(QString("%1: a wheel notch moved it by %2 in %3 Changes")
                                    .arg(name)
                                    .arg(slider->value() - before)
                                    .arg(changes.size())));
        }
    }
}

// Enter on a focused push button presses it, as Space does; a borderless
// read-out puts its text at the top of its box, where its caption's is.
inline void checkEnterAndReadoutAlignment(QWidget& window, const char* button) {
    activate(window);
    auto* target = control<QPushButton>(window, button);
    target->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QSignalSpy clicks(target, &QPushButton::clicked);
        press(window, key);
        QVERIFY2(
            clicks.size() == 1,
            qPrintable(QString("%1 pressed %2 %3 times").arg(QKeySequence(key).toString(), button).arg(clicks.size())));
    }
    int borderless = 0;
    for (QLineEdit* readout : window.findChildren<QLineEdit*>())
        if (!readout->hasFrame()) {
            ++borderless;
            QVERIFY2(readout->alignment() & Qt::AlignTop, qPrintable(readout->objectName()));
        }
    QVERIFY(borderless > 0);
}

// Runs `press` with the real error box and gives its title and its text.
inline QStringList errorBoxOf(const std::function<void()>& press) {
    EventBoundary::setPresenter({});
    QStringList shown;
    QTimer::singleShot(200, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->windowTitle() << box->text();
            box->accept();
        }
    });
    press();
    collectErrors();
    return shown;
}

}  // namespace kit::testing
