/*
 * Describes the window to the shared soak test, which then runs a long random session and a
 * repetition run on it. The description pairs each slider with its read-out and the text expected
 * there, and adds a check that the window's state agrees with its sliders.
 */
#include "kit/core/numbers.h"
#include "ovitra/form1.h"
#include "testing/soak.h"

#include <QScrollBar>
#include <QtTest>

namespace {

QString plain(int v) { return QString::number(v); }
// The lattice read-outs show ten times the slider value: 60 reads "600".
QString times10(int v) { return QString::number(v * 10); }

kit::testing::SoakProgram ovitraProgram() {
    kit::testing::SoakProgram program;
    program.makeWindow = [] { return std::make_unique<ovitra::Form1>(); };
    program.readouts = {
        {"HScroll1", "Text1", plain},   {"HScroll2", "Text2", kit::testing::hundredths},
        {"HScroll3", "Text3", plain},   {"HScroll4", "Text4", plain},
        {"HScroll5", "Text5", plain},   {"HScroll6", "Text6", plain},
        {"HScroll7", "Text7", times10}, {"HScroll8", "Text8", times10},
        {"HScroll9", "Text9", times10}, {"HScroll10", "Text10", times10},
    };
    program.startButtons = {"Command1", "Command2"};
    program.escPrints = true;
    program.disagreement = [](QWidget& window) {
        // The cast holds because makeWindow builds nothing but Form1.
        const auto& state = static_cast<ovitra::Form1&>(window).state();
        auto value = [&](const char* name) { return window.findChild<QScrollBar*>(name)->value(); };
        const auto& f = state.figure;
        // The aspect can be compared exactly because it is computed here just as in
        // HScroll2_Change, divided in double and then narrowed to float.
        if (f.ellipseA != value("HScroll1") || f.ellipseBA != static_cast<float>(value("HScroll2") / 100.0) ||
            f.circleR != value("HScroll3") || f.circleX != value("HScroll4") || f.circleY != value("HScroll5") ||
            f.circleZ != value("HScroll6"))
            return QString("the figure differs from its sliders");
        return kit::testing::latticeDisagreement(state.lattice.params, window);
    };
    return program;
}

}  // namespace

class OvitraSoak : public QObject {
    Q_OBJECT

private slots:
    void longRandomSession() { kit::testing::runSoak(ovitraProgram(), 1500); }
    void memoryAndSpeedUnderRepetition() { kit::testing::runRepetition(ovitraProgram(), 3000, 300); }
};

QTEST_MAIN(OvitraSoak)
#include "soak_test.moc"
