/*
 * Tests printing from the window against a private CUPS scheduler, from the key press to the
 * rendered PDF. The slots share one form and one scheduler, so each slot that stops the scheduler
 * or changes the default queue has to restore it for the next. The two start-up tests build a
 * second window of their own, because the printer query under test happens in the constructor.
 */
#include "kit/qt/event_boundary.h"
#include "ovitra/form1.h"
#include "testing/private_cups.h"
#include "testing/window_set_ups.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include "testing/window_helpers.h"

#include <QtTest>

#include <signal.h>

#include <memory>

using namespace kit::testing;

class OvitraPrint : public QObject, public PrintingWindow<ovitra::Form1> {
    Q_OBJECT

    bool pressEsc() {
        // Earlier reports are dropped, so the result tells whether this press alone went without
        // an error.
        reportedErrors().clear();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        return reportedErrors().isEmpty();
    }

private slots:
    void initTestCase() {
        SHEET_SET_UP(startWindow());
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void showsThePageValuesAtStart() {
        QCOMPARE(control<QLineEdit>(*form, "Text11")->text(), QString("11906 Pixel"));
        QCOMPARE(control<QLineEdit>(*form, "Text12")->text(), QString("0.017 mm"));
    }

    void escPrints816BlackSilhouettes() {
        // An output file left from before would satisfy the wait below without a new print.
        cups->removeOutput("Sheet");
        control<QScrollBar>(*form, "HScroll9")->setFocus();
        QVERIFY2(pressEsc(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Sheet"));
        const PdfFacts facts = pdfFacts(cups->outputFile("Sheet"));
        QCOMPARE(facts.pages, 1);
        QVERIFY(qAbs(facts.widthPoints - 595.28) < 0.5);
        const GreyPage page = renderFirstPage(cups->outputFile("Sheet"), 100);
        QCOMPARE(darkRegions(page), 816);
        // The inside of a silhouette is solid: the centre of the second node of the second column.
        const double x = 18 + (500.0) * 559 / 11906, y = 36 + (500.0) * 770 / 16838;
        // Points become pixels at 100 per inch: x = 41.48 pt gives column 57, and y = 58.87 pt
        // gives row 81.
        QVERIFY(page.dark(int(x * 100 / 72), int(y * 100 / 72)));
        QCOMPARE(form->state().lattice.nodes.gridX, int16_t(6047));
        QCOMPARE(form->state().lattice.nodes.gridY, int16_t(8581));
    }

    void aFullTemporaryFolderIsReportedAndNothingIsSent() {
        checkFullTemporaryFolder(*cups, "Sheet", [this] { QTest::keyClick(form.get(), Qt::Key_Escape); });
        QVERIFY(form->isVisible());
    }

    // Started while the scheduler hangs, the window comes up within the
    // read-out's time limit and its read-outs say that the printer does not answer.
    void startsWhileTheSchedulerHangs() {
        QVERIFY(cups->signal(SIGSTOP));
        QElapsedTimer clock;
        clock.start();
        // By default the read-outs query the printer during the load, so the clock covers the
        // whole wait for the stopped scheduler.
        ovitra::Form1 window;
        const qint64 waited = clock.elapsed();
        // Resumed before the first check, since a failing check leaves the slot at once and would
        // keep the scheduler stopped for later tests.
        QVERIFY(cups->signal(SIGCONT));
        window.show();
        QVERIFY2(waited < 7000, qPrintable(QString("waited %1 ms").arg(waited)));
        QCOMPARE(control<QLineEdit>(window, "Text11")->text(), QString("no answer"));
        QCOMPARE(control<QLineEdit>(window, "Text12")->text(), QString("no answer"));
        QVERIFY(control<QLineEdit>(window, "Text11")->toolTip().contains("does not answer"));
    }

    // Without a default printer the window still comes up, and its read-outs say why.
    void startsWithoutADefaultPrinter() {
        QVERIFY(cups->addQueue("Gone", "A4"));
        QVERIFY(cups->setDefault("Gone"));
        // Removing the queue that was just made the default leaves the scheduler with no default
        // printer.
        QVERIFY(cups->removeQueue("Gone"));
        ovitra::Form1 window;
        // The default is restored before the checks for the same reason: a failure below must not
        // affect later tests.
        QVERIFY(cups->setDefault("Sheet"));
        QCOMPARE(control<QLineEdit>(window, "Text11")->text(), QString("no printer"));
        QCOMPARE(control<QLineEdit>(window, "Text12")->text(), QString("no printer"));
        QVERIFY2(control<QLineEdit>(window, "Text11")->toolTip().contains("No default printer is set up"),
                 qPrintable(control<QLineEdit>(window, "Text11")->toolTip()));
    }

    void refusalsAreReported() {
        // The helper ends by removing the queue "Sheet". Qt Test runs slots in the order of their
        // declaration, so a test that needs this queue belongs above this one.
        checkRefusedPrints(*cups, "Sheet", [this] { QTest::keyClick(form.get(), Qt::Key_Escape); });
        QVERIFY(form->isVisible());
    }
};

QTEST_MAIN(OvitraPrint)
#include "print_test.moc"
