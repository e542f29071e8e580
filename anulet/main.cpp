/*
 * Starts the program, giving it the icon's drawing function and a factory for its window.
 */
#include "anulet/form1.h"
#include "anulet/ring.h"
#include "kit/qt/command_line.h"

int main(int argc, char* argv[]) {
    return kit::runSheetProgram(argc, argv, {"anulet", "Anulet", &anulet::drawIconObject},
                                [](bool) { return std::make_unique<anulet::Form1>(); });
}
