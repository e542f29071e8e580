#pragma once

#include "kit/core/icon.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace kit {

// Who a program is: its command, its window's title, its icon's object.
struct ProgramIdentity {
    const char* command;
    const char* title;
    ObjectDrawing drawObject;
};

// A program's start: its window, or, with options, what its command line
// asks without showing a window or needing a display: --save-sheet
// FILE.pdf (the sheet with its record beside it), --print (one press),
// --seed N, --paper NAME, --set NAME=VALUE (a slider by its caption, a value
// as its read-out shows it), --save-check-page FILE.pdf (the scale check
// page), --check-scan IMAGE --record FILE.csv [--dpi N] [--json] [--picture
// FILE.png] (a scan of a printed sheet against its record), --version, --help. Errors go to standard error
// with exit status 1; a file is written whole or not at all. Arguments with
// one dash are Qt's own, for the window.
int runSheetProgram(int argc, char* argv[], const ProgramIdentity& identity,
                    const std::function<std::unique_ptr<QWidget>(bool onScreen)>& makeWindow);

}  // namespace kit
