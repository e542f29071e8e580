#pragma once

#include "kit/core/pixel_canvas.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/event_boundary.h"
#include "kit/tests/private_cups.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <cstdlib>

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
inline void slide(QWidget& window, const char* slider, int value) { control<QScrollBar>(window, slider)->setValue(value); }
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
    EventBoundary::setPresenter([](QWidget*, const QString& message) { reportedErrors() << message; });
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

// Presses print, by `press`, with the temporary folder on a file system too
// small for the page: the press must be reported as such, and no job may reach
// the scheduler. Needs root to mount the file system.
inline void checkFullTemporaryFolder(PrivateCups& cups, const QString& queue, const std::function<void()>& press) {
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint.path()});
    QVERIFY(mount.waitForFinished(10000));
    QVERIFY2(mount.exitCode() == 0, mount.readAllStandardError().constData());
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(mountPoint.path()));
    const int jobsBefore = cups.submittedJobs();
    cups.removeOutput(queue);
    reportedErrors().clear();
    press();
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
    const QStringList errors = reportedErrors();
    QProcess::execute("umount", {mountPoint.path()});
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains("temporary folder") && errors[0].contains("full") &&
                 errors[0].contains("Nothing was printed"),
             qPrintable(errors[0]));
    QVERIFY(cups.waitUntilIdle());
    QCOMPARE(cups.submittedJobs(), jobsBefore);
    QVERIFY(!QFileInfo::exists(cups.outputFile(queue)));
}

}  // namespace kit::testing
