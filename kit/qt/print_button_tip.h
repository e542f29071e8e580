#pragma once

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString text();

    QPushButton* button_;
    std::function<LatticeParams()> params_;
    std::optional<DefaultPaper> paper_;
    std::string failure_;
    std::chrono::steady_clock::time_point askedAt_{};
    bool asking_ = false;
};

}  // namespace kit
