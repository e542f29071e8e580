/*
 * Prints from a program's window to a private CUPS scheduler, once per paper row, and checks the
 * sheet that comes out. A plain job first tells the row's true paper; the window's read-outs and
 * the printed file are then held against it.
 */
#include "kit/tests/paper_matrix_test.h"

#include "kit/tests/window_helpers.h"

#include <QtTest>

#include <cmath>

namespace kit::testing {

void PaperMatrixTest::initTestCase() {
    collectErrors();
    matrix_ = std::make_unique<PaperMatrix>();
    // Skipping here skips the test's rows as well, so they never use an unavailable matrix.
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
    // A program without this read-out returns nothing and is not checked; 20 twips are one point.
    if (const std::optional<int> width = program_.widthReadout(*window))
        QVERIFY2(qAbs(*width - paper.widthTwips()) <= 20,
                 qPrintable(QString("read-out %1, paper %2").arg(*width).arg(paper.widthTwips())));
    if (const std::optional<QString> unit = program_.unitLengthReadout(*window)) {
        // For 11906 twips, 16.8 rounds to 17 and gives 0.017.
        const double millimetres = std::floor(200000.0 / paper.widthTwips() + 0.5) / 1000;
        QCOMPARE(*unit, QString::number(millimetres) + " mm");
    }
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));

    // An earlier file left in place could be taken for this job's output.
    matrix_->removeOutput();
    program_.pressPrint(*window);
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
    QVERIFY(matrix_->waitForOutput());
    checkPrintedSheet(matrix_->outputFile(), paper, 500, program_.regionsPerCopy);
}

}  // namespace kit::testing
