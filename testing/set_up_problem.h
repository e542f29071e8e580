#pragma once

#include <QString>
#include <QtTest>

namespace kit::testing {

// Why a test's set-up cannot go on: with `skip`, what it needs is not on this
// machine (the test is skipped, not failed); an empty reason when all is ready.
struct SetUpProblem {
    bool skip = false;
    QString reason;
};

}  // namespace kit::testing

// Skips or fails the calling test function as the set-up `call` reports, and
// goes on when it is ready. A macro, as QSKIP and QVERIFY are: only a macro
// can end the test function that calls it.
#define SHEET_SET_UP(call)                                                        \
    do {                                                                          \
        const ::kit::testing::SetUpProblem setUpProblem = (call);                 \
        if (setUpProblem.skip)                                                    \
            QSKIP(qPrintable(setUpProblem.reason));                               \
        QVERIFY2(setUpProblem.reason.isEmpty(), qPrintable(setUpProblem.reason)); \
    } while (false)
