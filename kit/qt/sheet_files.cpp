#include "kit/qt/sheet_files.h"

#include "kit/core/errors.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/string_conversion.h"
#include "kit/qt/wait_cursor.h"
#include "kit/qt/window_frame.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/statvfs.h>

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
        auto file = std::make_unique<QSaveFile>(name);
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
    QStringList existing;
    for (const QString& name : names)
        if (QFileInfo::exists(name))
            existing << QDir::toNativeSeparators(name);
    if (existing.isEmpty())
        return true;
    const QString question = existing.size() == 1
                                 ? tr("%1 already exists. Replace it?").arg(existing[0])
                                 : tr("%1 already exist. Replace them?").arg(existing.join(tr(" and ")));
    return QMessageBox::question(window_, program_, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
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
        tellingTheOutcome([&] { saveSheet(pdfName, saving); }, {pdfName, recordNameFor(pdfName)});
    });
}

void SheetFiles::mnuSaveRecord_Click() {
    boundary_->run([this] {
        if (!lastPrinted_) {
            const RuntimeError noRecord(kNoRecordYet);
            tellNothingSaved(noRecord);
            throw noRecord;
        }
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
        tellingTheOutcome([&] { saveRecord(csvName); }, {csvName});
    });
}

void SheetFiles::tellNothingSaved(const RuntimeError& error) const {
    WindowFrame::tell(*window_, tr("Nothing was saved: %1").arg(qt(error.what())));
}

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
    WindowFrame::tell(*window_,
                      tr("Saved %1 in %2.")
                          .arg(files.join(tr(" and ")), QDir::toNativeSeparators(QFileInfo(names[0]).absolutePath())));
}

void SheetFiles::mnuPrint_Click() { printButton_->click(); }

}  // namespace kit
