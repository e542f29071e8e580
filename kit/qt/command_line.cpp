/*
 * Runs a sheet program either as a desktop window or, when an argument looks like one of its own
 * options, as a command that finishes without showing one. Options become a Request, which then
 * drives the same window object built offscreen: sliders are moved first, then the sheet is saved,
 * then the check page, then a scan is checked, and printing comes last. Messages the window would
 * present are gathered in a list, which is looked at after each slider move and after the press.
 * UsageError and RuntimeError both end as one line on standard error and exit status 1.
 */
#include "kit/qt/command_line.h"

#include "kit/core/errors.h"
#include "kit/qt/decimal_separator.h"
#include "kit/qt/desktop_identity.h"
#include "kit/qt/event_boundary.h"
#include "kit/qt/scale_check.h"
#include "kit/qt/scan_check_dialog.h"
#include "kit/qt/scan_image.h"
#include "kit/qt/sheet_files.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringList>

#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kit {

namespace {

// Holds what the command line asked for, before anything is carried out. An empty string or a dpi
// of 0 means the option was not given, which works because parse accepts no dpi below 10. The seed
// is optional instead, since 0 is a valid seed.
struct Request {
    QString saveSheet;
    bool print = false;
    std::optional<uint64_t> seed;
    std::optional<std::string> paper;
    // Kept in the order given, so when a slider is named twice the later value is the one that
    // stays.
    std::vector<std::pair<QString, QString>> settings;  // caption, read-out
    bool help = false;
    bool version = false;
    QString saveCheckPage;
    QString checkScan;
    QString record;
    double dpi = 0;
    bool json = false;
    QString picture;
};

// A mistake in what the user typed. It is thrown while parsing and also later, when slider names
// and values can be held against the real window.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An argument as one line of plain text, for a message.
std::string shown(const std::string& text) {
    std::string plain;
    // The cast keeps bytes from 0x80 up, as in accented letters: where char is signed they would
    // be negative, compare below 0x20 and all turn into question marks. A line break in the
    // argument becomes one, so the message stays on one line. Only the first 200 bytes are quoted.
    for (const char c : text.substr(0, 200))
        plain += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return "\"" + plain + "\"";
}

// Checks the form of each option and which ones go together, but not slider or paper names, which
// are looked up later. A repeated option overwrites its earlier value, except --set, which adds to
// a list. Needs no QApplication, so it can run before one exists.
Request parse(int argc, char* argv[]) {
    Request request;
    // Takes the index by reference and moves it onto the value, so that the loop's own increment
    // then steps past it. The next argument is taken as the value whatever it looks like.
    auto value = [&](int& i, const std::string& option) -> std::string {
        if (i + 1 >= argc)
            throw UsageError(option + " needs a value");
        return argv[++i];
    };
    // The suffix is matched in either case but the name is kept as typed: "Sheet.PDF" passes for
    // ".pdf" and stays "Sheet.PDF".
    auto fileName = [&](int& i, const std::string& option, const char* suffix) {
        QString name = QString::fromLocal8Bit(value(i, option));
        if (!name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            throw UsageError(option + " takes a name ending in " + suffix + ", not " + shown(name.toStdString()));
        return name;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            request.help = true;
        } else if (option == "--version") {
            request.version = true;
        } else if (option == "--print") {
            request.print = true;
        } else if (option == "--save-sheet") {
            request.saveSheet = fileName(i, option, ".pdf");
        } else if (option == "--save-check-page") {
            request.saveCheckPage = fileName(i, option, ".pdf");
        } else if (option == "--check-scan") {
            request.checkScan = QString::fromLocal8Bit(value(i, option));
        } else if (option == "--record") {
            request.record = QString::fromLocal8Bit(value(i, option));
        } else if (option == "--dpi") {
            const std::string text = value(i, option);
            double dpi = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), dpi);
            // The whole text must be used up, so "300dpi" is refused because parsing stops at the
            // "d". Writing the lower bound as !(dpi >= 10) also refuses "nan", which from_chars
            // accepts and which would slip through dpi < 10; "inf" fails the upper bound.
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(dpi >= 10) || dpi > 20000)
                throw UsageError("--dpi takes the scan's dots per inch, from 10 to 20000, not " + shown(text));
            request.dpi = dpi;
        } else if (option == "--picture") {
            request.picture = fileName(i, option, ".png");
        } else if (option == "--json") {
            request.json = true;
        } else if (option == "--seed") {
            const std::string text = value(i, option);
            uint64_t seed = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
            // For an unsigned type from_chars takes no minus sign, so "-1" is an error rather than
            // a huge seed, and a number one above the largest is reported as out of range instead
            // of wrapping.
            if (text.empty() || error != std::errc() || end != text.data() + text.size())
                throw UsageError("--seed takes a whole number from 0 to 18446744073709551615, not " + shown(text));
            request.seed = seed;
        } else if (option == "--paper") {
            request.paper = value(i, option);
        } else if (option == "--set") {
            const QString setting = QString::fromLocal8Bit(value(i, option));
            // Splitting at the last equals sign lets a slider name contain one: "A=B=3" sets "A=B"
            // to 3. The test below refuses a missing sign (-1), an empty name (0) and an empty
            // value (sign at the end).
            const qsizetype equals = setting.lastIndexOf('=');
            if (equals <= 0 || equals == setting.size() - 1)
                throw UsageError("--set takes NAME=VALUE, not " + shown(setting.toStdString()));
            request.settings.push_back({setting.left(equals).trimmed(), setting.mid(equals + 1).trimmed()});
        } else {
            throw UsageError("unknown option " + shown(option) + " (--help lists them)");
        }
    }
    // These options only change how a scan is checked, so alone they are refused instead of being
    // ignored.
    if (request.checkScan.isEmpty() &&
        (!request.record.isEmpty() || request.dpi > 0 || request.json || !request.picture.isEmpty()))
        throw UsageError("--record, --dpi, --json and --picture go with --check-scan IMAGE");
    if (!request.checkScan.isEmpty() && request.record.isEmpty())
        throw UsageError("--check-scan IMAGE needs the sheet's record: --record FILE.csv");
    if (!request.help && !request.version && request.saveSheet.isEmpty() && !request.print &&
        request.saveCheckPage.isEmpty() && request.checkScan.isEmpty())
        throw UsageError(
            "nothing to do: give --save-sheet FILE.pdf, --print, --save-check-page FILE.pdf or --check-scan IMAGE "
            "(--help lists the options)");
    return request;
}

// A read-out as a number: "1,5 x" and "1.5" are both 1.5.
std::optional<double> readoutNumber(QString text) {
    text = text.trimmed();
    if (text.endsWith(" x"))
        text.chop(2);
    text.replace(',', '.');
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// Finds sliders at any depth in the window by object name: "HScroll" followed by digits and
// nothing else. A scroll bar named otherwise cannot be set from the command line.
QList<QScrollBar*> slidersOf(const QWidget& window) {
    return window.findChildren<QScrollBar*>(QRegularExpression("^HScroll\\d+$"));
}

QString captionsOf(const QWidget& window) {
    QStringList captions;
    for (const SliderSetting& setting : sliderSettings(window))
        captions << QString::fromStdString(setting.caption);
    return captions.join(", ");
}

// Moves the slider of `caption` as a user would until its read-out shows `wanted`.
void setSlider(QWidget& window, const QString& caption, const QString& wanted) {
    // Names are compared without regard to case. The search does not stop at a match, so of two
    // sliders with the same name the last found is used.
    QScrollBar* slider = nullptr;
    for (QScrollBar* candidate : slidersOf(window))
        if (candidate->accessibleName().compare(caption, Qt::CaseInsensitive) == 0)
            slider = candidate;
    if (!slider)
        throw UsageError("no slider is called " + shown(caption.toStdString()) + "; the sliders are " +
                         captionsOf(window).toStdString());
    const std::optional<double> number = readoutNumber(wanted);
    if (!number)
        throw UsageError("the slider " + caption.toStdString() + " shows numbers, not " + shown(wanted.toStdString()));
    // Remembered so that a value the slider cannot show leaves it where it was.
    const int start = slider->value();
    QString lowest, highest;
    // Tries each position from the lowest up and reads the text the window then shows, so the
    // match is against what a user would see and not the slider's raw value. This relies on the
    // read-out being updated before setValue returns. Where several positions show the same
    // number, the lowest is taken.
    for (int value = slider->minimum(); value <= slider->maximum(); ++value) {
        slider->setValue(value);
        const QString text = readoutOf(window, *slider);
        if (value == slider->minimum())
            lowest = text;
        highest = text;
        const std::optional<double> shownNumber = readoutNumber(text);
        // The tolerance absorbs binary rounding and grows with the number: 1e-9 for anything up to
        // 1, and 2.5e-7 for 250.
        if (shownNumber && std::abs(*shownNumber - *number) <= 1e-9 * std::max(1.0, std::abs(*number)))
            return;
    }
    slider->setValue(start);
    throw UsageError("the slider " + caption.toStdString() + " cannot show " + shown(wanted.toStdString()) +
                     ": it goes from " + lowest.toStdString() + " to " + highest.toStdString() +
                     " in the steps its read-out shows");
}

// Returns what follows the 12 characters of "Last press: " in the status label, or an empty string
// when there is no such label or line.
QString lastPress(const QWidget& window) {
    const auto* status = window.findChild<QLabel*>("statusText");
    if (!status)
        return {};
    const QStringList lines = status->text().split('\n');
    for (const QString& line : lines)
        if (line.startsWith("Last press: "))
            return line.mid(12);
    return {};
}

// Checks the scan against the record and prints the figures; a record that
// does not match says so, without figures, with exit status 1.
int checkScanFile(const Request& request, const std::string& program) {
    // The dpi passed is 0 when --dpi was not given. If the resolution turns out to be missing, the
    // message names the option that supplies it.
    const ScanImage image = readScanImage(request.checkScan, request.dpi);
    if (!image.error.isEmpty())
        throw RuntimeError(
            image.needsResolution
                ? (request.checkScan + ": the file states no resolution; give it with --dpi N").toStdString()
                : image.error.toStdString());
    const ScanRecord record = readScanRecord(request.record);
    if (!record.error.isEmpty())
        throw RuntimeError(record.error.toStdString());
    const ScanCheck check = checkScan(image.scan, record.copies, record.unitAcross, record.unitDown);
    // Returning here means a scan that does not match leaves no picture and puts nothing on
    // standard output, so a caller reading the JSON never gets figures for the wrong sheet.
    if (!check.matches) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), scanCheckText(check, record).toLocal8Bit().constData());
        return 1;
    }
    // The PNG is encoded in memory and handed over as complete bytes. It is written before the
    // figures are printed, so an exception while writing leaves standard output empty.
    if (!request.picture.isEmpty()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        scanCheckPicture(image.scan, check, kPictureSide).save(&buffer, "PNG");
        writeFilesWhole({{request.picture, png}});
    }
    const QString figures = request.json ? scanCheckJson(check) : scanCheckText(check, record);
    std::printf("%s\n", figures.toLocal8Bit().constData());
    return 0;
}

void usage(const ProgramIdentity& identity, const QWidget& window) {
    // The slider names come from the window itself, which is why even --help has to build one. The
    // three-argument form of arg fills all places in one pass, so a percent sign in a title or
    // caption is not taken for another place.
    const QString text =
        QString(
            "Usage: %1 [OPTION]...\n"
            "Without options, opens the window of %2.\n\n"
            "  --save-sheet FILE.pdf  save the sheet a press would print as FILE.pdf, with its record\n"
            "                         FILE.csv (one row per copy) and FILE.json (the rest) beside it;\n"
            "                         no window opens and no display is needed\n"
            "  --print                print one sheet on the default printer, as the print button does\n"
            "  --seed N               start the sheet at place N of the program's random sequence\n"
            "                         (the seed that the status line and the record name)\n"
            "  --paper NAME           lay the saved sheet out on NAME: the default printer's paper,\n"
            "                         or A3, A4, A5, Letter, Legal with the whole sheet printable\n"
            "                         (the default printer's paper unless given; A4 without a printer)\n"
            "  --set NAME=VALUE       move the slider NAME until its read-out shows VALUE;\n"
            "                         the sliders: %3\n"
            "  --save-check-page FILE.pdf  save a scale check page for the paper (as --paper chooses):\n"
            "                         bars of 100 mm and of whole thousands of sheet units, to measure\n"
            "  --check-scan IMAGE --record FILE.csv [--dpi N] [--json] [--picture FILE.png]\n"
            "                         check a scan (PNG, TIFF, JPEG) of a printed sheet against its record\n"
            "                         (FILE.json beside it gives the unit); --dpi where the file states\n"
            "                         no resolution; --json prints the figures as one JSON object;\n"
            "                         --picture FILE.png draws the scan with the fitted copies\n"
            "  --version              print the version and exit\n"
            "  --help                 print this help and exit\n\n"
            "Errors go to standard error, with exit status 1; a file is written whole or not at all.\n")
            .arg(QString::fromLatin1(identity.command), QString::fromLatin1(identity.title), captionsOf(window));
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

}  // namespace

int runSheetProgram(int argc, char* argv[], const ProgramIdentity& identity,
                    const std::function<std::unique_ptr<QWidget>(bool onScreen)>& makeWindow) {
    // Single-dash arguments such as Qt's own -style do not count, so they still open the window
    // and reach QApplication untouched. One argument starting with "--" is enough to switch to the
    // command path, where parse then judges all of them.
    bool ours = false;
    for (int i = 1; i < argc; ++i)
        ours = ours || std::string(argv[i]).starts_with("--") || std::string(argv[i]) == "-h";
    if (!ours) {
        QApplication app(argc, argv);
        useSystemDecimalSeparator();
        identifyAsDesktopProgram(QString::fromLatin1(identity.command), identity.drawObject);
        // Declared after the application, so it is destroyed before it, as widgets require.
        const std::unique_ptr<QWidget> window = makeWindow(true);
        window->show();
        return QApplication::exec();
    }
    const std::string program = identity.command;
    Request request;
    // Done before Qt starts, so a mistyped option is answered without building a window.
    try {
        request = parse(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
        return 1;
    }
    if (request.version) {
        std::printf("%s %s\n", identity.title, SHEET_VERSION);
        return 0;
    }
    // No window shows, so none needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program name, since the rest has been parsed already. QApplication
    // keeps a reference to this count, so it has to be a variable that outlives the application.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    useSystemDecimalSeparator();
    QStringList errors;
    // With nobody to close a message box, messages are collected and later joined into one error
    // line. The list is declared before the window, so it still exists while the window is being
    // destroyed.
    EventBoundary::setPresenter(
        [&](QWidget*, const QString&, const QString& message) { errors << message.simplified(); });
    const std::unique_ptr<QWidget> window = makeWindow(false);
    if (request.help) {
        usage(identity, *window);
        return 0;
    }
    auto failed = [&](const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
        return 1;
    };
    // Not findChild: the sheet files have no meta-object of their own to tell them by.
    SheetFiles* sheetFiles = nullptr;
    // Looks only at direct children, so the SheetFiles object must have the window itself as its
    // parent.
    for (QObject* child : window->children())
        if (auto* files = dynamic_cast<SheetFiles*>(child))
            sheetFiles = files;
    if (!sheetFiles)
        return failed("this program has no sheet to save");
    try {
        // A press prints on the default printer's paper: another one is refused before anything is made.
        if (request.print && request.paper && !paperNamed(*request.paper).fromPrinter)
            throw UsageError("--print prints on the default printer's paper, not on " + shown(*request.paper) +
                             "; leave --paper out, or use it with --save-sheet alone");
        // Stops at the first slider that made the window present a message, before any file is
        // written with settings that did not take.
        for (const auto& [caption, value] : request.settings) {
            setSlider(*window, caption, value);
            if (!errors.isEmpty())
                return failed(errors.join(" ").toStdString());
        }
        if (!request.saveSheet.isEmpty()) {
            SavingPaper paper;
            if (request.paper) {
                paper = paperNamed(*request.paper);
            } else {
                // The notice about falling back to A4 goes to standard error, so standard output
                // carries only results.
                paper = paperForSaving();
                if (!paper.fromPrinter)
                    std::fprintf(stderr, "%s: no default printer, so the sheet is laid out on A4\n", program.c_str());
            }
            const SheetRecord saved = sheetFiles->saveSheet(request.saveSheet, paper, request.seed);
            // Prints the seed from the saved record, not the request, so it is there to repeat the
            // sheet even when --seed was left out. The cast matches %llu on platforms where
            // uint64_t is unsigned long.
            std::printf("Saved %s with its record beside it: %d copies on %s; %d whole; seed %llu.\n",
                        request.saveSheet.toLocal8Bit().constData(), saved.onPaper(), saved.paper.c_str(),
                        saved.count(Placement::Whole), static_cast<unsigned long long>(saved.seed));
        }
        if (!request.saveCheckPage.isEmpty()) {
            SavingPaper paper = request.paper ? paperNamed(*request.paper) : paperForSaving();
            if (!request.paper && !paper.fromPrinter)
                std::fprintf(stderr, "%s: no default printer, so the check page is laid out on A4\n", program.c_str());
            saveCheckPage(request.saveCheckPage, paper, QString::fromLatin1(identity.title),
                          QString::fromLatin1(identity.title) + ": scale check page");
            std::printf("Saved the scale check page %s for %s.\n", request.saveCheckPage.toLocal8Bit().constData(),
                        paper.paper.paperName.c_str());
        }
        if (!request.checkScan.isEmpty())
            return checkScanFile(request, program);
    } catch (const UsageError& error) {
        return failed(error.what());
    } catch (const RuntimeError& error) {
        return failed(error.what());
    }
    if (request.print) {
        const std::optional<SheetRecord>& before = sheetFiles->lastPrinted();
        // Copied as a number before the press, because lastPrinted returns a reference whose
        // record the press may replace; comparing through it afterwards could compare the new
        // record with itself. It is 0 when nothing was printed yet.
        const int jobBefore = before ? before->jobId : 0;
        sheetFiles->pressFrom(request.seed);
        const std::optional<SheetRecord>& after = sheetFiles->lastPrinted();
        // Collected messages are reported first. Without any, an unchanged job number is what
        // shows that no sheet went out, and the status line then supplies the reason.
        if (!errors.isEmpty())
            return failed(errors.join(" ").toStdString());
        if (!after || after->jobId == jobBefore)
            return failed("the sheet was not printed: " + lastPress(*window).toStdString());
        std::printf("%s\n", lastPress(*window).toLocal8Bit().constData());
    }
    return 0;
}

}  // namespace kit
