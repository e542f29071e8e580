#pragma once

#include <cstdint>
#include <string>

namespace kit {

// Nearest integer, halves to the even neighbour; OverflowError outside int16_t.
int16_t roundToInt16(double value);

// 16-bit arithmetic that raises OverflowError when the result leaves int16_t.
int16_t add16(int16_t a, int16_t b);
int16_t sub16(int16_t a, int16_t b);
int16_t mul16(int16_t a, int16_t b);
int16_t neg16(int16_t a);

// The program's one pseudo-random sequence. It is never seeded: every instance
// starts from the same state, so the same actions give the same pictures.
// A place in it is the count of values taken before it: a sheet's seed. The
// sequence made at a place gives from there the values that the sequence of
// the start gives after that many.
class RandomSequence {
public:
    RandomSequence() = default;
    static RandomSequence at(uint64_t position);

    // Next value, uniform and strictly inside [0, 1).
    float nextRandom();
    uint64_t position() const { return position_; }

private:
    uint64_t state_ = 0x853c49e6748fea9bULL;
    uint64_t position_ = 0;
};

// Decimal separator of the user's regional settings, used by formatSingle and
// formatDouble. The window side sets it once from the system locale.
void setDecimalSeparator(const std::string& separator);
const std::string& decimalSeparator();

std::string formatInt16(int16_t value);
std::string formatInt32(int32_t value);
std::string formatSingle(float value);   // at most 7 significant digits
std::string formatDouble(double value);  // at most 15 significant digits

}  // namespace kit
