#pragma once

#include "kit/core/page.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/wait_cursor.h"

#include <QString>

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

private:
    QString title_;
    int jobId_ = 0;
};

// What a press of a print button sent: to which destination, as which job,
// how many copies on which paper.
struct PrintReceipt {
    std::string destination;
    std::string paperName;
    int jobId = 0;
    int32_t copies = 0;
};

// A press of a print button: one page of the lattice on the default printer,
// each copy drawn by render(page) at the centre the page pass has set.
template <class CentreT, class Render>
PrintReceipt printOnDefaultPrinter(const QString& title, Lattice<CentreT>& lattice, RandomSequence& random,
                                   Orientation* orientation, Render&& render) {
    WaitCursor waiting;
    CupsPrintJob page(title);
    int32_t copies = 0;
    printSheet(page, lattice.params, lattice.nodes, random, orientation, [&] {
        ++copies;
        render(page);
    });
    return {page.paper().destination, page.paper().paperName, page.jobId(), copies};
}

}  // namespace kit
