/*
 * Runs the shared paper matrix test on the ring window, printing by a click on Command4. The
 * factory returns a new window with its sliders already moved, so each one starts from the same
 * ring.
 */
#include "anulet/form1.h"
#include "testing/paper_matrix_test.h"
#include "testing/window_helpers.h"

#include <QApplication>
#include <QtTest>

using namespace kit::testing;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    PaperMatrixTest test({
        [] {
            auto window = std::make_unique<anulet::Form1>();
            slide(*window, "HScroll1", 50);  // a ring from 50 to 100 around a dot
            // A dot of 30 inside the inner radius of 50 leaves a white gap before the ring.
            slide(*window, "HScroll3", 30);
            return window;
        },
        [](QWidget& window) { click(window, "Command4"); },
        [](QWidget&) -> std::optional<int> { return std::nullopt; },
        [](QWidget&) -> std::optional<QString> { return std::nullopt; },
        2,
    });
    return QTest::qExec(&test, argc, argv);
}
