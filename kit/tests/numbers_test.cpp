/*
 * Pins down how kit's core numbers behave: 16-bit rounding and arithmetic that throw OverflowError
 * rather than wrap, a repeatable random sequence, and the text that numbers turn into. The
 * formatting tests share one setting, the decimal separator, so they run in a fixture that puts
 * the full stop back after each of them. The last test also switches the C library's locale, and
 * it runs only when the environment names a separator to expect.
 */
#include "kit/core/errors.h"
#include "kit/core/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace kit;

// A tie goes to the even neighbour, and the range applies to the rounded result, not the input:
// -32768.5 rounds to -32768 and fits, while 32767.5 rounds to 32768 and throws.
TEST(RoundToInt16, RoundsHalvesToEvenAndChecksRange) {
    struct Case {
        double in;
        int16_t out;
    };
    for (Case c : {Case{2.5, 2},
                   {3.5, 4},
                   {-2.5, -2},
                   {230.5, 230},
                   {231.5, 232},
                   {12.5, 12},
                   {13.5, 14},
                   {0.49, 0},
                   {-0.51, -1},
                   {32767.4, 32767},
                   {-32768.5, -32768},
                   {-32767.6, -32768}})
        EXPECT_EQ(roundToInt16(c.in), c.out) << c.in;
    // NaN needs its own case because it compares false with both bounds, so a plain "too low or
    // too high" check would let it through.
    for (double bad : {32767.5, 32768.0, -32768.6, 1e9, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        EXPECT_THROW(roundToInt16(bad), OverflowError) << bad;
}

TEST(Int16Arithmetic, RaisesOverflowOutsideTheRange) {
    // The add and subtract pairs straddle the limit by one: 32000 + 767 is exactly 32767, one more
    // must throw. Negating -32768 throws because 32768 has no 16-bit form.
    EXPECT_EQ(add16(32000, 767), 32767);
    EXPECT_THROW(add16(32000, 768), OverflowError);
    EXPECT_EQ(sub16(-32000, 768), -32768);
    EXPECT_THROW(sub16(-32000, 769), OverflowError);
    EXPECT_EQ(mul16(500, 10), 5000);
    EXPECT_THROW(mul16(3277, 10), OverflowError);
    EXPECT_EQ(neg16(32767), -32767);
    EXPECT_THROW(neg16(-32768), OverflowError);
}

TEST(NextRandom, SameSequenceEveryStartStrictlyInsideTheUnitInterval) {
    RandomSequence first, second;
    // Summed in double: near a million, neighbouring floats are 0.0625 apart, which would spoil
    // the mean.
    double sum = 0;
    float lowest = 1, highest = 0;
    const int count = 2'000'000;
    for (int i = 0; i < count; ++i) {
        const float value = first.nextRandom();
        // Drawing from both objects in step also shows that they share no state; otherwise the
        // second would get the value after the first's.
        ASSERT_EQ(value, second.nextRandom());
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        sum += value;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // For evenly spread values the mean of two million has a standard error of about 0.0002, so
    // the tolerance is ten times that; about 20 values should fall within 1e-5 of each end.
    EXPECT_NEAR(sum / count, 0.5, 0.002);
    EXPECT_LT(lowest, 1e-5f);
    EXPECT_GT(highest, 1 - 1e-5f);
}

// A seed is a place in the one sequence: the sequence made there gives the
// values that the sequence of the start gives after that many, and counts on.
TEST(NextRandom, SequenceAtAPlaceGoesOnAsTheSequenceOfTheStart) {
    RandomSequence start;
    EXPECT_EQ(start.position(), 0u);
    std::vector<float> values;
    values.reserve(300'000);
    for (int i = 0; i < 300'000; ++i)
        values.push_back(start.nextRandom());
    EXPECT_EQ(start.position(), 300'000u);
    // The last place is the highest that the ten reads below allow: 299,990 + 10 ends exactly at
    // the 300,000 recorded values.
    for (const uint64_t place : {0ull, 1ull, 2ull, 3ull, 1024ull, 4095ull, 123'457ull, 299'990ull}) {
        RandomSequence there = RandomSequence::at(place);
        EXPECT_EQ(there.position(), place);
        for (uint64_t i = place; i < place + 10; ++i)
            ASSERT_EQ(there.nextRandom(), values[i]) << "at " << i << " from the place " << place;
        EXPECT_EQ(there.position(), place + 10);
    }
    // Nothing is recorded from here on, so the comparison draws from `start` itself, which stands
    // at this very position.
    RandomSequence after = RandomSequence::at(300'000);
    EXPECT_EQ(after.nextRandom(), start.nextRandom());
}

class Formatting : public ::testing::Test {
protected:
    // Runs after a failed or skipped test too, so a comma set by one test can't reach the next.
    void TearDown() override { setDecimalSeparator("."); }
};

TEST_F(Formatting, IntegersArePlainDigits) {
    EXPECT_EQ(formatInt16(-50), "-50");
    EXPECT_EQ(formatInt16(0), "0");
    EXPECT_EQ(formatInt16(5000), "5000");
    EXPECT_EQ(formatInt32(11906), "11906");
    // Written as a subtraction because 2147483648 alone doesn't fit an int.
    EXPECT_EQ(formatInt32(-2147483647 - 1), "-2147483648");
}

TEST_F(Formatting, RealsArePositionalWithoutTrailingZeros) {
    struct Case {
        float in;
        const char* out;
    };
    // Singles show at most seven significant digits, so 2/3 ends in a rounded 7, and negative zero
    // loses its sign.
    for (Case c : {Case{2000, "2000"},
                   {100, "100"},
                   {0.5f, "0.5"},
                   {1.37f, "1.37"},
                   {0.29f, "0.29"},
                   {1.57f, "1.57"},
                   {3.14f, "3.14"},
                   {0.01f, "0.01"},
                   {-0.5f, "-0.5"},
                   {0, "0"},
                   {-0.0f, "0"},
                   {1.0f / 3, "0.3333333"},
                   {123456.7f, "123456.7"},
                   {1234567, "1234567"},
                   {2.0f / 3, "0.6666667"},
                   {0.0001f, "0.0001"}})
        EXPECT_EQ(formatSingle(c.in), c.out) << c.in;

    EXPECT_EQ(formatDouble(0.01), "0.01");
    EXPECT_EQ(formatDouble(1.5), "1.5");
    EXPECT_EQ(formatDouble(0.017), "0.017");
    EXPECT_EQ(formatDouble(2), "2");
    EXPECT_EQ(formatDouble(1.0 / 3), "0.333333333333333");
    // Widening 0.29f exposes its error, 0.28999999165534973; fifteen digits round that to ...350,
    // and the trailing zero is dropped.
    EXPECT_EQ(formatDouble(static_cast<double>(0.29f)), "0.28999999165535");
    EXPECT_EQ(formatDouble(123456789012345.0), "123456789012345");
}

TEST_F(Formatting, FarMagnitudesUseExponents) {
    EXPECT_EQ(formatSingle(1.5e10f), "1.5E+10");
    EXPECT_EQ(formatDouble(2.5e-20), "2.5E-20");
}

TEST_F(Formatting, UsesTheRegionalDecimalSeparator) {
    setDecimalSeparator(",");
    EXPECT_EQ(formatSingle(0.5f), "0,5");
    EXPECT_EQ(formatDouble(1.5), "1,5");
    EXPECT_EQ(formatDouble(0.017), "0,017");
    // No grouping mark appears either.
    EXPECT_EQ(formatSingle(2000), "2000");
    EXPECT_EQ(formatInt16(-50), "-50");
}

// In a process started under a real locale (LANG, as a desktop session sets
// it), after the toolkit has taken it into the C library: every kind of
// read-out has the locale's separator once, and the same digits as anywhere.
TEST_F(Formatting, UnderTheLocaleTheProcessWasStartedWith) {
    const char* separator = std::getenv("SHEET_EXPECTED_SEPARATOR");
    if (!separator)
        GTEST_SKIP() << "started without a locale to check";
    // The empty name makes the C library take its locale from the environment; null means it
    // couldn't.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "the locale " << std::getenv("LANG") << " is not installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, separator) << "the C library does not use the locale";
    setDecimalSeparator(separator);
    const std::string s = separator;
    EXPECT_EQ(formatDouble(150 / 100.0) + " x", "1" + s + "5 x");
    EXPECT_EQ(formatDouble(165 / 100.0) + " x", "1" + s + "65 x");
    EXPECT_EQ(formatDouble(0.85), "0" + s + "85");
    EXPECT_EQ(formatSingle(200.0f * 10), "2000");
    EXPECT_EQ(formatSingle(std::floor(203.4f)), "203");
    EXPECT_EQ(formatSingle(1.57f), "1" + s + "57");
    EXPECT_EQ(formatDouble(17 / 1000.0), "0" + s + "017");
    EXPECT_EQ(formatDouble(16 / 1000.0), "0" + s + "016");
    EXPECT_EQ(formatInt16(5000), "5000");
    EXPECT_EQ(formatInt32(11906), "11906");
    EXPECT_EQ(formatSingle(1.5e10f), "1" + s + "5E+10");
    // The fixture restores only the kit's separator, and the locale belongs to the whole process.
    std::setlocale(LC_ALL, "C");
}
