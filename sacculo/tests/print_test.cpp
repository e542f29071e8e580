#include "kit/core/numbers.h"
#include "kit/qt/event_boundary.h"
#include "sacculo/form1.h"
#include "testing/dying_scheduler.h"
#include "testing/private_cups.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include "testing/paper_matrix.h"
#include "testing/window_for_everyone.h"
#include "testing/window_helpers.h"

#include <QRegularExpression>
#include <QtTest>

#include <cups/cups.h>
#include <signal.h>

#include <atomic>
#include <memory>

using namespace kit::testing;

namespace {

// Pixel of a sheet position on a page rendered at `dpi`, for a printable area
// given in points.
QPoint pagePixel(double x, double y, int32_t width, int32_t height, QRectF printable, int dpi) {
    const double px = printable.left() + (x + width / 2.0) * printable.width() / width;
    const double py = printable.top() + (y + height / 2.0) * printable.height() / height;
    return QPoint(int(px * dpi / 72.0), int(py * dpi / 72.0));
}

}  // namespace

class SacculoPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<sacculo::Form1> form;
    std::atomic<bool> schedulerKilled{false};

    bool press() {
        reportedErrors().clear();
        control<QPushButton>(*form, "Command4")->click();
        return reportedErrors().isEmpty();
    }

private slots:
    void initTestCase() {
        collectErrors();
        cups = std::make_unique<PrivateCups>();
        if (!cups->unavailableReason().isEmpty())
            QSKIP(qPrintable("no private CUPS scheduler: " + cups->unavailableReason()));
        QVERIFY2(cups->addQueue("Sheet", "A4"), qPrintable(cups->lastError()));
        QVERIFY2(cups->setDefault("Sheet"), qPrintable(cups->lastError()));
        form = std::make_unique<sacculo::Form1>();
        form->show();
    }
    void cleanupTestCase() {
        form.reset();
        cups.reset();
    }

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
        const qint64 room = qint64{16} * 1024, page = QFileInfo(cups->outputFile("Sheet")).size();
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

    // Closing the window while a press waits for a hung scheduler abandons the
    // wait at once, sends nothing and reports nothing.
    void closingTheWindowAbandonsTheWait() {
        sacculo::Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        cups->removeOutput("Sheet");
        const int jobsBefore = cups->submittedJobs();
        QVERIFY(cups->signal(SIGSTOP));
        QTimer::singleShot(500, &window, [&] { window.close(); });
        QElapsedTimer clock;
        clock.start();
        reportedErrors().clear();
        control<QPushButton>(window, "Command4")->click();
        const qint64 waited = clock.elapsed();
        QVERIFY(cups->signal(SIGCONT));
        QVERIFY2(waited < 3000, qPrintable(QString("waited %1 ms").arg(waited)));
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

    // A scheduler that dies after it took the job: before its page (a dropped
    // connection, a cupsd killed with SIGKILL), or after the whole page but
    // before its answer (breaking off, or hanging past the time limit). The
    // message says that the page may not have been printed and where to look;
    // once the scheduler is back, the next press prints.
    void aSchedulerThatDiesDuringThePrintIsReported_data() {
        QTest::addColumn<DyingScheduler::Death>("death");
        QTest::newRow("connection dropped") << DyingScheduler::Death::DropsConnection;
        QTest::newRow("cupsd killed") << DyingScheduler::Death::Killed;
        QTest::newRow("page taken, no answer") << DyingScheduler::Death::NeverAnswers;
        QTest::newRow("page taken, then hangs") << DyingScheduler::Death::HangsAfterPage;
    }
    void aSchedulerThatDiesDuringThePrintIsReported() {
        QFETCH(DyingScheduler::Death, death);
        const bool killed = death == DyingScheduler::Death::Killed;
        const QByteArray own = qgetenv("CUPS_SERVER");
        schedulerKilled = false;
        std::unique_ptr<DyingScheduler> dying =
            std::make_unique<DyingScheduler>(own, death, [this] { schedulerKilled = cups->kill(); });
        QVERIFY(!dying->server().isEmpty());
        struct Restore {
            QByteArray server;
            ~Restore() {
                qputenv("CUPS_SERVER", server);
                cupsSetServer(server.constData());
            }
        } restore{own};
        qputenv("CUPS_SERVER", dying->server());
        cupsSetServer(dying->server().constData());
        cups->removeOutput("Sheet");
        QElapsedTimer clock;
        clock.start();
        const bool printed = press();
        QVERIFY2(dying->died(), "the page never started");
        QVERIFY2(!killed || schedulerKilled, "the scheduler did not die");
        const bool tookPage =
            death == DyingScheduler::Death::NeverAnswers || death == DyingScheduler::Death::HangsAfterPage;
        QVERIFY2(!tookPage || dying->tookWholePage(), "the page did not come in whole");
        QVERIFY2(!printed, "reported as printed");
        qInfo("the message: %s", qPrintable(reportedErrors().value(0)));
        QVERIFY2(reportedErrors().value(0).contains("may not have been printed") &&
                     reportedErrors().value(0).contains("queue of the printer \"Sheet\""),
                 qPrintable(reportedErrors().value(0)));
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString("waited %1 ms").arg(clock.elapsed())));
        QVERIFY(form->isVisible());
        dying.reset();
        qputenv("CUPS_SERVER", own);
        cupsSetServer(own.constData());
        if (killed) {
            QVERIFY2(cups->restart(), qPrintable(cups->lastError()));
            // The queue as it was, whether or not the killed scheduler had saved it.
            QVERIFY2(cups->addQueue("Sheet", "A4"), qPrintable(cups->lastError()));
            QVERIFY(cups->setDefault("Sheet"));
        }
        // What a user then finds in the queue: a job without its page, which they cancel.
        QVERIFY(cups->cancelAll("Sheet"));
        QVERIFY(cups->waitUntilIdle(30000));
        QVERIFY(!QFileInfo::exists(cups->outputFile("Sheet")));
        QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Sheet"));
        QCOMPARE(pdfFacts(cups->outputFile("Sheet")).pages, 1);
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
