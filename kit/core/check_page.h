#pragma once

#include "kit/core/pdf_sheet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// What a scale check page says of the paper it is printed on.
struct CheckPageFacts {
    PdfPageGeometry geometry;  // points, as a press lays out its sheet
    int32_t unitsAcross = 0;   // sheet units across and down the printable area
    int32_t unitsDown = 0;
    std::string program;
    std::string version;
    std::string date;   // ISO 8601, UTC
    std::string queue;  // as the printing service names it; empty where none printed it
    std::string paper;  // the name users know it by
    std::string paperNote;

    double unitAcrossMm() const;
    double unitDownMm() const;
};

// A bar of the check page: its length in millimetres, and the text beside it.
struct CheckBar {
    bool across = true;
    double lengthMm = 0;
    int32_t units = 0;  // 0 for the bars of whole millimetres
    std::string label;
};

// The bars: 100.0 mm across and down, and the largest whole thousand of sheet
// units within 100 mm across and down, each labelled with its true length.
std::vector<CheckBar> checkPageBars(const CheckPageFacts& facts);

// The page's lines of text under its title, as plain text: outside names
// with any control character replaced.
std::vector<std::string> checkPageLines(const CheckPageFacts& facts);

// The check page as a one-page PDF document in a standard PDF font, with
// `title` and the document's information. Throws PrinterError where the
// printable area cannot hold the bars.
std::string checkPageDocument(const CheckPageFacts& facts, const std::string& title,
                              const PdfSheetPage::Information& information);

// A number with thousands grouped by commas: "6,000".
std::string groupedThousands(int64_t value);

}  // namespace kit
