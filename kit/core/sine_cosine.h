#pragma once

namespace kit {

struct SineCosine {
    float sine = 0;
    float cosine = 1;
};

// The sine and cosine of a single-precision angle, each worked out in double
// precision and rounded to float: exactly float(std::sin(double(angle))) and
// float(std::cos(double(angle))), so the same angle always turns the same.
// A lattice pass turns every copy, and the library's functions spend their
// time on accuracy that the rounding to float then throws away. So the values
// come from short polynomials, good to far better than 1e-14; where that
// cannot decide how they round (a value that near the midpoint between two
// floats, or an angle beyond the range reduced here), the library answers.
SineCosine sineCosine(float angle);

}  // namespace kit
