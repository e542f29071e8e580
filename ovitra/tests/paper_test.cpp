/*
 * Runs the shared paper tests on this window, printing with Escape and reading the page width and
 * unit length back from Text11 and Text12.
 */
#include "ovitra/form1.h"
#include "testing/paper_matrix_test.h"
#include "testing/window_helpers.h"

#include <QApplication>
#include <QtTest>

using namespace kit::testing;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ProgramUnderTest program{
        [] { return std::make_unique<ovitra::Form1>(); },
        [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); },
        [](QWidget& window) -> std::optional<int> {
            // Without the suffix the box holds no width, as with "no printer", and -1 says so.
            // Otherwise the six characters of " Pixel" are cut, and "11906 Pixel" gives 11906.
            const QString text = textOf(window, "Text11");
            if (!text.endsWith(" Pixel"))
                return -1;
            return text.chopped(6).toInt();
        },
        [](QWidget& window) -> std::optional<QString> { return textOf(window, "Text12"); },
    };
    program.escapePrints = true;
    PaperMatrixTest test(program);
    return QTest::qExec(&test, argc, argv);
}
