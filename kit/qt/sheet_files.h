#pragma once

#include "kit/core/errors.h"
#include "kit/core/sheet_record.h"
#include "kit/qt/event_boundary.h"
#include "kit/qt/print_destination.h"

#include <QAction>
#include <QByteArray>
#include <QObject>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// The paper a saved sheet is laid out on: the default printer's, which a
// press would print on now, or A4 with the whole sheet printable where there
// is no printer to tell one.
struct SavingPaper {
    DefaultPaper paper;
    bool fromPrinter = true;
};
SavingPaper paperForSaving();

// Writes every file whole under its name, or none of them: each goes to a
// temporary name in its own folder first and takes its name only when all
// are written. Throws RuntimeError saying why; what was there stays.
void writeFilesWhole(const std::vector<std::pair<QString, QByteArray>>& files);

// A window's sheet as files, from the context menu of its print button: the
// PDF of the sheet that a press would print now, with its record as CSV
// beside it ("Save sheet as PDF...", Ctrl+S), and the record of the sheet
// printed last ("Save the record of the last printed sheet...",
// Ctrl+Shift+S). Ctrl+P presses the print button. Handlers run in the
// window's event boundary, so their errors are reported as any other.
class SheetFiles : public QObject {
public:
    // Runs the page pass of a press on `page`, laid out on the paper of
    // `geometry`, and returns its record; it takes its random values from the
    // program's sequence as a press does.
    using Drawing = std::function<SheetRecord(PrinterPage& page, const PdfPageGeometry& geometry)>;
    // The object's settings as its sliders set them, name and value.
    using Settings = std::function<std::vector<std::pair<std::string, std::string>>()>;

    // `title` is the title a press gives its page.
    SheetFiles(QWidget* window, QPushButton* printButton, EventBoundary* boundary, QString program, QString title,
               Drawing drawing, Settings settings);

    // Keeps the record of the sheet a press has just printed.
    void printed(SheetRecord record);
    const std::optional<SheetRecord>& lastPrinted() const { return lastPrinted_; }

    // What the menu entries do once a name is chosen and replacing is agreed to.
    void saveSheet(const QString& pdfName, const SavingPaper& paper);
    void saveRecord(const QString& csvName) const;

    // The record beside a sheet's PDF: the same name ending in .csv.
    static QString recordNameFor(const QString& pdfName);

private:
    void mnuSaveSheet_Click();
    void mnuSaveRecord_Click();
    void mnuPrint_Click();

    // Runs `save`, which writes the files `names`, and says in the window's
    // status line which files it wrote and where, or why it wrote none.
    void tellingTheOutcome(const std::function<void()>& save, const QStringList& names) const;
    void tellNothingSaved(const RuntimeError& error) const;
    // Asks before any of the files is replaced; true when none exists or the user agrees.
    bool mayReplace(const QStringList& names) const;
    void complete(SheetRecord& record) const;
    QAction* addAction(QWidget* owner, const char* name, const QString& text, const QKeySequence& keys,
                       void (SheetFiles::*handler)());

    QWidget* window_;
    QPushButton* printButton_;
    EventBoundary* boundary_;
    QString program_;
    QString title_;
    Drawing drawing_;
    Settings settings_;
    QString folder_;
    std::optional<SheetRecord> lastPrinted_;
};

}  // namespace kit
