// Loaded into a program with LD_PRELOAD by the start-up benchmark: once the
// program's first window has been painted and put on the screen, writes
// "first frame" and ends the program at once. A window's paint and the flush
// of its picture are one event; the probe's answer is posted from the paint
// ahead of anything else posted meanwhile (work the program leaves for after
// its first frame).
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

const QEvent::Type kShown = static_cast<QEvent::Type>(QEvent::registerEventType());

class FirstFrameProbe : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() != kShown)
            return QObject::event(event);
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
        std::_Exit(0);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = event->type() == QEvent::Paint ? qobject_cast<QWidget*>(watched) : nullptr;
        if (widget && widget->isWindow() && !seen_) {
            seen_ = true;
            QCoreApplication::postEvent(this, new QEvent(kShown), Qt::HighEventPriority);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

void watchForFirstFrame() { QCoreApplication::instance()->installEventFilter(new FirstFrameProbe); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForFirstFrame)
