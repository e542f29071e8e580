#include "kit/qt/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace kit {

namespace {

// Waits for the first paint of a window; a window's paint and the flush of
// its picture to the screen are one event, so work posted from the paint
// runs after the frame is shown.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(std::function<void()> work)
        : QObject(QCoreApplication::instance()), work_(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !posted_) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow()) {
                posted_ = true;
                QCoreApplication::instance()->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] {
                    std::function<void()> work = std::move(work_);
                    deleteLater();
                    work();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> work_;
    bool posted_ = false;
};

}  // namespace

void afterFirstFrame(std::function<void()> work) { new FirstFrameWatch(std::move(work)); }

}  // namespace kit
