#pragma once

#include "kit/core/errors.h"
#include "kit/core/page.h"
#include "kit/core/sheet_record.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/queue_state.h"
#include "kit/qt/wait_cursor.h"

#include <QString>

#include <functional>

namespace kit {

// One page for the CUPS default destination. The constructor checks that the
// destination exists and accepts jobs and lays the page out on the paper its
// jobs get; EndDoc checks that the whole document was written, submits it and
// checks the scheduler's answer. A job that ends without EndDoc (an error
// half-way) or whose document is not complete is discarded: nothing reaches
// the printer.
class CupsPrintJob : public PdfPage {
public:
    explicit CupsPrintJob(const QString& title);

    void EndDoc() override;

    // The job id CUPS gave the submitted page.
    int jobId() const { return jobId_; }
    // What the following of the job after its submission found.
    const FollowedJob& followed() const { return followed_; }
    // Called once the scheduler holds the page as jobId(), or may hold it,
    // before the job is followed.
    void whenScheduled(std::function<void()> scheduled) { scheduled_ = std::move(scheduled); }

private:
    std::function<void()> scheduled_;
    QString title_;
    int jobId_ = 0;
    FollowedJob followed_;
};

// Marks the running print job. While a job waits for the scheduler the
// window repaints, and what runs then (an accessibility action, a timer) may
// press a print button again: that press prints nothing.
class RunningPrintJob {
public:
    RunningPrintJob() { running() = true; }
    ~RunningPrintJob() { running() = false; }
    RunningPrintJob(const RunningPrintJob&) = delete;
    RunningPrintJob& operator=(const RunningPrintJob&) = delete;
    static bool isRunning() { return running(); }

private:
    static bool& running() {
        static bool value = false;
        return value;
    }
};

// What a press of a print button sent: to which destination, as which job,
// how many copies on which paper, and where each copy landed.
struct PrintReceipt {
    std::string destination;
    std::string paperName;
    int jobId = 0;
    int32_t copies = 0;
    SheetRecord sheet;
    FollowedJob followed;
};

// A press of a print button: one page of the lattice on the default printer,
// each copy drawn by render(page) at the centre the page pass has set; none
// while another press's job runs.
template <class CentreT, class Render>
PrintReceipt printOnDefaultPrinter(const QString& title, Lattice<CentreT>& lattice, RandomSequence& random,
                                   Orientation* orientation, Render&& render, const SheetKeeping& keeping = {}) {
    // A press that is not taken goes unseen, as an abandoned one does.
    if (RunningPrintJob::isRunning())
        throw AbandonedError();
    RunningPrintJob running;
    WaitCursor waiting;
    CupsPrintJob page(title);
    SheetRecord sheet;
    try {
        sheet = printRecordedSheet(
            page, geometryOf(page.paper()), lattice.params, lattice.nodes, random, orientation,
            [&](PrinterPage& surface) { render(surface); },
            [&](SheetRecord& made) {
                made.paper = page.paper().paperName;
                made.queue = page.paper().destination;
                if (keeping.complete)
                    keeping.complete(made);
                page.setInformation({sheetSubject(made), pdfDate(made.date), sheetProducer(made)});
                page.whenScheduled([&] {
                    made.jobId = page.jobId();
                    made.document = page.document();
                    if (keeping.keep)
                        keeping.keep(made);
                });
            });
    } catch (const OverflowError&) {
        throw PrinterError(says::paperTooLarge(page.paper(), says::kNothingPrinted));
    }
    sheet.paper = page.paper().paperName;
    sheet.queue = page.paper().destination;
    sheet.jobId = page.jobId();
    const auto copies = static_cast<int32_t>(sheet.copies.size());
    return {page.paper().destination, page.paper().paperName, page.jobId(), copies, std::move(sheet), page.followed()};
}

}  // namespace kit
