#include "kit/qt/window_frame.h"

#include "kit/core/numbers.h"
#include "kit/core/page.h"
#include "kit/qt/accessible_text.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/slider.h"
#include "kit/qt/string_conversion.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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
    // findChildren goes through all levels below the window but leaves out the window itself,
    // whose palette supplies the colours.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        QString sheet = control->styleSheet();
        // Controls whose sheet names no palette role are left as they are, their text colour
        // included.
        if (!sheet.contains(paletteRole))
            continue;
        // The matches come from the control's unchanged sheet while the copy is edited, so
        // replacements do not disturb the search. A role named twice is replaced in both places at
        // its first match.
        for (QRegularExpressionMatchIterator found = paletteRole.globalMatch(control->styleSheet()); found.hasNext();) {
            const QRegularExpressionMatch role = found.next();
            QString name = role.captured(1).remove('-');
            name[0] = name[0].toUpper();
            bool known = false;
            // "palette(base)" is looked up as "Base" and, with a white base, becomes "#ffffff". A
            // name that matches no key of the enum keeps its text.
            const int value = roles.keyToValue(qPrintable(name), &known);
            if (known)
                sheet.replace(role.captured(0), window.palette().color(static_cast<QPalette::ColorRole>(value)).name());
        }
        // A styled control takes its text colour from the desktop too, unless the sheet names one.
        static const QRegularExpression textColour(QStringLiteral("(^|[;{\\s])color\\s*:"));
        // The character before "color" must be a space, a semicolon or a brace, or the sheet must
        // begin there, so "background-color:" does not count as a text colour. "background:
        // #ffffff" then gains "; color: #000000;" where the palette's text is black.
        if (!sheet.contains(textColour))
            sheet = sheet.trimmed() + (sheet.trimmed().endsWith(';') ? " color: " : "; color: ") +
                    window.palette().color(QPalette::Text).name() + ";";
        control->setStyleSheet(sheet);
    }
}

constexpr double kMmPerPoint = 25.4 / 72.0;

// The status line's text to screen readers: a status whose text they can
// read, and whose changes come as text inserted, which AT-SPI carries.
class StatusTextAccessible : public QAccessibleWidget, public ReadOnlyAccessibleText {
public:
    explicit StatusTextAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface
                   ? static_cast<QAccessibleTextInterface*>(static_cast<ReadOnlyAccessibleText*>(this))
                   : QAccessibleWidget::interface_cast(type);
    }
    using ReadOnlyAccessibleText::text;
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? label().text() : QAccessibleWidget::text(kind);
    }

    QString wholeText() const override { return label().text(); }

private:
    QLabel& label() const { return *static_cast<QLabel*>(widget()); }
};

// The status line's text, as StatusTextAccessible; installed once the
// application's own widget factories are, so that it comes before them.
QAccessibleInterface* statusTextAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("QLabel") && object && object->isWidgetType() &&
        object->objectName() == QLatin1String("statusText"))
        return new StatusTextAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

// A window made of a plain widget is a frame to screen readers, not a
// filler; known from the first question about it, before its frame is made.
QAccessibleInterface* windowAccessible(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QMetaObject* type = widget->metaObject();
    if (widget->isWindow() && key == QLatin1String(type->className()) &&
        type->superClass() == &QWidget::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

void installWindowAccessible() { QAccessible::installFactory(&windowAccessible); }
Q_COREAPP_STARTUP_FUNCTION(installWindowAccessible)

// Outside text (names of files and folders, a printer's words) on one line
// of the status line.
QString oneLine(QString text) {
    for (QChar& c : text)
        if (c == '\n' || c == '\r' || c == '\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = ' ';
        else if (c.category() == QChar::Other_Control)
            c = QChar(0xFFFD);
    return text;
}

// A description that is sent to screen readers only when it changes.
void describe(QWidget& widget, const QString& description) {
    if (widget.accessibleDescription() != description)
        widget.setAccessibleDescription(description);
}

// A slider's value as its read-out shows it, with the unit that the
// read-out's description names; lengths on the sheet also in millimetres on
// the default printer's paper when it is known.
QString valueTextOf(const QLineEdit& readout, const DefaultPaper* paper) {
    QString shown = readout.text().trimmed();
    const QString about = readout.accessibleDescription();
    if (about.contains(QLatin1String("in units of the sheet"))) {
        bool number = false;
        const double units = QLocale().toDouble(shown, &number);
        QString text = shown + QStringLiteral(" units");
        if (number && paper && paper->widthTwips > 0 && paper->heightTwips > 0) {
            const PdfPageGeometry page = geometryOf(*paper);
            const bool down = about.contains(QLatin1String(" down"));
            const double mmPerUnit = down ? page.printableHeight * kMmPerPoint / paper->heightTwips
                                          : page.printableWidth * kMmPerPoint / paper->widthTwips;
            text += ", " + qt(formatDouble(std::round(units * mmPerUnit * 10) / 10)) + " mm";
        }
        return text;
    }
    if (about.contains(QLatin1String("in radians")))
        return shown + QStringLiteral(" rad");
    if (about.contains(QLatin1String("in pixels")))
        return shown + QStringLiteral(" pixels");
    if (about.contains(QLatin1String("against its first size")) && !shown.endsWith(QLatin1String(" x")))
        return shown + QStringLiteral(" x");
    return shown;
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
    const QString whole = qt(says::outside(noPrinter ? message + " " + printerSetUpHint() : message));
    readout.setToolTip(plainToolTip(whole));
    describe(readout, whole);
}

// Starts from fixed colours, so the desktop's theme does not show through, and lays on top what
// the form has set itself.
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
    // setColor without a group sets all groups, so the disabled greys have to come after the
    // general colours or they would be overwritten.
    own.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    own.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    own.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            // Only brushes set on the form's palette win over the fixed ones; the rest of that
            // palette is ignored.
            if (form.isBrushSet(g, r))
                own.setBrush(g, r, form.brush(g, r));
        }
    return own;
}

WindowFrame::WindowFrame(QWidget& window, QPushButton& printButton, std::function<LatticeParams()> params)
    : QObject(&window), window_(window), printButton_(printButton), params_(params) {
    tip_ = new PrintButtonTip(&printButton, std::move(params));
    // Whoever asked, the tooltip or the status line, both show the answer.
    connect(tip_, &PrintButtonTip::printerAnswered, this, [this] {
        showNextPress(tip_->knownText());
        showValueTexts();
        emit printerAnswered();
    });
    connect(tip_, &PrintButtonTip::nextSheetChanged, this, [this] { showNextPress(tip_->knownText()); });

    // The form's controls move, as they lie and in their tab order, onto the
    // page of a scroll area.
    const QSize layoutSize = window.size();
    QList<QWidget*> tabOrder;
    for (QWidget* next = window.nextInFocusChain(); next && next != &window; next = next->nextInFocusChain())
        tabOrder << next;
    for (QWidget* control : tabOrder)
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() &&
            !(control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
            firstControl_ = control;
            break;
        }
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
    // Tab goes from control to control; the area itself is no stop of it.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidget(page);
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setBackgroundRole(QPalette::Window);
    // The layout's own scroll bars only scroll; they open no menu of their own.
    scrollArea_->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    scrollArea_->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    page->setAutoFillBackground(true);
    // A control that takes the focus comes into view, also when Tab comes
    // back round from the status line, past the area.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && scrollArea_->widget()->isAncestorOf(now))
            scrollArea_->ensureWidgetVisible(now);
    });

    statusLine_ = new QStatusBar;
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setSizeGripEnabled(false);
    // Room at the right of the menu button, clear of the window's edge.
    statusLine_->setContentsMargins(0, 0, 6, 0);
    statusLine_->setAccessibleName(QStringLiteral("status"));
    static const bool statusTextKnown = [] {
        QAccessible::installFactory(&statusTextAccessible);
        return true;
    }();
    Q_UNUSED(statusTextKnown);
    statusText_ = new QLabel;
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setWordWrap(true);
    // What the printers and the printing service say is shown as written, never as rich text.
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    statusText_->setFocusPolicy(Qt::StrongFocus);
    QFont legible = window.font();
    legible.setPointSize(std::max(legible.pointSize(), 10));
    statusText_->setFont(legible);
    statusText_->setAccessibleDescription(
        QStringLiteral("What the next press of the print button prints, always one sheet, and what was done last."));
    statusLine_->addWidget(statusText_, 1);

    // The menu a newcomer sees, with what the print button's context menu
    // holds, kept as it changes.
    menuButton_ = new QToolButton;
    menuButton_->setObjectName(QStringLiteral("menuButton"));
    menuButton_->setText(QStringLiteral("Menu"));
    menuButton_->setToolTip(QStringLiteral("Menu (F10): saving the sheet and its record, and about the program"));
    menuButton_->setAccessibleName(QStringLiteral("menu"));
    menuButton_->setAccessibleDescription(menuButton_->toolTip());
    menuButton_->setFocusPolicy(Qt::StrongFocus);
    // A click opens the menu at once, as InstantPopup would; unlike that mode,
    // this one keeps the menu in the button's accessible children, where a
    // screen reader finds its entries without opening it.
    menuButton_->setPopupMode(QToolButton::MenuButtonPopup);
    connect(menuButton_, &QToolButton::clicked, menuButton_, &QToolButton::showMenu);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName(QStringLiteral("menu"));
    menuButton_->setMenu(menu_);
    about_ = new QAction(QStringLiteral("About %1...").arg(window.windowTitle()), this);
    about_->setObjectName(QStringLiteral("mnuAbout"));
    connect(about_, &QAction::triggered, this, &WindowFrame::showAbout);
    statusLine_->addPermanentWidget(menuButton_);
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), &window);
    connect(menuKey, &QShortcut::activated, menuButton_, &QToolButton::showMenu);
    printButton.installEventFilter(this);
    fillMenu();

    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scrollArea_, 1);
    column->addWidget(statusLine_);

    window.setPalette(ownPalette(window.palette()));
    ownColoursInStyleSheets(window);
    // A selectable label shows no focus of its own but a caret.
    statusText_->setStyleSheet(QStringLiteral("QLabel#statusText { border: 2px solid transparent; }"
                                              " QLabel#statusText:focus { border: 2px solid %1; }")
                                   .arg(window.palette().color(QPalette::Highlight).name()));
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

    // Each slider reads to screen readers as the read-out of the same name shows its value.
    for (Slider* slider : page->findChildren<Slider*>())
        for (QLineEdit* readout : page->findChildren<QLineEdit*>())
            if (!slider->accessibleName().isEmpty() && readout->accessibleName() == slider->accessibleName()) {
                readouts_.emplace_back(slider, readout);
                connect(readout, &QLineEdit::textChanged, this, &WindowFrame::showValueTexts);
                break;
            }

    askTimer_ = new QTimer(this);
    askTimer_->setInterval(std::chrono::milliseconds(kAskEvery));
    connect(askTimer_, &QTimer::timeout, this, &WindowFrame::askPrinter);
    showNextPress(tip_->knownText());
    showValueTexts();
}

void WindowFrame::showValueTexts() {
    const DefaultPaper* paper = tip_->paper() ? &*tip_->paper() : nullptr;
    for (const auto& [slider, readout] : readouts_)
        slider->setValueText(valueTextOf(*readout, paper));
}

void WindowFrame::fillMenu() {
    menu_->clear();
    menu_->addActions(printButton_.actions());
    menu_->addSeparator();
    menu_->addAction(about_);
}

void WindowFrame::showAbout() {
    const QString program = window_.windowTitle();
    QMessageBox about(QMessageBox::Information, QStringLiteral("About %1").arg(program),
                      QStringLiteral("%1 %2").arg(program, QStringLiteral(SHEET_VERSION)), QMessageBox::Ok, &window_);
    about.setTextFormat(Qt::PlainText);
    about.setInformativeText(
        QStringLiteral("Prints a sheet covered with copies of one small object, edge to edge and at exact scale, as "
                       "a reference target.\n\n"
                       "Licence: Expat (the MIT licence): free to use, copy, change and pass on; where the program "
                       "is installed, /usr/share/doc/lattice-sheets/copyright has its text.\n\n"
                       "The files of a sheet: \"Save sheet as PDF...\" writes the PDF of the sheet that a press "
                       "would print and beside it its record, a CSV file with the place, turn and extent of every "
                       "copy; the record of a printed sheet can be saved after the press. Their lines and columns "
                       "are described in the README of the lattice-sheets sources, section \"The sheet as a file, "
                       "with its ground truth\", at %1.")
            .arg(QStringLiteral(SHEET_HOMEPAGE)));
    about.exec();
}

void WindowFrame::tell(QWidget& window, const QString& outcome) {
    if (auto* frame = window.findChild<WindowFrame*>(QString(), Qt::FindDirectChildrenOnly))
        frame->tellLast(outcome);
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &printButton_) {
        const QEvent::Type type = event->type();
        if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved)
            QTimer::singleShot(0, this, &WindowFrame::fillMenu);
    } else if (watched == &window_) {
        if (event->type() == QEvent::Show) {
            if (!fitted_) {
                fitToScreen();
                if (firstControl_)
                    firstControl_->setFocus(Qt::TabFocusReason);
            }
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
    // Set even if no screen is found, so a later showing does not undo a size the user has chosen.
    fitted_ = true;
    const QScreen* screen = window_.screen();
    if (!screen)
        return;
    // Room for the frame that a window manager draws around the window.
    const QSize frame(16, 48);
    const QSize room = screen->availableGeometry().size() - frame;
    // Each side takes the smaller value: a maximum of 1200 x 700 on 1024 x 768 of free screen
    // leaves 1008 x 720 of room and gives 1008 x 700.
    window_.resize(window_.maximumSize().boundedTo(room));
}

// Asks anew and shows the answer before returning the paper, so that status line and caller agree.
// Null means that the tip has no paper; the pointer should not be kept beyond the next asking,
// which begins with forget().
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
    if (statusText_->text() != text)
        statusText_->setText(text);
    if (const QString tip = plainToolTip(next); printButton_.toolTip() != tip)
        printButton_.setToolTip(tip);
    // The copies are all on the one sheet that a press prints.
    int32_t copies = -1;
    if (const std::optional<DefaultPaper>& paper = tip_->paper()) {
        try {
            copies =
                pageCopies(static_cast<float>(paper->widthTwips), static_cast<float>(paper->heightTwips), params_());
        } catch (const OverflowError&) {
            copies = -1;
        }
    }
    const QString sheet = copies < 0 ? QStringLiteral("one sheet")
                          : copies == 1
                              ? QStringLiteral("one sheet with one copy of the object")
                              : QStringLiteral("one sheet with %1 copies of the object").arg(qt(formatInt32(copies)));
    describe(printButton_, "Prints " + sheet + " on the default printer: " + next);
}

// What was done last takes the status line's second line. A change of the
// line's text reaches screen readers as its new text (Qt sends a label's new
// name as text inserted); an outcome that reads as the one before is sent as
// that line's text again, so that it is heard too.
void WindowFrame::tellLast(const QString& outcome) {
    const QString before = statusText_->text();
    lastPress_ = oneLine(outcome);
    showNextPress(tip_->knownText());
    if (statusText_->text() != before || !QAccessible::isActive())
        return;
    const auto line = static_cast<int>(before.size() - lastPress_.size());
    QAccessibleTextUpdateEvent again(statusText_, line, lastPress_, lastPress_);
    QAccessible::updateAccessibility(&again);
}

void WindowFrame::printed(const PrintReceipt& receipt) {
    // A job still at work when its following ended is not known to be printed.
    QString notYet;
    if (!receipt.followed.done) {
        notYet = receipt.followed.processing
                     ? QStringLiteral("; the printer was still printing it when last asked")
                     : QStringLiteral("; it still waited in the printer's queue when last asked");
        if (!receipt.followed.printerSays.empty())
            notYet += " (the printer says: " + qt(says::outside(receipt.followed.printerSays)) + ")";
        notYet += "; lpstat -o " + qt(says::outside(receipt.destination)) + " shows whether it is done";
    }
    const SheetRecord& sheet = receipt.sheet;
    const int32_t onPaper = sheet.onPaper();
    tellLast(
        QStringLiteral("Last press: sent to %1 as job %2: %3 on %4; %5 whole; seed %6%7.")
            .arg(qt(says::outside(receipt.destination)))
            .arg(receipt.jobId)
            .arg(qt(formatInt32(onPaper)) + (onPaper == 1 ? " copy" : " copies"), qt(says::outside(receipt.paperName)))
            .arg(sheet.count(Placement::Whole))
            .arg(sheet.seed)
            .arg(notYet));
}

void WindowFrame::notPrinted(const RuntimeError& error) {
    // A message that says what became of the page is not told twice.
    const auto* printerError = dynamic_cast<const PrinterError*>(&error);
    const bool waits = printerError != nullptr && printerError->cause() == PrinterError::Cause::WaitsInQueue;
    const std::string message = error.what();
    const std::string nothing = says::kNothingPrinted;
    const bool saysNothing = message.size() >= nothing.size() &&
                             message.compare(message.size() - nothing.size(), nothing.size(), nothing) == 0;
    tellLast(
        (waits || saysNothing ? QStringLiteral("Last press: ") : QStringLiteral("Last press: nothing was printed: ")) +
        qt(says::outside(message)));
}

}  // namespace kit
