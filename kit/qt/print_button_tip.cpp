/*
 * Words what a print button's next press will print and sets it as the button's tooltip when that
 * is about to show. The event filter calls text(), which asks for the default paper if the last
 * answer is too old; knownText() then words the kept paper or failure, with the figures from
 * printSummary(). Because the answer is kept, knownText() can also be called alone without asking
 * the printer.
 */
#include "kit/qt/print_button_tip.h"

#include "kit/core/errors.h"
#include "kit/core/numbers.h"
#include "kit/core/page.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/string_conversion.h"

#include <QEvent>
#include <QTextDocument>

#include <cmath>

namespace kit {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;

// With a per of 100, 16.6135 becomes 1661.35, then 1661, then 16.61.
std::string rounded(double value, double per) { return formatDouble(std::round(value * per) / per); }

}  // namespace

std::string printSummary(const DefaultPaper& paper, const LatticeParams& params,
                         const std::function<std::string()>& onPaper) {
    const PdfPageGeometry page = geometryOf(paper);
    const double printableWidth = page.printableWidth * kMmPerPoint;
    const double printableHeight = page.printableHeight * kMmPerPoint;
    // Micrometres per unit, with the paper's width in twips as the number of units across: 197.8
    // mm over 11906 units gives about 16.61.
    const double across = printableWidth * 1000 / paper.widthTwips;
    const double down = printableHeight * 1000 / paper.heightTwips;
    int32_t copies = 0;
    try {
        // This count runs even when onPaper supplies the wording, because its overflow is what
        // shows that the paper is too large.
        copies = pageCopies(static_cast<float>(paper.widthTwips), static_cast<float>(paper.heightTwips), params);
    } catch (const OverflowError&) {
        return says::paperTooLarge(paper, says::kNothingWillPrint);
    }
    const std::string counted = onPaper ? onPaper() : formatInt32(copies) + (copies == 1 ? " copy" : " copies");
    // The paper by its name; a driver's page of it may be rounded to whole points.
    const QSizeF named = paper.landscape ? paper.sizePoints.transposed() : paper.sizePoints;
    return paper.destination + ": " + paper.paperName + ", " + rounded(named.width() * kMmPerPoint, 10) + " x " +
           rounded(named.height() * kMmPerPoint, 10) + " mm; printable " + rounded(printableWidth, 10) + " x " +
           rounded(printableHeight, 10) + " mm; 1 unit = " + rounded(across, 100) + " \u00b5m across, " +
           rounded(down, 100) + " \u00b5m down; " + counted;
}

QString plainToolTip(const QString& text) {
    const QString escaped = qt(says::outside(text.toStdString()));
    return Qt::mightBeRichText(escaped) ? Qt::convertFromPlainText(escaped, Qt::WhiteSpaceNormal) : escaped;
}

std::string printerSetUpHint() {
    return "To print, choose a default printer in the system's printer settings, or with lpoptions -d NAME.";
}

PrintButtonTip::PrintButtonTip(QPushButton* button, std::function<LatticeParams()> params)
    : QObject(button), button_(button), params_(std::move(params)) {
    button_->installEventFilter(this);
}

bool PrintButtonTip::eventFilter(QObject* watched, QEvent* event) {
    // asking_ keeps a tooltip event that arrives during a question from starting another one.
    if (watched == button_ && event->type() == QEvent::ToolTip && !asking_)
        button_->setToolTip(plainToolTip(text()));
    // The event goes on to the button, which then shows the text just set.
    return false;
}

QString PrintButtonTip::text() {
    const auto now = std::chrono::steady_clock::now();
    if (now - askedAt_ >= kKeep) {
        asking_ = true;
        // The old answer goes first, so that a paper and an earlier failure are not held together.
        paper_.reset();
        failure_.clear();
        failureCause_ = PrinterError::Cause::Other;
        bool answered = true;
        try {
            paper_ = queryDefaultPaper(kAskLimit, true);
        } catch (const PrinterError& error) {
            failure_ = error.what();
            failureCause_ = error.cause();
            answered = error.cause() != PrinterError::Cause::NoAnswer;
        }
        asking_ = false;
        askedAt_ = now;
        // Sent once the answer and its time are stored, so a slot that calls text() gets this
        // answer and does not ask again.
        emit printerAnswered();
        // A scheduler that does not answer at once is asked again next time.
        if (!answered) {
            askedAt_ = {};
            return QStringLiteral("asking the printer ...");
        }
    }
    return knownText();
}

QString PrintButtonTip::knownText(Counting counting) const {
    if (!paper_) {
        // With neither a paper nor a failure, no answer is in yet.
        if (failure_.empty())
            return QStringLiteral("asking the printer ...");
        const bool noPrinter =
            failureCause_ == PrinterError::Cause::NoPrinter || failureCause_ == PrinterError::Cause::Unreachable;
        return qt(says::outside(noPrinter ? failure_ + " " + printerSetUpHint() : failure_));
    }
    try {
        const LatticeParams params = params_();
        const DefaultPaper& paper = *paper_;
        // An empty count, as when the copies are not known yet, is replaced by kCounting.
        const auto counted = [&] { return counter_(paper, params, counting == Counting::Now).value_or(kCounting); };
        const std::string summary = counter_ ? printSummary(paper, params, counted) : printSummary(paper, params);
        return qt(says::outside(paper_->queueProblem.empty() ? summary : summary + "; " + paper_->queueProblem));
    } catch (const RuntimeError& error) {
        // An error raised while the parameters are read or the copies counted becomes the
        // tooltip's text and does not reach the caller.
        return qt(says::outside(error.what()));
    }
}

}  // namespace kit
