#pragma once
// Toolbox fixed-point calls. Fixed is 16.16 (0x00010000 = 1.0), Fract is 2.30
// (0x40000000 = 1.0). Every call is exact, computed with 64-bit intermediates, under one set
// of rules:
//
// - Rounding: to the nearest representable value; exact halves go away from zero.
// - Overflow: a result outside the 32-bit range saturates to 0x7FFFFFFF when the true result
//   is positive and to 0x80000000 when it is negative.
// - Division by zero: saturates by the sign of the dividend; 0 / 0 gives 0x7FFFFFFF.
//
// The trigonometric calls take and give radians in 16.16 (FixATan2) or give 2.30 results
// (FracSin, FracCos); they round the double-precision value by the same rule.
#include <cstdint>

#include "platform/core/types.h"

// a * b; inline, since stroke geometry calls it several times a dab.
inline Fixed FixMul(Fixed a, Fixed b) {
    const int64_t v = int64_t(a) * b;
    const int64_t r = v >= 0 ? (v + 0x8000) >> 16 : -((-v + 0x8000) >> 16);
    return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : Fixed(r);
}
Fixed FixDiv(Fixed a, Fixed b);         // a / b as 16.16
Fixed FixRatio(int16_t n, int16_t d);   // n / d as 16.16
Fract FracMul(Fract a, Fract b);        // a * b / 2^30: a times a fraction keeps a's format
Fract FracDiv(Fract a, Fract b);        // a / b as 2.30, whatever a and b's common format
// Square root of x read as an unsigned 2.30 value (0 to 4 - 2^-30); the result, 0 to
// 2 - 2^-30, is an unsigned 2.30 value too (at most 0x7FFFFFFF).
Fract FracSqrt(Fract x);
Fract FracSin(Fixed radians);
Fract FracCos(Fixed radians);
// The angle of the vector (x, y), -pi to pi in 16.16 radians; (0, 0) gives 0. x and y are in
// any one format.
Fixed FixATan2(int32_t x, int32_t y);

Fixed Long2Fix(int32_t x);
int32_t Fix2Long(Fixed x);   // rounded
Fract Fix2Frac(Fixed x);
Fixed Frac2Fix(Fract x);     // rounded
int16_t FixRound(Fixed x);   // rounded, saturated to 16 bits
double Fix2X(Fixed x);
Fixed X2Fix(double x);       // rounded; NaN gives 0
double Frac2X(Fract x);
Fract X2Frac(double x);      // rounded; NaN gives 0
