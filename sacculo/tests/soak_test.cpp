/*
 * Describes the sacculo window to the shared soak harness, which runs it through a long random
 * session and then through repetition. Both tests build their description with the same function,
 * so a change there reaches both.
 */
#include "kit/core/numbers.h"
#include "sacculo/form1.h"
#include "testing/soak.h"

#include <QScrollBar>
#include <QtTest>

namespace {

// Integer arithmetic with no unit or padding: a scroll bar value of 90 gives "900".
QString times10(int v) { return QString::number(v * 10); }

kit::testing::SoakProgram sacculoProgram() {
    kit::testing::SoakProgram program;
    program.makeWindow = [] { return std::make_unique<sacculo::Form1>(); };
    program.readouts = {
        {"HScroll2", "Text2", [](int v) { return kit::testing::hundredths(v) + " x"; }},
        {"HScroll7", "Text7", times10},
        {"HScroll8", "Text8", times10},
        {"HScroll9", "Text9", times10},
        {"HScroll10", "Text10", times10},
        {"HScroll11", "Text11", kit::testing::hundredths},
    };
    program.startButtons = {"Command1", "Command2"};
    program.measures = true;
    // The cast is unchecked and holds only because makeWindow above creates a Form1, so the two
    // must change together.
    program.disagreement = [](QWidget& window) {
        const auto& state = static_cast<sacculo::Form1&>(window).state();
        return kit::testing::latticeDisagreement(state.lattice.params, window);
    };
    return program;
}

}  // namespace

class SacculoSoak : public QObject {
    Q_OBJECT

private slots:
    void longRandomSession() { kit::testing::runSoak(sacculoProgram(), 1500); }
    void memoryAndSpeedUnderRepetition() { kit::testing::runRepetition(sacculoProgram(), 3000, 300); }
};

QTEST_MAIN(SacculoSoak)
#include "soak_test.moc"
