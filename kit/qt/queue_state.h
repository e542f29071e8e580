#pragma once

#include "kit/qt/cups_connection.h"

#include <string>
#include <vector>

namespace kit {

// What the scheduler tells of a queue: printer-state, printer-state-reasons,
// printer-state-message and printer-alert-description.
struct QueueState {
    ipp_pstate_t state = IPP_PSTATE_IDLE;
    std::vector<std::string> reasons;
    std::string message;
    std::string alert;
};

QueueState queueState(const CupsConnection& connection, const std::string& printer);

// Why a job on the queue would not print now, as "the printer "Jam" is
// stopped: paper jam in tray 1; the page would wait in its queue"; empty when
// it would print.
std::string queueProblem(const std::string& printer, const QueueState& state);

// What the following of a job found when it ended without an error.
struct FollowedJob {
    // Printed, or no longer known to the scheduler, or no longer followed
    // because the exchange broke off or the window closed.
    bool done = true;
    // Not done: whether the printer was working on it or it still waited in the queue.
    bool processing = false;
    // What the printer last said of itself, in words; empty when it said nothing.
    std::string printerSays;
};

// Follows a submitted job for a few seconds, until it is printed or that
// time is over. Throws PrinterError when it is held, stops, waits on a
// stopped printer or on a device that cannot be reached, or is aborted or
// cancelled, with the printer's reason and where to look. Closing the
// window ends the following and leaves the job.
FollowedJob followJob(CupsConnection& connection, const std::string& printer, int jobId);

}  // namespace kit
