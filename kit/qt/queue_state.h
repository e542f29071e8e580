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

// Follows a submitted job for a few seconds, until it is printed or that
// time is over. Throws PrinterError when it is held, stops, waits on a
// stopped printer, or is aborted or cancelled, with the printer's reason and
// where to look. Closing the window ends the following and leaves the job.
void followJob(CupsConnection& connection, const std::string& printer, int jobId);

}  // namespace kit
