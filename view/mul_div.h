// MulDiv with the rounding of the Windows function the program was written against: the product
// is taken in 64 bits and rounded to the nearest integer, halves away from zero; a zero divisor or
// a result beyond 32 bits gives -1.
#pragma once
#include <cstdint>
#include <limits>

inline int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    std::int64_t p = static_cast<std::int64_t>(number) * numerator;
    std::int64_t d = denominator;
    bool negative = (p < 0) != (d < 0);
    std::int64_t ap = p < 0 ? -p : p;
    std::int64_t ad = d < 0 ? -d : d;
    std::int64_t q = (ap + ad / 2) / ad;
    if (negative) q = -q;
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(q);
}
