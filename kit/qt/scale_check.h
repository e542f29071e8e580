#pragma once

#include "kit/core/check_page.h"
#include "kit/core/scan_check.h"
#include "kit/qt/print_job.h"
#include "kit/qt/sheet_files.h"

#include <QString>

#include <vector>

namespace kit {

// The scale check page of `program` laid out on `paper`, as a press lays out its sheet.
CheckPageFacts checkPageFacts(const DefaultPaper& paper, const QString& program, const std::string& paperNote = {});

// Writes the check page of `paper` whole to `pdfName`.
void saveCheckPage(const QString& pdfName, const SavingPaper& paper, const QString& program, const QString& title);

// What printing a check page sent.
struct CheckPagePrinted {
    std::string destination;
    std::string paperName;
    int jobId = 0;
    FollowedJob followed;
};
// Prints the check page on the default printer as a press prints its sheet:
// the same checks of the queue, the same paper and job options, one page;
// throws PrinterError with what kept it from printing.
CheckPagePrinted printCheckPage(const QString& program, const QString& title);
// What became of it, as one line for the user.
QString checkPagePrintedText(const CheckPagePrinted& printed);

// A sheet's record as a check of a scan needs it: the copies of its table,
// the unit from its description beside it (`<name>.json`), and each copy's
// ink offset from the figures that description draws.
struct ScanRecord {
    std::vector<RecordedCopy> copies;
    double unitAcross = 0;
    double unitDown = 0;
    QString error;  // empty when both files read
};
ScanRecord readScanRecord(const QString& csvName);

// The figures of a check, as lines of plain text, and as one JSON object.
QString scanCheckText(const ScanCheck& check, const ScanRecord& record);
QString scanCheckJson(const ScanCheck& check);

}  // namespace kit
