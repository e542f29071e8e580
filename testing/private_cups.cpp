/*
 * Runs a cupsd whose configuration, spool, logs and program folders sit in one temporary folder,
 * fills it with queues through the CUPS command-line tools, and inspects what they print. The
 * constructor checks what the machine offers and calls start(), which leaves its outcome in
 * reason_: empty means that the scheduler answered. Set-up commands go through run() to admin_,
 * while clients print to server_; the two differ for a password server alone. A test makes queues,
 * prints, waits until the scheduler is idle, and then reads the output file, which the free
 * functions near the end turn into page facts, pixels and region counts.
 */
#include "testing/private_cups.h"

#include <cups/cups.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <QRandomGenerator>

#include <crypt.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

namespace kit::testing {

namespace {

// A model name for lpadmin's -m, which the scheduler looks up among its installed drivers; it is
// not a path in the file system.
const char* kPdfDriver = "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// Replaces the whole file. An empty text counts as success, because write() returns the number of
// bytes and -1 on an error.
bool writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) >= 0;
}

}  // namespace

namespace {

// The scheduler's own ServerBin: the system's backends and filters, and a
// folder for the test's backends beside them.
bool linkServerBin(const QString& d) {
    // The entries are linked one by one instead of linking the two folders whole, so that
    // addFilter() and addBackendQueue() can put files beside them without writing into the
    // system's folders. Names that exist already are skipped, which lets restart() come through
    // here again: QFile::link fails on an existing name.
    const QString system = "/usr/lib/cups";
    // Backends and filters each in a folder of its own, which a test may add to.
    const QStringList own{"backend", "filter"};
    for (const QString& folder : own)
        QDir(d).mkpath("serverbin/" + folder);
    for (const QFileInfo& entry : QDir(system).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (!own.contains(entry.fileName()) && !QFileInfo::exists(d + "/serverbin/" + entry.fileName()) &&
            !QFile::link(entry.filePath(), d + "/serverbin/" + entry.fileName()))
            return false;
    for (const QString& folder : own)
        for (const QFileInfo& entry :
             QDir(system + "/" + folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System))
            if (!QFileInfo::exists(d + "/serverbin/" + folder + "/" + entry.fileName()) &&
                !QFile::link(entry.filePath(), d + "/serverbin/" + folder + "/" + entry.fileName()))
                return false;
    return true;
}

}  // namespace

// The system's users and groups and the test's one user, for a password
// server; its password is new for each scheduler.
bool PrivateCups::writePrivateUsers(const QString& d) {
    // Made once and kept, so a restarted scheduler still accepts the password that a test has
    // already read from password().
    if (password_.isEmpty())
        password_ = QString::number(QRandomGenerator::system()->generate64(), 36);
    // The prefix $6$ selects SHA-512 crypt. Base 36 gives digits and lower-case letters, which are
    // all valid in a salt.
    const QByteArray salt = "$6$" + QByteArray::number(QRandomGenerator::system()->generate(), 36) + "$";
    crypt_data data{};
    // The returned hash may point into `data`, which therefore has to live until the shadow line
    // is written. A failure shows as null or as a string that starts with '*', depending on the
    // crypt library.
    const char* hash = crypt_r(password_.toUtf8().constData(), salt.constData(), &data);
    QFile passwd("/etc/passwd"), shadow("/etc/shadow");
    if (!hash || hash[0] == '*' || !passwd.open(QIODevice::ReadOnly) || !shadow.open(QIODevice::ReadOnly)) {
        reason_ = "cannot make the password server's users";
        return false;
    }
    // The system's own entries come first in both copies: they hide the real files once mounted,
    // and cupsd still has to find root and lp there. The copied shadow holds the system's hashes,
    // so it is readable by its owner alone.
    const QString user = kPasswordUser;
    const bool written =
        writeFile(d + "/passwd", QString::fromUtf8(passwd.readAll()) + user + ":x:64999:64999:Test user:" + d +
                                     "/home:/usr/sbin/nologin\n") &&
        writeFile(d + "/shadow", QString::fromUtf8(shadow.readAll()) + user + ":" + hash + ":20000:0:99999:7:::\n") &&
        QFile::setPermissions(d + "/shadow", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!written)
        reason_ = "cannot write the password server's users";
    return written;
}

// Each failed check leaves its reason and returns. After one of the first three dir_ is still
// null, so a caller has to look at unavailableReason() before it uses a method that names files in
// the folder.
PrivateCups::PrivateCups(Role role, const QString& home) : role_(role), home_(home) {
    if (geteuid() != 0) {
        reason_ = "a private CUPS scheduler needs root to run its filters as user lp";
        return;
    }
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"});
    if (cupsd.isEmpty() || QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/usr/bin"}).isEmpty()) {
        reason_ = "cupsd or lpadmin is not installed (packages cups, cups-client)";
        return;
    }
    // start() uses the entry of lp without checking it again and relies on this test.
    if (!getpwnam("lp")) {
        reason_ = "there is no user lp for the scheduler's filters";
        return;
    }
    // The folder is removed with this object. The destructor's body ends the scheduler first, so
    // cupsd no longer writes there by then.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/private-cups-XXXXXX");
    if (!dir_->isValid()) {
        reason_ = "no temporary folder";
        return;
    }
    if (home_.isEmpty())
        home_ = dir_->path() + "/home";
    // The other roles stop after this call and leave the process's environment alone; their
    // clients reach them through server(), queueUri() or a ServerSwitch.
    start(role);
    if (!reason_.isEmpty() || role != Role::ThisProcess)
        return;
    // This process and the programs it starts print to the private scheduler only.
    qputenv("CUPS_SERVER", QFile::encodeName(server_));
    qputenv("HOME", QFile::encodeName(home_));
    // CUPS clients take these two variables as the default destination ahead of the scheduler's
    // own, so they would override setDefault().
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    // libcups remembers the server name once it has looked it up, so changing the variable alone
    // might come too late for this process.
    cupsSetServer(QFile::encodeName(server_).constData());
}

// Writes the configuration afresh and launches cupsd, for the constructor and for restart() alike.
// It sets reason_ on failure but does not clear it. The TCP roles pick a port on each call, so
// server() and queueUri() may give another address after a restart.
void PrivateCups::start(Role role) {
    const passwd* lp = getpwnam("lp");
    const QString d = dir_->path();
    for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out", "home"})
        QDir(d).mkpath(sub);
    // QTemporaryDir makes its folder for the owner alone; lp has to pass through it to reach out
    // and tmp.
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                 QFileDevice::ExeOther);
    // The filters run as lp: they write the output and their temporary files (a rasteriser's).
    for (const char* sub : {"out", "tmp"})
        if (chown(QFile::encodeName(d + "/" + sub).constData(), lp->pw_uid, lp->pw_gid) != 0) {
            reason_ = QString("cannot hand the folder %1 to user lp").arg(sub);
            return;
        }
    int port = 0;
    if (role != Role::ThisProcess) {
        port = freeLoopbackPort();
        if (port == 0) {
            reason_ = "no free loopback TCP port";
            return;
        }
        server_ = QString("127.0.0.1:%1").arg(port);
    } else {
        server_ = d + "/cups.sock";
    }
    // A password server gets two addresses: the TCP port for clients, which asks for the password,
    // and the socket for the test's own commands. In the other roles both names mean the same
    // place.
    admin_ = role == Role::PasswordServer ? d + "/cups.sock" : server_;
    QString listen = "Listen " + server_ + "\n";
    QString authentication = "DefaultAuthType None\n";
    if (role == Role::PasswordServer) {
        listen += "Listen " + admin_ + "\n";
        authentication =
            "DefaultAuthType Basic\n<Policy default>\n  <Limit All>\n"
            "    AuthType Basic\n    Require valid-user\n    Order deny,allow\n  </Limit>\n"
            "</Policy>\n";
        if (!writePrivateUsers(d))
            return;
    }
    // MaxJobs 0 sets no limit on the number of jobs, and the history keeps finished ones listed.
    writeFile(d + "/cupsd.conf", listen + "WebInterface No\nBrowsing No\n" + authentication +
                                     "LogLevel warn\nMaxJobs 0\nPreserveJobHistory Yes\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    if (!linkServerBin(d)) {
        reason_ = "cannot make the scheduler's own folder of backends and filters";
        return;
    }
    writeFile(d + "/cups-files.conf",
              QString("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                      "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                      "PageLog %1/log/page_log\nServerBin %1/serverbin\nFileDevice Yes\nUser lp\nGroup lp\n")
                  .arg(d));
    scheduler_.setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes takes its scheduler with it.
    scheduler_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"});
    // With -f cupsd stays in the foreground instead of forking away, so processId() remains the
    // scheduler's own pid for signal() and kill().
    const QStringList arguments{"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"};
    if (role == Role::PasswordServer) {
        // The private users replace the system's for this scheduler alone.
        const QString script =
            R"(mount --bind "$1/passwd" /etc/passwd && mount --bind "$1/shadow" /etc/shadow && shift && exec "$@")";
        // The second "sh" becomes $0 and the folder $1; after the shift, "$@" is cupsd with its
        // arguments. As unshare and the shell each replace themselves by exec, the pid that
        // QProcess knows ends up as cupsd's. Private propagation keeps the two mounts out of the
        // system's view, and if either mount fails cupsd is not run.
        scheduler_.start(
            "unshare",
            QStringList{"--mount", "--propagation", "private", "sh", "-c", script, "sh", d, cupsd} + arguments);
    } else {
        scheduler_.start(cupsd, arguments);
    }
    if (!scheduler_.waitForStarted(10000)) {
        reason_ = "cupsd did not start";
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // What counts as an answer depends on the role: the socket file for this process's scheduler,
    // an accepted connection for a print server, and both for a password server. Port 0 is not
    // tried, since the first role skips that half.
    auto answers = [&] {
        return (role == Role::ThisProcess || acceptsConnections(port)) &&
               (role == Role::PrintServer || QFileInfo::exists(admin_));
    };
    while (!answers() && clock.elapsed() < 15000 && scheduler_.state() == QProcess::Running)
        QThread::msleep(50);
    if (!answers()) {
        QFile log(d + "/log/error_log");
        // The message joins what cupsd printed with the last 2000 bytes of its error log, as a
        // configuration error may show in either.
        reason_ = "cupsd did not open " + server_ + ": " + QString::fromLocal8Bit(scheduler_.readAll()) +
                  (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000)) : QString());
        return;
    }
    QThread::msleep(200);
}

PrivateCups::~PrivateCups() {
    // A scheduler stopped with SIGSTOP would not act on SIGTERM until it continues, hence SIGCONT
    // first. It then has 10 seconds to end by itself before it is killed.
    if (scheduler_.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(scheduler_.processId()), SIGCONT);
        scheduler_.terminate();
        if (!scheduler_.waitForFinished(10000))
            scheduler_.kill();
        scheduler_.waitForFinished(5000);
    }
}

// Counts requests that create a job. A client sends either Print-Job, with the document inside, or
// Create-Job followed by Send-Document; the latter is not counted, so both ways add one per job.
// Without a log the count is 0.
int PrivateCups::submittedJobs() const {
    QFile log(dir_->path() + "/log/access_log");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int jobs = 0;
    for (const QByteArray& line : log.readAll().split('\n'))
        jobs += line.contains(" Print-Job ") || line.contains(" Create-Job ");
    return jobs;
}

// The state is checked first because processId() is 0 when nothing runs, and the system's kill()
// with pid 0 would signal this process's own group.
bool PrivateCups::signal(int number) {
    return scheduler_.state() == QProcess::Running && ::kill(static_cast<pid_t>(scheduler_.processId()), number) == 0;
}

// Works through the pid and /proc and leaves scheduler_ unwaited, so QProcess may go on reporting
// Running until restart() or the destructor waits for it.
bool PrivateCups::kill() {
    const qint64 pid = scheduler_.processId();
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return false;
    // Ended once the process is a zombie or gone; its parent reaps it later.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray fields = stat.readAll();
        // The state letter follows the program name, which stands in brackets and may itself
        // contain brackets or spaces, so the last bracket is the one to find. In "812 (cupsd) Z 1"
        // it is at 10, and the letter at 12.
        const qsizetype end = fields.lastIndexOf(')');
        if (end < 0 || fields.mid(end + 2, 1) == "Z")
            return true;
        QThread::msleep(5);
    }
    return false;
}

bool PrivateCups::restart() {
    // Without a folder the constructor gave up before start(), and its reason still holds.
    if (!dir_) {
        lastError_ = reason_;
        return false;
    }
    // After kill() the process has ended but QProcess may not have noticed; waitForFinished()
    // collects it, and only then can scheduler_ be started again.
    if (scheduler_.state() != QProcess::NotRunning && !scheduler_.waitForFinished(10000)) {
        lastError_ = "the scheduler is still running";
        return false;
    }
    // A killed scheduler leaves its socket file behind; it would look like an answer.
    if (role_ != Role::PrintServer)
        QFile::remove(admin_);
    // start() writes reason_ on failure alone, so an old reason would make a good restart look
    // like a failed one.
    reason_.clear();
    start(role_);
    lastError_ = reason_;
    return reason_.isEmpty();
}

QString PrivateCups::home() const { return home_; }

QString PrivateCups::errorLog() const {
    QFile log(dir_->path() + "/log/error_log");
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(4000)) : QString();
}

QString PrivateCups::queueUri(const QString& name) const { return "ipp://" + server_ + "/printers/" + name; }

// Changes the environment of the child alone, so the command reaches this scheduler even while the
// process itself points at another one. The program's output is kept in lastError_ on success too.
bool PrivateCups::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CUPS_SERVER", admin_);
    environment.insert("HOME", home());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // This is false after 30 seconds and also when the program could not be started at all.
    if (!process.waitForFinished(30000)) {
        lastError_ = program + " did not finish";
        return false;
    }
    lastError_ = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// In lpadmin, -E after -p enables the queue and lets it accept jobs; placed before -p it would ask
// for encryption instead. The further options come last.
bool PrivateCups::addDriverQueue(const QString& name, const QStringList& options) {
    return run("lpadmin",
               QStringList{"-p", name, "-E", "-v", "file://" + outputFile(name), "-m", kPdfDriver} + options);
}

// Orientation 0 leaves the default unset. A landscape A4 queue, with orientation 4, gets "-o
// PageSize-default=A4 -o orientation-requested-default=4".
bool PrivateCups::addQueue(const QString& name, const QString& pageSize, int orientation) {
    QStringList options{"-o", "PageSize-default=" + pageSize};
    if (orientation)
        options << "-o" << QString("orientation-requested-default=%1").arg(orientation);
    return addDriverQueue(name, options);
}

bool PrivateCups::addQueueWithMedia(const QString& name, const QString& media) {
    return addDriverQueue(name, {"-o", "media-default=" + media});
}

bool PrivateCups::addDriverlessQueue(const QString& name, const QString& uri, const QString& format) {
    // A print server that has only just made its queue may not list PDF among
    // its formats yet; the queue made from that answer would take no PDF job.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Running lpadmin again for the same name asks the printer anew and replaces the PPD. A
        // failure of the command itself ends the attempts at once; a PPD without the format is
        // retried after 300 ms.
        if (!run("lpadmin", {"-p", name, "-E", "-v", uri, "-m", "everywhere"}))
            return false;
        QFile ppd(dir_->path() + "/ppd/" + name + ".ppd");
        if (ppd.open(QIODevice::ReadOnly) && ppd.readAll().contains("cupsFilter2: \"" + format.toLatin1()))
            return true;
        QThread::msleep(300);
    }
    lastError_ = "the driverless queue " + name + " takes no " + format;
    return false;
}

bool PrivateCups::addPpdQueue(const QString& name, const QString& ppd, const QStringList& options) {
    return run("lpadmin", QStringList{"-p", name, "-E", "-v", "file://" + outputFile(name), "-P", ppd} + options);
}

QString PrivateCups::ppdFile(const QString& queue) const { return dir_->path() + "/ppd/" + queue + ".ppd"; }

bool PrivateCups::writeProgram(const QString& path, const QString& script) {
    // Run by the scheduler as root or as lp, which only read and run it.
    if (!writeFile(path, "#!/bin/sh\n" + script + "\n") ||
        !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther)) {
        lastError_ = "cannot write the program " + path;
        return false;
    }
    return true;
}

bool PrivateCups::addFilter(const QString& name, const QString& script) {
    return writeProgram(dir_->path() + "/serverbin/filter/" + name, script);
}

bool PrivateCups::addBackendQueue(const QString& name, const QString& script) {
    // CUPS runs the backend whose file name is the scheme of the queue's address. A queue "Jam"
    // gets the backend "jam" and the address "jam:/Jam".
    const QString scheme = name.toLower();
    // Without arguments a backend lists the devices it finds: none.
    if (!writeProgram(dir_->path() + "/serverbin/backend/" + scheme, "[ $# -eq 0 ] && exit 0\n" + script))
        return false;
    // With stop-printer a backend that fails leaves its queue stopped, a state the test can
    // observe, instead of having the job retried or dropped.
    return run("lpadmin", {"-p", name, "-E", "-v", scheme + ":/" + name, "-m", kPdfDriver, "-o",
                           "printer-error-policy=stop-printer"});
}

bool PrivateCups::disable(const QString& name, const QString& reason) {
    return run("cupsdisable", reason.isEmpty() ? QStringList{name} : QStringList{"-r", reason, name});
}
bool PrivateCups::enable(const QString& name) { return run("cupsenable", {name}); }

bool PrivateCups::printPlain(const QString& queue, const QString& file) { return run("lp", {"-d", queue, file}); }

bool PrivateCups::setQueueOptions(const QString& queue, const QStringList& options) {
    return run("lpadmin", QStringList{"-p", queue} + options);
}

bool PrivateCups::replacePpd(const QString& queue, const QString& ppdFile, const QStringList& options) {
    return run("lpadmin", QStringList{"-p", queue, "-P", ppdFile} + options);
}

// Turns the PPD's rectangle, measured from the bottom left corner, into one measured from the top
// left. For a paper of 595 by 842 points and the area 18 36 577 806 the result is x 18, y 842 -
// 806 = 36, width 559 and height 770. It is empty when the PPD cannot be read or has no fitting
// size.
QRectF PrivateCups::imageableArea(const QString& queue, QSizeF paperPoints, const QString& pageSize) const {
    QFile ppd(ppdFile(queue));
    if (!ppd.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(ppd.readAll());
    // *PaperDimension A4/A4: "595 842" and *ImageableArea A4/A4: "18 36 577 806"
    // (left, bottom, right, top, from the bottom left corner).
    QString named = pageSize;
    const QRegularExpression dimension(R"(\*PaperDimension\s+([^/:\s]+)[^:]*:\s*"([\d.]+)\s+([\d.]+)\")");
    // The named size first, then the first of that dimension.
    for (auto match = dimension.globalMatch(text); match.hasNext() || !named.isEmpty();) {
        // The end of the pass that looked for the named size. Clearing the name and starting over
        // makes the second pass take the first size of that dimension; with the name empty, the
        // loop then ends when the matches run out. Without a pageSize there is one pass.
        if (!match.hasNext()) {
            named.clear();
            match = dimension.globalMatch(text);
            continue;
        }
        const auto paper = match.next();
        const double width = paper.captured(2).toDouble(), height = paper.captured(3).toDouble();
        // The tolerance covers PPDs that round to whole points: A4 as 595.28 by 841.89 still fits
        // 595 by 842.
        if (qAbs(width - paperPoints.width()) > 1.5 || qAbs(height - paperPoints.height()) > 1.5 ||
            (!named.isEmpty() && paper.captured(1) != named))
            continue;
        // The name is escaped because it may contain a dot. It has to be followed by a slash or a
        // colon, so A4 does not match the line of A4Small.
        const QRegularExpression area(R"(\*ImageableArea\s+)" + QRegularExpression::escape(paper.captured(1)) +
                                      R"((?:/[^:]*)?:\s*"([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\")");
        const auto found = area.match(text);
        if (!found.hasMatch())
            return {};
        const double left = found.captured(1).toDouble(), bottom = found.captured(2).toDouble();
        const double right = found.captured(3).toDouble(), top = found.captured(4).toDouble();
        return QRectF(left, height - top, right - left, top - bottom);
    }
    return {};
}

bool PrivateCups::setDefault(const QString& name) { return run("lpadmin", {"-d", name}); }
bool PrivateCups::addToClass(const QString& queue, const QString& className) {
    // A class has enabled and accepting states of its own, apart from its members', so both
    // commands are run for it. The chain stops at the first failure, whose output stays in
    // lastError_.
    return run("lpadmin", {"-p", queue, "-c", className}) && run("cupsenable", {className}) &&
           run("cupsaccept", {className});
}
bool PrivateCups::removeQueue(const QString& name) { return run("lpadmin", {"-x", name}); }
bool PrivateCups::reject(const QString& name) { return run("cupsreject", {name}); }
bool PrivateCups::cancelAll(const QString& name) { return run("cancel", {"-a", name}); }
bool PrivateCups::accept(const QString& name) { return run("cupsaccept", {name}); }

QString PrivateCups::outputFile(const QString& name) const { return dir_->path() + "/out/" + name + ".pdf"; }

QString PrivateCups::receivedDocument(int jobId) const {
    // Job 7 gives spool/d00007-001, where 001 is the job's first document.
    return dir_->path() + QString("/spool/d%1-001").arg(jobId, 5, 10, QChar('0'));
}

void PrivateCups::removeOutput(const QString& name) { QFile::remove(outputFile(name)); }

// Asks for the active jobs of all queues and users until there are none. Held jobs count as
// active, so with one in any queue this runs to its timeout.
bool PrivateCups::waitUntilIdle(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Its own connection: the process's default server may be another scheduler.
    const QByteArray host = QFile::encodeName(admin_.section(':', 0, 0));
    const int port = admin_.startsWith('/') ? 0 : admin_.section(':', 1).toInt();
    // As this process's own user, whom a password server knows by its socket's
    // peer credentials, whatever user a program logged in as.
    const std::string user = cupsUser();
    if (const passwd* own = getpwuid(getuid()))
        cupsSetUser(own->pw_name);
    // Puts the user name back on every return. It refers to `user`, a copy made before
    // cupsSetUser() changes what cupsUser() returns, and being declared later it is destroyed
    // before that copy.
    struct RestoreUser {
        const std::string& name;
        ~RestoreUser() { cupsSetUser(name.c_str()); }
    } restoreUser{user};
    while (clock.elapsed() < timeoutMs) {
        http_t* http =
            httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
        cups_job_t* jobs = nullptr;
        // No connection gives -1, which is not idle: a scheduler that is down or stopped is asked
        // again on a new connection until the time is up.
        const int pending = http ? cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE) : -1;
        cupsFreeJobs(pending, jobs);
        if (http)
            httpClose(http);
        if (pending == 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Waits for the whole scheduler, not just this queue. A file left by an earlier job would pass as
// well, so call removeOutput() before printing when the new output matters.
bool PrivateCups::waitForOutput(const QString& name, int timeoutMs) {
    if (!waitUntilIdle(timeoutMs))
        return false;
    QFileInfo file(outputFile(name));
    return file.exists() && file.size() > 0;
}

QByteArray onePagePdf(const QByteArray& size, const QByteArray& content) {
    // An object's number is its place in this list plus one, and the references 2 0 R, 3 0 R and 4
    // 0 R rely on that order.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + "] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the exact byte at which each object starts. The header
        // takes 9 bytes, so the first entry reads 0000000009.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

// A value that pdfinfo does not print, or a pdfinfo that fails, leaves the field at 0, so 0 pages
// means that the file could not be read.
PdfFacts pdfFacts(const QString& file) {
    QProcess process;
    process.start("pdfinfo", {file});
    process.waitForFinished(30000);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    PdfFacts facts;
    const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(text);
    if (pages.hasMatch())
        facts.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(text);
    if (size.hasMatch()) {
        facts.widthPoints = size.captured(1).toDouble();
        facts.heightPoints = size.captured(2).toDouble();
    }
    const auto rotation = QRegularExpression(R"(Page rot:\s+(\d+))").match(text);
    if (rotation.hasMatch())
        facts.rotation = rotation.captured(1).toInt();
    return facts;
}

// With -singlefile the tool writes page.pgm without a page number in its name, which is the name
// opened below. If no image appears, the result is a page of 0 by 0 pixels.
GreyPage renderFirstPage(const QString& file, int dpi, const QRect& crop) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/page";
    QStringList arguments{"-gray", "-r", QString::number(dpi), "-singlefile", "-f", "1", "-l", "1"};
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
    int values[3] = {0, 0, 0};
    // Field 0 is the magic and is passed over. From "P5", "827 1169" and "255" the values become
    // 827, 1169 and 255, and the position stops on the white space after the last.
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
    // Exactly one byte is skipped here, since the first pixels may themselves have the value of a
    // space or a line break.
    ++position;
    page.width = values[0];
    page.height = values[1];
    page.pixels.assign(data.begin() + position, data.end());
    // Keeps the buffer at width times height, the size at() indexes by; missing pixels would be
    // filled with 0, which counts as dark.
    page.pixels.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    return page;
}

// A flood fill from each dark pixel not yet seen. It uses a stack of its own, not recursion, since
// one region can cover a large part of a page. Pixels that touch only at a corner belong to the
// same region.
int darkRegions(const GreyPage& page) {
    std::vector<char> seen(page.pixels.size(), 0);
    std::vector<std::pair<int, int>> stack;
    int regions = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            if (!page.dark(x, y) ||
                seen[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)])
                continue;
            ++regions;
            stack.push_back({x, y});
            seen[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int ny = cy - 1; ny <= cy + 1; ++ny)
                    for (int nx = cx - 1; nx <= cx + 1; ++nx) {
                        if (nx < 0 || ny < 0 || nx >= page.width || ny >= page.height)
                            continue;
                        const size_t index =
                            static_cast<size_t>(ny) * static_cast<size_t>(page.width) + static_cast<size_t>(nx);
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

// Changes the variable for programs started later and libcups's setting for this process together.
// Nested switches have to end in reverse order, as each puts back the value it found.
ServerSwitch::ServerSwitch(const QByteArray& server) : own_(qgetenv("CUPS_SERVER")) {
    qputenv("CUPS_SERVER", server);
    cupsSetServer(server.constData());
}

ServerSwitch::~ServerSwitch() {
    qputenv("CUPS_SERVER", own_);
    cupsSetServer(own_.constData());
}

}  // namespace kit::testing
