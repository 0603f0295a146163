/*
 * Widens fixed-point values to 64 bits or to double, computes there, and rounds back to the narrow
 * format. Products and format changes go through shift_round, quotients through divide_round and
 * floating-point results through round_double, so a change to a helper reaches the calls built on
 * it.
 */
#include "platform/core/fixmath.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kMax = INT32_MAX;
constexpr int32_t kMin = INT32_MIN;

int32_t saturate(int64_t v) {
    if (v > kMax) return kMax;
    if (v < kMin) return kMin;
    return static_cast<int32_t>(v);
}

// v / 2^shift, rounded to nearest with halves away from zero. |v| < 2^63 - 2^shift.
int64_t shift_round(int64_t v, int shift) {
    // Rounds the magnitude and then restores the sign, as shifting a negative value would round it
    // downwards: -3 shifted by 1 gives -((3 + 1) >> 1) = -2.
    int64_t half = int64_t(1) << (shift - 1);
    if (v >= 0) return (v + half) >> shift;
    return -((-v + half) >> shift);
}

// num / den, rounded to nearest with halves away from zero, saturated. |num| <= 2^62.
int32_t divide_round(int64_t num, int64_t den) {
    if (den == 0) return num < 0 ? kMin : kMax;
    bool negative = (num < 0) != (den < 0);
    uint64_t n = num < 0 ? uint64_t(-num) : uint64_t(num);
    uint64_t d = den < 0 ? uint64_t(-den) : uint64_t(den);
    // Doubling both sides keeps the half exact for odd divisors; 7 / 2 is (14 + 2) / 4 = 4.
    uint64_t q = (2 * n + d) / (2 * d);
    // The negative side reaches one further: a quotient of 2^31 still fits as kMin.
    if (negative) return q > uint64_t(kMax) + 1 ? kMin : static_cast<int32_t>(-int64_t(q));
    return q > uint64_t(kMax) ? kMax : static_cast<int32_t>(q);
}

int32_t round_double(double v) {
    // NaN fails both range tests below and would reach an undefined cast.
    if (std::isnan(v)) return 0;
    double r = std::round(v);  // halves away from zero
    if (r >= 2147483647.0) return kMax;
    if (r <= -2147483648.0) return kMin;
    return static_cast<int32_t>(r);
}

}  // namespace

Fixed FixDiv(Fixed a, Fixed b) { return divide_round(int64_t(a) * 65536, b); }

Fixed FixRatio(int16_t n, int16_t d) { return divide_round(int64_t(n) * 65536, d); }

Fract FracMul(Fract a, Fract b) { return saturate(shift_round(int64_t(a) * b, 30)); }

Fract FracDiv(Fract a, Fract b) { return divide_round(int64_t(a) * (int64_t(1) << 30), b); }

Fract FracSqrt(Fract x) {
    // sqrt(x / 2^30) * 2^30 = sqrt(x * 2^30), x unsigned.
    uint64_t n = uint64_t(uint32_t(x)) << 30;
    // n can need 62 bits and a double holds 53, so the root is only an estimate; the loops settle
    // it on the exact floor.
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    // n is a whole number, so it never lies exactly half-way: round up past r^2 + r.
    if (n - r * r > r) ++r;
    // x = 0xFFFFFFFF rounds up to 2^31, one past the largest Fract, and is capped.
    return r > uint64_t(kMax) ? kMax : static_cast<Fract>(r);
}

Fract FracSin(Fixed radians) { return round_double(std::sin(radians / 65536.0) * 1073741824.0); }

Fract FracCos(Fixed radians) { return round_double(std::cos(radians / 65536.0) * 1073741824.0); }

Fixed FixATan2(int32_t x, int32_t y) {
    if (x == 0 && y == 0) return 0;
    return round_double(std::atan2(double(y), double(x)) * 65536.0);
}

Fixed Long2Fix(int32_t x) { return saturate(int64_t(x) * 65536); }

int32_t Fix2Long(Fixed x) { return static_cast<int32_t>(shift_round(x, 16)); }

// Fract has 14 more fraction bits but less range, so 2.0 and above saturate.
Fract Fix2Frac(Fixed x) { return saturate(int64_t(x) * 16384); }

Fixed Frac2Fix(Fract x) { return static_cast<Fixed>(shift_round(x, 14)); }

int16_t FixRound(Fixed x) {
    int64_t v = shift_round(x, 16);
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

double Fix2X(Fixed x) { return x / 65536.0; }

Fixed X2Fix(double x) { return round_double(x * 65536.0); }

double Frac2X(Fract x) { return x / 1073741824.0; }

Fract X2Frac(double x) { return round_double(x * 1073741824.0); }
