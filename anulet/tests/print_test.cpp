#include "anulet/form1.h"
#include "kit/qt/event_boundary.h"
#include "testing/private_cups.h"
#include "testing/window_set_ups.h"

#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include "testing/window_helpers.h"

#include <QtTest>

#include <memory>

using namespace kit::testing;

class AnuletPrint : public QObject, public PrintingWindow<anulet::Form1> {
    Q_OBJECT

private slots:
    void initTestCase() { SHEET_SET_UP(startWindow()); }

    void prints816RingsBlackWhiteBlack() {
        control<QScrollBar>(*form, "HScroll1")->setValue(50);  // rings from 50 to 100
        control<QScrollBar>(*form, "HScroll3")->setValue(30);
        cups->removeOutput("Sheet");
        QVERIFY2(press(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Sheet"));
        const QString pdf = cups->outputFile("Sheet");
        QCOMPARE(pdfFacts(pdf).pages, 1);
        // Every copy is a ring and a separate dot (apart at a resolution where
        // the one-device-pixel outline of the white field is thin).
        QCOMPARE(darkRegions(renderFirstPage(pdf, 300)), 2 * 816);

        // One copy close up: black dot, white field, black ring, white outside.
        const int dpi = 1200;
        const double unit = 559.0 / 11906 * dpi / 72;  // pixels per sheet unit across
        const QPoint centre(int((18 + (500.0 * 559 / 11906)) * dpi / 72), int((36 + (500.0 * 770 / 16838)) * dpi / 72));
        const int half = int(130 * unit);
        const GreyPage page = renderFirstPage(pdf, dpi, QRect(centre - QPoint(half, half), QSize(2 * half, 2 * half)));
        QVERIFY(page.width == 2 * half);
        QString along;
        for (int distance : {0, 20, 40, 75, 120})
            along += page.dark(half + int(distance * unit), half) ? 'B' : 'w';
        QCOMPARE(along, QString("BBwBw"));
        QCOMPARE(form->state().lattice.nodes.gridX, int16_t(6047));
    }

    void aFullTemporaryFolderIsReportedAndNothingIsSent() {
        checkFullTemporaryFolder(*cups, "Sheet", [this] { control<QPushButton>(*form, "Command4")->click(); });
        QVERIFY(form->isVisible());
    }

    void refusalsAreReported() {
        checkRefusedPrints(*cups, "Sheet", [this] { control<QPushButton>(*form, "Command4")->click(); });
        QVERIFY(form->isVisible());
    }
};

QTEST_MAIN(AnuletPrint)
#include "print_test.moc"
