#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <vector>

namespace kit {

class CanvasWidget;

// Where every handler of a window runs. A run-time error stops the handler
// that raised it and is reported in a message box; the window, its state and
// its canvases stay as they were at that moment, and the program goes on.
// After each handler the canvases repaint what it changed.
class EventBoundary {
public:
    using Presenter = std::function<void(QWidget* window, const QString& program, const QString& message)>;

    // `program` titles the error reports, whatever the window's caption.
    EventBoundary(QWidget* window, QString program, std::initializer_list<CanvasWidget*> canvases);

    // Returns false when the handler stopped on an error.
    bool run(const std::function<void()>& handler);

    // The window whose handler is running, or null between handlers.
    static QWidget* runningWindow();

    // How errors reach the user; a modal message box unless replaced.
    static void setPresenter(Presenter presenter);
    static void showMessageBox(QWidget* window, const QString& program, const QString& message);

private:
    QWidget* window_;
    QString program_;
    std::vector<CanvasWidget*> canvases_;
};

}  // namespace kit
