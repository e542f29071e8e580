/*
 * Drives the real window and a separate model of its rules through one list of user steps and
 * compares the two after each step. Figure parameters must follow their sliders at once, while the
 * tenth sizes may change only with a lattice pass. A second test checks the same split against
 * fixed numbers. Both read window.state() rather than drawn pixels.
 */
#include "ovitra/form1.h"
#include "ovitra/tests/figure_rules.h"
#include "testing/window_helpers.h"

#include <QtTest>

using namespace kit::testing;

class OvitraValues : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests, so the later check of reportedErrors() covers every step
    // performed in the window.
    void initTestCase() { collectErrors(); }

    // After every step, each figure parameter is its slider's, and each
    // tenth-scale size is the parameter over ten as it was at the last lattice
    // pass: the shape sliders leave them alone, every pass takes them anew.
    void everyTenthScaleSizeIsItsSizeOverTenAtThePass_data() {
        QTest::addColumn<std::vector<UserStep>>("steps");
        constexpr int click = UserStep::kClick;
        // HScroll3 goes from 11 to 200 after the Command2 pass, so circleR is then 200 while
        // circleRTenth must still be 1.1. A window that divided the current parameter would give
        // 20 and fail at that step.
        QTest::newRow("every shape slider, then a pass, then each again")
            << std::vector<UserStep>{{"HScroll1", 173}, {"HScroll2", 37}, {"HScroll3", 11},    {"HScroll4", 199},
                                     {"HScroll5", 7},   {"HScroll6", 93}, {"Command2", click}, {"HScroll1", 51},
                                     {"HScroll3", 200}, {"HScroll7", 30}, {"HScroll4", 0},     {"HScroll5", 100},
                                     {"HScroll6", 0},   {"HScroll9", 20}, {"HScroll8", 70},    {"HScroll10", 5}};
    }
    void everyTenthScaleSizeIsItsSizeOverTenAtThePass() {
        QFETCH(std::vector<UserStep>, steps);
        ovitra::Form1 window;
        window.show();
        FigureByTheRules rules;
        for (const UserStep& step : steps) {
            // Both sides get the same single step before the comparison, so the message names the
            // first step at which they part.
            perform(window, {step});
            rules.apply(step);
            const ovitra::FigureParams& f = window.state().figure;
            const ovitra::TenthSizes& t = window.state().tenth;
            const QString after = QString("after %1 = %2").arg(step.control).arg(step.value);
            // A float widens to double unchanged, so the == below compares without any tolerance.
            const struct {
                const char* name;
                double window, rules;
            } fields[] = {{"ellipseA", double(f.ellipseA), double(rules.ellipseA)},
                          {"ellipseBA", f.ellipseBA, rules.ellipseBA},
                          {"circleR", double(f.circleR), double(rules.circleR)},
                          {"circleX", double(f.circleX), double(rules.circleX)},
                          {"circleY", double(f.circleY), double(rules.circleY)},
                          {"circleZ", double(f.circleZ), double(rules.circleZ)},
                          {"ellipseATenth", t.ellipseATenth, rules.ellipseATenth},
                          {"circleRTenth", t.circleRTenth, rules.circleRTenth},
                          {"circleXTenth", t.circleXTenth, rules.circleXTenth},
                          {"circleYTenth", t.circleYTenth, rules.circleYTenth},
                          {"circleZTenth", t.circleZTenth, rules.circleZTenth}};
            for (const auto& field : fields)
                QVERIFY2(
                    field.window == field.rules,
                    qPrintable(
                        QString("%1: %2 is %3, not %4").arg(after, field.name).arg(field.window).arg(field.rules)));
        }
        QVERIFY(reportedErrors().isEmpty());
    }

    // Known values: the sizes of the pass, not of the sliders moved since.
    void thePreviewKeepsTheSizesOfItsPass() {
        ovitra::Form1 window;
        window.show();
        // The pass happens while HScroll3 is at 15 and HScroll1 still at its start of 100; the
        // moves to 90 and 120 come too late for it.
        perform(window, {{"HScroll3", 15}, {"Command2", UserStep::kClick}, {"HScroll3", 90}, {"HScroll1", 120}});
        QCOMPARE(window.state().tenth.circleRTenth, 1.5f);
        QCOMPARE(window.state().tenth.ellipseATenth, 10.0f);
        // HScroll8 sets off a pass of its own, which takes up the waiting 90 and 120.
        perform(window, {{"HScroll8", 40}});
        QCOMPARE(window.state().tenth.circleRTenth, 9.0f);
        QCOMPARE(window.state().tenth.ellipseATenth, 12.0f);
        QCOMPARE(window.state().tenth.circleXTenth, 8.0f);
    }
};

QTEST_MAIN(OvitraValues)
#include "values_test.moc"
