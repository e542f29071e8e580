#pragma once

#include "kit/qt/cups_connection.h"

#include <QMarginsF>
#include <QSizeF>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// The paper that a job on the CUPS default destination is printed on, in the
// orientation it prints in: size in twips and in points, and its printable area.
struct DefaultPaper {
    std::string destination;
    std::string media;      // the name the job gives it: a PWG name, or the queue's own page size name
    std::string paperName;  // the name users know it by ("A4", "Letter")
    int32_t widthTwips = 0;
    int32_t heightTwips = 0;
    QSizeF sizePoints;  // upright
    // Upright, the paper as the queue's driver sizes it (a PPD's A4 may be
    // 595 x 842 pt), which the page is laid out on so that no filter centres it.
    QSizeF pagePoints;
    QMarginsF marginsPoints;  // left, top, right, bottom, in the printing orientation
    bool landscape = false;
    int orientation = 3;  // the IPP orientation-requested it prints in: 3 portrait or 4 landscape
    // Why a job would not print now (a stopped or jammed queue), asked with
    // requireAccepting; empty when it would.
    std::string queueProblem;
};

// The options that every job carries, with the paper, so that no queue or
// user default scales, tiles, turns or repeats the sheet.
struct JobOption {
    std::string name;
    std::string value;
};
std::vector<JobOption> exactSheetOptions(const DefaultPaper& paper);

// The CUPS default destination and the paper that the scheduler applies to a
// job without options on it, asked within `limit`. Throws PrinterError when
// the scheduler cannot be reached or does not answer in time, when there is no
// default destination or it cannot tell its paper.
// With `requireAccepting`, a destination that refuses jobs is an error too,
// and so is one that says it cannot honour one of the exact sheet's options.
DefaultPaper queryDefaultPaper(std::chrono::milliseconds limit = CupsConnection::kReadoutLimit,
                               bool requireAccepting = false);

// The same, within a print job's time limit, for a destination that accepts
// jobs; throws PrinterError otherwise.
DefaultPaper acceptingDefaultPaper();

// The page width readout of the default printer.
std::string defaultPageWidthReadout();

}  // namespace kit
