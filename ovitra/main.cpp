/*
 * Starts the program and shows the window before the page read-outs ask the printer, so a slow
 * printing service does not delay it.
 */
#include "kit/qt/decimal_separator.h"
#include "kit/qt/desktop_identity.h"
#include "ovitra/figure.h"
#include "ovitra/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kit::useSystemDecimalSeparator();
    kit::identifyAsDesktopProgram("ovitra", &ovitra::drawIconObject);
    ovitra::Form1 window(nullptr, ovitra::Form1::PaperReadouts::AfterFirstFrame);
    window.show();
    return app.exec();
}
