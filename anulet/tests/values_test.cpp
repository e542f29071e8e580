#include "anulet/form1.h"
#include "anulet/tests/ring_rules.h"
#include "testing/window_helpers.h"

#include <QtTest>

using namespace kit::testing;

class AnuletValues : public QObject {
    Q_OBJECT

    // The three radii and their tenth-scale radii of a window after `steps`,
    // each beside the rules' value after every step.
    static void checkAfterEveryStep(const std::vector<UserStep>& steps) {
        anulet::Form1 window;
        window.show();
        RingByTheRules rules;
        for (const UserStep& step : steps) {
            perform(window, {step});
            rules.apply(step);
            const anulet::RingRadii& r = window.state().ring;
            const QString after = QString("after %1 = %2").arg(step.control).arg(step.value);
            const struct {
                const char* name;
                float window, rules;
            } fields[] = {{"rOut", r.rOut, rules.rOut},          {"rIn", r.rIn, rules.rIn},
                          {"rCenter", r.rCenter, rules.rCenter}, {"rOutTenth", r.rOutTenth, r.rOut / 10},
                          {"rInTenth", r.rInTenth, r.rIn / 10},  {"rCenterTenth", r.rCenterTenth, r.rCenter / 10}};
            for (const auto& f : fields)
                QVERIFY2(f.window == f.rules,
                         qPrintable(QString("%1: %2 is %3, not %4").arg(after, f.name).arg(f.window).arg(f.rules)));
        }
    }

private slots:
    void initTestCase() { collectErrors(); }

    // After every step, each radius is what the rules make of the sliders in
    // that order, and each tenth-scale radius its radius over ten.
    void everyTenthScaleRadiusIsItsRadiusOverTen_data() {
        QTest::addColumn<std::vector<UserStep>>("steps");
        constexpr int click = UserStep::kClick;
        QTest::newRow("size, ratio, centre, size, ratio") << std::vector<UserStep>{
            {"HScroll2", 150}, {"HScroll1", 37}, {"HScroll3", 55}, {"HScroll2", 63}, {"HScroll1", 20}, {"HScroll3", 0}};
        QTest::newRow("start, ratio, lattice, centre, size 1, ratio 0")
            << std::vector<UserStep>{{"Command1", click}, {"HScroll1", 80}, {"Command2", click},
                                     {"HScroll3", 100},   {"HScroll2", 1},  {"HScroll1", 0}};
    }
    void everyTenthScaleRadiusIsItsRadiusOverTen() {
        QFETCH(std::vector<UserStep>, steps);
        checkAfterEveryStep(steps);
        QVERIFY(reportedErrors().isEmpty());
    }

    // Either order gives the ring the ratio that its slider shows: a new size
    // keeps it, a new ratio applies to the size. Values worked out by hand.
    void sizeAndRatioInEitherOrder_data() {
        QTest::addColumn<std::vector<UserStep>>("steps");
        QTest::addColumn<float>("rOut");
        QTest::addColumn<float>("rIn");
        QTest::newRow("size 150, then ratio 0.5")
            << std::vector<UserStep>{{"HScroll2", 150}, {"HScroll1", 50}} << 150.0f << 75.0f;
        QTest::newRow("ratio 0.5, then size 150")
            << std::vector<UserStep>{{"HScroll1", 50}, {"HScroll2", 150}} << 150.0f << 75.0f;
        QTest::newRow("ratio 0.5, size 80, ratio 0.25")
            << std::vector<UserStep>{{"HScroll1", 50}, {"HScroll2", 80}, {"HScroll1", 25}} << 80.0f << 20.0f;
    }
    void sizeAndRatioInEitherOrder() {
        QFETCH(std::vector<UserStep>, steps);
        QFETCH(float, rOut);
        QFETCH(float, rIn);
        anulet::Form1 window;
        window.show();
        perform(window, steps);
        const anulet::RingRadii& r = window.state().ring;
        QCOMPARE(r.rOut, rOut);
        QCOMPARE(r.rIn, rIn);
        QCOMPARE(r.rOutTenth, rOut / 10);
        QCOMPARE(r.rInTenth, rIn / 10);
        checkAfterEveryStep(steps);
    }
};

QTEST_MAIN(AnuletValues)
#include "values_test.moc"
