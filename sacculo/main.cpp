/*
 * Hands the shared runner the program's names, its icon drawing and a Form1 factory.
 */
#include "kit/qt/command_line.h"
#include "sacculo/form1.h"
#include "sacculo/pollen.h"

int main(int argc, char* argv[]) {
    return kit::runSheetProgram(argc, argv, {"sacculo", "Sacculo", &sacculo::drawIconObject},
                                [](bool) { return std::make_unique<sacculo::Form1>(); });
}
