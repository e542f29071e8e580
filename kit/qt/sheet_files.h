#pragma once

#include "kit/core/errors.h"
#include "kit/core/sheet_record.h"
#include "kit/qt/event_boundary.h"
#include "kit/qt/print_button_tip.h"
#include "kit/qt/print_destination.h"

#include <QAction>
#include <QByteArray>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QScrollBar>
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
    std::string note;  // where the paper comes from when no printer gave it
};
SavingPaper paperForSaving();
// A paper by its name (A4, A3, A5, Letter, Legal, whatever the case), with
// the whole sheet printable; the default printer's own where it prints on a
// paper of that name. Throws RuntimeError for a name not known.
SavingPaper paperNamed(const std::string& name);

// Writes every file whole under its name, or none of them: each goes to a
// temporary name in its own folder first and takes its name only when all
// are written. Throws RuntimeError saying why; what was there stays.
void writeFilesWhole(const std::vector<std::pair<QString, QByteArray>>& files);

// The slider settings of a window as it shows them: each slider's caption
// and its read-out, in the order of the sliders' names. The read-out of
// HScrollN is TextN, or the one its property kReadoutProperty names.
std::vector<SliderSetting> sliderSettings(const QWidget& window);
inline constexpr const char* kReadoutProperty = "readout";
// What the read-out of a slider shows, as sliderSettings finds it.
QString readoutOf(const QWidget& window, const QScrollBar& slider);

// A window's sheet as files, from the context menu of its print button: the
// PDF of the sheet that a press would print now, with its record beside it
// ("Save sheet as PDF...", Ctrl+S), the PDF that the last press sent, byte
// for byte, with its record ("Save the printed sheet...", Ctrl+Shift+S),
// and that sheet printed once more from its seed ("Print this sheet
// again"). Ctrl+P presses the print button. A record is two files beside
// the PDF: `<name>.csv`, the table of the copies, and `<name>.json`, the
// rest. Handlers run in the window's event boundary, so their errors are
// reported as any other.
class SheetFiles : public QObject {
public:
    // Runs the page pass of a press on `page`, laid out on the paper of
    // `geometry`, taking its random values from `random`, and returns its
    // record; `made` sees the record before the document ends.
    using Drawing = std::function<SheetRecord(PrinterPage& page, const PdfPageGeometry& geometry,
                                              RandomSequence& random, const std::function<void(SheetRecord&)>& made)>;
    // The object in full, as its sliders set it.
    using Describe = std::function<ObjectDescription()>;

    // `title` is the title a press gives its page; `random` is the program's one sequence.
    SheetFiles(QWidget* window, QPushButton* printButton, EventBoundary* boundary, QString program, QString title,
               RandomSequence& random, Drawing drawing, Describe describe);

    // What a press does with its record, and the sequence it takes its values
    // from: the program's, or for "Print this sheet again" one at the seed of
    // the sheet printed last, which leaves the program's where it was.
    SheetKeeping keeping();
    RandomSequence& sequenceForPress();

    const std::optional<SheetRecord>& lastPrinted() const { return lastPrinted_; }

    // Runs `work`, then puts the window's state back as it was before: what
    // a dry run of the page pass changes (the lattice's nodes, the
    // orientation) is the window's, which a press leaves as it ends.
    using Untouched = std::function<void(const std::function<void()>& work)>;
    // Has `tip` count the next press's copies on the paper from nextSheet(),
    // and tells it when a saved sheet moves the program's sequence.
    void countNextSheetFor(PrintButtonTip& tip, Untouched untouched);
    // The record of the sheet that a press would print now on `paper`: the
    // page pass run from the program's sequence, which stays where it is, on
    // a page that paints nothing. Run again only when the paper, the
    // lattice, the object or the sequence's place differ from the last run's.
    const SheetRecord& nextSheet(const DefaultPaper& paper, const LatticeParams& params);
    // The same where the last run was made from what a press would print
    // now; nullptr where it was not.
    const SheetRecord* knownNextSheet(const DefaultPaper& paper, const LatticeParams& params) const;
    // Presses the print button, for a sheet from `seed` where one is given.
    void pressFrom(std::optional<uint64_t> seed);

    // What the menu entries do once a name is chosen and replacing is
    // agreed to. A sheet saved with a seed starts there and leaves the
    // program's sequence alone; without one it takes the sequence's next values.
    SheetRecord saveSheet(const QString& pdfName, const SavingPaper& paper,
                          std::optional<uint64_t> seed = std::nullopt);
    void savePrinted(const QString& pdfName) const;

    // The record beside a sheet's PDF: the same name ending in .csv, and in .json.
    static QString recordNameFor(const QString& pdfName);
    static QString descriptionNameFor(const QString& pdfName);

private:
    void mnuSaveSheet_Click();
    void mnuSavePrinted_Click();
    void mnuPrintAgain_Click();
    void mnuPrint_Click();
    // The scale check page and the check of a scan, in scan_check_dialog.cpp.
    void mnuPrintCheckPage_Click();
    void mnuCheckScan_Click();

    // Runs `save`, which writes the files `names`, and says in the window's
    // status line which files it wrote and where, or why it wrote none.
    void tellingTheOutcome(const std::function<void()>& save, const QStringList& names) const;
    void tellNothingSaved(const RuntimeError& error) const;
    // Asks before any of the files is replaced; true when none exists or the user agrees.
    bool mayReplace(const QStringList& names) const;
    // What a dry run of the page pass is made from, as one text.
    std::string nextSheetKey(const DefaultPaper& paper, const LatticeParams& params) const;
    void complete(SheetRecord& record) const;
    // Why the window would not print the sheet of `record` again now, or empty.
    std::string unlikeNow(const SheetRecord& record) const;
    QAction* addAction(QWidget* owner, const char* name, const QString& text, const QKeySequence& keys,
                       void (SheetFiles::*handler)());

    QWidget* window_;
    QPushButton* printButton_;
    EventBoundary* boundary_;
    QString program_;
    QString title_;
    RandomSequence& random_;
    Drawing drawing_;
    Describe describe_;
    QString folder_;
    std::optional<SheetRecord> lastPrinted_;
    std::optional<RandomSequence> again_;  // the sequence of a press that prints the last sheet again
    PrintButtonTip* tip_ = nullptr;
    Untouched untouched_;
    std::string nextKey_;  // what the last dry run was made from
    std::optional<SheetRecord> next_;
};

// What runs a dry run on a window whose state is all in `state`, and puts
// that state back after it, an error of the run included.
template <class State>
SheetFiles::Untouched keptAsItWas(State& state) {
    return [&state](const std::function<void()>& work) {
        const State before = state;
        try {
            work();
        } catch (...) {
            state = before;
            throw;
        }
        state = before;
    };
}

}  // namespace kit
