/*
 * Writes a laid-out page, or a document supplied whole, to a PDF file and checks the result by
 * reading it back. The constructor settles the geometry and the file name, making a temporary file
 * where no name is given; EndDoc then picks the document, writes it and checks it. A failure to
 * make or write the file ends in a PrinterError that names the folder concerned.
 */
#include "kit/qt/pdf_page.h"

#include "kit/core/errors.h"
#include "kit/qt/print_messages.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libdeflate.h>
#include <sys/statvfs.h>
#include <memory>

namespace kit {

namespace {

// Below this much free space a folder that could not hold the page counts as full.
constexpr unsigned long long kFullFolderBytes = 1024ULL * 1024;

bool isFolderFull(const QString& folder) {
    struct statvfs facts {};
    // A folder that cannot be examined counts as not full, so the caller reports the write error
    // instead.
    if (statvfs(QFile::encodeName(folder).constData(), &facts) != 0)
        return false;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize, and the cast keeps
    // the product from being computed in a narrower type. With 4096-byte units, 255 free blocks
    // count as full and 256 do not.
    return static_cast<unsigned long long>(facts.f_bavail) * facts.f_frsize < kFullFolderBytes;
}

}  // namespace

PdfPageGeometry geometryOf(const DefaultPaper& paper) {
    const QSizeF upright = paper.pagePoints.isEmpty() ? paper.sizePoints : paper.pagePoints;
    const QSizeF sheet = paper.landscape ? upright.transposed() : upright;
    const QMarginsF& margins = paper.marginsPoints;
    // The margins apply to the sheet as already turned and are not turned with it. A 595 x 842
    // page in landscape becomes 842 x 595, and side margins of 18 each leave a printable width of
    // 806.
    return {sheet.width(),
            sheet.height(),
            margins.left(),
            margins.top(),
            sheet.width() - margins.left() - margins.right(),
            sheet.height() - margins.top() - margins.bottom()};
}

std::string zlibDeflate(const std::string& data) {
    // The fastest level: the page's streams are long runs of numbers that a
    // slower level packs only a little tighter, and the page is waited for.
    struct Compressor {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
        ~Compressor() { libdeflate_free_compressor(compressor); }
    };
    // A compressor must not serve two threads at once, so each thread keeps its own and frees it
    // when the thread ends.
    thread_local const Compressor fast;
    if (!fast.compressor)
        return {};
    // Left unfilled: only what the compressor writes is touched.
    const size_t bound = libdeflate_zlib_compress_bound(fast.compressor, data.size());
    const std::unique_ptr<char[]> packed(new char[bound]);
    const size_t size = libdeflate_zlib_compress(fast.compressor, data.data(), data.size(), packed.get(), bound);
    return std::string(packed.get(), size);
}

bool isCompletePdf(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const qint64 tailSize = qMin<qint64>(size, 1024);
    // At most the last 1024 bytes are searched, and a file under 32 bytes is turned down at once.
    if (tailSize < 32 || !file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    const qsizetype end = tail.lastIndexOf("%%EOF");
    const qsizetype pointer = tail.lastIndexOf("startxref");
    if (end < 0 || pointer < 0 || pointer > end || !tail.mid(end + 5).trimmed().isEmpty())
        return false;
    bool isNumber = false;
    // The offset stands between the 9 letters of startxref and the end mark. In "startxref 1234
    // %%EOF" the pointer is 0 and the end 15, so the 6 characters from 9 on are trimmed to 1234.
    const qint64 table = tail.mid(pointer + 9, end - pointer - 9).trimmed().toLongLong(&isNumber);
    if (!isNumber || table <= 0 || table >= size || !file.seek(table))
        return false;
    const QByteArray start = file.read(16);
    // The offset may lead to a classic table or to an object such as "12 0 obj", the form a
    // cross-reference stream takes.
    return start.startsWith("xref") || start.contains(" obj");
}

PdfPage::PdfPage(const DefaultPaper& paper, const QString& title, const QString& fileName)
    : PdfSheetPage(paper.widthTwips, paper.heightTwips, geometryOf(paper), title.toStdString(), &zlibDeflate),
      paper_(paper),
      fileName_(fileName) {
    if (!fileName_.isEmpty())
        return;
    // Qt's temporary folder is empty when TMPDIR names one that does not
    // exist, which would put the page into the current folder's root.
    const QString named = qEnvironmentVariable("TMPDIR");
    const QString folder = named.isEmpty() ? QDir::tempPath() : named;
    const std::string where = QDir::toNativeSeparators(folder).toStdString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw PrinterError("The page could not be prepared: the temporary folder " +
                           (where.empty() ? std::string("of the system") : where) +
                           (named.isEmpty() ? "" : " (named by TMPDIR)") + " does not exist. " + says::kNothingPrinted);
    temporary_.setFileTemplate(QDir(folder).absoluteFilePath(QStringLiteral("sheet-XXXXXX.pdf")));
    if (!temporary_.open())
        throw PrinterError("The page could not be prepared: no temporary file in " + where + " (" +
                           temporary_.errorString().toStdString() + "). " + says::kNothingPrinted);
    // Closing leaves the file on disk; EndDoc opens it again by name, and temporary_ removes it
    // when the page is destroyed.
    temporary_.close();
    fileName_ = temporary_.fileName();
}

void PdfPage::EndDoc() {
    // A supplied document is sent as it stands, so the sheet is finished only when there is none.
    if (given_.empty())
        PdfSheetPage::EndDoc();
    const std::string& pdf = given_.empty() ? document() : given_;
    QFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        notWritten(file.errorString().toStdString());
    const qint64 written = file.write(pdf.data(), static_cast<qint64>(pdf.size()));
    const bool flushed = file.flush();
    // The text is taken before close(), which clears it.
    const QString error = file.errorString();
    file.close();
    if (written != static_cast<qint64>(pdf.size()) || !flushed || file.error() != QFileDevice::NoError)
        notWritten(error.toStdString());
    if (!isCompletePdf(fileName_))
        notWritten("the file does not hold the whole document");
}

void PdfPage::notWritten(const std::string& reason) const {
    const QString folder = QFileInfo(fileName_).absolutePath();
    const std::string where = QDir::toNativeSeparators(folder).toStdString();
    if (isFolderFull(folder))
        throw PrinterError("The page could not be written in full: the temporary folder " + where +
                           " is full. Make room there and print again. " + says::kNothingPrinted);
    throw PrinterError("The page could not be written in full to the folder " + where + " (" + reason + "). " +
                       says::kNothingPrinted);
}

}  // namespace kit
