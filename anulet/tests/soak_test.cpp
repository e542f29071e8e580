/*
 * Describes the Anulet window to the shared soak driver and runs it twice, through a long random
 * session and through repetition. The description pairs sliders with their readouts and the text
 * expected there, names the two start buttons, and gives a check that recomputes the ring from the
 * sliders. Both test slots build the description afresh, so they share no state.
 */
#include "anulet/form1.h"
#include "kit/core/numbers.h"
#include "testing/soak.h"

#include <QScrollBar>
#include <QtTest>

namespace {

QString times10(int v) { return QString::number(v * 10); }

kit::testing::SoakProgram anuletProgram() {
    kit::testing::SoakProgram program;
    program.makeWindow = [] { return std::make_unique<anulet::Form1>(); };
    program.readouts = {
        {"HScroll1", "Text1", kit::testing::hundredths},
        {"HScroll2", "Text2", [](int v) { return kit::testing::hundredths(v) + " x"; }},
        {"HScroll3", "Text4", [](int v) { return QString::number(v); }},
        {"HScroll7", "Text7", times10},
        {"HScroll8", "Text8", times10},
        {"HScroll9", "Text9", times10},
        {"HScroll10", "Text10", times10},
    };
    program.startButtons = {"Command1", "Command2"};
    program.measures = true;
    program.disagreement = [](QWidget& window) {
        const auto& state = static_cast<anulet::Form1&>(window).state();
        auto value = [&](const char* name) { return window.findChild<QScrollBar*>(name)->value(); };
        const auto& ring = state.ring;
        // The ring is compared with !=, so the rounding steps matter: divide in double, narrow to
        // float, then multiply by 100. Slider 150 gives 1.5 and then 150; with HScroll1 at 50, rIn
        // must be exactly 75.
        const float rOut = 100 * static_cast<float>(value("HScroll2") / 100.0);
        if (ring.rOut != rOut || ring.rIn != rOut * static_cast<float>(value("HScroll1") / 100.0) ||
            ring.rCenter != static_cast<float>(value("HScroll3")) || ring.rOutTenth != ring.rOut / 10 ||
            ring.rInTenth != ring.rIn / 10 || ring.rCenterTenth != ring.rCenter / 10)
            return QString("the ring differs from its sliders");
        return kit::testing::latticeDisagreement(state.lattice.params, window);
    };
    return program;
}

}  // namespace

class AnuletSoak : public QObject {
    Q_OBJECT

private slots:
    void longRandomSession() { kit::testing::runSoak(anuletProgram(), 1500); }
    void memoryAndSpeedUnderRepetition() { kit::testing::runRepetition(anuletProgram(), 3000, 300); }
};

QTEST_MAIN(AnuletSoak)
#include "soak_test.moc"
