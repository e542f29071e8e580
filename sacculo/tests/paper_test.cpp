/*
 * Runs the shared paper matrix test on this program's window through four callbacks: one makes it,
 * one clicks Command4, one reads a width and one yields no value.
 */
#include "sacculo/form1.h"
#include "testing/paper_matrix_test.h"
#include "testing/window_helpers.h"

#include <QApplication>
#include <QtTest>

using namespace kit::testing;

int main(int argc, char* argv[]) {
    // Qt needs this object before a callback builds a widget.
    QApplication app(argc, argv);
    PaperMatrixTest test({
        [] { return std::make_unique<sacculo::Form1>(); },
        [](QWidget& window) { click(window, "Command4"); },
        [](QWidget& window) -> std::optional<int> {
            click(window, "Command1");  // writes the page width read-out
            return textOf(window, "Text4").toInt();
        },
        [](QWidget&) -> std::optional<QString> { return std::nullopt; },
    });
    return QTest::qExec(&test, argc, argv);
}
