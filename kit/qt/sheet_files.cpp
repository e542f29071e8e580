/*
 * Saves sheets as a PDF with a CSV table and a JSON description beside it, and keeps the last
 * printed sheet so that it can be saved or printed again. A sheet is drawn by the `drawing_`
 * callback from a random sequence, so a seed is enough to repeat one. While pressFrom holds a
 * seed's sequence in `again_`, sequenceForPress and keeping() serve a repeat; otherwise a press
 * draws on `random_`. A separate cache, `next_` with `nextKey_`, holds the coming sheet, drawn on
 * a copy of the sequence, to count its copies. The menu handlers run inside `boundary_`, which
 * receives what they throw.
 */
#include "kit/qt/sheet_files.h"

#include "kit/core/errors.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/string_conversion.h"
#include "kit/qt/wait_cursor.h"
#include "kit/qt/window_frame.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kit {

namespace {

// A4 upright: 210 x 297 mm.
constexpr int32_t kA4WidthTwips = 11906;
// Rounded to whole twips: 297 / 25.4 x 1440 = 16837.8.
constexpr int32_t kA4HeightTwips = 16838;
// Points keep their fraction, 595.28 x 841.89, since the page size is given in floating point.
constexpr double kA4WidthPoints = 210.0 * 72.0 / 25.4;
constexpr double kA4HeightPoints = 297.0 * 72.0 / 25.4;

const char* const kNoRecordYet =
    "No sheet has been printed since the program started, so there is none to save or print again.";

// A name from outside as one line of plain text.
std::string plainText(const std::string& text) {
    // Control characters become question marks, so the name cannot break the line of a message,
    // and at most 200 bytes are kept. The cast matters: where char is signed, bytes from 0x80 up
    // would count as below 0x20 and letters beyond ASCII would be lost.
    std::string plain;
    for (const char c : text.substr(0, 200))
        plain += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return "\"" + plain + "\"";
}

QString folderOf(const QString& name) { return QDir::toNativeSeparators(QFileInfo(name).absolutePath()); }

// Whether the file system of `folder` has less room than `bytes` needs.
bool lacksRoom(const QString& folder, qint64 bytes) {
    struct statvfs facts {};
    // When the file system gives no answer the disk does not count as full, and the message keeps
    // the reason the save itself gave.
    if (statvfs(QFile::encodeName(folder).constData(), &facts) != 0)
        return false;
    // Files take whole blocks, so one block is added: 10000 bytes with blocks of 4096 ask for
    // 14096, which 3 free blocks (12288) lack and 4 (16384) have.
    return static_cast<unsigned long long>(facts.f_bavail) * facts.f_frsize <
           static_cast<unsigned long long>(bytes) + facts.f_frsize;
}

// Called after a save has failed; the room on the disk is looked at only to choose the wording.
[[noreturn]] void notSaved(const QString& name, const QString& reason, qint64 bytes) {
    const QString folder = folderOf(name);
    if (lacksRoom(QFileInfo(name).absolutePath(), bytes))
        throw RuntimeError(("The file " + QDir::toNativeSeparators(name) +
                            " could not be saved: the disk of the folder " + folder +
                            " is full. Make room there and save again. Nothing was saved.")
                               .toStdString());
    throw RuntimeError(("The file " + QDir::toNativeSeparators(name) + " could not be saved in the folder " + folder +
                        " (" + reason + "). Nothing was saved.")
                           .toStdString());
}

// Links a chain may have before it counts as a loop, as the kernel's own limit.
constexpr int kMostLinks = 40;

// A user id without an account, as on a foreign disk, is shown as its number. The name is copied
// at once because getpwuid reuses its storage.
QString userName(uid_t uid) {
    if (const passwd* user = getpwuid(uid))
        return QString::fromLocal8Bit(user->pw_name);
    return QString::number(uid);
}

// Throws when the link `link` lies in a folder that everyone may write to
// and only owners may change (sticky, like /tmp) and belongs neither to the
// user nor to the folder's owner: someone else may have put it there for a
// save to go elsewhere, which is why the kernel follows no such link either.
void requireOwnLink(const QString& link) {
    // lstat asks about the link itself, where stat would ask about the file it leads to. The
    // folder is asked with stat, since the mode and owner of the real folder count.
    struct stat linkFacts {};
    struct stat folderFacts {};
    const QByteArray linkPath = QFile::encodeName(link);
    const QByteArray folderPath = QFile::encodeName(QFileInfo(link).absolutePath());
    if (lstat(linkPath.constData(), &linkFacts) != 0 || stat(folderPath.constData(), &folderFacts) != 0)
        return;
    // Both bits are needed: /tmp with mode 1777 has them, a home folder with 0755 has neither.
    const bool shared = (folderFacts.st_mode & S_ISVTX) != 0 && (folderFacts.st_mode & S_IWOTH) != 0;
    if (!shared || linkFacts.st_uid == geteuid() || linkFacts.st_uid == folderFacts.st_uid)
        return;
    throw RuntimeError(("The file " + QDir::toNativeSeparators(link) + " is a link to " +
                        QDir::toNativeSeparators(QFileInfo(link).symLinkTarget()) + " that belongs to the user " +
                        userName(linkFacts.st_uid) + ", in the folder " + folderOf(link) +
                        ", where everyone may write and links of others are not followed. Choose another name or "
                        "folder. Nothing was saved.")
                           .toStdString());
}

// The file that saving under `name` writes: `name` itself, or where its
// links lead, the folders' on the way and the file's own, through every link
// of a chain; throws for a link not to be followed.
QString savedTarget(const QString& name) {
    // Walks the path one folder at a time. If /home/a/out is a link to /data, then for
    // /home/a/out/x.pdf it passes /home and /home/a, meets the link, and goes on with /data/x.pdf
    // from its beginning. Parts that do not exist are no links and are passed over, so the name of
    // a new file comes back as it is.
    QString path = QFileInfo(name).absoluteFilePath();
    int links = 0;
    for (qsizetype at = 1; at <= path.size();) {
        qsizetype end = path.indexOf('/', at);
        // Without a further slash the stretch is the whole path, so the file's own link is looked
        // at too.
        if (end < 0)
            end = path.size();
        const QString stretch = path.left(end);
        const QFileInfo step(stretch);
        if (!step.isSymLink()) {
            at = end + 1;
            continue;
        }
        // Counted over the whole walk and not reset when the path starts again; otherwise two
        // links that lead to each other would never end it.
        if (++links > kMostLinks)
            throw RuntimeError(("The file " + QDir::toNativeSeparators(name) +
                                " lies behind a loop of links, which leads to no file. Nothing was saved.")
                                   .toStdString());
        // Asked of each link before it is followed, also of those met only on the way through
        // another.
        requireOwnLink(stretch);
        // Where the link leads may hold links of its own: the whole path is looked at again.
        path = QDir::cleanPath(step.symLinkTarget() + path.mid(end));
        at = 1;
    }
    return path;
}

// "a" becomes "a.pdf" and "a.v2" becomes "a.v2.pdf"; "a.PDF" stays as it is.
QString withSuffix(QString name, const QString& suffix) {
    if (!name.endsWith("." + suffix, Qt::CaseInsensitive))
        name += "." + suffix;
    return name;
}

}  // namespace

// Falls back to A4 only when there is no default printer or it cannot be reached. Any other
// trouble is thrown on, so that a sheet is not laid out on A4 without a word while a printer is
// there.
SavingPaper paperForSaving() {
    try {
        return {queryDefaultPaper(), true, {}};
    } catch (const PrinterError& error) {
        if (error.cause() != PrinterError::Cause::NoPrinter && error.cause() != PrinterError::Cause::Unreachable)
            throw;
    }
    SavingPaper a4;
    // The note stays empty, which saveSheet and saveCheckPage put as "no default printer".
    a4.fromPrinter = false;
    a4.paper.media = "iso_a4_210x297mm";
    a4.paper.paperName = "A4";
    a4.paper.widthTwips = kA4WidthTwips;
    a4.paper.heightTwips = kA4HeightTwips;
    a4.paper.sizePoints = QSizeF(kA4WidthPoints, kA4HeightPoints);
    return a4;
}

// Asks the default printer first and the table below second. The printer's own paper of that name
// brings its printable area with it, while a paper from the table counts as printable to its
// edges. Upper and lower case are the same.
SavingPaper paperNamed(const std::string& name) {
    struct Known {
        const char* name;
        const char* media;
        double widthMm, heightMm;
    };
    static constexpr Known kKnown[] = {{"A3", "iso_a3_297x420mm", 297, 420},
                                       {"A4", "iso_a4_210x297mm", 210, 297},
                                       {"A5", "iso_a5_148x210mm", 148, 210},
                                       {"Letter", "na_letter_8.5x11in", 215.9, 279.4},
                                       {"Legal", "na_legal_8.5x14in", 215.9, 355.6}};
    const QString wanted = QString::fromStdString(name);
    try {
        const DefaultPaper printers = queryDefaultPaper();
        if (QString::fromStdString(printers.paperName).compare(wanted, Qt::CaseInsensitive) == 0)
            return {printers, true, {}};
    } catch (const PrinterError& error) {
        // Without a printer the table still serves; other causes are thrown even for a name the
        // table knows.
        if (error.cause() != PrinterError::Cause::NoPrinter && error.cause() != PrinterError::Cause::Unreachable)
            throw;
    }
    for (const Known& known : kKnown) {
        if (wanted.compare(QLatin1String(known.name), Qt::CaseInsensitive) != 0)
            continue;
        SavingPaper named;
        named.fromPrinter = false;
        named.note = "asked for by name, the whole sheet printable";
        named.paper.media = known.media;
        named.paper.paperName = known.name;
        // Letter comes out exact: 215.9 mm is 12240 twips and 279.4 mm is 15840. Rounding, not
        // cutting off, keeps a product a hair below a whole number from losing a twip.
        named.paper.widthTwips = static_cast<int32_t>(std::lround(known.widthMm * 1440.0 / 25.4));
        named.paper.heightTwips = static_cast<int32_t>(std::lround(known.heightMm * 1440.0 / 25.4));
        named.paper.sizePoints = QSizeF(known.widthMm * 72.0 / 25.4, known.heightMm * 72.0 / 25.4);
        return named;
    }
    // The name comes from outside, so it goes through plainText before it stands in a message.
    throw RuntimeError("The paper " + plainText(name) +
                       " is not known: name the default printer's paper, or A3, A4, A5, Letter or Legal.");
}

// Works in two passes. The first writes every file under a temporary name, the second puts them in
// place. A throw in the first pass destroys the QSaveFiles uncommitted, which drops the temporary
// files and leaves the names as they were.
void writeFilesWhole(const std::vector<std::pair<QString, QByteArray>>& files) {
    std::vector<std::unique_ptr<QSaveFile>> written;
    for (const auto& [name, data] : files) {
        // The file goes where the name leads now, which is what was checked.
        auto file = std::make_unique<QSaveFile>(savedTarget(name));
        if (!file->open(QIODevice::WriteOnly))
            notSaved(name, file->errorString(), data.size());
        // The flush brings out a full disk here, while no file has been put in place yet.
        if (file->write(data) != data.size() || !file->flush())
            notSaved(name, file->errorString(), data.size());
        written.push_back(std::move(file));
    }
    // `written` and `files` run in step, so the index finds the name and size that belong to a
    // file.
    for (size_t i = 0; i < written.size(); ++i)
        if (!written[i]->commit())
            notSaved(files[i].first, written[i]->errorString(), files[i].second.size());
}

// "HScroll3" loses its first seven letters and finds "Text3", unless the slider's property names
// another read-out. The text is taken, not the value, because the window may show a setting in
// other units than the slider counts.
QString readoutOf(const QWidget& window, const QScrollBar& slider) {
    const QString named = slider.property(kReadoutProperty).toString();
    const auto* readout = window.findChild<QLineEdit*>(named.isEmpty() ? "Text" + slider.objectName().mid(7) : named);
    // A read-out that no change has written yet shows its own name, or
    // nothing: the slider's value is its setting.
    const bool written = readout && !readout->text().isEmpty() && readout->text() != readout->objectName();
    return written ? readout->text() : QString::number(slider.value());
}

// Gives the settings in the order of the sliders' numbers; unlikeNow compares two such lists place
// by place and relies on it.
std::vector<SliderSetting> sliderSettings(const QWidget& window) {
    // Each slider HScrollN has its read-out TextN, unless it names another;
    // their captions are the sliders' accessible names.
    std::vector<std::pair<int, SliderSetting>> numbered;
    for (const QScrollBar* slider : window.findChildren<QScrollBar*>(QRegularExpression("^HScroll\\d+$"))) {
        const QString number = slider->objectName().mid(7);
        const QString shown = readoutOf(window, *slider);
        numbered.push_back({number.toInt(), {slider->accessibleName().toStdString(), shown.toStdString()}});
    }
    // findChildren gives the order of the widget tree. The number is compared, not the name, which
    // would put HScroll10 before HScroll2.
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SliderSetting> settings;
    settings.reserve(numbered.size());
    for (auto& [number, setting] : numbered)
        settings.push_back(std::move(setting));
    return settings;
}

// Being a child of the window, the object goes when the window does.
SheetFiles::SheetFiles(QWidget* window, QPushButton* printButton, EventBoundary* boundary, QString program,
                       QString title, RandomSequence& random, Drawing drawing, Describe describe)
    : QObject(window),
      window_(window),
      printButton_(printButton),
      boundary_(boundary),
      program_(std::move(program)),
      title_(std::move(title)),
      random_(random),
      drawing_(std::move(drawing)),
      describe_(std::move(describe)),
      folder_(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) {
    // With this policy Qt shows the button's own actions as its context menu, so adding an action
    // below also puts it in the menu.
    printButton_->setContextMenuPolicy(Qt::ActionsContextMenu);
    printButton_->addAction(addAction(printButton_, "mnuSaveSheet", tr("Save sheet as PDF..."),
                                      QKeySequence(Qt::CTRL | Qt::Key_S), &SheetFiles::mnuSaveSheet_Click));
    printButton_->addAction(addAction(printButton_, "mnuSavePrinted", tr("Save the printed sheet..."),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                                      &SheetFiles::mnuSavePrinted_Click));
    printButton_->addAction(
        addAction(printButton_, "mnuPrintAgain", tr("Print this sheet again"), {}, &SheetFiles::mnuPrintAgain_Click));
    printButton_->addAction(addAction(printButton_, "mnuPrintCheckPage", tr("Print a scale check page"), {},
                                      &SheetFiles::mnuPrintCheckPage_Click));
    printButton_->addAction(addAction(printButton_, "mnuCheckScan", tr("Check a scan of a printed sheet..."), {},
                                      &SheetFiles::mnuCheckScan_Click));
    // Added to the window and not to the button, so it works as a shortcut without a place in the
    // menu.
    window_->addAction(
        addAction(window_, "mnuPrint", tr("Print"), QKeySequence(Qt::CTRL | Qt::Key_P), &SheetFiles::mnuPrint_Click));
}

// Only makes and connects the action; its menu or shortcut works once the caller has added it to a
// widget. Empty keys mean no shortcut.
QAction* SheetFiles::addAction(QWidget* owner, const char* name, const QString& text, const QKeySequence& keys,
                               void (SheetFiles::*handler)()) {
    auto* action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    // Held down, a key gives one press: one sheet, one dialog.
    action->setAutoRepeat(false);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

// Gives two callbacks. The first completes a record and, for a repeat, refuses a page laid out
// otherwise; the second keeps a record as the last printed sheet. Both hold `this`, so they must
// not outlive the object.
SheetKeeping SheetFiles::keeping() {
    return {[this](SheetRecord& record) {
                complete(record);
                // A new sheet has nothing to agree with.
                if (!again_ || !lastPrinted_)
                    return;
                const PdfPageGeometry &now = record.geometry, &then = lastPrinted_->geometry;
                // Compared exactly, as an unchanged setup gives the same numbers again and another
                // printable area may place other copies. The queue is not compared: another
                // printer with the same paper and margins will do.
                if (record.paper != lastPrinted_->paper || now.paperWidth != then.paperWidth ||
                    now.paperHeight != then.paperHeight || now.printableLeft != then.printableLeft ||
                    now.printableTop != then.printableTop || now.printableWidth != then.printableWidth ||
                    now.printableHeight != then.printableHeight)
                    throw PrinterError("The sheet of seed " + std::to_string(lastPrinted_->seed) + " was printed on " +
                                       lastPrinted_->paper + " as " + lastPrinted_->queue +
                                       " laid it out; the default printer " + record.queue + " now lays out " +
                                       record.paper + " otherwise, so it would not be the same sheet. " +
                                       says::kNothingPrinted);
            },
            [this](const SheetRecord& record) { lastPrinted_ = record; }};
}

// For a repeat the reference points into `again_` and is good only until pressFrom clears it.
RandomSequence& SheetFiles::sequenceForPress() { return again_ ? *again_ : random_; }

// Fills in what the window knows at this moment. The paper and its note are the caller's to set,
// as saveSheet does right afterwards.
void SheetFiles::complete(SheetRecord& record) const {
    record.program = program_.toStdString();
    record.version = SHEET_VERSION;
    record.date = sheetDate();
    record.settings = sliderSettings(*window_);
    record.object = describe_();
}

// Compares the read-outs as text and words the first difference; an empty result means that the
// sliders stand as they did.
std::string SheetFiles::unlikeNow(const SheetRecord& record) const {
    const std::vector<SliderSetting> now = sliderSettings(*window_);
    for (size_t i = 0; i < now.size() && i < record.settings.size(); ++i)
        if (now[i].readout != record.settings[i].readout)
            return "the slider " + now[i].caption + " shows " + now[i].readout + " now and showed " +
                   record.settings[i].readout + " then";
    return {};
}

// "a.pdf" gives "a.csv", and so does "a".
QString SheetFiles::recordNameFor(const QString& pdfName) {
    QString base = pdfName;
    if (base.endsWith(".pdf", Qt::CaseInsensitive))
        base.chop(4);
    return base + ".csv";
}

// The four letters taken off are the ".csv" that recordNameFor has just put on.
QString SheetFiles::descriptionNameFor(const QString& pdfName) {
    QString base = recordNameFor(pdfName);
    base.chop(4);
    return base + ".json";
}

namespace {

// The length is passed along because a PDF may hold zero bytes, at which a plain C string would
// end.
QByteArray bytesOf(const std::string& text) { return {text.data(), static_cast<qsizetype>(text.size())}; }

}  // namespace

// With a seed the sheet comes from a sequence of its own and `random_` stays where it is; without
// one it draws on `random_` and moves it on, as a new sheet from the button does.
SheetRecord SheetFiles::saveSheet(const QString& pdfName, const SavingPaper& saving, std::optional<uint64_t> seed) {
    const DefaultPaper& paper = saving.paper;
    const PdfPageGeometry geometry = geometryOf(paper);
    PdfSheetPage page(paper.widthTwips, paper.heightTwips, geometry, title_.toStdString(), &zlibDeflate);
    // Made in either case, because `random` is a reference and needs something to refer to;
    // without a seed it is not used.
    RandomSequence fromSeed = RandomSequence::at(seed.value_or(0));
    RandomSequence& random = seed ? fromSeed : random_;
    // complete() comes first in the callback, since the subject, date and producer of the PDF are
    // taken from the finished record.
    SheetRecord record = drawing_(page, geometry, random, [&](SheetRecord& made) {
        complete(made);
        made.paper = paper.paperName;
        made.paperNote = saving.fromPrinter    ? "the paper of the default printer " + paper.destination
                         : saving.note.empty() ? "no default printer"
                                               : saving.note;
        page.setInformation({sheetSubject(made), pdfDate(made.date), sheetProducer(made)});
    });
    // Told before the files are written: the sequence has moved even if writing them fails. A
    // sheet from a seed leaves it alone.
    if (!seed && tip_)
        tip_->sequenceMoved();
    // In one call, so that a file that cannot be written holds back the other two as well.
    writeFilesWhole({{pdfName, bytesOf(page.document())},
                     {recordNameFor(pdfName), bytesOf(sheetCsv(record))},
                     {descriptionNameFor(pdfName), bytesOf(sheetJson(record))}});
    return record;
}

// Keeps the address of `tip`, which therefore has to live as long as sheets are saved here.
void SheetFiles::countNextSheetFor(PrintButtonTip& tip, Untouched untouched) {
    tip_ = &tip;
    untouched_ = std::move(untouched);
    tip.countCopiesWith(
        [this](const DefaultPaper& paper, const LatticeParams& params, bool countNow) -> std::optional<std::string> {
            // With `countNow` the sheet is drawn if need be. Without it only a sheet already known
            // is counted, and nullopt tells the tip that there is no number yet, which keeps that
            // question cheap.
            if (countNow)
                return copiesOnPaper(nextSheet(paper, params));
            if (const SheetRecord* known = knownNextSheet(paper, params))
                return copiesOnPaper(*known);
            return std::nullopt;
        });
}

// Puts what the count depends on into one string: paper, printable area, lattice, place in the
// random sequence and the object's measures. If a new input comes to change which copies are
// drawn, it has to be added here, or an old count is shown.
std::string SheetFiles::nextSheetKey(const DefaultPaper& paper, const LatticeParams& params) const {
    const PdfPageGeometry geometry = geometryOf(paper);
    std::string key = std::to_string(paper.widthTwips) + " " + std::to_string(paper.heightTwips);
    for (const double value : {geometry.paperWidth, geometry.paperHeight, geometry.printableLeft, geometry.printableTop,
                               geometry.printableWidth, geometry.printableHeight})
        key += " " + pointNumber(value);
    // The position changes with each sheet drawn from the sequence, so the sheet known before no
    // longer fits.
    key += " " + std::to_string(params.dx) + " " + std::to_string(params.dy) + " " + pointNumber(params.stx) + " " +
           pointNumber(params.sty) + " " + pointNumber(params.da) + " " + std::to_string(random_.position());
    const ObjectDescription object = describe_();
    for (const ObjectSize& size : object.sizes)
        key += " " + pointNumber(size.value);
    for (const ObjectFigure& f : object.figures)
        key += " " + pointNumber(f.x) + " " + pointNumber(f.y) + " " + pointNumber(f.radiusAcross) + " " +
               pointNumber(f.radiusDown);
    return key;
}

// The pointer leads into `next_` and is good until nextSheet draws another. The key is built anew
// for each question, so a moved slider is noticed without any signal.
const SheetRecord* SheetFiles::knownNextSheet(const DefaultPaper& paper, const LatticeParams& params) const {
    return next_ && nextSheetKey(paper, params) == nextKey_ ? &*next_ : nullptr;
}

// Draws the coming sheet without painting it and keeps it, so that asking again with nothing
// changed costs only the key.
const SheetRecord& SheetFiles::nextSheet(const DefaultPaper& paper, const LatticeParams& params) {
    std::string key = nextSheetKey(paper, params);
    if (next_ && key == nextKey_)
        return *next_;
    const PdfPageGeometry geometry = geometryOf(paper);
    UnpaintedPage page(paper.widthTwips, paper.heightTwips);
    // A copy: drawing on `random_` itself would use up the numbers, and the next press would print
    // another sheet than the one counted.
    RandomSequence random = random_;
    SheetRecord record;
    // The empty callback leaves out complete(), so this record is for counting and not for saving.
    const auto pass = [&] { record = drawing_(page, geometry, random, [](SheetRecord&) {}); };
    // `untouched_` has to run the pass before it returns, as the record is taken right below.
    if (untouched_)
        untouched_(pass);
    else
        pass();
    // Stored only after the pass. If it throws, the former sheet and its key are both still there
    // and still belong together.
    next_ = std::move(record);
    nextKey_ = std::move(key);
    return *next_;
}

// Writes the document kept from the printing instead of drawing it again, so sliders moved since
// then make no difference.
void SheetFiles::savePrinted(const QString& pdfName) const {
    if (!lastPrinted_)
        throw RuntimeError(kNoRecordYet);
    writeFilesWhole({{pdfName, bytesOf(lastPrinted_->document)},
                     {recordNameFor(pdfName), bytesOf(sheetCsv(*lastPrinted_))},
                     {descriptionNameFor(pdfName), bytesOf(sheetJson(*lastPrinted_))}});
}

// Asks one question for all names together, and none when they are all free.
bool SheetFiles::mayReplace(const QStringList& names) const {
    // A link counts as an existing name even where it leads nowhere: saving
    // writes where it leads, which the question names.
    QStringList existing;
    for (const QString& name : names) {
        // The link is tested first because exists() follows it and would call a link that leads
        // nowhere a free name.
        const QFileInfo file(name);
        const QString shown = QDir::toNativeSeparators(name);
        if (file.isSymLink()) {
            // Throws for a loop or for a link of someone else's, so such a name is refused before
            // the user is asked.
            const QString target = QDir::toNativeSeparators(savedTarget(name));
            existing << (QFileInfo::exists(target)
                             ? tr("%1 is a link to %2, which saving replaces.").arg(shown, target)
                             : tr("%1 is a link to %2, which does not exist: saving writes it.").arg(shown, target));
        } else if (file.exists()) {
            existing << tr("%1 already exists.").arg(shown);
        }
    }
    if (existing.isEmpty())
        return true;
    const QString question =
        existing.join(' ') + ' ' + (existing.size() == 1 ? tr("Replace it?") : tr("Replace them?"));
    QMessageBox box(QMessageBox::Question, program_, question, QMessageBox::Yes | QMessageBox::No, window_);
    // Pressing Enter without reading keeps the files.
    box.setDefaultButton(QMessageBox::No);
    // Names of files and of where links lead are shown as written.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void SheetFiles::mnuSaveSheet_Click() {
    boundary_->run([this] {
        SavingPaper saving;
        {
            // The printer may take a while to answer; the block takes the wait cursor away before
            // the file dialog opens.
            WaitCursor waiting;
            saving = paperForSaving();
        }
        const DefaultPaper& paper = saving.paper;
        // Back from twips to whole millimetres: 11906 gives 210.008 and shows as 210.
        const QString size = QString("%1 x %2 mm")
                                 .arg(qRound(paper.widthTwips * 25.4 / 1440.0))
                                 .arg(qRound(paper.heightTwips * 25.4 / 1440.0));
        const QString caption =
            saving.fromPrinter
                ? tr("Save the sheet for %1 (%2, %3) as PDF").arg(qt(paper.destination), qt(paper.paperName), size)
                : tr("Save the sheet as PDF: no default printer, so it is laid out on A4 (%1)").arg(size);
        const QString suggested = QDir(folder_).filePath(program_.toLower() + "-sheet.pdf");
        // The dialog's own question would cover only the name as typed. mayReplace asks about all
        // three files instead.
        const QString chosen = QFileDialog::getSaveFileName(window_, caption, suggested, tr("PDF documents (*.pdf)"),
                                                            nullptr, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty())
            return;
        // Completed before mayReplace, so that the question is about the names really written.
        const QString pdfName = withSuffix(chosen, "pdf");
        if (!mayReplace({pdfName, recordNameFor(pdfName), descriptionNameFor(pdfName)}))
            return;
        // Remembered only when the user has agreed, so a cancelled save leaves the suggestion as
        // it was.
        folder_ = QFileInfo(pdfName).absolutePath();
        WaitCursor waiting;
        // Saved without a seed, so this takes the next sheet of the sequence.
        tellingTheOutcome([&] { saveSheet(pdfName, saving); },
                          {pdfName, recordNameFor(pdfName), descriptionNameFor(pdfName)});
    });
}

void SheetFiles::mnuSavePrinted_Click() {
    boundary_->run([this] {
        if (!lastPrinted_) {
            // There is no save yet for tellingTheOutcome to watch, so the status line is written
            // here before the same error goes to the boundary.
            const RuntimeError noRecord(kNoRecordYet);
            tellNothingSaved(noRecord);
            throw noRecord;
        }
        const QString caption = tr("Save the sheet printed on %1 as job %2 (seed %3)")
                                    .arg(qt(lastPrinted_->queue))
                                    .arg(lastPrinted_->jobId)
                                    .arg(lastPrinted_->seed);
        // The job's number in the suggested name keeps sheets of different jobs apart.
        const QString suggested =
            QDir(folder_).filePath(QString("%1-job-%2.pdf").arg(program_.toLower()).arg(lastPrinted_->jobId));
        const QString chosen = QFileDialog::getSaveFileName(window_, caption, suggested, tr("PDF documents (*.pdf)"),
                                                            nullptr, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty())
            return;
        const QString pdfName = withSuffix(chosen, "pdf");
        if (!mayReplace({pdfName, recordNameFor(pdfName), descriptionNameFor(pdfName)}))
            return;
        folder_ = QFileInfo(pdfName).absolutePath();
        tellingTheOutcome([&] { savePrinted(pdfName); },
                          {pdfName, recordNameFor(pdfName), descriptionNameFor(pdfName)});
    });
}

// Tests the sliders inside the boundary and presses the button only after that run has ended. The
// paper is not tested here: keeping() does this during the press, when the printer's present
// layout is known.
void SheetFiles::mnuPrintAgain_Click() {
    const bool allowed = boundary_->run([this] {
        if (!lastPrinted_)
            throw RuntimeError(kNoRecordYet);
        if (const std::string unlike = unlikeNow(*lastPrinted_); !unlike.empty())
            throw RuntimeError("The sheet of seed " + std::to_string(lastPrinted_->seed) +
                               " cannot be printed again as it was: " + unlike +
                               ". Set the slider back, or press Print for a new sheet. " + says::kNothingPrinted);
    });
    if (allowed)
        pressFrom(lastPrinted_->seed);
}

// With a seed the press repeats that sheet; without one it is an ordinary press. click() calls its
// handlers before it returns, so `again_` is set for exactly this press. A disabled button ignores
// the click, and the sequence is cleared all the same.
void SheetFiles::pressFrom(std::optional<uint64_t> seed) {
    if (seed)
        again_ = RandomSequence::at(*seed);
    printButton_->click();
    again_.reset();
}

void SheetFiles::tellNothingSaved(const RuntimeError& error) const {
    WindowFrame::tell(*window_, tr("Nothing was saved: %1").arg(qt(error.what())));
}

// Runs `save` and puts either outcome into the status line. An error is thrown on after it has
// been told, so the boundary still gets it.
void SheetFiles::tellingTheOutcome(const std::function<void()>& save, const QStringList& names) const {
    try {
        save();
    } catch (const RuntimeError& error) {
        tellNothingSaved(error);
        throw;
    }
    QStringList files;
    for (const QString& name : names)
        files << QFileInfo(name).fileName();
    // `names` must hold at least one name. Three of them read as "a.pdf, a.csv and a.json", a
    // single one stands alone.
    const QString last = files.takeLast();
    const QString written = files.isEmpty() ? last : tr("%1 and %2").arg(files.join(", "), last);
    // The folder is that of the first name; the callers derive the other names from it, so they
    // share it.
    WindowFrame::tell(*window_,
                      tr("Saved %1 in %2.").arg(written, QDir::toNativeSeparators(QFileInfo(names[0]).absolutePath())));
}

// Goes through the button, so the shortcut does what a click does, and nothing while the button is
// disabled.
void SheetFiles::mnuPrint_Click() { printButton_->click(); }

}  // namespace kit
