#pragma once

#include <QString>
#include <QStringList>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <memory>

namespace kit::testing {

// A CUPS scheduler of the test's own, in a temporary folder, that this process
// prints to. It never touches the machine's printers. Its queues print through
// the generic PDF driver into files of the folder.
class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();

    // Empty when the scheduler runs; otherwise why it could not be started.
    const QString& unavailableReason() const { return reason_; }

    // A queue writing PDF files, with its default paper and, when given, its
    // default orientation (IPP enum: 4 landscape).
    bool addQueue(const QString& name, const QString& pageSize = "A4", int orientation = 0);
    // A queue whose default media is the given IPP media name, such as a custom size.
    bool addQueueWithMedia(const QString& name, const QString& media);
    bool setDefault(const QString& name);
    bool removeQueue(const QString& name);
    bool reject(const QString& name);
    bool accept(const QString& name);

    QString outputFile(const QString& name) const;
    void removeOutput(const QString& name);
    // Waits until no job is pending and the queue's output file is written.
    bool waitForOutput(const QString& name, int timeoutMs = 300000);
    bool waitUntilIdle(int timeoutMs = 300000);

    QString lastError() const { return lastError_; }

private:
    bool run(const QString& program, const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess scheduler_;
    QString socket_;
    QString reason_;
    QString lastError_;
};

// What poppler tells of a PDF file.
struct PdfFacts {
    int pages = 0;
    double widthPoints = 0;
    double heightPoints = 0;
};
PdfFacts pdfFacts(const QString& file);

// The first page as a grey image, one byte per pixel, at `dpi`; only the
// `crop` rectangle of it (in pixels at that resolution) when one is given.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    unsigned char at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool dark(int x, int y) const { return at(x, y) < 128; }
};
GreyPage renderFirstPage(const QString& file, int dpi, const QRect& crop = QRect());

// Number of 8-connected dark regions of a page.
int darkRegions(const GreyPage& page);

}  // namespace kit::testing
