/*
 * Runs a window's handlers and turns the errors they throw into a reported message and a false
 * result. Each run records its window in a slot shared by all boundaries, calls the handler,
 * restores the slot, flushes the canvases and only then hands a failure text to the presenter,
 * which is shared too.
 */
#include "kit/qt/event_boundary.h"

#include "kit/core/errors.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/string_conversion.h"

#include <QMessageBox>

#include <exception>
#include <new>

namespace kit {

namespace {

QWidget*& running() {
    static QWidget* window = nullptr;
    return window;
}

EventBoundary::Presenter& presenter() {
    static EventBoundary::Presenter current = &EventBoundary::showMessageBox;
    return current;
}

}  // namespace

EventBoundary::EventBoundary(QWidget* window, QString program, std::initializer_list<CanvasWidget*> canvases)
    : window_(window), program_(std::move(program)), canvases_(canvases) {}

QWidget* EventBoundary::runningWindow() { return running(); }

bool EventBoundary::run(const std::function<void()>& handler) {
    QString failure;
    // The previous window is kept so that a run started inside another handler gives the slot back
    // to the outer window, not to null.
    QWidget* const outer = running();
    running() = window_;
    try {
        handler();
    } catch (const AbandonedError&) {
        // An abandoned handler ends silently: no message is shown and the canvases are not
        // flushed.
        running() = outer;
        return false;
    } catch (const RuntimeError& error) {
        // A message may carry what a printer or a server said: it stays one block of plain text.
        failure = qt(says::outside(error.what()));
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Out of memory.");
    } catch (const std::exception& error) {
        failure = QStringLiteral("Unexpected error: %1").arg(qt(says::outside(error.what())));
    }
    running() = outer;
    for (CanvasWidget* canvas : canvases_)
        canvas->flush();
    if (failure.isEmpty())
        return true;
    presenter()(window_, program_, failure);
    return false;
}

void EventBoundary::setPresenter(Presenter newPresenter) {
    // An empty presenter brings the message box back, so run() does not call an empty function.
    presenter() = newPresenter ? std::move(newPresenter) : Presenter(&EventBoundary::showMessageBox);
}

void EventBoundary::showMessageBox(QWidget* window, const QString& program, const QString& message) {
    QMessageBox box(QMessageBox::Critical, program, message, QMessageBox::Ok, window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace kit
