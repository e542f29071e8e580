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
// 16.61 µm across, 16.13 µm down; 816 copies".
std::string printSummary(const DefaultPaper& paper, const LatticeParams& params);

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

    static constexpr std::chrono::milliseconds kAskLimit{400};
    static constexpr std::chrono::seconds kKeep{5};

    // What the tooltip shows now, the printer asked again when its answer is
    // older than kKeep (within kAskLimit).
    QString text();
    // The same from the last answer, without asking.
    QString knownText() const;
    // Makes the next text() ask the printer again.
    void forget() { askedAt_ = {}; }

    // The last answer: the default printer's paper, or why there is none.
    const std::optional<DefaultPaper>& paper() const { return paper_; }
    PrinterError::Cause failureCause() const { return failureCause_; }
    const std::string& failure() const { return failure_; }

signals:
    // The default printer answered a question of text(), or did not in time.
    void printerAnswered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* button_;
    std::function<LatticeParams()> params_;
    std::optional<DefaultPaper> paper_;
    std::string failure_;
    PrinterError::Cause failureCause_ = PrinterError::Cause::Other;
    std::chrono::steady_clock::time_point askedAt_{};
    bool asking_ = false;
};

}  // namespace kit
