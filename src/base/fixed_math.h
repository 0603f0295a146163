#pragma once
// 16.16 fixed-point functions (65536 = 1.0) and float rounding. Results that do not fit
// saturate to 0x7FFFFFFF and 0x80000000; the rounding and saturation of the five Toolbox
// wrappers are those of platform/core/fixmath.h.
#include <cstdint>

#include "platform/core/types.h"

// pi and 2 pi in 16.16 (205,887.4 and 411,774.8 rounded up, as the angles have always used).
constexpr Fixed kFixedPi = 205888;
constexpr Fixed kFixedTwoPi = 411776;

Fixed fixed_mul(Fixed a, Fixed b);
Fixed fixed_div(Fixed a, Fixed b);
Fract fract_mul(Fract a, Fract b);  // a fraction times a 16.16 value gives a 16.16 value
Fract fract_div(Fract a, Fract b);
Fract fract_sqrt(Fract a);

// base^exponent; a base of 20 (raw) or less gives 0.
Fixed fixed_pow(Fixed base, Fixed exponent);
// e^x.
Fixed fixed_exp(Fixed x);
// The natural logarithm; x of 0 or less gives 0x80000000.
Fixed fixed_ln(Fixed x);
// The length of the vector (x, y).
Fixed fixed_hypot(Fixed x, Fixed y);

// Rounds halves away from zero. Values beyond the 32-bit range give its ends; NaN gives 0.
int32_t round_float_to_int(float value);
