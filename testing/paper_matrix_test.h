#pragma once

#include "testing/paper_matrix.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kit::testing {

// What the paper test needs of one program's window.
struct ProgramUnderTest {
    std::function<std::unique_ptr<QWidget>()> makeWindow;
    std::function<void(QWidget&)> pressPrint;
    // The paper width in twips that the window's read-out shows, where it has one.
    std::function<std::optional<int>(QWidget&)> widthReadout;
    // The unit length read-out ("0.017 mm"), where the window has one.
    std::function<std::optional<QString>(QWidget&)> unitLengthReadout;
    // Separate dark regions of one printed copy.
    int regionsPerCopy = 1;
    // Whether Esc anywhere in the window presses its print button.
    bool escapePrints = false;
};

// Each row of the print-queue table as the default destination: the window
// made for it prints one page on the paper of a plain `lp` job there, with the
// copies of the page pass at pitch 50, and its read-outs name that paper.
// Keys pressed, held and released as a user does print at most one sheet,
// counted in the scheduler's log.
class PaperMatrixTest : public QObject {
    Q_OBJECT

public:
    explicit PaperMatrixTest(ProgramUnderTest program) : program_(std::move(program)) {}

private slots:
    void initTestCase();
    void printsOnThePaperOfAPlainJob_data();
    void printsOnThePaperOfAPlainJob();
    void anUnknownPaperNameIsNamed();
    void keysPrintAtMostOneSheet_data();
    void keysPrintAtMostOneSheet();
    void cleanupTestCase();

private:
    ProgramUnderTest program_;
    std::unique_ptr<PaperMatrix> matrix_;
};

}  // namespace kit::testing
