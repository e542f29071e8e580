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
class RandomSequence {
public:
    // Next value, uniform and strictly inside [0, 1).
    float nextRandom();

private:
    uint64_t state_ = 0x853c49e6748fea9bULL;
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
