#include "testing/paper_matrix_test.h"

#include "testing/window_helpers.h"

#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

namespace kit::testing {

namespace {

// The print button's tooltip names the paper that a plain job gets, the
// driver's printable area, the true unit lengths and the copies that the page
// pass puts on that paper at pitch 50, and the printed page has.
void checkPrintSummary(const QString& tip, const PaperMatrix::Paper& paper) {
    const QRegularExpression summary(R"(^(\S+): (\S+), ([\d.]+) x ([\d.]+) mm; printable ([\d.]+) x ([\d.]+) mm; )"
                                     R"(1 unit = ([\d.]+) \x{00b5}m across, ([\d.]+) \x{00b5}m down; (\d+) copies$)");
    const auto found = summary.match(tip);
    QVERIFY2(found.hasMatch(), qPrintable(tip));
    auto number = [&](int field) { return found.captured(field).toDouble(); };
    constexpr double mmPerPoint = 25.4 / 72;
    QRectF printable = paper.printablePoints;
    if (paper.landscape)
        printable = printable.transposed();
    const struct {
        double shown, expected, within;
    } checks[] = {
        {number(3), paper.facts.widthPoints * mmPerPoint, 1},
        {number(4), paper.facts.heightPoints * mmPerPoint, 1},
        {number(5), printable.width() * mmPerPoint, 0.5},
        {number(6), printable.height() * mmPerPoint, 0.5},
        {number(7), printable.width() * mmPerPoint * 1000 / paper.widthTwips(), 0.05},
        {number(8), printable.height() * mmPerPoint * 1000 / paper.heightTwips(), 0.05},
        {number(9), double(nodesAlong(paper.widthTwips(), 500) * nodesAlong(paper.heightTwips(), 500)), 0},
    };
    for (const auto& check : checks)
        QVERIFY2(qAbs(check.shown - check.expected) <= check.within,
                 qPrintable(QString("%1: %2 where %3 is expected").arg(tip).arg(check.shown).arg(check.expected)));
}

// The window's status line after a press that printed: what the next press
// prints, as the tooltip says it, and to which queue and as which job the
// copies of the rules went.
void checkStatusAfterPrint(QWidget& window, const PaperMatrix::Paper& paper) {
    auto* line = window.findChild<QLabel*>("statusText");
    QVERIFY(line);
    const QString next = line->text().section('\n', 0, 0), last = line->text().section('\n', 1);
    QVERIFY2(next.startsWith("Next press prints: "), qPrintable(next));
    checkPrintSummary(next.mid(QString("Next press prints: ").size()), paper);
    const QRegularExpression sent(R"(^Last press: sent to (\S+) as job (\d+): (\d+) copies on (.+)\.$)");
    const auto found = sent.match(last);
    QVERIFY2(found.hasMatch(), qPrintable(last));
    QVERIFY2(next.mid(QString("Next press prints: ").size()).startsWith(found.captured(1) + ": " + found.captured(4)),
             qPrintable(line->text()));
    QVERIFY(found.captured(2).toInt() > 0);
    QCOMPARE(found.captured(3).toLong(),
             long(nodesAlong(paper.widthTwips(), 500) * nodesAlong(paper.heightTwips(), 500)));
}

}  // namespace

void PaperMatrixTest::initTestCase() {
    collectErrors();
    matrix_ = std::make_unique<PaperMatrix>();
    if (!matrix_->unavailableReason().isEmpty())
        QSKIP(qPrintable("no private CUPS scheduler: " + matrix_->unavailableReason()));
}

void PaperMatrixTest::cleanupTestCase() { matrix_.reset(); }

void PaperMatrixTest::printsOnThePaperOfAPlainJob_data() {
    QTest::addColumn<QString>("row");
    for (const QString& row : PaperMatrix::rows())
        QTest::newRow(qPrintable(row)) << row;
}

void PaperMatrixTest::printsOnThePaperOfAPlainJob() {
    QFETCH(QString, row);
    QVERIFY2(matrix_->useRow(row), qPrintable(matrix_->lastError()));
    PaperMatrix::Paper paper;
    QVERIFY2(matrix_->plainJobPaper(paper), qPrintable(matrix_->lastError()));

    std::unique_ptr<QWidget> window = program_.makeWindow();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    reportedErrors().clear();
    if (const std::optional<int> width = program_.widthReadout(*window))
        QVERIFY2(qAbs(*width - paper.widthTwips()) <= 20,
                 qPrintable(QString("read-out %1, paper %2").arg(*width).arg(paper.widthTwips())));
    if (const std::optional<QString> unit = program_.unitLengthReadout(*window)) {
        const double millimetres = std::floor(200000.0 / paper.widthTwips() + 0.5) / 1000;
        QCOMPARE(*unit, QString::number(millimetres) + " mm");
    }
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
    checkPrintSummary(tooltipOf(*window, "Command4"), paper);

    matrix_->removeOutput();
    const int jobsBefore = matrix_->cups().submittedJobs();
    program_.pressPrint(*window);
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
    QVERIFY(matrix_->waitForOutput());
    QCOMPARE(matrix_->cups().submittedJobs() - jobsBefore, 1);
    checkStatusAfterPrint(*window, paper);
    checkPrintedSheet(matrix_->outputFile(), paper, 500, program_.regionsPerCopy);
}

}  // namespace kit::testing
