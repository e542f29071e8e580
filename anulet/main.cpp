#include "anulet/form1.h"
#include "anulet/ring.h"
#include "kit/qt/controls.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kit::useSystemDecimalSeparator();
    kit::identifyAsDesktopProgram("anulet", &anulet::drawIconObject);
    anulet::Form1 window;
    window.show();
    return app.exec();
}
