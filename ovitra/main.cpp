#include "kit/qt/command_line.h"
#include "ovitra/figure.h"
#include "ovitra/form1.h"

int main(int argc, char* argv[]) {
    return kit::runSheetProgram(argc, argv, {"ovitra", "Ovitra", &ovitra::drawIconObject}, [](bool onScreen) {
        // On the screen the page read-outs wait for the first frame.
        return std::make_unique<ovitra::Form1>(
            nullptr, onScreen ? ovitra::Form1::PaperReadouts::AfterFirstFrame : ovitra::Form1::PaperReadouts::AtLoad);
    });
}
