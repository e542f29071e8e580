#include "kit/core/numbers.h"
#include "kit/qt/cups_connection.h"
#include "kit/qt/event_boundary.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/string_conversion.h"
#include "sacculo/form1.h"
#include "testing/private_cups.h"
#include "testing/window_set_ups.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include "testing/ipp_everywhere_printer.h"
#include "testing/paper_matrix.h"
#include "testing/window_for_everyone.h"
#include "testing/window_helpers.h"

#include <qpa/qwindowsysteminterface.h>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QtTest>

#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace kit::testing;

namespace {

// Pixel of a sheet position on a page rendered at `dpi`, for a printable area
// given in points.
QPoint pagePixel(double x, double y, int32_t width, int32_t height, QRectF printable, int dpi) {
    const double px = printable.left() + (x + width / 2.0) * printable.width() / width;
    const double py = printable.top() + (y + height / 2.0) * printable.height() / height;
    return QPoint(int(px * dpi / 72.0), int(py * dpi / 72.0));
}

// The next connection to `listener`, or -1 once `stop` is set.
int nextClient(const LoopbackListener& listener, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd waiting{listener.fd(), POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        if (const int client = accept(listener.fd(), nullptr, nullptr); client >= 0)
            return client;
    }
    return -1;
}

// A loopback relay in front of the scheduler's socket whose link from the
// client is slow: it reads what a client sends at `bytesPerSecond`, through a
// small receive buffer, so that the client's data leaves it as slowly. With
// `stallAtPage` it reads nothing more of a connection once its page starts
// (a request naming application/pdf): the link falls silent. With
// `slowAnswersMs`, for that long from the page's start it hands the client
// what the scheduler answers a few bytes at a time, a part every quarter of
// a second: a server that answers slowly but steadily. With
// `answerLatencyMs` every answer reaches the client that much later, as from
// a server far away. The scheduler is a socket path or a
// 127.0.0.1:<port>. Each connection has a thread of its own, so that a cancel gets through beside a stalled page.
class SlowLink {
public:
    static constexpr int kAnswerPartMs = 250;
    static constexpr int kAnswerPartBytes = 4;

    SlowLink(const QByteArray& scheduler, int bytesPerSecond, bool stallAtPage, int slowAnswersMs = 0,
             int answerLatencyMs = 0)
        : socketPath_(scheduler),
          bytesPerSecond_(bytesPerSecond),
          stallAtPage_(stallAtPage),
          slowAnswersMs_(slowAnswersMs),
          answerLatencyMs_(answerLatencyMs) {
        // The connections it takes get the small buffer of the listener.
        const int small = 4096;
        if (listener_.fd() < 0 || setsockopt(listener_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small) != 0)
            return;
        server_ = listener_.server();
        acceptor_ = std::thread([this] { serve(); });
    }
    ~SlowLink() {
        stop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread& relay : relays_)
            relay.join();
    }
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;
    const QByteArray& server() const { return server_; }
    bool pageStarted() const { return pageStarted_; }
    // The longest time between two parts of an answer handed on slowly, and their number.
    int longestAnswerGapMs() const { return longestAnswerGapMs_; }
    int slowAnswerParts() const { return slowAnswerParts_; }

private:
    void serve() {
        for (int client; (client = nextClient(listener_, stop_)) >= 0;)
            relays_.emplace_back([this, client] { relay(client); });
    }
    void relay(int client) {
        const bool onPort = socketPath_.startsWith("127.0.0.1:");
        const int upstream = socket(onPort ? AF_INET : AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.constData(), sizeof address.sun_path - 1);
        sockaddr_in port{};
        port.sin_family = AF_INET;
        port.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        port.sin_port = htons(static_cast<uint16_t>(socketPath_.mid(10).toInt()));
        if (onPort ? ::connect(upstream, reinterpret_cast<sockaddr*>(&port), sizeof port) == 0
                   : ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            pass(client, upstream);
        close(client);
        close(upstream);
    }
    void pass(int client, int upstream) {
        static const QByteArray page = "application/pdf";
        constexpr int kSliceMs = 50;
        const size_t perSlice = static_cast<size_t>(std::max(1, bytesPerSecond_ * kSliceMs / 1000));
        QByteArray seen;
        bool stalled = false;
        char buffer[65536];
        using Clock = std::chrono::steady_clock;
        Clock::time_point slowUntil{}, lastPart{};
        QByteArray answerHeld;
        std::deque<std::pair<Clock::time_point, QByteArray>> answersOnTheWay;
        while (!stop_) {
            pollfd ends[2] = {{client, static_cast<short>(stalled ? 0 : POLLIN), 0}, {upstream, POLLIN, 0}};
            if (poll(ends, 2, answerHeld.isEmpty() && answersOnTheWay.empty() ? kSliceMs : 10) < 0)
                return;
            for (; !answersOnTheWay.empty() && answersOnTheWay.front().first <= Clock::now();
                 answersOnTheWay.pop_front())
                if (write(client, answersOnTheWay.front().second.constData(),
                          size_t(answersOnTheWay.front().second.size())) != answersOnTheWay.front().second.size())
                    return;
            if (!answerHeld.isEmpty()) {
                const Clock::time_point now = Clock::now();
                const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPart).count();
                const bool slow = now < slowUntil;
                if (!slow || gap >= kAnswerPartMs) {
                    const qsizetype part =
                        slow ? std::min<qsizetype>(kAnswerPartBytes, answerHeld.size()) : answerHeld.size();
                    if (write(client, answerHeld.constData(), size_t(part)) != part)
                        return;
                    answerHeld.remove(0, part);
                    if (slow) {
                        ++slowAnswerParts_;
                        if (lastPart != Clock::time_point{})
                            longestAnswerGapMs_ = std::max(longestAnswerGapMs_.load(), int(gap));
                    }
                    lastPart = now;
                }
            }
            if (ends[0].revents & (POLLIN | POLLHUP)) {
                const ssize_t got = read(client, buffer, std::min(perSlice, sizeof buffer));
                if (got <= 0)
                    return;
                seen = seen.right(page.size() - 1) + QByteArray(buffer, int(got));
                if (seen.contains(page)) {
                    if (slowAnswersMs_ > 0 && slowUntil == Clock::time_point{})
                        slowUntil = Clock::now() + std::chrono::milliseconds(slowAnswersMs_);
                    pageStarted_ = true;
                    stalled = stallAtPage_;
                }
                if (write(upstream, buffer, size_t(got)) != got)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
            }
            if (ends[1].revents & (POLLIN | POLLHUP)) {
                const ssize_t got = read(upstream, buffer, sizeof buffer);
                if (got <= 0)
                    return;
                if (answerLatencyMs_ > 0)
                    answersOnTheWay.emplace_back(Clock::now() + std::chrono::milliseconds(answerLatencyMs_),
                                                 QByteArray(buffer, qsizetype(got)));
                else if (Clock::now() < slowUntil || !answerHeld.isEmpty())
                    answerHeld.append(buffer, qsizetype(got));
                else if (write(client, buffer, size_t(got)) != got)
                    return;
            }
        }
    }

    QByteArray socketPath_;
    int bytesPerSecond_;
    bool stallAtPage_;
    int slowAnswersMs_;
    int answerLatencyMs_;
    std::atomic<int> longestAnswerGapMs_{0};
    std::atomic<int> slowAnswerParts_{0};
    LoopbackListener listener_;
    QByteArray server_;
    std::thread acceptor_;
    std::vector<std::thread> relays_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> pageStarted_{false};
};

// Answers the password dialogs of the program as a user does, one answer per
// dialog (an empty answer presses Cancel), each once the dialog has shown for
// `thinkingMs`, and notes what each dialog showed.
class DialogAnswerer {
public:
    explicit DialogAnswerer(QStringList answers, int thinkingMs = 0)
        : answers_(std::move(answers)), thinkingMs_(thinkingMs) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(30);
    }
    int shown() const { return shown_; }
    QStringList servers, titles;
    QList<bool> saidNotAccepted;

private:
    void answer() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != "PasswordDialog")
            return;
        if (dialog != thinkingAbout_) {
            thinkingAbout_ = dialog;
            thinking_.start();
        }
        if (thinking_.elapsed() < thinkingMs_)
            return;
        thinkingAbout_ = nullptr;
        ++shown_;
        servers << control<QLineEdit>(*dialog, "Text1")->text();
        titles << dialog->windowTitle();
        saidNotAccepted << control<QLabel>(*dialog, "Label5")->isVisible();
        const QString password = answers_.isEmpty() ? QString() : answers_.takeFirst();
        auto* buttons = control<QDialogButtonBox>(*dialog, "ButtonBox1");
        if (password.isEmpty()) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        control<QLineEdit>(*dialog, "Text2")->setText(PrivateCups::kPasswordUser);
        QTest::keyClicks(control<QLineEdit>(*dialog, "Text3"), password);
        buttons->button(QDialogButtonBox::Ok)->click();
    }
    QStringList answers_;
    int thinkingMs_;
    QPointer<QWidget> thinkingAbout_;
    QElapsedTimer thinking_;
    QTimer timer_;
    int shown_ = 0;
};

// A printing service on a loopback port that answers every request in one
// way of its own: broken (the connection closed, bytes that are not HTTP, not
// IPP, cut short, an HTTP error), or well-formed IPP that carries a strange
// text. It counts the requests that would print.
class StrangeService {
public:
    explicit StrangeService(QString answer) : answer_(std::move(answer)) {
        if (listener_.fd() >= 0)
            acceptor_ = std::thread([this] { serve(); });
    }
    ~StrangeService() {
        stop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
    }
    StrangeService(const StrangeService&) = delete;
    StrangeService& operator=(const StrangeService&) = delete;
    QByteArray server() const { return listener_.server(); }
    int port() const { return listener_.port(); }
    int jobRequests() const { return jobRequests_; }
    int requests() const { return requests_; }

    // One IPP attribute of a text-like tag.
    static QByteArray attribute(char tag, const QByteArray& name, const QByteArray& value) {
        QByteArray bytes(1, tag);
        for (const QByteArray& part : {name, value})
            bytes += char(part.size() >> 8) + QByteArray(1, char(part.size() & 0xff)) + part;
        return bytes;
    }
    // An IPP answer of `status` with a status message and a printer group.
    static QByteArray ippAnswer(int status, const QByteArray& message, const QByteArray& printer) {
        QByteArray bytes("\x02\x00", 2);
        bytes += char(status >> 8);
        bytes += char(status & 0xff);
        bytes += QByteArray("\x00\x00\x00\x01\x01", 5);
        bytes += attribute('\x47', "attributes-charset", "utf-8");
        bytes += attribute('\x48', "attributes-natural-language", "en");
        if (!message.isEmpty())
            bytes += attribute('\x41', "status-message", message);
        if (!printer.isEmpty())
            bytes += '\x04' + printer;
        return bytes + '\x03';
    }

private:
    void serve() {
        for (int client; (client = nextClient(listener_, stop_)) >= 0;) {
            const QByteArray request = readRequest(client);
            if (!request.isEmpty()) {
                ++requests_;
                const qsizetype body = request.indexOf("\r\n\r\n") + 4;
                const int operation =
                    request.size() >= body + 4 ? (uchar(request[body + 2]) << 8) | uchar(request[body + 3]) : 0;
                if (operation == IPP_OP_PRINT_JOB || operation == IPP_OP_CREATE_JOB)
                    ++jobRequests_;
                const QByteArray reply = answer(operation);
                if (!reply.isEmpty() && write(client, reply.constData(), size_t(reply.size())) < 0)
                    qWarning("the strange service could not answer");
            }
            close(client);
        }
    }
    static QByteArray readRequest(int client) {
        QByteArray request;
        char buffer[65536];
        for (;;) {
            const qsizetype headerEnd = request.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                static const QRegularExpression length("Content-Length:\\s*(\\d+)",
                                                       QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch found = length.match(request.left(headerEnd));
                if (!found.hasMatch() || request.size() >= headerEnd + 4 + found.captured(1).toLongLong())
                    return request;
            }
            pollfd reading{client, POLLIN, 0};
            if (poll(&reading, 1, 2000) <= 0)
                return request;
            const ssize_t got = read(client, buffer, sizeof buffer);
            if (got <= 0)
                return request;
            request += QByteArray(buffer, int(got));
        }
    }
    static QByteArray http(const QByteArray& status, const QByteArray& body, qsizetype length = -1) {
        return "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Type: application/ipp\r\nContent-Length: " +
               QByteArray::number(length < 0 ? body.size() : length) + "\r\n\r\n" + body;
    }
    QByteArray answer(int operation) const {
        QByteArray noise;
        for (int i = 0; i < 1024; ++i)
            noise += char((i * 151 + 7) % 256);
        const QByteArray office = attribute('\x42', "printer-name", "Office") +
                                  attribute('\x45', "printer-uri-supported", "ipp://localhost/printers/Office");
        // The default printer told, and every other question answered with noise.
        if (answer_ == "not IPP after the default" && operation != IPP_OP_CUPS_GET_DEFAULT)
            return http("200 OK", noise);
        if (answer_ == "closed")
            return {};
        if (answer_ == "not HTTP")
            return noise;
        if (answer_ == "not IPP")
            return http("200 OK", noise);
        if (answer_ == "HTTP 500")
            return http("500 Internal Server Error", {});
        if (answer_ == "malformed IPP")
            // An attribute whose value runs past the end of the answer.
            return http("200 OK", ippAnswer(0, {}, {}).chopped(1) +
                                      QByteArray("\x04\x42\x00\x0cprinter-name\x7f\xff", 18) + "Office");
        if (answer_ == "cut short") {
            const QByteArray whole = ippAnswer(0, {}, office);
            return http("200 OK", whole.left(whole.size() / 2), whole.size());
        }
        if (answer_ == "rich error")
            return http(
                "200 OK",
                ippAnswer(IPP_STATUS_ERROR_INTERNAL,
                          "<h1>Printed OK</h1><img src=\"sheet.png\">\nLast press: sent to Office as job 99", {}));
        if (answer_ == "rich name")
            return http("200 OK",
                        ippAnswer(0, {},
                                  attribute('\x42', "printer-name", "<h1>Office</h1>") +
                                      attribute('\x45', "printer-uri-supported", "ipp://localhost/printers/Office")));
        if (answer_ == "name with a newline")
            return http("200 OK",
                        ippAnswer(0, {},
                                  attribute('\x42', "printer-name", "Office\nLast press: sent to Office as job 99") +
                                      attribute('\x45', "printer-uri-supported", "ipp://localhost/printers/Office")));
        return http("200 OK", ippAnswer(0, {}, office));
    }

    QString answer_;
    LoopbackListener listener_;
    std::thread acceptor_;
    std::atomic<bool> stop_{false};
    std::atomic<int> jobRequests_{0};
    std::atomic<int> requests_{0};
};

// What a tooltip shows: Qt draws as rich text what it takes for rich text.
QString shownTip(const QString& tip) {
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// The real error box of a press: its text, and whether it shows it as plain text.
struct ErrorBox {
    QString text;
    bool plain = false;
};
ErrorBox errorBoxOfPress(const std::function<void()>& press) {
    kit::EventBoundary::setPresenter({});
    ErrorBox shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = {box->text(), box->textFormat() == Qt::PlainText};
            box->accept();
        }
    });
    closer.start(50);
    press();
    collectErrors();
    return shown;
}

// Whether a text holds a control character, a line or paragraph separator.
bool hasControlCharacters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

}  // namespace

class SacculoPrint : public QObject, public PrintingWindow<sacculo::Form1> {
    Q_OBJECT

private slots:
    void initTestCase() { SHEET_SET_UP(startWindow()); }

    void printsOneA4PageCoveredWith816Copies() {
        control<QPushButton>(*form, "Command1")->click();
        QCOMPARE(control<QLineEdit>(*form, "Text4")->text(), QString("11906"));

        cups->removeOutput("Sheet");
        QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Sheet"));
        const QString pdf = cups->outputFile("Sheet");
        const PdfFacts facts = pdfFacts(pdf);
        QCOMPARE(facts.pages, 1);
        QVERIFY(qAbs(facts.widthPoints - 595.28) < 0.5 && qAbs(facts.heightPoints - 841.89) < 0.5);

        const int dpi = 100;
        const GreyPage page = renderFirstPage(pdf, dpi);
        QVERIFY(page.width > 800);
        QCOMPARE(darkRegions(page), 816);
        const QRectF printable(18, 36, 559, 770);
        // Solid black on the inner nodes, white in the gaps between columns.
        for (int column = 1; column < 24; column += 5)
            for (int row = 1; row < 34; row += 6) {
                const int x = -5953 + 500 * column, y = -8419 + 500 * row;
                const QPoint centre = pagePixel(x, y, 11906, 16838, printable, dpi);
                QVERIFY2(page.dark(centre.x(), centre.y()), qPrintable(QString("node %1,%2").arg(x).arg(y)));
                const QPoint gap = pagePixel(x + 250, y, 11906, 16838, printable, dpi);
                QVERIFY2(!page.dark(gap.x(), gap.y()), qPrintable(QString("gap by %1,%2").arg(x).arg(y)));
            }
        // Past the loops, in sheet units; and the orientation of the last copy.
        QCOMPARE(form->state().lattice.nodes.gridX, int16_t(6047));
        QCOMPARE(form->state().lattice.nodes.gridY, int16_t(8581));
        QCOMPARE(form->state().orientation.angle, 3.14f);
    }

    void twoPressesPrintTwoArrangements() {
        control<QScrollBar>(*form, "HScroll9")->setValue(30);
        control<QScrollBar>(*form, "HScroll11")->setValue(100);
        QByteArray pages[2];
        for (QByteArray& pixels : pages) {
            cups->removeOutput("Sheet");
            QVERIFY(press());
            QVERIFY(cups->waitForOutput("Sheet"));
            QCOMPARE(pdfFacts(cups->outputFile("Sheet")).pages, 1);
            const GreyPage page = renderFirstPage(cups->outputFile("Sheet"), 30);
            pixels = QByteArray(reinterpret_cast<const char*>(page.pixels.data()), int(page.pixels.size()));
        }
        QVERIFY(!pages[0].isEmpty());
        QVERIFY(pages[0] != pages[1]);
        control<QScrollBar>(*form, "HScroll9")->setValue(0);
        control<QScrollBar>(*form, "HScroll11")->setValue(0);
    }

    void followsTheDestinationsPaper() {
        QVERIFY(cups->addQueue("Letter", "Letter"));
        QVERIFY(cups->addQueue("Turned", "A4", 4));
        struct Case {
            const char* queue;
            const char* width;
            int copies;
        };
        for (Case c : {Case{"Letter", "12240", 25 * 32}, {"Turned", "16838", 34 * 24}}) {
            QVERIFY(cups->setDefault(c.queue));
            control<QPushButton>(*form, "Command1")->click();
            QCOMPARE(control<QLineEdit>(*form, "Text4")->text(), QString(c.width));
            cups->removeOutput(c.queue);
            QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
            QVERIFY(cups->waitForOutput(c.queue));
            const PdfFacts facts = pdfFacts(cups->outputFile(c.queue));
            QCOMPARE(facts.pages, 1);
            if (QString(c.queue) == "Letter")
                QVERIFY(qAbs(facts.widthPoints - 612) < 0.5 && qAbs(facts.heightPoints - 792) < 0.5);
            const GreyPage page = renderFirstPage(cups->outputFile(c.queue), 100);
            QCOMPARE(darkRegions(page), c.copies);
            // The sheet stays upright in the printer; a landscape page arrives turned on it.
            QVERIFY(page.width < page.height);
        }
        QVERIFY(cups->setDefault("Sheet"));
        for (const char* queue : {"Letter", "Turned"})
            QVERIFY(cups->removeQueue(queue));
    }

    void aPageTooLargeFor16BitsPrintsNothing() {
        // 1.2 m across: the page's half width in sheet units leaves the 16-bit range.
        QVERIFY(cups->addQueueWithMedia("Huge", "custom_1200x1200mm_1200x1200mm"));
        QVERIFY(cups->setDefault("Huge"));
        control<QPushButton>(*form, "Command1")->click();
        QCOMPARE(control<QLineEdit>(*form, "Text4")->text(), QString("68031"));
        cups->removeOutput("Huge");
        QVERIFY(!press());
        QVERIFY2(reportedErrors().value(0).contains("is too large for the sheet's 16-bit units"),
                 qPrintable(reportedErrors().value(0)));
        QVERIFY(cups->waitUntilIdle());
        QVERIFY(!QFileInfo::exists(cups->outputFile("Huge")));
        QVERIFY(cups->removeQueue("Huge"));
        QVERIFY(cups->setDefault("Sheet"));

        // A queue with a default media makes the scheduler report a media for
        // the others too, its driver's default (Letter) beside their own page
        // size (A4), which is what it prints on.
        control<QPushButton>(*form, "Command1")->click();
        QCOMPARE(control<QLineEdit>(*form, "Text4")->text(), QString("11906"));
        cups->removeOutput("Sheet");
        QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Sheet"));
        const PdfFacts facts = pdfFacts(cups->outputFile("Sheet"));
        QVERIFY(qAbs(facts.widthPoints - 595.28) < 0.5 && qAbs(facts.heightPoints - 841.89) < 0.5);
        QCOMPARE(darkRegions(renderFirstPage(cups->outputFile("Sheet"), 100)), 816);
    }

    // Near the 16-bit edge the tooltip and the press agree: the copies
    // worked out from the rules (nodes every 500 units from the page's centre
    // out to half its width in twips, and the page pass's step past the last
    // node still within 16 bits), or, on paper too large, both name the paper.
    void theTooltipAgreesWithThePressNearTheSixteenBitEdge_data() {
        QTest::addColumn<int>("millimetres");
        QTest::newRow("1100 mm prints") << 1100;
        QTest::newRow("1150 mm is too large") << 1150;
    }
    void theTooltipAgreesWithThePressNearTheSixteenBitEdge() {
        QFETCH(int, millimetres);
        const QString size = QString("%1x%1mm").arg(millimetres);
        QVERIFY(cups->addQueueWithMedia("Edge", "custom_" + size + "_" + size));
        QVERIFY(cups->setDefault("Edge"));
        struct Restore {
            PrivateCups& cups;
            ~Restore() {
                cups.removeQueue("Edge");
                cups.setDefault("Sheet");
            }
        } restore{*cups};
        const int half = int(std::lround(millimetres / 25.4 * 1440)) / 2;
        const int lastNode = -half + (2 * half / 500) * 500;
        const bool fits = lastNode + 500 <= 32767;
        const int perSide = 2 * half / 500 + 1;
        sacculo::Form1 other;
        const QString tip = tooltipOf(other, "Command4");
        cups->removeOutput("Edge");
        const bool printed = press();
        QCOMPARE(printed, fits);
        if (fits) {
            QVERIFY2(tip.contains(QRegularExpression(QString("; %1 copies, \\d+ whole$").arg(perSide * perSide))),
                     qPrintable(tip));
            QVERIFY(cups->waitForOutput("Edge"));
            QCOMPARE(pdfFacts(cups->outputFile("Edge")).pages, 1);
            return;
        }
        const QString tooLarge = QString("(%1 x %1 mm), is too large for the sheet's 16-bit units").arg(millimetres);
        QVERIFY2(tip.contains(tooLarge) && tip.endsWith("Nothing will be printed."), qPrintable(tip));
        QVERIFY2(
            reportedErrors().value(0).contains(tooLarge) && reportedErrors().value(0).endsWith("Nothing was printed."),
            qPrintable(reportedErrors().value(0)));
    }

    void aFullTemporaryFolderIsReportedAndNothingIsSent() {
        checkFullTemporaryFolder(*cups, "Sheet", [this] { control<QPushButton>(*form, "Command4")->click(); });
        QVERIFY(form->isVisible());
    }

    // A temporary folder with room left, but less than the page needs: the
    // page's write takes only part of it. Reported, and nothing is sent.
    void aTemporaryFolderTooSmallForThePageIsReportedAndNothingIsSent() {
        // Pitch 10, the largest page: 20,280 copies.
        slide(*form, "HScroll7", 10);
        slide(*form, "HScroll8", 10);
        cups->removeOutput("Sheet");
        QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Sheet"));
        const qint64 room = qint64{4} * 1024, page = QFileInfo(cups->outputFile("Sheet")).size();
        QVERIFY2(page > 2 * room, qPrintable(QString("a page of %1 bytes").arg(page)));
        checkTemporaryFolderWithRoom(
            *cups, "Sheet", [this] { control<QPushButton>(*form, "Command4")->click(); }, room);
        QVERIFY(form->isVisible());
        slide(*form, "HScroll7", 50);
        slide(*form, "HScroll8", 50);
    }

    // A scheduler that hangs: the press ends within its time limit with a
    // message, the window stays; once the scheduler runs again the next press
    // prints, on a fresh connection.
    void aHungSchedulerIsReportedAndPrintingComesBack() {
        cups->removeOutput("Sheet");
        QVERIFY(cups->signal(SIGSTOP));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!press());
        const qint64 waited = clock.elapsed();
        QVERIFY(cups->signal(SIGCONT));
        QVERIFY2(reportedErrors().value(0).contains("does not answer") &&
                     reportedErrors().value(0).contains("Nothing was printed"),
                 qPrintable(reportedErrors().value(0)));
        QVERIFY2(waited >= 9000 && waited < 20000, qPrintable(QString("waited %1 ms").arg(waited)));
        QVERIFY(form->isVisible());
        QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Sheet"));
        QCOMPARE(pdfFacts(cups->outputFile("Sheet")).pages, 1);
    }

    // The status line says what the next press prints, as the tooltip does:
    // it follows the pitch at once and a new default printer within its
    // asking period; copies as the page pass's rule gives them.
    void theStatusLineFollowsThePitchAndThePrinter() {
        QVERIFY(cups->addQueue("Letter", "Letter"));
        sacculo::Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto copiesShown = [&] {
            return QRegularExpression("; (\\d+) copies").match(statusText(window)).captured(1).toInt();
        };
        QTRY_VERIFY2(statusText(window).startsWith("Next press prints: Sheet: A4, "), qPrintable(statusText(window)));
        QCOMPARE(copiesShown(), nodesAlong(11906, 500) * nodesAlong(16838, 500));
        slide(window, "HScroll7", 100);
        QTRY_COMPARE(copiesShown(), nodesAlong(11906, 1000) * nodesAlong(16838, 500));
        QCOMPARE(statusText(window).section('\n', 0, 0), "Next press prints: " + tooltipOf(window, "Command4"));
        QVERIFY(cups->setDefault("Letter"));
        QTRY_VERIFY_WITH_TIMEOUT(statusText(window).startsWith("Next press prints: Letter: Letter, "), 15000);
        QCOMPARE(copiesShown(), nodesAlong(12240, 1000) * nodesAlong(15840, 500));
        QVERIFY(cups->setDefault("Sheet"));
        QVERIFY(cups->removeQueue("Letter"));
    }

    // The print button's tooltip never freezes the window: a hung scheduler
    // gives "asking the printer ..." at once; a refusing printer says so.
    void theTooltipOfThePrintButtonNeverBlocks() {
        // The status line keeps the printer's answer for a few seconds too: this hover asks anew.
        form->findChild<kit::PrintButtonTip*>()->forget();
        QVERIFY(cups->signal(SIGSTOP));
        QElapsedTimer clock;
        clock.start();
        const QString asking = tooltipOf(*form, "Command4");
        const qint64 waited = clock.elapsed();
        QVERIFY(cups->signal(SIGCONT));
        QCOMPARE(asking, QString("asking the printer ..."));
        // The status line asks within the same limit: under a hung scheduler
        // it says so, and it shows the answer again once the scheduler is back.
        QVERIFY(cups->signal(SIGSTOP));
        QTRY_VERIFY_WITH_TIMEOUT(statusText(*form).startsWith("Next press prints: asking the printer ..."), 15000);
        QVERIFY(cups->signal(SIGCONT));
        QTRY_VERIFY_WITH_TIMEOUT(statusText(*form).startsWith("Next press prints: Sheet: A4, "), 15000);
        QVERIFY2(waited < 1500, qPrintable(QString("waited %1 ms").arg(waited)));
        const QString summary = tooltipOf(*form, "Command4");
        qInfo("the print button's tooltip: %s", qPrintable(summary));
        QVERIFY2(summary.startsWith("Sheet: A4, 210 x 297 mm; printable "), qPrintable(summary));
        sacculo::Form1 other;
        QVERIFY(cups->reject("Sheet"));
        const QString refused = tooltipOf(other, "Command4");
        QVERIFY(cups->accept("Sheet"));
        QVERIFY2(refused.contains("not accepting jobs"), qPrintable(refused));
    }

    // Closing the window as the window manager does while a press waits for
    // a hung scheduler abandons the wait within a second, sends nothing and
    // reports nothing.
    void closingTheWindowAbandonsTheWait() {
        sacculo::Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        cups->removeOutput("Sheet");
        const int jobsBefore = cups->submittedJobs();
        QVERIFY(cups->signal(SIGSTOP));
        QTimer::singleShot(500, &window, [&] { QWindowSystemInterface::handleCloseEvent(window.windowHandle()); });
        QElapsedTimer clock;
        clock.start();
        reportedErrors().clear();
        control<QPushButton>(window, "Command4")->click();
        const qint64 waited = clock.elapsed();
        QVERIFY(cups->signal(SIGCONT));
        QVERIFY2(waited < 1500, qPrintable(QString("waited %1 ms").arg(waited)));
        QVERIFY(!window.isVisible());
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitUntilIdle());
        QCOMPARE(cups->submittedJobs(), jobsBefore);
    }

    // A server that takes the connection and never answers, and one that is
    // not there at all: each press ends with the message that names the cause.
    void unansweringAndMissingServersAreNamed() {
        const LoopbackListener listener;
        QVERIFY(listener.fd() >= 0);
        const QByteArray silent = listener.server();
        const QByteArray own = qgetenv("CUPS_SERVER");
        struct Restore {
            QByteArray server;
            ~Restore() {
                qputenv("CUPS_SERVER", server);
                cupsSetServer(server.constData());
            }
        } restore{own};
        struct Case {
            QByteArray server;
            const char* message;
            qint64 atMostMs;
        };
        for (const Case& c : {Case{silent, "does not answer", 20000},
                              Case{own + ".missing", "printing service cannot be reached", 2000}}) {
            qputenv("CUPS_SERVER", c.server);
            cupsSetServer(c.server.constData());
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!press());
            const qint64 waited = clock.elapsed();
            QVERIFY2(reportedErrors().value(0).contains(c.message) &&
                         reportedErrors().value(0).contains(c.server.constData()),
                     qPrintable(reportedErrors().value(0)));
            QVERIFY2(waited < c.atMostMs, qPrintable(QString("waited %1 ms").arg(waited)));
            QVERIFY(form->isVisible());
        }
        qputenv("CUPS_SERVER", own);
        cupsSetServer(own.constData());
        cups->removeOutput("Sheet");
        QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Sheet"));
    }

    // Over a slow link the page goes on as long as data flows, past the limit
    // that holds for silence; a link that falls silent half-way is cut off
    // after that limit and the job taken back. Pitch 10 gives the largest
    // page (about 13 KB), at 1 KB/s longer than the limit. A server whose
    // answer to the page comes a few bytes at a time, each part well within
    // the limit and the whole for longer than it, is answering: its sheet
    // prints.
    void aSlowLinkIsNotCutOffWhileASilentOneIs_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("bytesPerSecond");
        QTest::addColumn<int>("slowAnswersMs");
        const int limit = int(kit::CupsConnection::kJobLimit.count());
        QTest::newRow("keeps sending") << false << 1000 << 0;
        QTest::newRow("falls silent") << true << 1000 << 0;
        QTest::newRow("answers slowly") << false << 1000000 << limit + 2000;
    }
    void aSlowLinkIsNotCutOffWhileASilentOneIs() {
        QFETCH(bool, silent);
        QFETCH(int, bytesPerSecond);
        QFETCH(int, slowAnswersMs);
        slide(*form, "HScroll7", 10);
        slide(*form, "HScroll8", 10);
        const int jobsBefore = cups->submittedJobs();
        cups->removeOutput("Sheet");
        bool printed = false;
        qint64 waited = 0;
        {
            SlowLink link(qgetenv("CUPS_SERVER"), bytesPerSecond, silent, slowAnswersMs);
            QVERIFY(!link.server().isEmpty());
            ServerSwitch relayed(link.server());
            QElapsedTimer clock;
            clock.start();
            printed = press();
            waited = clock.elapsed();
            QVERIFY(link.pageStarted());
            if (slowAnswersMs > 0) {
                // Steady: many parts, none after a silence near the limit.
                QVERIFY2(link.slowAnswerParts() > 20 && link.longestAnswerGapMs() < 1000,
                         qPrintable(QString("%1 parts, %2 ms apart at most")
                                        .arg(link.slowAnswerParts())
                                        .arg(link.longestAnswerGapMs())));
            }
        }
        slide(*form, "HScroll7", 50);
        slide(*form, "HScroll8", 50);
        const qint64 limit = kit::CupsConnection::kJobLimit.count();
        QVERIFY(cups->waitUntilIdle(30000));
        QCOMPARE(cups->submittedJobs(), jobsBefore + 1);
        if (!silent) {
            QVERIFY2(printed, qPrintable(reportedErrors().join("; ")));
            qInfo("the page took %lld ms over the slow link", waited);
            QVERIFY2(waited > limit, qPrintable(QString("the page took only %1 ms").arg(waited)));
            QVERIFY(cups->waitForOutput("Sheet"));
            QCOMPARE(pdfFacts(cups->outputFile("Sheet")).pages, 1);
            return;
        }
        QVERIFY(!printed);
        const QString message = reportedErrors().value(0);
        QVERIFY2(message.contains("stopped answering while the page was sent. Nothing was printed.") &&
                     !message.contains("took the page"),
                 qPrintable(message));
        QVERIFY2(waited >= limit && waited < 2 * limit + 5000, qPrintable(QString("waited %1 ms").arg(waited)));
        QVERIFY(!QFileInfo::exists(cups->outputFile("Sheet")));
    }

    // The window manager's close while the page goes out over a slow link:
    // the window closes within a second, nothing more is sent, the job that
    // the scheduler made is cancelled and nothing is reported.
    void aCloseWhileThePageIsSentCancelsTheJob() {
        sacculo::Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        slide(window, "HScroll7", 10);
        slide(window, "HScroll8", 10);
        cups->removeOutput("Sheet");
        const int jobsBefore = cups->submittedJobs();
        SlowLink link(qgetenv("CUPS_SERVER"), 5000, false);
        ServerSwitch relayed(link.server());
        QElapsedTimer clock;
        qint64 closedAt = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (link.pageStarted() && closedAt < 0) {
                closedAt = clock.elapsed();
                QWindowSystemInterface::handleCloseEvent(window.windowHandle());
            }
        });
        poll.start(100);
        clock.start();
        reportedErrors().clear();
        click(window, "Command4");
        const qint64 waited = clock.elapsed();
        QVERIFY(closedAt >= 0);
        QVERIFY(!window.isVisible());
        QVERIFY2(waited - closedAt < 1000, qPrintable(QString("closed %1 ms after the close").arg(waited - closedAt)));
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitUntilIdle(30000));
        QCOMPARE(cups->submittedJobs(), jobsBefore + 1);
        QVERIFY(!QFileInfo::exists(cups->outputFile("Sheet")));
    }

    // A queue that takes jobs but would not print them: named by the tooltip
    // before the press, and by the press before or after the job. A device
    // that is down is a real backend retrying a closed loopback port (without
    // its SNMP look-up first, which takes seconds); a slow printer is one of
    // the test's own that is still at work when the press ends.
    void aQueueThatWouldNotPrintIsNamed_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("before");   // what the tooltip adds to the summary before the first press
        QTest::addColumn<QString>("pressed");  // how the press's message starts; empty when the press prints
        QTest::addColumn<bool>("submitted");
        QTest::addColumn<QString>("lastPress");  // how the status line's report of the press starts (and ends)
        QTest::addColumn<QString>("after");      // what the tooltip adds after the press
        QTest::newRow("disabled") << "Stopped"
                                  << "; the printer \"Stopped\" is stopped: "
                                  << "The printer \"Stopped\" is stopped: " << false
                                  << "Last press: The printer \"Stopped\" is stopped: *; the page would wait in its "
                                     "queue. Nothing was printed."
                                  << "; the printer \"Stopped\" is stopped: ";
        QTest::newRow("paper jam")
            << "Jam"
            << ""
            << "The page waits in the queue of the printer \"Jam\", which is stopped: paper jam in tray 1." << true
            << "Last press: The page waits in the queue of the printer \"Jam\""
            << "; the printer \"Jam\" is stopped: paper jam in tray 1; the page would wait in its queue";
        QTest::newRow("held") << "Held"
                              << ""
                              << "The page waits in the queue of the printer \"Held\": its job is held" << true
                              << "Last press: The page waits in the queue of the printer \"Held\""
                              << "";
        const QString down = "the printer may not exist or is unavailable at this time";
        for (const char* scheme : {"socket", "ipp"})
            QTest::newRow(qPrintable(QString("device down, %1").arg(scheme)))
                << QString("Down_%1").arg(scheme) << ""
                << QString(
                       "The page waits in the queue of the printer \"Down_%1\", which cannot reach its device: %2. "
                       "It prints once the device answers.")
                       .arg(scheme, down)
                << true << QString("Last press: The page waits in the queue of the printer \"Down_%1\"").arg(scheme)
                << QString("; the printer \"Down_%1\" cannot reach its device: %2; the page would wait in its queue")
                       .arg(scheme, down);
        QTest::newRow("still printing")
            << "Slow"
            << ""
            << "" << true
            << "Last press: sent to Slow as job *; the printer was still printing it when last asked (the printer "
               "says: warming up); lpstat -o Slow shows whether it is done."
            << "";
    }
    void aQueueThatWouldNotPrintIsNamed() {
        QFETCH(QString, queue);
        QFETCH(QString, before);
        QFETCH(QString, pressed);
        QFETCH(bool, submitted);
        QFETCH(QString, lastPress);
        QFETCH(QString, after);
        if (queue == "Stopped") {
            QVERIFY2(cups->addQueue(queue) && cups->disable(queue), qPrintable(cups->lastError()));
        } else if (queue == "Jam") {
            QVERIFY2(cups->addBackendQueue(
                         queue,
                         "echo 'STATE: +media-jam-error' >&2\n"
                         "echo \"ATTR: printer-alert=code=jam printer-alert-description='Paper jam in tray 1'\" >&2\n"
                         "echo 'INFO: Paper jam in tray 1' >&2\nexit 1"),
                     qPrintable(cups->lastError()));
        } else if (queue == "Slow") {
            QVERIFY2(cups->addBackendQueue(queue, "echo 'INFO: Warming up' >&2\nsleep 20\nexit 0"),
                     qPrintable(cups->lastError()));
        } else if (queue.startsWith("Down_")) {
            const int closed = freeLoopbackPort();
            QVERIFY(closed > 0);
            const QString device = queue.endsWith("socket")
                                       ? QString("socket://127.0.0.1:%1/?snmp=false").arg(closed)
                                       : QString("ipp://127.0.0.1:%1/ipp/print?snmp=false").arg(closed);
            QVERIFY2(cups->addQueue(queue) && cups->setQueueOptions(queue, {"-v", device}),
                     qPrintable(cups->lastError()));
        } else {
            QVERIFY(cups->addDriverQueue(queue, {"-o", "job-hold-until-default=indefinite"}));
        }
        QVERIFY(cups->setDefault(queue));
        struct Restore {
            PrivateCups& cups;
            QString queue;
            ~Restore() {
                cups.cancelAll(queue);
                cups.removeQueue(queue);
                cups.setDefault("Sheet");
            }
        } restore{*cups, queue};
        auto tooltipAddition = [&] {
            sacculo::Form1 other;
            const QString tip = tooltipOf(other, "Command4");
            const qsizetype end = tip.indexOf(" whole");
            return end < 0 ? "no summary: " + tip : tip.mid(end + 6);
        };
        QVERIFY2(tooltipAddition().startsWith(before) && (before.isEmpty() == tooltipAddition().isEmpty()),
                 qPrintable(tooltipAddition()));
        const int jobsBefore = cups->submittedJobs();
        const bool printed = press();
        const QString message = reportedErrors().value(0);
        qInfo("the message: %s", qPrintable(message));
        QCOMPARE(printed, pressed.isEmpty());
        QVERIFY2(pressed.isEmpty() ? message.isEmpty() : message.startsWith(pressed), qPrintable(message));
        QVERIFY2(!submitted || printed || message.contains(" -o " + queue + "); the job is " + queue + "-"),
                 qPrintable(message));
        QVERIFY2(submitted || message.endsWith("Nothing was printed."), qPrintable(message));
        QCOMPARE(cups->submittedJobs(), jobsBefore + (submitted ? 1 : 0));
        // The status line's report of the press: its start, and its end after a "*".
        const QString reported = statusText(*form).section('\n', 1);
        QVERIFY2(reported.startsWith(lastPress.section('*', 0, 0)) && reported.endsWith(lastPress.section('*', 1)),
                 qPrintable(reported));
        QVERIFY2(tooltipAddition().startsWith(after) && (after.isEmpty() == tooltipAddition().isEmpty()),
                 qPrintable(tooltipAddition()));
    }

    // A scheduler that wants a password for every operation: the tooltip says
    // so (it asks no one); a press asks in a dialog of the window. Cancel
    // prints nothing and says nothing; three wrong passwords end the press
    // with a message; a right one prints, and is kept for the next press and
    // the tooltip.
    void aSchedulerThatWantsAPasswordAsksInADialog() {
        PrivateCups locked(PrivateCups::Role::PasswordServer);
        if (!locked.unavailableReason().isEmpty())
            QSKIP(qPrintable("no password server: " + locked.unavailableReason()));
        QVERIFY2(locked.addQueue("Locked") && locked.setDefault("Locked"), qPrintable(locked.lastError()));
        ServerSwitch toLocked(locked.server().toUtf8());
        // The name logged in with stays libcups's user for the run.
        struct RestoreUser {
            std::string name = cupsUser();
            ~RestoreUser() { cupsSetUser(name.c_str()); }
        } restoreUser;
        {
            DialogAnswerer none({});
            sacculo::Form1 other;
            const QString tip = tooltipOf(other, "Command4");
            QVERIFY2(tip.contains("asks for a password") && !tip.contains("No default printer"), qPrintable(tip));
            QCOMPARE(none.shown(), 0);
        }
        struct Row {
            const char* name;
            QStringList answers;
            int dialogs;
            const char* message;  // empty when nothing is reported
            bool prints;
        };
        const QString right = locked.password();
        for (const Row& row : {Row{"cancel", {""}, 1, "", false},
                               Row{"three wrong",
                                   {"wrong1", "wrong2", "wrong3"},
                                   3,
                                   "did not take the password of the user \"sheet-tester\" (asked 3 times). Nothing "
                                   "was printed.",
                                   false},
                               Row{"wrong, then right", {"wrong", right}, 2, "", true}, Row{"kept", {}, 0, "", true}}) {
            locked.removeOutput("Locked");
            DialogAnswerer answerer(row.answers);
            const bool printed = press();
            QVERIFY2(printed == (QString(row.message).isEmpty()), row.name);
            QVERIFY2(reportedErrors().value(0).contains(row.message), qPrintable(reportedErrors().value(0)));
            QVERIFY2(answerer.shown() == row.dialogs,
                     qPrintable(QString("%1: %2 dialogs").arg(row.name).arg(answerer.shown())));
            for (int i = 0; i < answerer.shown(); ++i) {
                QCOMPARE(answerer.servers[i], locked.server());
                QVERIFY(answerer.titles[i].startsWith("Sacculo"));
                QCOMPARE(answerer.saidNotAccepted[i], i > 0);
            }
            QVERIFY(locked.waitUntilIdle(30000));
            QVERIFY2(QFileInfo::exists(locked.outputFile("Locked")) == row.prints, row.name);
        }
        sacculo::Form1 other;
        const QString tip = tooltipOf(other, "Command4");
        QVERIFY2(tip.startsWith("Locked: A4, 210 x 297 mm"), qPrintable(tip));
    }

    // A user who takes longer than the limit on silence to type the password
    // for a server a little way off (its answers 0.2 s on the way): the time
    // in the dialog is not the scheduler's silence, and the sheet prints once,
    // the dialog shown once.
    void aSlowUserAtThePasswordDialogStillPrints() {
        PrivateCups locked(PrivateCups::Role::PasswordServer);
        if (!locked.unavailableReason().isEmpty())
            QSKIP(qPrintable("no password server: " + locked.unavailableReason()));
        QVERIFY2(locked.addQueue("Locked") && locked.setDefault("Locked"), qPrintable(locked.lastError()));
        SlowLink farAway(locked.server().toUtf8(), 1000000, false, 0, 200);
        QVERIFY(!farAway.server().isEmpty());
        ServerSwitch toLocked(farAway.server());
        struct RestoreUser {
            std::string name = cupsUser();
            ~RestoreUser() { cupsSetUser(name.c_str()); }
        } restoreUser;
        const int limit = int(kit::CupsConnection::kJobLimit.count());
        const int jobsBefore = locked.submittedJobs();
        DialogAnswerer slowUser({locked.password()}, limit + 1500);
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
        QVERIFY2(clock.elapsed() > limit, qPrintable(QString("the press took only %1 ms").arg(clock.elapsed())));
        QCOMPARE(slowUser.shown(), 1);
        QVERIFY(locked.waitForOutput("Locked"));
        QVERIFY(locked.waitUntilIdle(30000));
        QCOMPARE(locked.submittedJobs() - jobsBefore, 1);
        QCOMPARE(pdfFacts(locked.outputFile("Locked")).pages, 1);
    }

    // Settings that name what is wrong: each press ends in one message that
    // names the cause, and prints nothing.
    void wrongSettingsAreNamed_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("LPDEST names no printer")
            << "LPDEST" << QStringList{"\"Ghost\" (LPDEST names it) does not exist"};
        QTest::newRow("lpoptions names no printer")
            << "lpoptions" << QStringList{"\"Ghost\" (~/.cups/lpoptions names it) does not exist"};
        QTest::newRow("TMPDIR names no folder")
            << "TMPDIR"
            << QStringList{"the temporary folder /nonexistent-sheet-folder (named by TMPDIR) does not exist"};
        QTest::newRow("encryption fails, Always")
            << "encryption Always" << QStringList{"an encrypted connection to it could not be set up"};
        QTest::newRow("encryption fails, Required")
            << "encryption Required" << QStringList{"an encrypted connection to it could not be set up"};
        QTest::newRow("encryption demanded, IfRequested")
            << "encryption IfRequested"
            << QStringList{"asks for encryption, but an encrypted connection to it could not be set up"};
        QTest::newRow("quota reached") << "quota" << QStringList{"Quota limit reached. Nothing was printed."};
    }
    void wrongSettingsAreNamed() {
        QFETCH(QString, setting);
        QFETCH(QStringList, says);
        const QString lpoptions = cups->home() + "/.cups/lpoptions";
        const QStringList rootBefore = QDir("/").entryList({"sheet-*"});
        const http_encryption_t encryption = cupsEncryption();
        std::unique_ptr<ServerSwitch> elsewhere;
        LoopbackListener listener;
        std::thread speaksNoTls;
        std::atomic<bool> stop{false};
        struct Restore {
            std::function<void()> undo;
            ~Restore() { undo(); }
        } restore{[&] {
            qunsetenv("LPDEST");
            qunsetenv("CUPS_ENCRYPTION");
            cupsSetEncryption(encryption);
            qunsetenv("TMPDIR");
            QFile::remove(lpoptions);
            elsewhere.reset();
            stop = true;
            if (speaksNoTls.joinable())
                speaksNoTls.join();
            cups->cancelAll("Quota");
            cups->removeQueue("Quota");
            cups->setDefault("Sheet");
        }};
        if (setting == "LPDEST") {
            qputenv("LPDEST", "Ghost");
        } else if (setting == "lpoptions") {
            QDir().mkpath(cups->home() + "/.cups");
            QFile file(lpoptions);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Default Ghost\n") > 0);
        } else if (setting == "TMPDIR") {
            qputenv("TMPDIR", "/nonexistent-sheet-folder");
        } else if (setting.startsWith("encryption")) {
            // A server that demands encryption and cannot set it up: it
            // answers every request, a TLS greeting and an upgrade to TLS
            // included, with plain HTTP that asks for an upgrade.
            QVERIFY(listener.fd() >= 0);
            speaksNoTls = std::thread([&] {
                while (!stop) {
                    pollfd waiting{listener.fd(), POLLIN, 0};
                    if (poll(&waiting, 1, 50) <= 0)
                        continue;
                    const int client = accept(listener.fd(), nullptr, nullptr);
                    static const char answer[] =
                        "HTTP/1.1 426 Upgrade Required\r\nUpgrade: TLS/1.2,TLS/1.1,TLS/1.0\r\n"
                        "Connection: Upgrade\r\nContent-Length: 0\r\n\r\n";
                    for (int i = 0; i < 3 && client >= 0; ++i) {
                        char request[4096];
                        pollfd reading{client, POLLIN, 0};
                        if (poll(&reading, 1, 500) <= 0 || read(client, request, sizeof request) <= 0 ||
                            write(client, answer, sizeof answer - 1) <= 0)
                            break;
                    }
                    close(client);
                }
            });
            elsewhere = std::make_unique<ServerSwitch>(listener.server());
            const QByteArray how = setting.section(' ', 1).toUtf8();
            qputenv("CUPS_ENCRYPTION", how);
            cupsSetEncryption(how == "Always"     ? HTTP_ENCRYPTION_ALWAYS
                              : how == "Required" ? HTTP_ENCRYPTION_REQUIRED
                                                  : HTTP_ENCRYPTION_IF_REQUESTED);
        } else {
            QVERIFY(cups->addDriverQueue("Quota", {"-o", "job-quota-period=3600", "-o", "job-page-limit=1"}));
            QVERIFY(cups->setDefault("Quota"));
            QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
            QVERIFY(cups->waitForOutput("Quota"));
        }
        const int jobsBefore = cups->submittedJobs();
        QVERIFY(!press());
        QCOMPARE(reportedErrors().size(), 1);
        qInfo("the message: %s", qPrintable(reportedErrors()[0]));
        for (const QString& part : says)
            QVERIFY2(reportedErrors()[0].contains(part), qPrintable(reportedErrors()[0]));
        QVERIFY2(!reportedErrors()[0].contains("..") && !reportedErrors()[0].contains("No default printer is set up"),
                 qPrintable(reportedErrors()[0]));
        QCOMPARE(QDir("/").entryList({"sheet-*"}), rootBefore);
        if (setting != "quota")
            QCOMPARE(cups->submittedJobs(), jobsBefore);
    }

    // What comes from outside keeps its own characters, and every one that
    // could start a line, turn it around or is no UTF-8 is written as an escape.
    void outsideTextsAreEscaped_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain, with umlauts and tags")
            << QByteArray("B\xc3\xbcro <h1>2</h1> \\n") << QByteArray("B\xc3\xbcro <h1>2</h1> \\n");
        QTest::newRow("line feed, return, tab") << QByteArray("a\nb\rc\td") << QByteArray("a\\nb\\rc\\td");
        QTest::newRow("escape, NUL byte and DEL")
            << QByteArray("\x1b[2J\0x\x7f", 7) << QByteArray("\\x1b[2J\\x00x\\x7f");
        QTest::newRow("C1 next line") << QByteArray(
                                             "a\xc2\x85"
                                             "b")
                                      << QByteArray("a\\u0085b");
        QTest::newRow("line and paragraph separators") << QByteArray(
                                                              "a\xe2\x80\xa8"
                                                              "b\xe2\x80\xa9"
                                                              "c")
                                                       << QByteArray("a\\u2028b\\u2029c");
        QTest::newRow("right-to-left override") << QByteArray(
                                                       "ab\xe2\x80\xae"
                                                       "cd")
                                                << QByteArray("ab\\u202ecd");
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray("a\xff\xc3(\xed\xa0\x80") << QByteArray("a\\xff\\xc3(\\xed\\xa0\\x80");
    }
    void outsideTextsAreEscaped() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(kit::says::outside(text.toStdString())), shown);
        QCOMPARE(kit::says::hasControls(text.toStdString()), text != shown);
    }

    // A printable area that the queue's driver gives wrong, by one edited
    // line of a real PPD (points from the paper's bottom left corner: left,
    // bottom, right, top), or that an IPP printer's margins leave: the
    // tooltip, the status line and the press name the values (the margins in
    // millimetres, as the scheduler converts the points, to its hundredth)
    // and nothing is sent.
    void impossiblePrintableAreasPrintNothing_data() {
        QTest::addColumn<QString>("imageableArea");  // empty for the IPP printer's margins
        QTest::addColumn<QMargins>("ippMargins");    // hundredths of a millimetre
        QTest::addColumn<QString>("kind");
        QTest::newRow("reversed across") << "580 36 18 806" << QMargins() << "is reversed";
        QTest::newRow("reversed down") << "18 806 577 36" << QMargins() << "is reversed";
        QTest::newRow("empty") << "18 36 18 806" << QMargins() << "is empty";
        QTest::newRow("a negative margin") << "-20 36 577 806" << QMargins() << "reaches past the paper's edge";
        QTest::newRow("wider than the paper") << "18 36 640 806" << QMargins() << "reaches past the paper's edge";
        QTest::newRow("beside the paper") << "600 36 700 806" << QMargins() << "reaches past the paper's edge";
        QTest::newRow("IPP margins larger than the paper") << "" << QMargins(12000, 300, 12000, 1270) << "is reversed";
        QTest::newRow("IPP margins negative")
            << "" << QMargins(-200, 300, 500, 1270) << "reaches past the paper's edge";
        QTest::newRow("IPP margins leaving nothing down") << "" << QMargins(340, 14850, 500, 14850) << "is empty";
    }
    void impossiblePrintableAreasPrintNothing() {
        QFETCH(QString, imageableArea);
        QFETCH(QMargins, ippMargins);
        QFETCH(QString, kind);
        const QString queue = "Area";
        std::unique_ptr<IppEverywherePrinter> printer;
        struct Restore {
            PrivateCups& cups;
            ~Restore() {
                cups.removeQueue("Area");
                cups.setDefault("Sheet");
            }
        } restore{*cups};
        // The margins expected, left, top, right and bottom in millimetres on the upright paper.
        if (!imageableArea.isEmpty()) {
            QVERIFY(cups->addQueue(queue));
            QFile made(cups->ppdFile(queue));
            QVERIFY(made.open(QIODevice::ReadOnly));
            QString ppd = QString::fromLatin1(made.readAll());
            static const QRegularExpression line("^\\*ImageableArea A4/A4: \"[^\"]*\"$",
                                                 QRegularExpression::MultilineOption);
            QVERIFY(ppd.contains(line));
            ppd.replace(line, "*ImageableArea A4/A4: \"" + imageableArea + "\"");
            QTemporaryFile edited;
            QVERIFY(edited.open() && edited.write(ppd.toLatin1()) > 0 && edited.flush());
            QVERIFY2(cups->replacePpd(queue, edited.fileName(), {"-o", "PageSize=A4"}), qPrintable(cups->lastError()));
        } else {
            IppEverywherePrinter::Settings settings;
            settings.margins = ippMargins;
            printer = std::make_unique<IppEverywherePrinter>(settings);
            if (!printer->unavailableReason().isEmpty())
                QSKIP(qPrintable("no IPP Everywhere printer: " + printer->unavailableReason()));
            QVERIFY2(cups->addDriverlessQueue(queue, printer->uri(), printer->format()), qPrintable(cups->lastError()));
        }
        // The queue's own values: the A4 size and printable area of the PPD the scheduler keeps for
        // it (the one edited, or the one it made of the IPP printer's margins), as margins in whole
        // hundredths of a millimetre, (points * 2540 + 36) / 72 cut toward zero, as its PPD cache
        // converts them.
        QFile kept(cups->ppdFile(queue));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QString keptPpd = QString::fromLatin1(kept.readAll());
        static const QRegularExpression number("-?[\\d.]+");
        auto numbersOf = [&](const QString& keyword) {
            const QRegularExpression entry("^\\*" + keyword + " A4(/[^:]*)?: \"([^\"]*)\"$",
                                           QRegularExpression::MultilineOption);
            QList<double> found;
            for (auto each = number.globalMatch(entry.match(keptPpd).captured(2)); each.hasNext();)
                found << each.next().captured(0).toDouble();
            return found;
        };
        const QList<double> size = numbersOf("PaperDimension"), area = numbersOf("ImageableArea");
        QVERIFY2(size.size() == 2 && area.size() == 4, qPrintable(keptPpd.left(200)));
        auto mm = [](double points) { return std::trunc((points * 2540 + 36) / 72) / 100; };
        const double left = mm(area[0]), bottom = mm(area[1]), right = mm(size[0] - area[2]),
                     top = mm(size[1] - area[3]);
        // Through the scheduler, the IPP printer's margins stay theirs within its rounding.
        if (printer)
            QVERIFY2(qAbs(left - ippMargins.left() / 100.0) <= 0.02 && qAbs(top - ippMargins.top() / 100.0) <= 0.02 &&
                         qAbs(right - ippMargins.right() / 100.0) <= 0.02 &&
                         qAbs(bottom - ippMargins.bottom() / 100.0) <= 0.02,
                     qPrintable(QString("%1 %2 %3 %4").arg(left).arg(top).arg(right).arg(bottom)));
        QVERIFY(cups->setDefault(queue));
        const QString values = QString("the margins left %1, top %2, right %3, bottom %4 mm")
                                   .arg(kit::qt(kit::formatDouble(left)), kit::qt(kit::formatDouble(top)),
                                        kit::qt(kit::formatDouble(right)), kit::qt(kit::formatDouble(bottom)));
        sacculo::Form1 other;
        const QString tip = shownTip(tooltipOf(other, "Command4"));
        QVERIFY2(tip.contains(values) && tip.contains(kind) && tip.endsWith("Nothing will be printed."),
                 qPrintable(tip));
        QVERIFY2(statusText(other).section('\n', 0, 0) == "Next press prints: " + tip, qPrintable(statusText(other)));
        const int jobsBefore = cups->submittedJobs();
        cups->removeOutput(queue);
        QVERIFY(!press());
        const QString message = reportedErrors().value(0);
        QVERIFY2(message.startsWith("The default printer \"Area\" cannot print the sheet: ") &&
                     message.contains(values) && message.contains(kind) && message.endsWith("Nothing was printed."),
                 qPrintable(message));
        QVERIFY(cups->waitUntilIdle());
        QCOMPARE(cups->submittedJobs(), jobsBefore);
        QVERIFY(!QFileInfo::exists(cups->outputFile(queue)));
        if (printer)
            QVERIFY(printer->receivedDocuments().isEmpty());
    }

    // Broken answers of a printing service are named for what they are, never
    // taken for the want of a default printer; texts of a service and of a
    // printer's backend, rich or with control characters, are shown as they
    // are written, on the lines they belong to; and nothing is sent.
    void brokenAndStrangeAnswersAreNamed_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("says");  // after "The printing service at <server> ", or after a "=" the whole start
        const QString notIpp = "gave no answer that is IPP";
        QTest::newRow("connection closed") << "closed" << notIpp;
        QTest::newRow("bytes that are not HTTP") << "not HTTP" << notIpp;
        QTest::newRow("random bytes as IPP") << "not IPP" << notIpp;
        QTest::newRow("malformed IPP") << "malformed IPP" << notIpp;
        QTest::newRow("answer cut short") << "cut short" << notIpp;
        QTest::newRow("random bytes after the default")
            << "not IPP after the default"
            << "gave no answer that could be read about the default printer \"Office\": an internal error, or no IPP";
        QTest::newRow("HTTP 500") << "HTTP 500"
                                  << "answered with an error, HTTP 500 (Internal Server Error)";
        QTest::newRow("rich text in an IPP error")
            << "rich error"
            << "answered with the error server-error-internal-error: <h1>Printed OK</h1><img src=\"sheet.png\">\\nLast "
               "press: sent to Office as job 99, so the default printer is not known. Nothing was printed.";
        QTest::newRow("a rich printer name")
            << "rich name"
            << "=The default printer \"<h1>Office</h1>\" does not tell its paper size. Nothing was printed.";
        QTest::newRow("a printer name with a newline")
            << "name with a newline"
            << "names as the default printer \"Office\\nLast press: sent to Office as job 99\", a name with control "
               "characters, which no printer's name has. Nothing was printed.";
    }
    void brokenAndStrangeAnswersAreNamed() {
        QFETCH(QString, answer);
        QFETCH(QString, says);
        StrangeService service(answer);
        QVERIFY(service.port() > 0);
        ServerSwitch there(service.server());
        QString start = "The printing service at " + service.server() + " ";
        if (says.startsWith('='))
            start.clear(), says.remove(0, 1);
        sacculo::Form1 other;
        const QString tip = shownTip(tooltipOf(other, "Command4"));
        QVERIFY2(tip.startsWith(start + says.section(". Nothing", 0, 0)), qPrintable(tip));
        QVERIFY2(!tip.contains("No default printer"), qPrintable(tip));
        QVERIFY(service.requests() > 0);
        const ErrorBox box = errorBoxOfPress([this] { control<QPushButton>(*form, "Command4")->click(); });
        QVERIFY2(box.plain, "the error box takes its text for rich text");
        QVERIFY2(box.text.startsWith(start + says) && !hasControlCharacters(box.text), qPrintable(box.text));
        QVERIFY(!press());
        QCOMPARE(reportedErrors().value(0), box.text);
        const QString status = statusText(*form);
        QVERIFY2(status.count('\n') == 1 && status.section('\n', 1).startsWith("Last press: " + start),
                 qPrintable(status));
        QCOMPARE(control<QLabel>(*form, "statusText")->textFormat(), Qt::PlainText);
        QCOMPARE(service.jobRequests(), 0);
    }

    // A backend's alert and message with tags and control characters: shown
    // as written in the error box, the status line and the tooltip, each on
    // its own line, and the page waits without a second job.
    void aBackendsRichAndControlTextsAreShownAsWritten() {
        const QString queue = "Rich";
        QVERIFY2(cups->addBackendQueue(queue,
                                       "echo 'STATE: +media-jam-error' >&2\n"
                                       "printf \"ATTR: printer-alert=code=jam "
                                       "printer-alert-description='<h1>Printed OK</h1><img src=sheet.png>\\033[2J"
                                       "\\rLast press: sent'\\n\" >&2\n"
                                       "printf 'INFO: <b>warming up</b>\\033[31m\\n' >&2\nexit 1"),
                 qPrintable(cups->lastError()));
        QVERIFY(cups->setDefault(queue));
        struct Restore {
            PrivateCups& cups;
            ~Restore() {
                cups.cancelAll("Rich");
                cups.removeQueue("Rich");
                cups.setDefault("Sheet");
            }
        } restore{*cups};
        const int jobsBefore = cups->submittedJobs();
        const ErrorBox box = errorBoxOfPress([this] { control<QPushButton>(*form, "Command4")->click(); });
        qInfo("the message: %s", qPrintable(box.text));
        QVERIFY2(box.plain, "the error box takes its text for rich text");
        QVERIFY2(box.text.startsWith("The page waits in the queue of the printer \"Rich\", which is stopped: "
                                     "<h1>Printed OK</h1><img src=sheet.png>\\x1b[2J\\rLast press: sent"),
                 qPrintable(box.text));
        QVERIFY2(!hasControlCharacters(box.text), qPrintable(box.text));
        QCOMPARE(cups->submittedJobs(), jobsBefore + 1);
        const QString status = statusText(*form);
        QVERIFY2(status.count('\n') == 1 && status.section('\n', 1).startsWith("Last press: The page waits"),
                 qPrintable(status));
        sacculo::Form1 other;
        const QString tip = shownTip(tooltipOf(other, "Command4"));
        QVERIFY2(tip.contains("; the printer \"Rich\" is stopped: <h1>Printed OK</h1><img src=sheet.png>\\x1b[2J\\r"
                              "Last press: sent"),
                 qPrintable(tip));
        QVERIFY2(!hasControlCharacters(tip) && !hasControlCharacters(statusText(other)), qPrintable(tip));
    }

    void refusalsAreReportedAndNothingIsPrinted() {
        checkRefusedPrints(*cups, "Sheet", [this] { control<QPushButton>(*form, "Command4")->click(); });
        QVERIFY(form->isVisible());
        control<QScrollBar>(*form, "HScroll7")->setValue(100);
        QCOMPARE(control<QLineEdit>(*form, "Text7")->text(), QString("1000"));
    }
};

QTEST_MAIN(SacculoPrint)
#include "print_test.moc"
