#include "kit/core/numbers.h"

#include "kit/core/errors.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kit {

namespace {

// A long has at least 32 bits, so even -32768 * -32768 = 1073741824 arrives here intact and can be
// rejected.
int16_t checked16(long value) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        throw OverflowError();
    return static_cast<int16_t>(value);
}

std::string& separatorStorage() {
    static std::string separator = ".";
    return separator;
}

// Positional text of value rounded to `digits` significant digits.
std::string formatReal(double value, int digits) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // Negative zero also compares equal to 0.0, so it never reads as -0.
    if (value == 0.0)
        return "0";

    // The digits come locale-free: the C library's separator is not ours to use,
    // and the user's separator is put in below, once.
    char buffer[64];
    // One digit stands before the point, hence digits - 1 after it: 123.456 at 7 digits gives
    // 1.234560e+02, which becomes mantissa 123456 and exponent 2.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    // buffer: [-]d.ddddde[+-]xx
    std::string text(buffer, written.ptr);
    const bool negative = text[0] == '-';
    if (negative)
        text.erase(0, 1);
    const auto ePos = text.find('e');
    const int exponent = std::atoi(text.c_str() + ePos + 1);
    std::string mantissa;
    for (char c : text.substr(0, ePos))
        if (c != '.')
            mantissa += c;
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();

    std::string result;
    // At 7 digits, 1234567 stays positional but 10000000 becomes 1E+07; 0.0000001 stays positional
    // but 0.00000001 becomes 1E-08.
    if (exponent >= digits || exponent < -digits) {
        // Far outside what the read-outs show: exponent notation.
        result = mantissa.substr(0, 1);
        if (mantissa.size() > 1)
            result += decimalSeparator() + mantissa.substr(1);
        const int magnitude = std::abs(exponent);
        result +=
            std::string("E") + (exponent < 0 ? '-' : '+') + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
    } else if (exponent >= 0) {
        const auto integerDigits = static_cast<size_t>(exponent) + 1;
        // Stripped zeros may belong to the integer part: 1200 has mantissa 12 and needs four
        // integer digits, so two zeros return.
        if (mantissa.size() <= integerDigits) {
            result = mantissa + std::string(integerDigits - mantissa.size(), '0');
        } else {
            result = mantissa.substr(0, integerDigits) + decimalSeparator() + mantissa.substr(integerDigits);
        }
    } else {
        result = "0" + decimalSeparator() + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    }
    return negative ? "-" + result : result;
}

}  // namespace

int16_t roundToInt16(double value) {
    const double rounded = std::nearbyint(value);      // the default mode rounds halves to even
    // The range is tested after rounding: 32767.4 passes as 32767, but 32767.5 rounds to 32768 and
    // throws.
    if (!(rounded >= -32768.0 && rounded <= 32767.0))  // also rejects NaN
        throw OverflowError();
    return static_cast<int16_t>(rounded);
}

int16_t add16(int16_t a, int16_t b) { return checked16(long{a} + long{b}); }
int16_t sub16(int16_t a, int16_t b) { return checked16(long{a} - long{b}); }
int16_t mul16(int16_t a, int16_t b) { return checked16(long{a} * long{b}); }
// Negating -32768 throws, since 32768 has no 16-bit form.
int16_t neg16(int16_t a) { return checked16(-long{a}); }

namespace {

constexpr uint64_t kPcgMultiplier = 6364136223846793005ULL;
constexpr uint64_t kPcgIncrement = 1442695040888963407ULL;

}  // namespace

RandomSequence RandomSequence::at(uint64_t position) {
    // The step is affine, so `position` steps are its power, composed by
    // squaring: a place a billion values on costs sixty-four products.
    RandomSequence sequence;
    uint64_t multiplier = 1, increment = 0;
    uint64_t stepMultiplier = kPcgMultiplier, stepIncrement = kPcgIncrement;
    for (uint64_t left = position; left > 0; left >>= 1u) {
        if (left & 1u) {
            multiplier *= stepMultiplier;
            increment = increment * stepMultiplier + stepIncrement;
        }
        stepIncrement = (stepMultiplier + 1) * stepIncrement;
        stepMultiplier *= stepMultiplier;
    }
    sequence.state_ = sequence.state_ * multiplier + increment;
    sequence.position_ = position;
    return sequence;
}

float RandomSequence::nextRandom() {
    // PCG32 (XSH RR), fixed increment.
    const uint64_t old = state_;
    state_ = old * kPcgMultiplier + kPcgIncrement;
    ++position_;
    const auto xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<uint32_t>(old >> 59u);
    const uint32_t bits = (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    // The top 24 bits are exact in a float, so the largest value is 1 - 2^-24.
    return static_cast<float>(bits >> 8) * (1.0f / 16777216.0f);
}

void setDecimalSeparator(const std::string& separator) { separatorStorage() = separator; }
const std::string& decimalSeparator() { return separatorStorage(); }

std::string formatInt16(int16_t value) { return std::to_string(value); }
std::string formatInt32(int32_t value) { return std::to_string(value); }
std::string formatSingle(float value) { return formatReal(static_cast<double>(value), 7); }
std::string formatDouble(double value) { return formatReal(value, 15); }

}  // namespace kit
