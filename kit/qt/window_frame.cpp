#include "kit/qt/window_frame.h"

#include "kit/core/numbers.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/string_conversion.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kit {

namespace {

constexpr QRgb kOwnWindowGrey = qRgb(239, 239, 239);

// Raises each read-out above the captions beside it, so that a caption drawn
// wider than its box (a larger font) never covers the read-out's text.
void raiseReadouts(QWidget& layout) {
    for (QLineEdit* readout : layout.findChildren<QLineEdit*>())
        readout->raise();
}

// A style sheet's palette(role) is the desktop's colour, taken again whenever
// the desktop's palette changes: the window's own colour, written out, stays.
void ownColoursInStyleSheets(QWidget& window) {
    static const QRegularExpression paletteRole(QStringLiteral("palette\\(\\s*([A-Za-z-]+)\\s*\\)"));
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (QWidget* control : window.findChildren<QWidget*>()) {
        QString sheet = control->styleSheet();
        if (!sheet.contains(paletteRole))
            continue;
        for (QRegularExpressionMatchIterator found = paletteRole.globalMatch(control->styleSheet()); found.hasNext();) {
            const QRegularExpressionMatch role = found.next();
            QString name = role.captured(1).remove('-');
            name[0] = name[0].toUpper();
            bool known = false;
            const int value = roles.keyToValue(qPrintable(name), &known);
            if (known)
                sheet.replace(role.captured(0), window.palette().color(static_cast<QPalette::ColorRole>(value)).name());
        }
        // A styled control takes its text colour from the desktop too, unless the sheet names one.
        static const QRegularExpression textColour(QStringLiteral("(^|[;{\\s])color\\s*:"));
        if (!sheet.contains(textColour))
            sheet = sheet.trimmed() + (sheet.trimmed().endsWith(';') ? " color: " : "; color: ") +
                    window.palette().color(QPalette::Text).name() + ";";
        control->setStyleSheet(sheet);
    }
}

}  // namespace

void showReadoutWithoutPaper(QLineEdit& readout, PrinterError::Cause cause, const std::string& message) {
    switch (cause) {
        case PrinterError::Cause::PaperUnknown:
            readout.setText(QStringLiteral("paper unknown"));
            break;
        case PrinterError::Cause::NoAnswer:
            readout.setText(QStringLiteral("no answer"));
            break;
        case PrinterError::Cause::Unreachable:
            readout.setText(QStringLiteral("no service"));
            break;
        case PrinterError::Cause::Unauthorized:
            readout.setText(QStringLiteral("password needed"));
            break;
        default:
            readout.setText(QStringLiteral("no printer"));
    }
    readout.setCursorPosition(0);
    const bool noPrinter = cause == PrinterError::Cause::NoPrinter || cause == PrinterError::Cause::Unreachable;
    const QString whole = qt(noPrinter ? message + " " + printerSetUpHint() : message);
    readout.setToolTip(whole);
    readout.setAccessibleDescription(whole);
}

QPalette ownPalette(const QPalette& form) {
    const QColor grey(kOwnWindowGrey);
    QPalette own(grey, grey);
    own.setColor(QPalette::WindowText, Qt::black);
    own.setColor(QPalette::ButtonText, Qt::black);
    own.setColor(QPalette::Text, Qt::black);
    own.setColor(QPalette::Base, Qt::white);
    own.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    own.setColor(QPalette::PlaceholderText, QColor(96, 96, 96));
    own.setColor(QPalette::Highlight, QColor(48, 140, 198));
    own.setColor(QPalette::HighlightedText, Qt::white);
    own.setColor(QPalette::Link, QColor(0, 0, 238));
    own.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    own.setColor(QPalette::ToolTipText, Qt::black);
    own.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    own.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    own.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (form.isBrushSet(g, r))
                own.setBrush(g, r, form.brush(g, r));
        }
    return own;
}

WindowFrame::WindowFrame(QWidget& window, QPushButton& printButton, std::function<LatticeParams()> params)
    : QObject(&window), window_(window), printButton_(printButton) {
    tip_ = new PrintButtonTip(&printButton, std::move(params));
    // Whoever asked, the tooltip or the status line, both show the answer.
    connect(tip_, &PrintButtonTip::printerAnswered, this, [this] {
        showNextPress(tip_->knownText());
        emit printerAnswered();
    });
    connect(tip_, &PrintButtonTip::nextSheetChanged, this, [this] { showNextPress(tip_->knownText()); });

    // The form's controls move, as they lie and in their tab order, onto the
    // page of a scroll area.
    const QSize layoutSize = window.size();
    QList<QWidget*> tabOrder;
    for (QWidget* next = window.nextInFocusChain(); next && next != &window; next = next->nextInFocusChain())
        tabOrder << next;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("layout"));
    page->setFixedSize(layoutSize);
    for (QObject* child : window.children())
        if (auto* control = qobject_cast<QWidget*>(child); control && !control->isWindow()) {
            const QRect place = control->geometry();
            const bool hidden = control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide);
            control->setParent(page);
            control->setGeometry(place);
            control->setVisible(!hidden);
        }
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    raiseReadouts(*page);

    scrollArea_ = new QScrollArea;
    scrollArea_->setObjectName(QStringLiteral("scrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidget(page);
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setBackgroundRole(QPalette::Window);
    // The layout's own scroll bars only scroll; they open no menu of their own.
    scrollArea_->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    scrollArea_->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    page->setAutoFillBackground(true);

    statusLine_ = new QStatusBar;
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setSizeGripEnabled(false);
    statusLine_->setAccessibleName(QStringLiteral("status"));
    statusText_ = new QLabel;
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setWordWrap(true);
    statusText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    statusText_->setFocusPolicy(Qt::StrongFocus);
    QFont legible = window.font();
    legible.setPointSize(std::max(legible.pointSize(), 10));
    statusText_->setFont(legible);
    statusLine_->addWidget(statusText_, 1);

    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scrollArea_, 1);
    column->addWidget(statusLine_);

    window.setPalette(ownPalette(window.palette()));
    ownColoursInStyleSheets(window);
    window.setAutoFillBackground(true);
    window.setMinimumSize(160, 120);
    // Two lines: what the next press prints, and what the last one did.
    const int statusHeight = 2 * statusText_->fontMetrics().lineSpacing() + 10;
    statusLine_->setFixedHeight(statusHeight);
    window.setMaximumSize(layoutSize.width(), layoutSize.height() + statusHeight);
    window.resize(window.maximumSize());
    window.installEventFilter(this);

    // Every slider and button of the form may change what the next press
    // prints; the status line follows once their handlers, connected after
    // this, have run.
    // Counting the next sheet's copies takes a dry run of its page pass, a
    // few times a preview pass on the largest page: while a slider moves the
    // status line says they are being counted, and counts them once it rests.
    settled_ = new QTimer(this);
    settled_->setSingleShot(true);
    settled_->setInterval(kSettle);
    connect(settled_, &QTimer::timeout, this, [this] { showNextPress(tip_->knownText()); });
    const auto changed = [this] {
        const QString next = tip_->knownText(PrintButtonTip::Counting::IfKnown);
        showNextPress(next);
        if (next.contains(QLatin1String(PrintButtonTip::kCounting)))
            settled_->start();
    };
    for (QScrollBar* slider : page->findChildren<QScrollBar*>())
        connect(slider, &QScrollBar::valueChanged, this, changed, Qt::QueuedConnection);
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
        if (button != &printButton)
            connect(button, &QAbstractButton::clicked, this, changed, Qt::QueuedConnection);

    askTimer_ = new QTimer(this);
    askTimer_->setInterval(std::chrono::milliseconds(kAskEvery));
    connect(askTimer_, &QTimer::timeout, this, &WindowFrame::askPrinter);
    showNextPress(tip_->knownText());
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Show) {
            if (!fitted_)
                fitToScreen();
            // The first answer once the window shows, not before it.
            QTimer::singleShot(0, this, &WindowFrame::askPrinter);
            askTimer_->start();
        } else if (event->type() == QEvent::Hide) {
            askTimer_->stop();
        }
    }
    return false;
}

void WindowFrame::fitToScreen() {
    fitted_ = true;
    const QScreen* screen = window_.screen();
    if (!screen)
        return;
    // Room for the frame that a window manager draws around the window.
    const QSize frame(16, 48);
    const QSize room = screen->availableGeometry().size() - frame;
    window_.resize(window_.maximumSize().boundedTo(room));
}

const DefaultPaper* WindowFrame::currentPaper() {
    tip_->forget();
    const QString next = tip_->text();
    showNextPress(next);
    return tip_->paper() ? &*tip_->paper() : nullptr;
}

void WindowFrame::askPrinter() {
    tip_->forget();
    showNextPress(tip_->text());
}

void WindowFrame::showNextPress(const QString& next) {
    const QString text =
        QStringLiteral("Next press prints: ") + next + (lastPress_.isEmpty() ? QString() : "\n" + lastPress_);
    if (statusText_->text() != text) {
        statusText_->setText(text);
        statusText_->setAccessibleDescription(text);
    }
    printButton_.setToolTip(next);
    printButton_.setAccessibleDescription(QStringLiteral("Prints one sheet on the default printer: ") + next);
}

void WindowFrame::printed(const PrintReceipt& receipt) {
    // A job still at work when its following ended is not known to be printed.
    QString notYet;
    if (!receipt.followed.done) {
        notYet = receipt.followed.processing
                     ? QStringLiteral("; the printer was still printing it when last asked")
                     : QStringLiteral("; it still waited in the printer's queue when last asked");
        if (!receipt.followed.printerSays.empty())
            notYet += " (the printer says: " + qt(receipt.followed.printerSays) + ")";
        notYet += "; lpstat -o " + qt(receipt.destination) + " shows whether it is done";
    }
    const SheetRecord& sheet = receipt.sheet;
    const int32_t onPaper = sheet.onPaper();
    lastPress_ = QStringLiteral("Last press: sent to %1 as job %2: %3 on %4; %5 whole; seed %6%7.")
                     .arg(qt(receipt.destination))
                     .arg(receipt.jobId)
                     .arg(qt(formatInt32(onPaper)) + (onPaper == 1 ? " copy" : " copies"), qt(receipt.paperName))
                     .arg(sheet.count(Placement::Whole))
                     .arg(sheet.seed)
                     .arg(notYet);
    showNextPress(tip_->knownText());
}

void WindowFrame::notPrinted(const RuntimeError& error) {
    // A message that says what became of the page is not told twice.
    const auto* printerError = dynamic_cast<const PrinterError*>(&error);
    const bool waits = printerError != nullptr && printerError->cause() == PrinterError::Cause::WaitsInQueue;
    const std::string message = error.what();
    const std::string nothing = says::kNothingPrinted;
    const bool saysNothing = message.size() >= nothing.size() &&
                             message.compare(message.size() - nothing.size(), nothing.size(), nothing) == 0;
    lastPress_ =
        (waits || saysNothing ? QStringLiteral("Last press: ") : QStringLiteral("Last press: nothing was printed: ")) +
        qt(message);
    showNextPress(tip_->knownText());
}

}  // namespace kit
