/*
 * Starts the Qt application, sets the decimal separator and desktop identity before the window is
 * built, then runs the event loop.
 */
#include "anulet/form1.h"
#include "anulet/ring.h"
#include "kit/qt/decimal_separator.h"
#include "kit/qt/desktop_identity.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kit::useSystemDecimalSeparator();
    kit::identifyAsDesktopProgram("anulet", &anulet::drawIconObject);
    anulet::Form1 window;
    window.show();
    return app.exec();
}
