/*
 * Drives the Form1 window and PollenByTheRules, a separate calculation, through the same user
 * steps and compares the shape values they end up with. fields() turns either size of a window
 * shape and its counterpart by the rules into one named list, so a failure can say which value
 * differs. The steps are applied one at a time and compared after each one. A last test checks
 * fixed numbers, which do not depend on PollenByTheRules.
 */
#include "sacculo/form1.h"
#include "sacculo/tests/pollen_rules.h"
#include "testing/window_helpers.h"

#include <QtTest>

using namespace kit::testing;

namespace {

// Each shape value of the window beside the same value by the rules, by name.
struct Field {
    const char* name;
    float window;
    float rules;
};

// The order here is fixed, because the caller pairs the full and tenth lists by index. The window
// counts axisDist and sideOffset from 1 and the rules from 0, so axisDist1 stands beside
// axisDist[0], while radius0 matches radius[0].
std::vector<Field> fields(const sacculo::PollenShape& w, const PollenByTheRules::Shape& r) {
    return {{"radius0", w.radius0, r.radius[0]},
            {"radius1", w.radius1, r.radius[1]},
            {"radius2", w.radius2, r.radius[2]},
            {"radius3", w.radius3, r.radius[3]},
            {"radius4", w.radius4, r.radius[4]},
            {"radius5", w.radius5, r.radius[5]},
            {"axisDist1", w.axisDist1, r.axisDist[0]},
            {"axisDist2", w.axisDist2, r.axisDist[1]},
            {"axisDist3", w.axisDist3, r.axisDist[2]},
            {"axisDist4", w.axisDist4, r.axisDist[3]},
            {"axisDist5", w.axisDist5, r.axisDist[4]},
            {"sideOffset1", w.sideOffset1, r.sideOffset[0]},
            {"sideOffset2", w.sideOffset2, r.sideOffset[1]}};
}

}  // namespace

class SacculoValues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { collectErrors(); }

    // After every step of a user's session, each full-scale shape value is
    // its base value times the size factor, and each tenth-scale value that
    // value over ten (single precision), field by field.
    void everyTenthScaleValueIsItsValueOverTen_data() {
        QTest::addColumn<std::vector<UserStep>>("steps");
        constexpr int click = UserStep::kClick;
        // Going down to 1 and up again shows whether a size starts from the base values: a factor
        // applied to the last result would carry 1.5 and 0.01 into the later sizes.
        QTest::newRow("sizes 150, 1, 200, 37")
            << std::vector<UserStep>{{"HScroll2", 150}, {"HScroll2", 1}, {"HScroll2", 200}, {"HScroll2", 37}};
        QTest::newRow("start, lattice, size 63, da 2, size 129") << std::vector<UserStep>{
            {"Command1", click}, {"Command2", click}, {"HScroll2", 63}, {"HScroll11", 200}, {"HScroll2", 129}};
    }
    void everyTenthScaleValueIsItsValueOverTen() {
        QFETCH(std::vector<UserStep>, steps);
        sacculo::Form1 window;
        window.show();
        PollenByTheRules rules;
        for (const UserStep& step : steps) {
            perform(window, {step});
            rules.apply(step);
            const QString after = QString("after %1 = %2").arg(step.control).arg(step.value);
            const sacculo::PollenValues& values = window.state().shape;
            // Compared with == because QCOMPARE on floats allows a small relative difference,
            // which would hide a different order of rounding.
            for (const Field& f : fields(values.full, rules.full))
                QVERIFY2(f.window == f.rules,
                         qPrintable(QString("%1: %2 is %3, not %4").arg(after, f.name).arg(f.window).arg(f.rules)));
            const std::vector<Field> full = fields(values.full, rules.full);
            const std::vector<Field> tenth = fields(values.tenth, rules.tenth);
            for (size_t i = 0; i < tenth.size(); ++i)
                QVERIFY2(tenth[i].window == full[i].window / 10, qPrintable(QString("%1: %2Tenth is %3, %2 / 10 is %4")
                                                                                .arg(after, tenth[i].name)
                                                                                .arg(tenth[i].window)
                                                                                .arg(full[i].window / 10)));
        }
        QVERIFY(reportedErrors().isEmpty());
    }

    // Known values of a fixed session, worked out by hand from the base values.
    void aSizeChangeScalesFromTheBaseValues() {
        sacculo::Form1 window;
        window.show();
        // The first size must leave no trace in the second. A radius4 of 70 at size 100 gives 70 *
        // 0.5 = 35, whereas halving the 105 of size 150 would give 52.5.
        perform(window, {{"HScroll2", 150}, {"HScroll2", 50}});
        const sacculo::PollenValues& v = window.state().shape;
        QCOMPARE(v.full.radius0, 42.0f);
        QCOMPARE(v.full.radius4, 35.0f);
        QCOMPARE(v.full.axisDist4, 65.0f);
        QCOMPARE(v.full.sideOffset1, -45.0f);
        QCOMPARE(v.tenth.radius5, 3.0f);
        QCOMPARE(v.tenth.axisDist5, 6.0f);
        QCOMPARE(v.tenth.sideOffset2, -2.25f);
    }
};

QTEST_MAIN(SacculoValues)
#include "values_test.moc"
