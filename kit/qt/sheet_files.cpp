#include "kit/qt/sheet_files.h"

#include "kit/core/errors.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/string_conversion.h"
#include "kit/qt/wait_cursor.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>

namespace kit {

namespace {

// A4 upright: 210 x 297 mm.
constexpr int32_t kA4WidthTwips = 11906;
constexpr int32_t kA4HeightTwips = 16838;
constexpr double kA4WidthPoints = 210.0 * 72.0 / 25.4;
constexpr double kA4HeightPoints = 297.0 * 72.0 / 25.4;

const char* const kNoRecordYet = "No sheet has been printed since the program started, so there is no record to save.";

QString folderOf(const QString& name) { return QDir::toNativeSeparators(QFileInfo(name).absolutePath()); }

// Whether the file system of `folder` has less room than `bytes` needs.
bool lacksRoom(const QString& folder, qint64 bytes) {
    struct statvfs facts {};
    if (statvfs(QFile::encodeName(folder).constData(), &facts) != 0)
        return false;
    return static_cast<unsigned long long>(facts.f_bavail) * facts.f_frsize <
           static_cast<unsigned long long>(bytes) + facts.f_frsize;
}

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
    struct stat linkFacts {};
    struct stat folderFacts {};
    const QByteArray linkPath = QFile::encodeName(link);
    const QByteArray folderPath = QFile::encodeName(QFileInfo(link).absolutePath());
    if (lstat(linkPath.constData(), &linkFacts) != 0 || stat(folderPath.constData(), &folderFacts) != 0)
        return;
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
    QString path = QFileInfo(name).absoluteFilePath();
    int links = 0;
    for (qsizetype at = 1; at <= path.size();) {
        qsizetype end = path.indexOf('/', at);
        if (end < 0)
            end = path.size();
        const QString stretch = path.left(end);
        const QFileInfo step(stretch);
        if (!step.isSymLink()) {
            at = end + 1;
            continue;
        }
        if (++links > kMostLinks)
            throw RuntimeError(("The file " + QDir::toNativeSeparators(name) +
                                " lies behind a loop of links, which leads to no file. Nothing was saved.")
                                   .toStdString());
        requireOwnLink(stretch);
        // Where the link leads may hold links of its own: the whole path is looked at again.
        path = QDir::cleanPath(step.symLinkTarget() + path.mid(end));
        at = 1;
    }
    return path;
}

QString withSuffix(QString name, const QString& suffix) {
    if (!name.endsWith("." + suffix, Qt::CaseInsensitive))
        name += "." + suffix;
    return name;
}

}  // namespace

SavingPaper paperForSaving() {
    try {
        return {queryDefaultPaper(), true};
    } catch (const PrinterError& error) {
        if (error.cause() != PrinterError::Cause::NoPrinter && error.cause() != PrinterError::Cause::Unreachable)
            throw;
    }
    SavingPaper a4;
    a4.fromPrinter = false;
    a4.paper.media = "iso_a4_210x297mm";
    a4.paper.paperName = "A4";
    a4.paper.widthTwips = kA4WidthTwips;
    a4.paper.heightTwips = kA4HeightTwips;
    a4.paper.sizePoints = QSizeF(kA4WidthPoints, kA4HeightPoints);
    return a4;
}

void writeFilesWhole(const std::vector<std::pair<QString, QByteArray>>& files) {
    std::vector<std::unique_ptr<QSaveFile>> written;
    for (const auto& [name, data] : files) {
        // The file goes where the name leads now, which is what was checked.
        auto file = std::make_unique<QSaveFile>(savedTarget(name));
        if (!file->open(QIODevice::WriteOnly))
            notSaved(name, file->errorString(), data.size());
        if (file->write(data) != data.size() || !file->flush())
            notSaved(name, file->errorString(), data.size());
        written.push_back(std::move(file));
    }
    for (size_t i = 0; i < written.size(); ++i)
        if (!written[i]->commit())
            notSaved(files[i].first, written[i]->errorString(), files[i].second.size());
}

SheetFiles::SheetFiles(QWidget* window, QPushButton* printButton, EventBoundary* boundary, QString program,
                       QString title, Drawing drawing, Settings settings)
    : QObject(window),
      window_(window),
      printButton_(printButton),
      boundary_(boundary),
      program_(std::move(program)),
      title_(std::move(title)),
      drawing_(std::move(drawing)),
      settings_(std::move(settings)),
      folder_(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) {
    printButton_->setContextMenuPolicy(Qt::ActionsContextMenu);
    printButton_->addAction(addAction(printButton_, "mnuSaveSheet", tr("Save sheet as PDF..."),
                                      QKeySequence(Qt::CTRL | Qt::Key_S), &SheetFiles::mnuSaveSheet_Click));
    printButton_->addAction(addAction(printButton_, "mnuSaveRecord", tr("Save the record of the last printed sheet..."),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                                      &SheetFiles::mnuSaveRecord_Click));
    window_->addAction(
        addAction(window_, "mnuPrint", tr("Print"), QKeySequence(Qt::CTRL | Qt::Key_P), &SheetFiles::mnuPrint_Click));
}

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

void SheetFiles::printed(SheetRecord record) {
    complete(record);
    lastPrinted_ = std::move(record);
}

void SheetFiles::complete(SheetRecord& record) const {
    record.program = program_.toStdString();
    record.version = SHEET_VERSION;
    record.object = settings_();
}

QString SheetFiles::recordNameFor(const QString& pdfName) {
    QString base = pdfName;
    if (base.endsWith(".pdf", Qt::CaseInsensitive))
        base.chop(4);
    return base + ".csv";
}

void SheetFiles::saveSheet(const QString& pdfName, const SavingPaper& saving) {
    const DefaultPaper& paper = saving.paper;
    const PdfPageGeometry geometry = geometryOf(paper);
    const QString title = saving.fromPrinter ? title_ : title_ + " (A4, no default printer)";
    PdfSheetPage page(paper.widthTwips, paper.heightTwips, geometry, title.toStdString(), &zlibDeflate);
    SheetRecord record = drawing_(page, geometry);
    complete(record);
    record.paper = saving.fromPrinter
                       ? paper.paperName + " (the paper of the default printer " + paper.destination + ")"
                       : paper.paperName + " (no default printer)";
    const std::string& pdf = page.document();
    const std::string csv = sheetCsv(record);
    writeFilesWhole({{pdfName, QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size()))},
                     {recordNameFor(pdfName), QByteArray(csv.data(), static_cast<qsizetype>(csv.size()))}});
}

void SheetFiles::saveRecord(const QString& csvName) const {
    if (!lastPrinted_)
        throw RuntimeError(kNoRecordYet);
    const std::string csv = sheetCsv(*lastPrinted_);
    writeFilesWhole({{csvName, QByteArray(csv.data(), static_cast<qsizetype>(csv.size()))}});
}

bool SheetFiles::mayReplace(const QStringList& names) const {
    // A link counts as an existing name even where it leads nowhere: saving
    // writes where it leads, which the question names.
    QStringList existing;
    for (const QString& name : names) {
        const QFileInfo file(name);
        const QString shown = QDir::toNativeSeparators(name);
        if (file.isSymLink()) {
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
    box.setDefaultButton(QMessageBox::No);
    // Names of files and of where links lead are shown as written.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void SheetFiles::mnuSaveSheet_Click() {
    boundary_->run([this] {
        SavingPaper saving;
        {
            WaitCursor waiting;
            saving = paperForSaving();
        }
        const DefaultPaper& paper = saving.paper;
        const QString size = QString("%1 x %2 mm")
                                 .arg(qRound(paper.widthTwips * 25.4 / 1440.0))
                                 .arg(qRound(paper.heightTwips * 25.4 / 1440.0));
        const QString caption =
            saving.fromPrinter
                ? tr("Save the sheet for %1 (%2, %3) as PDF").arg(qt(paper.destination), qt(paper.paperName), size)
                : tr("Save the sheet as PDF: no default printer, so it is laid out on A4 (%1)").arg(size);
        const QString suggested = QDir(folder_).filePath(program_.toLower() + "-sheet.pdf");
        const QString chosen = QFileDialog::getSaveFileName(window_, caption, suggested, tr("PDF documents (*.pdf)"),
                                                            nullptr, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty())
            return;
        const QString pdfName = withSuffix(chosen, "pdf");
        if (!mayReplace({pdfName, recordNameFor(pdfName)}))
            return;
        folder_ = QFileInfo(pdfName).absolutePath();
        WaitCursor waiting;
        saveSheet(pdfName, saving);
    });
}

void SheetFiles::mnuSaveRecord_Click() {
    boundary_->run([this] {
        if (!lastPrinted_)
            throw RuntimeError(kNoRecordYet);
        const QString caption = tr("Save the record of the sheet printed on %1 (job %2)")
                                    .arg(qt(lastPrinted_->queue))
                                    .arg(lastPrinted_->jobId);
        const QString suggested =
            QDir(folder_).filePath(QString("%1-job-%2.csv").arg(program_.toLower()).arg(lastPrinted_->jobId));
        const QString chosen = QFileDialog::getSaveFileName(window_, caption, suggested, tr("CSV files (*.csv)"),
                                                            nullptr, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty())
            return;
        const QString csvName = withSuffix(chosen, "csv");
        if (!mayReplace({csvName}))
            return;
        folder_ = QFileInfo(csvName).absolutePath();
        saveRecord(csvName);
    });
}

void SheetFiles::mnuPrint_Click() { printButton_->click(); }

}  // namespace kit
