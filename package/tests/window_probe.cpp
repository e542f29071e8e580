// Loaded into a program with LD_PRELOAD: once the program's main window is
// shown, prints "shown: <title>", "size: <w>x<h>" (of the form's layout, which
// scrolls in the window on a smaller screen), "icon: <theme name>" and
// "platform: <Qt platform>" and
// ends the program with exit code 0; ends it with 3 when no window shows
// within 30 seconds.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

void watchForMainWindow() {
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, clock] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || !widget->windowHandle() || !widget->windowHandle()->isExposed())
                continue;
            std::printf("shown: %s\n", qPrintable(widget->windowTitle()));
            const QWidget* layout = widget->findChild<QWidget*>("layout");
            const QSize size = layout ? layout->size() : widget->size();
            std::printf("size: %dx%d\n", size.width(), size.height());
            std::printf("icon: %s\n", qPrintable(widget->windowIcon().name()));
            std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
            std::fflush(stdout);
            timer->stop();
            QCoreApplication::exit(0);
            return;
        }
        if (clock->elapsed() > 30000) {
            std::printf("no window shown\n");
            std::fflush(stdout);
            timer->stop();
            QCoreApplication::exit(3);
        }
    });
    timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForMainWindow)
