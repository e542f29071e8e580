#pragma once

#include "kit/core/errors.h"
#include "kit/core/lattice.h"
#include "kit/qt/print_destination.h"

#include <QObject>
#include <QPushButton>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kit {

// What the next press of a print button will print, in the user's decimal
// separator: "Office: A4, 210 x 297 mm; printable 197.8 x 271.6 mm; 1 unit =
// 16.61 µm across, 16.13 µm down; 194 copies, 170 whole". `onPaper` says
// which of the next sheet's copies land on the paper ("194 copies, 170
// whole"); without it the lattice's nodes are counted ("204 copies").
std::string printSummary(const DefaultPaper& paper, const LatticeParams& params,
                         const std::function<std::string()>& onPaper = {});

// A tooltip that shows `text` as it is, with its control characters escaped:
// a text that Qt would take for rich text ("<h1>Office", "&lt;") is given as
// the rich text that shows it literally, so that no tag of a printer's or a
// server's is drawn or loads anything.
QString plainToolTip(const QString& text);

// How to set up a default printer, for someone who has none or whose
// printing service cannot be reached.
std::string printerSetUpHint();

// The tooltip of a print button: the print summary of the default printer,
// asked when the tooltip is about to show and kept for a few seconds. A
// printer that cannot print says so in the words of the error box; a
// scheduler that does not answer at once gives "asking the printer ...".
class PrintButtonTip : public QObject {
    Q_OBJECT

public:
    PrintButtonTip(QPushButton* button, std::function<LatticeParams()> params);

    // Counts the copies that the next press puts on `paper`, as the summary
    // says them ("194 copies, 170 whole"); where `countNow` is false, only
    // when they are known already, and nothing otherwise.
    using CopyCounter = std::function<std::optional<std::string>(const DefaultPaper& paper, const LatticeParams& params,
                                                                 bool countNow)>;
    void countCopiesWith(CopyCounter counter) { counter_ = std::move(counter); }
    // The program's sequence moved without a press (a saved sheet), so the
    // next press's copies are others.
    void sequenceMoved() { emit nextSheetChanged(); }

    static constexpr std::chrono::milliseconds kAskLimit{400};
    static constexpr std::chrono::seconds kKeep{5};

    // What the tooltip shows now, the printer asked again when its answer is
    // older than kKeep (within kAskLimit).
    QString text();
    // The same from the last answer, without asking. Where the copies are
    // to be counted only when known, and are not, it says that they are
    // being counted (kCounting) in their place.
    enum class Counting { Now, IfKnown };
    QString knownText(Counting counting = Counting::Now) const;
    static constexpr const char* kCounting = "counting the copies ...";
    // Makes the next text() ask the printer again.
    void forget() { askedAt_ = {}; }

    // The last answer: the default printer's paper, or why there is none.
    const std::optional<DefaultPaper>& paper() const { return paper_; }
    PrinterError::Cause failureCause() const { return failureCause_; }
    const std::string& failure() const { return failure_; }

signals:
    // The default printer answered a question of text(), or did not in time.
    void printerAnswered();
    // What the next press prints changed without a control or the printer saying so.
    void nextSheetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* button_;
    std::function<LatticeParams()> params_;
    CopyCounter counter_;
    std::optional<DefaultPaper> paper_;
    std::string failure_;
    PrinterError::Cause failureCause_ = PrinterError::Cause::Other;
    std::chrono::steady_clock::time_point askedAt_{};
    bool asking_ = false;
};

}  // namespace kit
