#include "base/fixed_math.h"

#include <cmath>

#include "platform/core/fixmath.h"

namespace {

// The floating-point functions' conversion of a result to 16.16.
Fixed to_fixed(double r) {
    if (std::isnan(r) || r > 32767.9999847) return 0x7FFFFFFF;
    if (r < -32768.0) return INT32_MIN;
    return static_cast<Fixed>(r * 65536.0 + 0.5);  // truncates toward zero
}

}  // namespace

Fixed fixed_mul(Fixed a, Fixed b) { return FixMul(a, b); }
Fixed fixed_div(Fixed a, Fixed b) { return FixDiv(a, b); }
Fract fract_mul(Fract a, Fract b) { return FracMul(a, b); }
Fract fract_div(Fract a, Fract b) { return FracDiv(a, b); }
Fract fract_sqrt(Fract a) { return FracSqrt(a); }

Fixed fixed_pow(Fixed base, Fixed exponent) {
    if (base <= 20) return 0;
    return to_fixed(std::pow(base / 65536.0, exponent / 65536.0));
}

Fixed fixed_exp(Fixed x) { return to_fixed(std::exp2(x / 65536.0 * 1.4426950408889634)); }

Fixed fixed_ln(Fixed x) {
    if (x <= 0) return INT32_MIN;
    return to_fixed(std::log(x / 65536.0));
}

Fixed fixed_hypot(Fixed x, Fixed y) {
    // |0x80000000| does not fit: it is taken as 0x7FFFFFFF, which saturates the same way.
    auto magnitude = [](Fixed v) -> Fixed {
        if (v == INT32_MIN) return 0x7FFFFFFF;
        return v < 0 ? -v : v;
    };
    Fixed ax = magnitude(x), ay = magnitude(y);
    Fixed a = ax < ay ? ax : ay;
    Fixed b = ax < ay ? ay : ax;
    if (b == 0) return 0;
    Fract f = FracDiv(a, b);
    // f * f + 1.0 lies in 1.0 .. 2.0, read by FracSqrt as unsigned.
    uint32_t sum = uint32_t(FracMul(f, f)) + 0x40000000u;
    return FracMul(b, FracSqrt(static_cast<Fract>(sum)));
}

int32_t round_float_to_int(float value) {
    if (std::isnan(value)) return 0;
    double v = std::signbit(value) ? double(value) - 0.5 : double(value) + 0.5;
    if (v >= 2147483647.0) return 0x7FFFFFFF;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
