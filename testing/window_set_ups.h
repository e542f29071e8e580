#pragma once

#include "kit/core/numbers.h"
#include "testing/private_cups.h"
#include "testing/set_up_problem.h"
#include "testing/window_helpers.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kit::testing {

// Starts a private scheduler whose default queue `queue` has the paper
// `pageSize`; the windows' error reports are collected instead of shown.
inline SetUpProblem startDefaultQueue(std::unique_ptr<PrivateCups>& cups, const QString& queue,
                                      const QString& pageSize) {
    collectErrors();
    cups = std::make_unique<PrivateCups>();
    if (!cups->unavailableReason().isEmpty())
        return {true, "no private CUPS scheduler: " + cups->unavailableReason()};
    if (!cups->addQueue(queue, pageSize) || !cups->setDefault(queue))
        return {false, cups->lastError()};
    return {};
}

// The set-up of a program's window tests, as a base of the test object: no
// scheduler within reach (its socket does not exist), the windows' error
// reports collected, and for each test function a fresh window, shown, that
// writes numbers with a full stop.
template <class Window>
class FreshWindow {
protected:
    std::unique_ptr<Window> form;

    static void startWithoutScheduler() {
        qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
        collectErrors();
    }

    // True once the window is exposed.
    bool showFreshWindow() {
        reportedErrors().clear();
        kit::setDecimalSeparator(".");
        form = std::make_unique<Window>();
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }
};

// The set-up of a program's print tests, as a base of the test object: the
// program's window, shown, printing to the default queue "Sheet" of A4 paper
// of a private scheduler. The window closes before the scheduler stops.
template <class Window>
class PrintingWindow {
protected:
    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<Window> form;

    SetUpProblem startWindow() {
        SetUpProblem problem = startDefaultQueue(cups, "Sheet", "A4");
        if (problem.reason.isEmpty()) {
            form = std::make_unique<Window>();
            form->show();
        }
        return problem;
    }

    // A click on the print button; true when it reported no error.
    bool press() {
        reportedErrors().clear();
        control<QPushButton>(*form, "Command4")->click();
        return reportedErrors().isEmpty();
    }
};

// The set-up of a program's sheet-file tests, as a base of the test object: a
// private scheduler whose default queue "Small" has Statement paper, a folder
// for the saved files, and Qt's own file dialogs, which the tests answer.
class SheetFilesSetUp {
protected:
    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<QTemporaryDir> folder;

    SetUpProblem startSheetFiles() {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        SetUpProblem problem = startDefaultQueue(cups, "Small", "Statement");
        if (problem.reason.isEmpty()) {
            folder = std::make_unique<QTemporaryDir>();
            if (!folder->isValid())
                problem.reason = "no temporary folder: " + folder->errorString();
        }
        return problem;
    }
};

}  // namespace kit::testing
