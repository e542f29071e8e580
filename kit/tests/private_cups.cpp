/*
 * Runs a cupsd of its own in a temporary folder and points this process and its children at it, so
 * that tests print without touching the system's queues. Queues made by addQueue and
 * addQueueWithMedia write each to a PDF file named after the queue. A test prints, waits until no
 * job is active and then inspects that file. The free functions do the inspecting: they read page
 * facts with pdfinfo, render a page with pdftoppm and count its separate dark areas. A failed
 * start is not thrown but kept as a reason, which callers check before they use the object.
 */
#include "kit/tests/private_cups.h"

#include <cups/cups.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kit::testing {

namespace {

const char* kPdfDriver = "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// An empty text counts as success, since write returns a negative number only on failure.
bool writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) >= 0;
}

}  // namespace

// Each early return leaves its cause in reason_. The environment is changed only after the socket
// has appeared, so a failed start leaves the process with the server it had.
PrivateCups::PrivateCups() {
    if (geteuid() != 0) {
        reason_ = "a private CUPS scheduler needs root to run its filters as user lp";
        return;
    }
    // Given a list of folders, findExecutable searches only those and not PATH, which often lacks
    // the sbin folders for ordinary shells.
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"});
    if (cupsd.isEmpty() || QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/usr/bin"}).isEmpty()) {
        reason_ = "cupsd or lpadmin is not installed (packages cups, cups-client)";
        return;
    }
    // The result lies in static storage of the C library, so its ids must be used before another
    // such lookup.
    const passwd* lp = getpwnam("lp");
    if (!lp) {
        reason_ = "there is no user lp for the scheduler's filters";
        return;
    }
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/private-cups-XXXXXX");
    if (!dir_->isValid()) {
        reason_ = "no temporary folder";
        return;
    }
    const QString d = dir_->path();
    for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out", "home"})
        QDir(d).mkpath(sub);
    // QTemporaryDir creates the folder for its owner alone. The filters run as lp and must be able
    // to pass through it to reach the folders inside.
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                 QFileDevice::ExeOther);
    if (chown(QFile::encodeName(d + "/out").constData(), lp->pw_uid, lp->pw_gid) != 0) {
        reason_ = "cannot hand the output folder to user lp";
        return;
    }
    // A Unix socket path is limited to about 100 characters, so the folder name has to stay short.
    socket_ = d + "/cups.sock";
    // The socket is the only address listened on, so a system scheduler can keep its port.
    // Finished jobs are not kept, and MaxJobs 0 sets no limit on their number.
    writeFile(d + "/cupsd.conf", QString("Listen %1\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                         "LogLevel warn\nMaxJobs 0\nPreserveJobHistory No\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
                                     .arg(socket_));
    writeFile(d + "/cups-files.conf",
              QString("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                      "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                      "PageLog %1/log/page_log\nFileDevice Yes\nUser lp\nGroup lp\n")
                  .arg(d));
    scheduler_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground. Otherwise it would detach, and scheduler_ would no
    // longer hold the process that the destructor has to stop.
    scheduler_.start(cupsd, {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!scheduler_.waitForStarted(10000)) {
        reason_ = "cupsd did not start";
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(socket_) && clock.elapsed() < 15000 && scheduler_.state() == QProcess::Running)
        QThread::msleep(50);
    if (!QFileInfo::exists(socket_)) {
        reason_ = "cupsd did not open its socket: " + QString::fromLocal8Bit(scheduler_.readAll());
        return;
    }
    // This process and the programs it starts print to the private scheduler only.
    qputenv("CUPS_SERVER", QFile::encodeName(socket_));
    // An empty home keeps the user's own lpoptions from changing the default queue or its options.
    qputenv("HOME", QFile::encodeName(d + "/home"));
    // Both variables take precedence over the server's default queue and would defeat setDefault.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    // libcups remembers the server name once it has looked it up, so the variable alone might not
    // reach calls in this thread.
    cupsSetServer(QFile::encodeName(socket_).constData());
    // The socket file exists from the moment it is bound, which can be shortly before cupsd
    // answers on it.
    QThread::msleep(200);
}

// Stops the scheduler before the members go, and with them its folder. It gets ten seconds to end
// by itself before it is killed, and the last wait collects the killed process.
PrivateCups::~PrivateCups() {
    if (scheduler_.state() == QProcess::Running) {
        scheduler_.terminate();
        if (!scheduler_.waitForFinished(10000))
            scheduler_.kill();
        scheduler_.waitForFinished(5000);
    }
}

// Runs one command to its end. lastError_ receives all its output, even on success, so it means an
// error only after a false result. A program that cannot be started is also reported as not
// finished.
bool PrivateCups::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        lastError_ = program + " did not finish";
        return false;
    }
    lastError_ = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The queue "Sheet" prints to out/Sheet.pdf in the temporary folder. The -E after -p enables the
// queue and lets it accept jobs; placed before -p it would ask for encryption instead.
bool PrivateCups::addQueue(const QString& name, const QString& pageSize, int orientation) {
    QStringList arguments{"-p", name, "-E", "-v", "file://" + outputFile(name), "-m", kPdfDriver,
                          "-o", "PageSize-default=" + pageSize};
    // IPP numbers orientations from 3 (portrait), so 0 is free to mean that none is set.
    if (orientation)
        arguments << "-o" << QString("orientation-requested-default=%1").arg(orientation);
    return run("lpadmin", arguments);
}

bool PrivateCups::addQueueWithMedia(const QString& name, const QString& media) {
    return run("lpadmin", {"-p", name, "-E", "-v", "file://" + outputFile(name), "-m", kPdfDriver, "-o",
                           "media-default=" + media});
}

bool PrivateCups::setDefault(const QString& name) { return run("lpadmin", {"-d", name}); }
bool PrivateCups::removeQueue(const QString& name) { return run("lpadmin", {"-x", name}); }
// A rejecting queue refuses new jobs but still prints those it already has, until accept opens it
// again.
bool PrivateCups::reject(const QString& name) { return run("cupsreject", {name}); }
bool PrivateCups::accept(const QString& name) { return run("cupsaccept", {name}); }

// Needs the temporary folder, so it must not be called when the constructor gave up before
// creating it.
QString PrivateCups::outputFile(const QString& name) const { return dir_->path() + "/out/" + name + ".pdf"; }

// Call this before a print whose output is awaited, because waitForOutput cannot tell an old file
// from a new one. A missing file is no error.
void PrivateCups::removeOutput(const QString& name) { QFile::remove(outputFile(name)); }

bool PrivateCups::waitUntilIdle(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        cups_job_t* jobs = nullptr;
        // Counts the active jobs of all queues and all users. A failed request returns -1, which
        // is not taken for idle, so polling goes on until the time is up.
        const int pending = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(pending, jobs);
        if (pending == 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool PrivateCups::waitForOutput(const QString& name, int timeoutMs) {
    if (!waitUntilIdle(timeoutMs))
        return false;
    QFileInfo file(outputFile(name));
    return file.exists() && file.size() > 0;
}

// Facts whose line is not found keep their defaults, which is also the result when pdfinfo fails
// or is not installed.
PdfFacts pdfFacts(const QString& file) {
    QProcess process;
    process.start("pdfinfo", {file});
    process.waitForFinished(30000);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    PdfFacts facts;
    const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(text);
    if (pages.hasMatch())
        facts.pages = pages.captured(1).toInt();
    // A line such as "Page size: 595.276 x 841.89 pts (A4)" gives 595.276 and 841.89.
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(text);
    if (size.hasMatch()) {
        facts.widthPoints = size.captured(1).toDouble();
        facts.heightPoints = size.captured(2).toDouble();
    }
    return facts;
}

// Returns a default page when no image was produced. The image is read into memory before the
// temporary folder is removed on return.
GreyPage renderFirstPage(const QString& file, int dpi, const QRect& crop) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/page";
    // With -singlefile the output is named page.pgm, without a page number, which is the name
    // opened below.
    QStringList arguments{"-gray", "-r", QString::number(dpi), "-singlefile", "-f", "1", "-l", "1"};
    // The crop is in pixels at the given dpi, not in points.
    if (!crop.isNull())
        arguments << "-x" << QString::number(crop.x()) << "-y" << QString::number(crop.y()) << "-W"
                  << QString::number(crop.width()) << "-H" << QString::number(crop.height());
    QProcess process;
    process.start("pdftoppm", arguments << file << base);
    process.waitForFinished(120000);
    QFile image(base + ".pgm");
    GreyPage page;
    if (!image.open(QIODevice::ReadOnly))
        return page;
    const QByteArray data = image.readAll();
    // P5 header: magic, width, height, maxval, each followed by white space.
    int field = 0, position = 0;
    // The magic is field 0 and is not stored. "P5 2480 3508 255" leaves 2480, 3508 and 255 here.
    int values[3] = {0, 0, 0};
    while (field < 4 && position < data.size()) {
        while (position < data.size() && QChar(data[position]).isSpace())
            ++position;
        const int start = position;
        while (position < data.size() && !QChar(data[position]).isSpace())
            ++position;
        if (field > 0)
            values[field - 1] = data.mid(start, position - start).toInt();
        ++field;
    }
    // Exactly one white space character follows maxval. Skipping more could swallow pixels, as a
    // grey value may equal the code of a space.
    ++position;
    page.width = values[0];
    page.height = values[1];
    page.pixels.assign(data.begin() + position, data.end());
    // Makes the size match width times height, which the index y * width + x relies on. A short
    // image is filled up with zeros.
    page.pixels.resize(static_cast<size_t>(page.width) * page.height);
    return page;
}

// Counts connected dark areas by flood fill. Pixels that touch only at a corner belong together,
// so a diagonal line is one region. The stack is explicit because recursion over a large area
// could exhaust the call stack.
int darkRegions(const GreyPage& page) {
    std::vector<char> seen(page.pixels.size(), 0);
    std::vector<std::pair<int, int>> stack;
    int regions = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            if (!page.dark(x, y) || seen[static_cast<size_t>(y) * page.width + x])
                continue;
            ++regions;
            stack.push_back({x, y});
            seen[static_cast<size_t>(y) * page.width + x] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int ny = cy - 1; ny <= cy + 1; ++ny)
                    for (int nx = cx - 1; nx <= cx + 1; ++nx) {
                        // Comes before the index is computed, since a column of -1 would otherwise
                        // land in the row above.
                        if (nx < 0 || ny < 0 || nx >= page.width || ny >= page.height)
                            continue;
                        const size_t index = static_cast<size_t>(ny) * page.width + nx;
                        if (!seen[index] && page.dark(nx, ny)) {
                            // Marked when pushed, not when popped, so that a pixel with several
                            // dark neighbours enters the stack once.
                            seen[index] = 1;
                            stack.push_back({nx, ny});
                        }
                    }
            }
        }
    return regions;
}

}  // namespace kit::testing
