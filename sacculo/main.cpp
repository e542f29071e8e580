#include "kit/qt/controls.h"
#include "sacculo/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kit::useSystemDecimalSeparator();
    kit::identifyAsDesktopProgram("sacculo");
    sacculo::Form1 window;
    window.show();
    return app.exec();
}
