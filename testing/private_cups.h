#pragma once

#include "testing/loopback.h"

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kit::testing {

// A CUPS scheduler of the test's own, in a temporary folder. It never touches
// the machine's printers. Its queues print through the generic PDF driver into
// files of the folder. The scheduler of this process listens on a socket of
// its folder, and this process and every program it starts print to it; a
// print server listens on a free loopback TCP port instead, for the queues of
// another private scheduler to print to. A password server asks for a
// password on every operation over a free loopback TCP port, which this
// process prints to; its one user, kPasswordUser with password(), exists only
// in the scheduler's own view of the system's users (a mount namespace of its
// own with a private passwd and shadow), and the test's own set-up reaches it
// through its socket, where root is known by its peer credentials.
class PrivateCups {
public:
    enum class Role { ThisProcess, PrintServer, PasswordServer };
    static constexpr const char* kPasswordUser = "sheet-tester";

    // `home` is the home folder that this process and its programs get (one of
    // its own unless given; libcups reads it once per process).
    explicit PrivateCups(Role role = Role::ThisProcess, const QString& home = QString());
    ~PrivateCups();

    // Empty when the scheduler runs; otherwise why it could not be started.
    const QString& unavailableReason() const { return reason_; }

    // Where its clients reach it: the socket path, or 127.0.0.1:<port>.
    const QString& server() const { return server_; }
    // The IPP address of one of its queues, for a print server.
    QString queueUri(const QString& name) const;
    // The home folder of this process and its programs, for ~/.cups/lpoptions.
    QString home() const;

    // A queue writing PDF files, with its default paper and, when given, its
    // default orientation (IPP enum: 4 landscape), set as job defaults.
    bool addQueue(const QString& name, const QString& pageSize = "A4", int orientation = 0);
    // A queue whose default media is the given IPP media name, such as a custom size.
    bool addQueueWithMedia(const QString& name, const QString& media);
    // The password of kPasswordUser on a password server.
    const QString& password() const { return password_; }

    // A queue of the generic PDF driver that prints through a backend of the
    // test's own: a shell script run with the backend's arguments, which
    // writes STATE:, ATTR: or INFO: lines and exits with a backend's status.
    bool addBackendQueue(const QString& name, const QString& script);
    // A filter of the scheduler's own, a shell script that a PPD's
    // *cupsFilter line may name: it runs as user lp with the filter's
    // arguments (job, user, title, copies, options, file).
    bool addFilter(const QString& name, const QString& script);
    // Stops a queue, as cupsdisable does, with an optional reason; starts it again.
    bool disable(const QString& name, const QString& reason = QString());
    bool enable(const QString& name);

    // A queue of the generic PDF driver, with further lpadmin options such as
    // "-o PageSize=A4" (the driver's own default paper).
    bool addDriverQueue(const QString& name, const QStringList& options = {});
    // A driverless queue (IPP Everywhere) to the printer at `uri`, made once
    // the printer's answer gives a PPD whose filters start from `format` (the
    // document format that CUPS sends it).
    bool addDriverlessQueue(const QString& name, const QString& uri, const QString& format = "application/pdf");
    // A queue of a PPD file of the test's own, printing into its output file,
    // with further lpadmin options.
    bool addPpdQueue(const QString& name, const QString& ppd, const QStringList& options = {});
    // The PPD the scheduler keeps for a queue, and a new one for it, with
    // further lpadmin options.
    QString ppdFile(const QString& queue) const;
    bool replacePpd(const QString& queue, const QString& ppdFile, const QStringList& options = {});
    // Sets lpadmin options of a queue, such as its job defaults ("-o", "copies-default=3").
    bool setQueueOptions(const QString& queue, const QStringList& options);
    // A plain job without options, as `lp -d <queue> <file>` sends it.
    bool printPlain(const QString& queue, const QString& file);
    // The printable area that the driver of a queue gives a paper of this size
    // in points, upright, from the PPD the scheduler made for the queue; that
    // of the page size `pageSize` when given (sizes of one dimension may
    // differ in margins, such as borderless ones).
    QRectF imageableArea(const QString& queue, QSizeF paperPoints, const QString& pageSize = QString()) const;
    // The end of the scheduler's error log, for a failure message.
    QString errorLog() const;
    // The jobs that clients have submitted so far, from the scheduler's access log.
    int submittedJobs() const;
    // Stops, continues or kills the scheduler process.
    bool signal(int number);
    // Kills the scheduler with SIGKILL and waits (up to 5 s) until it has
    // ended; true when it has. Safe from another thread.
    bool kill();
    // Starts the scheduler again on the same folder after it ended (killed,
    // say), with the queues it had saved; false with the reason in lastError.
    bool restart();
    bool setDefault(const QString& name);
    // Makes a queue a member of a printer class, making the class at its first member.
    bool addToClass(const QString& queue, const QString& className);
    bool removeQueue(const QString& name);
    bool reject(const QString& name);
    // Cancels every job of a queue, as `cancel -a` does.
    bool cancelAll(const QString& name);
    bool accept(const QString& name);

    QString outputFile(const QString& name) const;
    // The document of a job as the scheduler received it, while it keeps the job (held, say).
    QString receivedDocument(int jobId) const;
    void removeOutput(const QString& name);
    // Waits until no job is pending and the queue's output file is written.
    bool waitForOutput(const QString& name, int timeoutMs = 300000);
    bool waitUntilIdle(int timeoutMs = 300000);

    QString lastError() const { return lastError_; }

private:
    bool run(const QString& program, const QStringList& arguments);
    bool writeProgram(const QString& path, const QString& script);
    void start(Role role);
    bool writePrivateUsers(const QString& folder);

    Role role_;

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess scheduler_;
    QString server_;
    QString admin_;  // where the test's own commands reach it
    QString password_;
    QString home_;
    QString reason_;
    QString lastError_;
};

// Points this process, and the programs it starts, at another scheduler
// until it ends.
class ServerSwitch {
public:
    explicit ServerSwitch(const QByteArray& server);
    ~ServerSwitch();
    ServerSwitch(const ServerSwitch&) = delete;
    ServerSwitch& operator=(const ServerSwitch&) = delete;

private:
    QByteArray own_;
};

// A one-page PDF document, as a user's plain job: its page of `size` ("595.28
// 841.89", in points) drawn by the content stream `content`.
QByteArray onePagePdf(const QByteArray& size, const QByteArray& content);

// What poppler tells of a PDF file.
struct PdfFacts {
    int pages = 0;
    double widthPoints = 0;
    double heightPoints = 0;
    int rotation = 0;  // degrees
};
PdfFacts pdfFacts(const QString& file);

// The first page as a grey image, one byte per pixel, at `dpi`; only the
// `crop` rectangle of it (in pixels at that resolution) when one is given.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    unsigned char at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    bool dark(int x, int y) const { return at(x, y) < 128; }
};
GreyPage renderFirstPage(const QString& file, int dpi, const QRect& crop = QRect());

// Number of 8-connected dark regions of a page.
int darkRegions(const GreyPage& page);

}  // namespace kit::testing
