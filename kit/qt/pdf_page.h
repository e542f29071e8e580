#pragma once

#include "kit/core/pdf_sheet.h"
#include "kit/qt/print_destination.h"

#include <QString>
#include <QTemporaryFile>

#include <string>

namespace kit {

// Where the paper and printable area of a destination put the page, in points.
PdfPageGeometry geometryOf(const DefaultPaper& paper);

// A stream in the zlib format, compressed fast, for the page's streams.
std::string zlibDeflate(const std::string& data);

// The printer page laid out on the given paper, written as a PDF file.
// Without a file name it goes into a temporary file, which goes when the page
// does.
class PdfPage : public PdfSheetPage {
public:
    PdfPage(const DefaultPaper& paper, const QString& title, const QString& fileName = QString());

    // Writes the file and checks that all of it was written; throws
    // PrinterError when the document is not complete.
    void EndDoc() override;
    // A page written whole by a writer of its own (the scale check page),
    // which EndDoc sends instead of a sheet.
    void useDocument(std::string document) { given_ = std::move(document); }

    const DefaultPaper& paper() const { return paper_; }
    QString fileName() const { return fileName_; }

private:
    [[noreturn]] void notWritten(const std::string& reason) const;

    DefaultPaper paper_;
    std::string given_;
    QTemporaryFile temporary_;
    QString fileName_;
};

// Whether `file` holds a whole PDF document: it ends in its trailer, and the
// cross-reference table that the trailer points to is where it says.
bool isCompletePdf(const QString& file);

}  // namespace kit
