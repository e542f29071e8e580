// The turn of a copy against the library's own functions, rounded as the
// renderings round them: bit for bit, over the angles a lattice gives and the
// ones where a fast method goes wrong first.

#include "kit/core/sine_cosine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using kit::sineCosine;

// Empty when the angle's sine and cosine are the library's, else what differs.
std::string fault(float angle) {
    const double x = angle;
    const float sine = static_cast<float>(std::sin(x)), cosine = static_cast<float>(std::cos(x));
    const kit::SineCosine turn = sineCosine(angle);
    if (std::bit_cast<uint32_t>(turn.sine) == std::bit_cast<uint32_t>(sine) &&
        std::bit_cast<uint32_t>(turn.cosine) == std::bit_cast<uint32_t>(cosine))
        return {};
    if (std::isnan(sine) && std::isnan(turn.sine) && std::isnan(cosine) && std::isnan(turn.cosine))
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "angle %.9g: %.9g, %.9g instead of %.9g, %.9g", x, double(turn.sine),
                  double(turn.cosine), double(sine), double(cosine));
    return text;
}

// Every float from `from` to `to`, or every `step`th of their bit patterns;
// between two negative floats the patterns grow with the size.
std::string firstFault(float from, float to, uint32_t step = 1) {
    for (uint32_t bits = std::bit_cast<uint32_t>(from); bits <= std::bit_cast<uint32_t>(to); bits += step)
        if (std::string found = fault(std::bit_cast<float>(bits)); !found.empty())
            return found;
    return {};
}

}  // namespace

TEST(SineCosine, EqualsTheLibraryRoundedToFloat) {
    // Every angle about a half turn and a quarter turn, where a randomly turned
    // copy most often lies and where the sine or cosine cancels to near zero.
    EXPECT_EQ(firstFault(3.0f, 3.3f), "");
    EXPECT_EQ(firstFault(1.5f, 1.65f), "");
    // A spread of angles from zero to beyond where the polynomials are used, both signs.
    EXPECT_EQ(firstFault(0.0f, 0.05f, 4099), "");
    EXPECT_EQ(firstFault(-0.0f, -0.05f, 4099), "");
    EXPECT_EQ(firstFault(0.05f, 4096.0f, 1009), "");
    EXPECT_EQ(firstFault(-0.05f, -4096.0f, 1009), "");
    // Each side of every multiple of pi/4 up to the largest reduced angle.
    for (int eighth = -1400; eighth <= 1400; ++eighth) {
        const float near = static_cast<float>(eighth * (M_PI / 4));
        for (int ulps = -64; ulps <= 64; ++ulps) {
            const float angle = std::bit_cast<float>(
                static_cast<uint32_t>(static_cast<int64_t>(std::bit_cast<uint32_t>(near)) + (near == 0.0f ? 0 : ulps)));
            ASSERT_EQ(fault(angle), "");
        }
    }
}

TEST(SineCosine, UnusualAnglesAreTheLibrarys) {
    for (float angle : {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1e-30f, 1e-8f, 1023.99994f, 1024.0f,
                        1024.0001f, 1e30f, -3.4e38f, std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(fault(angle), "") << angle;
}
