/*
 * Runs ippeveprinter as a child process, described by an attribute file written from the settings,
 * and reads what it received straight from its spool folder. The constructor checks what is
 * needed, makes one temporary folder for the attribute file, bus socket, log and spool, and then
 * calls start() until that reports there is nothing left to try. Failures are not thrown but left
 * as text in reason_, so that has to be empty before the address or the documents mean anything.
 * Waiting is done by polling, for the bus, the port and the documents alike.
 */
#include "testing/ipp_everywhere_printer.h"

#include "testing/private_cups.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <functional>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kit::testing {

namespace {

// One media-col value of the printer's attribute file: a paper and its margins.
QString mediaCollection(const pwg_media_t& media, const QMargins& margins) {
    // PWG sizes and the margins are both in hundredths of a millimetre, so nothing is converted:
    // A4 with the default margins gives 21000 x 29700 and 340, 300, 500, 1270. The placeholders
    // run left, top, right, bottom, and the arguments must keep that order.
    return QString(
               "{ MEMBER collection media-size { MEMBER integer x-dimension %1 MEMBER integer y-dimension %2 } "
               "MEMBER keyword media-size-name %3 MEMBER integer media-left-margin %4 "
               "MEMBER integer media-top-margin %5 MEMBER integer media-right-margin %6 "
               "MEMBER integer media-bottom-margin %7 }")
        .arg(media.width)
        .arg(media.length)
        .arg(media.pwg)
        .arg(margins.left())
        .arg(margins.top())
        .arg(margins.right())
        .arg(margins.bottom());
}

// Covers a test that is killed and never reaches the destructor. Call it before start(): the
// modifier runs in the child between fork and exec, and the setting survives the exec. Linux sends
// the signal when the thread that started the child ends, so that thread has to outlive the
// process.
void dieWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Tests the condition before the clock, so one that already holds succeeds even with a timeout of
// 0. The wait can overrun by one 50 ms sleep plus the time that `ready` itself takes.
bool waitUntil(const std::function<bool()>& ready, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

}  // namespace

// Each early return leaves its reason in reason_, and those before the folder is made leave dir_
// null, which receivedDocuments() and log() allow for. If all three attempts fail, the reason of
// the last one stays.
IppEverywherePrinter::IppEverywherePrinter(const Settings& settings) : settings_(settings) {
    if (geteuid() != 0) {
        reason_ = "the simulated printer prints through private schedulers, which need root";
        return;
    }
    for (const char* program : {"ippeveprinter", "dbus-daemon"})
        if (QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty()) {
            reason_ = QString("%1 is not installed (packages cups-ipp-utils, dbus-daemon)").arg(program);
            return;
        }
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ipp-printer-XXXXXX");
    if (!dir_->isValid()) {
        reason_ = "no temporary folder";
        return;
    }
    // A port that was free when asked may be taken before the printer binds it.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (start())
            return;
}

// The result says whether to stop trying, not whether the printer runs: true on success and also
// after a failure that another port would not cure, such as an unknown paper. False, when the
// printer did not listen, makes the constructor try again.
bool IppEverywherePrinter::start() {
    const QString d = dir_->path();
    QDir(d).mkpath("spool");
    QStringList lines;
    lines << "ATTR mimeMediaType document-format-supported " + settings_.formats.join(',')
          << "ATTR mimeMediaType document-format-default " + settings_.formats.value(0);
    QStringList collections, sizes;
    for (const QString& name : settings_.media) {
        const pwg_media_t* media = pwgMediaForPWG(name.toLatin1().constData());
        if (!media) {
            reason_ = "no size for the paper " + name;
            return true;
        }
        // For a size outside its table libcups fills a record that its next such call overwrites,
        // so both strings are made before the loop moves on.
        collections << mediaCollection(*media, settings_.margins);
        sizes << QString("{ MEMBER integer x-dimension %1 MEMBER integer y-dimension %2 }")
                     .arg(media->width)
                     .arg(media->length);
    }
    const QMargins& m = settings_.margins;
    // The first paper is both the default and the loaded one, and value(0) of `collections` has to
    // describe that same paper; the loop above keeps the lists in step by adding one entry per
    // name or giving up.
    lines << "ATTR keyword media-supported " + settings_.media.join(',')
          << "ATTR keyword media-default " + settings_.media.value(0)
          << "ATTR keyword media-ready " + settings_.media.value(0)
          << "ATTR collection media-col-database " + collections.join(',')
          << "ATTR collection media-col-default " + collections.value(0)
          << "ATTR collection media-col-ready " + collections.value(0)
          // A job that names its paper (media-col) is refused unless its size is among these.
          << "ATTR collection media-size-supported " + sizes.join(',')
          << QString("ATTR integer media-left-margin-supported %1").arg(m.left())
          << QString("ATTR integer media-top-margin-supported %1").arg(m.top())
          << QString("ATTR integer media-right-margin-supported %1").arg(m.right())
          << QString("ATTR integer media-bottom-margin-supported %1").arg(m.bottom())
          << "ATTR keyword media-source-supported main"
          << "ATTR keyword media-type-supported stationery"
          << "ATTR keyword print-scaling-default " + settings_.printScalingDefault
          << "ATTR keyword print-scaling-supported auto,auto-fit,fill,fit,none"
          << QString("ATTR resolution pwg-raster-document-resolution-supported %1dpi").arg(settings_.dpi)
          << "ATTR keyword pwg-raster-document-type-supported black_1,sgray_8"
          << "ATTR keyword pwg-raster-document-sheet-back normal"
          << QString("ATTR resolution printer-resolution-default %1dpi").arg(settings_.dpi)
          << QString("ATTR resolution printer-resolution-supported %1dpi").arg(settings_.dpi)
          << "ATTR boolean color-supported false"
          << "ATTR keyword print-color-mode-default monochrome"
          << "ATTR keyword print-color-mode-supported monochrome"
          << "ATTR keyword sides-default one-sided"
          << "ATTR keyword sides-supported one-sided"
          // Enums by number: 4 normal quality; 3 portrait, 4 landscape.
          << "ATTR enum print-quality-default 4"
          << "ATTR enum print-quality-supported 4"
          << "ATTR enum orientation-requested-default 3"
          << "ATTR enum orientation-requested-supported 3,4"
          << "ATTR integer copies-default 1"
          << "ATTR rangeOfInteger copies-supported 1-1"
          << "ATTR text printer-make-and-model \"Simulated office printer\"" << settings_.attributes;
    QFile conf(d + "/printer.conf");
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) || conf.write((lines.join('\n') + '\n').toUtf8()) < 0) {
        reason_ = "cannot write the printer's attribute file";
        return true;
    }
    // Flushes the buffered lines, so that ippeveprinter finds the whole file when it starts.
    conf.close();

    // ippeveprinter cannot start without DNS-SD, which needs a system bus to
    // talk to (advertising nothing): a bus of its own.
    if (bus_.state() == QProcess::NotRunning) {
        // A retry finds the bus still running and skips this block; only the printer is started
        // again.
        const QString socket = d + "/bus";
        bus_.setProcessChannelMode(QProcess::MergedChannels);
        dieWithParent(bus_);
        bus_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket});
        // A started process is not yet a listening one: the socket file shows that the bus can be
        // reached, which the printer needs from its first moment.
        if (!bus_.waitForStarted(10000) || !waitUntil([&] { return QFileInfo::exists(socket); }, 10000)) {
            reason_ = "dbus-daemon did not start: " + QString::fromLocal8Bit(bus_.readAll());
            return true;
        }
    }
    port_ = freeLoopbackPort();
    if (port_ == 0) {
        reason_ = "no free loopback TCP port";
        return true;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + d + "/bus");
    printer_.setProcessEnvironment(environment);
    // A file rather than a pipe: nobody reads the output while the printer runs, and a full pipe
    // would block it. Merging the channels puts its error messages there too, for log().
    printer_.setStandardOutputFile(d + "/log");
    printer_.setProcessChannelMode(QProcess::MergedChannels);
    // Among the arguments below, -k keeps the spooled files once their jobs are done; without it
    // receivedDocuments() would have nothing to find.
    dieWithParent(printer_);
    // Without a command it takes 5 to 15 s over a job, as if it printed; a
    // command that does nothing ends each job at once (its output, empty, is a .prn file).
    printer_.start("ippeveprinter", {"-v", "-r", "off", "-k", "-c", "/bin/true", "-d", d + "/spool", "-p",
                                     QString::number(port_), "-a", d + "/printer.conf", settings_.name});
    if (!printer_.waitForStarted(10000)) {
        reason_ = "ippeveprinter did not start";
        return true;
    }
    if (!waitUntil([&] { return acceptsConnections(port_) || printer_.state() != QProcess::Running; }, 15000) ||
        printer_.state() != QProcess::Running) {
        // The same QProcess is started again by the next attempt, which works only once it has
        // stopped.
        printer_.kill();
        printer_.waitForFinished(5000);
        reason_ = "ippeveprinter did not listen on port " + QString::number(port_) + ": " + log();
        return false;
    }
    // Drops the reason left by an earlier attempt that failed.
    reason_.clear();
    return true;
}

// Stops the printer before the bus it talks to, each with 5 s to end by itself before it is
// killed. The folder goes afterwards, when dir_ is destroyed, so neither process loses its files
// while running.
IppEverywherePrinter::~IppEverywherePrinter() {
    for (QProcess* process : {&printer_, &bus_})
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
}

QString IppEverywherePrinter::uri() const { return QString("ipp://127.0.0.1:%1/ipp/print").arg(port_); }

QStringList IppEverywherePrinter::receivedDocuments() const {
    if (!dir_)
        return {};
    // Each is named after its job: "<job id>-<job name>.<format>".
    QFileInfoList files = QDir(dir_->path() + "/spool").entryInfoList(QDir::Files);
    // The command's empty outputs lie in the same folder and would be counted as documents.
    files.removeIf([](const QFileInfo& file) { return file.suffix() == "prn"; });
    // Compares job numbers as numbers, since by name "10-a" would come before "2-a". Only the part
    // before the first dash counts, so dashes in a job's name do no harm.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().section('-', 0, 0).toInt() < b.fileName().section('-', 0, 0).toInt();
    });
    QStringList documents;
    for (const QFileInfo& file : files)
        documents << file.absoluteFilePath();
    return documents;
}

// Counts whatever is in the spool, earlier jobs included, so call removeReceived() before a job
// that is to be waited for alone. Even documents already complete take half a second to be
// accepted.
bool IppEverywherePrinter::waitForDocuments(int count, int timeoutMs) const {
    // Whole once no document has grown for a while.
    qint64 lastTotal = -1;
    QElapsedTimer steady;
    return waitUntil(
        [&] {
            const QStringList documents = receivedDocuments();
            qint64 total = 0;
            for (const QString& document : documents)
                total += QFileInfo(document).size();
            // The first poll always differs from -1 and so starts the clock before it is read. Any
            // later change restarts it: if a file last grows 200 ms into the wait, success comes
            // after about 700 ms.
            if (total != lastTotal) {
                lastTotal = total;
                steady.start();
            }
            return documents.size() >= count && steady.elapsed() > 500;
        },
        timeoutMs);
}

void IppEverywherePrinter::removeReceived() {
    for (const QString& document : receivedDocuments())
        QFile::remove(document);
}

// Gives only the last 4000 bytes, where the cause of a failure is likeliest, to keep messages
// short.
QString IppEverywherePrinter::log() const {
    if (!dir_)
        return {};
    QFile file(dir_->path() + "/log");
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(4000)) : QString();
}

}  // namespace kit::testing
