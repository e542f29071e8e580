#include "kit/core/numbers.h"
#include "kit/qt/event_boundary.h"
#include "kit/tests/private_cups.h"
#include "sacculo/form1.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include "kit/tests/window_helpers.h"

#include <QtTest>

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
    }

    void aPageTooLargeFor16BitsPrintsNothing() {
        // 1.2 m across: the page's half width in sheet units leaves the 16-bit range.
        QVERIFY(cups->addQueueWithMedia("Huge", "custom_1200x1200mm_1200x1200mm"));
        QVERIFY(cups->setDefault("Huge"));
        control<QPushButton>(*form, "Command1")->click();
        QCOMPARE(control<QLineEdit>(*form, "Text4")->text(), QString("68031"));
        cups->removeOutput("Huge");
        QVERIFY(!press());
        QVERIFY2(reportedErrors().value(0).startsWith("Overflow"), qPrintable(reportedErrors().value(0)));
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

    void refusalsAreReportedAndNothingIsPrinted() {
        for (const char* queue : {"Letter", "Turned"})
            QVERIFY(cups->removeQueue(queue));
        checkRefusedPrints(*cups, "Sheet", [this] { control<QPushButton>(*form, "Command4")->click(); });
        QVERIFY(form->isVisible());
        control<QScrollBar>(*form, "HScroll7")->setValue(100);
        QCOMPARE(control<QLineEdit>(*form, "Text7")->text(), QString("1000"));
    }
};

QTEST_MAIN(SacculoPrint)
#include "print_test.moc"
