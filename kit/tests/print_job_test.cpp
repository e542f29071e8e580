#include "kit/core/errors.h"
#include "kit/qt/print_job.h"
#include "testing/dying_scheduler.h"
#include "testing/private_cups.h"

#include <QFileInfo>
#include <QtTest>

#include <cups/cups.h>

#include <atomic>
#include <memory>

using namespace kit::testing;

// The print job against schedulers that fail it half-way, reached through a
// relay in front of a private scheduler.
class KitPrintJob : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateCups> cups;
    std::atomic<bool> schedulerKilled{false};

    // One page of the default printer with a grid of circles, about as many
    // as a sheet has copies; the error of the job, empty when it printed.
    static QString printPage() {
        try {
            kit::CupsPrintJob page(QStringLiteral("Relay"));
            page.setFillStyle(kit::kFillSolid);
            for (int column = -12; column < 12; ++column)
                for (int row = -17; row < 17; ++row)
                    page.Circle(static_cast<float>(500 * column), static_cast<float>(500 * row), 200);
            page.EndDoc();
            return {};
        } catch (const kit::RuntimeError& error) {
            return QString::fromStdString(error.what());
        }
    }

private slots:
    void initTestCase() {
        cups = std::make_unique<PrivateCups>();
        if (!cups->unavailableReason().isEmpty())
            QSKIP(qPrintable("no private CUPS scheduler: " + cups->unavailableReason()));
        QVERIFY2(cups->addQueue("Sheet", "A4"), qPrintable(cups->lastError()));
        QVERIFY2(cups->setDefault("Sheet"), qPrintable(cups->lastError()));
    }
    void cleanupTestCase() { cups.reset(); }

    // A scheduler that dies after it took the job: before its page (a dropped
    // connection, a cupsd killed with SIGKILL), or after the whole page but
    // before its answer (breaking off, or hanging past the time limit). The
    // error says that the page may not have been printed and where to look;
    // once the scheduler is back, the next job prints.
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
        QString error;
        {
            DyingScheduler dying(own, death, [this] { schedulerKilled = cups->kill(); });
            QVERIFY(!dying.server().isEmpty());
            ServerSwitch relayed(dying.server());
            cups->removeOutput("Sheet");
            QElapsedTimer clock;
            clock.start();
            error = printPage();
            QVERIFY2(dying.died(), "the page never started");
            QVERIFY2(!killed || schedulerKilled, "the scheduler did not die");
            const bool tookPage =
                death == DyingScheduler::Death::NeverAnswers || death == DyingScheduler::Death::HangsAfterPage;
            QVERIFY2(!tookPage || dying.tookWholePage(), "the page did not come in whole");
            QVERIFY2(!error.isEmpty(), "reported as printed");
            qInfo("the message: %s", qPrintable(error));
            QVERIFY2(error.contains("may not have been printed") && error.contains("queue of the printer \"Sheet\""),
                     qPrintable(error));
            QVERIFY2(clock.elapsed() < 20000, qPrintable(QString("waited %1 ms").arg(clock.elapsed())));
        }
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
        error = printPage();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(cups->waitForOutput("Sheet"));
        QCOMPARE(pdfFacts(cups->outputFile("Sheet")).pages, 1);
    }
};

QTEST_MAIN(KitPrintJob)
#include "print_job_test.moc"
