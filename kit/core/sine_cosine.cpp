#include "kit/core/sine_cosine.h"

#include <cmath>

namespace kit {

namespace {

// pi/2 in two parts, the first with 33 significant bits so that its product
// with a quadrant count below 2^20 is exact, and 2/pi.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// Angles up to this size are reduced with an error far below the tolerance.
constexpr double kLargestReduced = 1024.0;

// Minimax polynomials for |x| <= pi/4, with the coefficients of the freely
// distributable fdlibm kernels, evaluated in pairs for a shorter chain.
double sineNearZero(double x) {
    constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                     s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                     s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
    const double z = x * x, z2 = z * z;
    const double tail = (s2 + z * s3) + z2 * ((s4 + z * s5) + z2 * s6);
    return x + z * x * (s1 + z * tail);
}

double cosineNearZero(double x) {
    constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03, c3 = 2.48015872894767294178e-05,
                     c4 = -2.75573143513906633035e-07, c5 = 2.08757232129817482790e-09,
                     c6 = -1.13596475577881948265e-11;
    const double z = x * x, z2 = z * z;
    const double tail = z2 * ((c1 + z * c2) + z2 * ((c3 + z * c4) + z2 * (c5 + z * c6)));
    const double half = 0.5 * z;
    const double rest = 1.0 - half;
    return rest + (((1.0 - rest) - half) + tail);
}

// Whether every value within `tolerance` of `value` rounds to the same float;
// rounding is monotonic, so the two ends tell.
bool roundsSurely(double value, double tolerance) {
    return static_cast<float>(value - tolerance) == static_cast<float>(value + tolerance);
}

SineCosine fromLibrary(double x) { return {static_cast<float>(std::sin(x)), static_cast<float>(std::cos(x))}; }

}  // namespace

SineCosine sineCosine(float angle) {
    const double x = angle;
    if (!(std::fabs(x) <= kLargestReduced))
        return fromLibrary(x);
    const int quadrant = static_cast<int>(x * kTwoOverPi + (x >= 0 ? 0.5 : -0.5));
    const double k = quadrant;
    const double reduced = (x - k * kHalfPiHigh) - k * kHalfPiLow;
    const double values[2] = {sineNearZero(reduced), cosineNearZero(reduced)};
    // The quadrant swaps the two and sets their signs; a lattice's angles fall
    // in every quadrant at random, so by tables rather than by branches.
    static constexpr double kSineSign[4] = {1, 1, -1, -1}, kCosineSign[4] = {1, -1, -1, 1};
    const auto turn = static_cast<unsigned>(quadrant);
    const double s = values[turn & 1] * kSineSign[turn & 3];
    const double c = values[(turn & 1) ^ 1] * kCosineSign[turn & 3];
    // The reduction and the polynomials err by a few 1e-16 at most, the
    // library by less than an ulp of its result.
    constexpr double absolute = 1e-14, relative = 0x1p-40;
    if (!roundsSurely(s, absolute + std::fabs(s) * relative) || !roundsSurely(c, absolute + std::fabs(c) * relative))
        return fromLibrary(x);
    return {static_cast<float>(s), static_cast<float>(c)};
}

}  // namespace kit
