// Loaded into a real program with LD_PRELOAD: once its window is shown and
// active, does what SHEET_USER_ACTIONS says, as a user would, through the
// window (keys go to whatever has the focus), then prints every read-out as
// "<name>=<text>", whether the window has an icon ("windowIcon=present"),
// and after a drag the screen's device pixel ratio ("canvasScale=150%") and
// how many device pixels thick the segment it left is ("segmentThickness=1"),
// and ends the program with exit code 0. Actions, separated by ";":
//   tab-to <control>         presses Tab until the control has the focus
//   key <key> <count>        presses Right, Left, PageUp, PageDown, Return or Space
//   click <control>          a left click in the middle of the control
//   drag <canvas> x1 y1 x2 y2  a left-button drag between two canvas points
// A step that cannot be done prints "failed: <step>" and ends with exit code 4;
// no window within 30 seconds ends it with 3.
// With SHEET_PRINT_PLACES=1 it also prints where each named control lies in
// the window, "place:<name>=x y width height" in logical pixels; with
// SHEET_DRIVER_STAY=1 the program goes on after that, for a driver outside
// (xdotool) to go on with; with SHEET_PALETTE=dark the desktop's palette is a
// dark one from the start, as under a dark theme.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPalette>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr int kCanvasOrigin = 2 + 230;  // border, then the drawing area's left or top edge at -230

QWidget* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed())
            return widget;
    return nullptr;
}

QPoint centreOf(QWidget& window, QWidget& control) { return control.mapTo(&window, control.rect().center()); }

// The last drag's canvas and end points, in canvas units.
struct Drag {
    QWidget* canvas = nullptr;
    QPoint from, to;
} lastDrag;

bool perform(QWidget& window, const QStringList& words) {
    QWindow* handle = window.windowHandle();
    const QString verb = words.value(0);
    if (verb == "tab-to") {
        for (int presses = 0; presses < 100; ++presses) {
            QTest::keyClick(handle, Qt::Key_Tab);
            if (QApplication::focusWidget() && QApplication::focusWidget()->objectName() == words.value(1))
                return true;
        }
        return false;
    }
    if (verb == "key") {
        static const std::map<QString, Qt::Key> keys{{"Right", Qt::Key_Right},   {"Left", Qt::Key_Left},
                                                     {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
                                                     {"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}};
        const auto key = keys.find(words.value(1));
        if (key == keys.end())
            return false;
        for (int i = 0; i < words.value(2, "1").toInt(); ++i)
            QTest::keyClick(handle, key->second);
        return true;
    }
    QWidget* control = window.findChild<QWidget*>(words.value(1));
    if (!control)
        return false;
    // A layout larger than the screen scrolls: the user scrolls to the control first.
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
        if (auto* scrolling = qobject_cast<QScrollArea*>(up)) {
            scrolling->ensureWidgetVisible(control, 0, 0);
            break;
        }
    if (verb == "click") {
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, centreOf(window, *control));
        return true;
    }
    if (verb == "drag" && words.size() == 6) {
        // Both ends of the drag in view.
        for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
            if (auto* scrolling = qobject_cast<QScrollArea*>(up)) {
                const QPoint a(words[2].toInt() + kCanvasOrigin, words[3].toInt() + kCanvasOrigin);
                const QPoint b(words[4].toInt() + kCanvasOrigin, words[5].toInt() + kCanvasOrigin);
                const QPoint middle = control->mapTo(scrolling->widget(), (a + b) / 2);
                scrolling->ensureVisible(middle.x(), middle.y(), std::abs(a.x() - b.x()) / 2 + 4,
                                         std::abs(a.y() - b.y()) / 2 + 4);
                break;
            }
        auto at = [&](int x, int y) { return control->mapTo(&window, QPoint(x + kCanvasOrigin, y + kCanvasOrigin)); };
        const QPoint from = at(words[2].toInt(), words[3].toInt()), to = at(words[4].toInt(), words[5].toInt());
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(handle, (from + to) / 2);
        QTest::mouseMove(handle, to);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
        lastDrag = {control, QPoint(words[2].toInt(), words[3].toInt()), QPoint(words[4].toInt(), words[5].toInt())};
        return true;
    }
    return false;
}

// How many device pixels thick the segment that the last drag left on its
// canvas is, three quarters of the way along, across its main direction; the
// canvas drawn without the controls that lie on it, at the screen's ratio.
int segmentThickness(double* ratio) {
    QWidget& canvas = *lastDrag.canvas;
    *ratio = canvas.devicePixelRatioF();
    QImage shot((canvas.size() * *ratio), QImage::Format_RGB32);
    shot.setDevicePixelRatio(*ratio);
    canvas.render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QPointF along = lastDrag.from + (lastDrag.to - lastDrag.from) * 0.75;
    // Unit (0, 0) is the middle of the drawing area's pixel 230 across and down.
    const QPointF origin = QPointF(canvas.contentsRect().topLeft()) + QPointF(230.5, 230.5);
    const QPoint centre(int(std::floor((origin.x() + along.x()) * *ratio)),
                        int(std::floor((origin.y() + along.y()) * *ratio)));
    const QPoint delta = lastDrag.to - lastDrag.from;
    const QPoint across = std::abs(delta.x()) >= std::abs(delta.y()) ? QPoint(0, 1) : QPoint(1, 0);
    auto black = [&](QPoint at) { return shot.rect().contains(at) && shot.pixel(at) == qRgb(0, 0, 0); };
    int thickness = 0;
    for (int step = -int(4 * *ratio); step <= int(4 * *ratio); ++step)
        thickness += black(centre + across * step);
    return thickness;
}

void finish(int code) {
    std::fflush(stdout);
    if (code != 0 || qEnvironmentVariable("SHEET_DRIVER_STAY") != "1")
        QCoreApplication::exit(code);
}

void printPlaces(QWidget& window) {
    std::map<QString, QRect> places;
    for (QWidget* control : window.findChildren<QWidget*>())
        if (!control->objectName().isEmpty() && !control->objectName().startsWith("qt_"))
            places[control->objectName()] = QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
    for (const auto& [name, place] : places)
        std::printf("place:%s=%d %d %d %d\n", qPrintable(name), place.x(), place.y(), place.width(), place.height());
}

// A dark desktop palette, as dark themes give: light text on dark grounds.
QPalette darkPalette() {
    QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    return dark;
}

void drive(QWidget& window) {
    // A Wayland compositor gives the focus itself; a client cannot take it.
    if (!QGuiApplication::platformName().startsWith("wayland")) {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            std::printf("the window did not become active\n");
    }
    const QString script = qEnvironmentVariable("SHEET_USER_ACTIONS");
    for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = step.split(' ', Qt::SkipEmptyParts);
        if (!perform(window, words)) {
            std::printf("failed: %s\n", qPrintable(step.trimmed()));
            return finish(4);
        }
    }
    std::map<QString, QString> readouts;
    for (QLineEdit* box : window.findChildren<QLineEdit*>())
        readouts[box->objectName()] = box->text();
    for (const auto& [name, text] : readouts)
        std::printf("%s=%s\n", qPrintable(name), qPrintable(text));
    std::printf("windowIcon=%s\n", window.windowIcon().isNull() ? "none" : "present");
    std::printf("platform=%s\nclientArea=%dx%d\n", qPrintable(QGuiApplication::platformName()), window.width(),
                window.height());
    if (lastDrag.canvas) {
        double ratio = 1;
        const int thickness = segmentThickness(&ratio);
        std::printf("canvasScale=%d%%\nsegmentThickness=%d\n", int(std::lround(ratio * 100)), thickness);
    }
    if (qEnvironmentVariable("SHEET_PRINT_PLACES") == "1")
        printPlaces(window);
    finish(0);
}

void watchForMainWindow() {
    if (qEnvironmentVariable("SHEET_PALETTE") == "dark")
        QApplication::setPalette(darkPalette());
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, clock] {
        if (QWidget* window = mainWindow()) {
            timer->stop();
            drive(*window);
        } else if (clock->elapsed() > 30000) {
            timer->stop();
            std::printf("no window shown\n");
            finish(3);
        }
    });
    timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForMainWindow)
