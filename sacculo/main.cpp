/*
 * Sets the decimal separator and desktop identity before building the window, then shows it and
 * runs the event loop.
 */
#include "kit/qt/decimal_separator.h"
#include "kit/qt/desktop_identity.h"
#include "sacculo/form1.h"
#include "sacculo/pollen.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kit::useSystemDecimalSeparator();
    kit::identifyAsDesktopProgram("sacculo", &sacculo::drawIconObject);
    sacculo::Form1 window;
    window.show();
    return app.exec();
}
