/*
 * Checks fixed-point math, float rounding and the integer square root. Three tests are tables:
 * each row pairs an outcome or input with the exact value wanted, and a loop compares them,
 * labelling a failure with the row's name or input. The last test sweeps the square root over its
 * range and accepts a small error upwards, since results such as isqrt(2) = 2 lie above the true
 * floor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/fixed_math.h"
#include "base/isqrt.h"

namespace {

// Fixed has 16 fraction bits, so 65536 is 1.0 and kMax lies just under 32768.
const Fixed kOne = 65536;
const Fixed kMax = 0x7FFFFFFF;
const Fixed kMin = INT32_MIN;

TEST(base_fixed_math, FloatingFunctionsAndSaturation) {
    struct {
        const char* what;
        Fixed got, want;
    } cases[] = {
        {"exp 0", fixed_exp(0), kOne},
        {"exp 1", fixed_exp(kOne), 178145},
        {"exp -1", fixed_exp(-kOne), 24109},
        {"exp 11 saturates", fixed_exp(11 * kOne), kMax},
        {"exp -11", fixed_exp(-11 * kOne), 1},
        {"exp -32768", fixed_exp(kMin), 0},
        {"ln 1", fixed_ln(kOne), 0},
        {"ln 10", fixed_ln(10 * kOne), 150902},
        {"ln 0.5 truncates toward zero", fixed_ln(kOne / 2), -45425},
        {"ln 0", fixed_ln(0), kMin},
        {"ln negative", fixed_ln(-kOne), kMin},
        {"pow base 20", fixed_pow(20, 3 * kOne), 0},
        {"pow base 20, exponent 0", fixed_pow(20, 0), 0},
        {"pow base 21, exponent 0", fixed_pow(21, 0), kOne},
        {"pow 2^3", fixed_pow(2 * kOne, 3 * kOne), 8 * kOne},
        {"pow 2^0.5", fixed_pow(2 * kOne, kOne / 2), 92682},
        {"pow 256^2 saturates", fixed_pow(256 * kOne, 2 * kOne), kMax},
        {"hypot 3, 4", fixed_hypot(3 * kOne, 4 * kOne), 5 * kOne},
        {"hypot -4, 3", fixed_hypot(-4 * kOne, 3 * kOne), 5 * kOne},
        {"hypot 1, 1", fixed_hypot(kOne, kOne), 92682},
        {"hypot 0, -7", fixed_hypot(0, -7 * kOne), 7 * kOne},
        {"hypot 0, 0", fixed_hypot(0, 0), 0},
        {"hypot of the most negative", fixed_hypot(kMin, 0), kMax},
        {"fixed_mul", fixed_mul(0x18000, 0x20000), 0x30000},
        {"fixed_div by 0", fixed_div(-kOne, 0), kMin},
        {"fract_mul", fract_mul(3 * kOne, 0x20000000), 0x18000},
        {"fract_div", fract_div(kOne, 4 * kOne), 0x10000000},
        {"fract_sqrt", fract_sqrt(0x10000000), 0x20000000},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(base_fixed_math, RoundFloatToInt) {
    struct {
        float in;
        int32_t want;
    } cases[] = {
        {2.5f, 3},         {-2.5f, -3},     {-0.4f, 0},      {0.4f, 0},      {-0.0f, 0},
        {0.49999997f, 0},  {1.5f, 2},       {-1.5f, -2},     {72.4f, 72},    {1e20f, kMax},
        {-1e20f, kMin},    {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (auto& c : cases) EXPECT_EQ(round_float_to_int(c.in), c.want) << c.in;
}

TEST(base_fixed_math, IsqrtValues) {
    struct {
        int32_t in;
        int16_t want;
    } cases[] = {
        {0, 0},   {-1, 0},   {-1000000, 0}, {INT32_MIN, 0}, {1, 1},     {2, 2},
        {3, 2},   {4, 2},    {8, 3},        {24, 5},        {48, 7},    {63, 8},
        {100, 10}, {1000000, 1000},         {1073725438, 32767},
    };
    for (auto& c : cases) EXPECT_EQ(isqrt(c.in), c.want) << c.in;
}

// Over the range it is meant for, the result is the integer root or up to 2 above it.
TEST(base_fixed_math, IsqrtStaysWithinTwoOfTheRoot) {
    // Steps by 1 up to 100000 and by 9973 beyond, about 208000 calls in all.
    for (int64_t x = 1; x <= 1073725438; x += (x < 100000 ? 1 : 9973)) {
        int32_t root = int32_t(std::sqrt(double(x)));
        int32_t got = isqrt(int32_t(x));
        ASSERT_GE(got, root) << x;
        ASSERT_LE(got, root + 2) << x;
    }
}

}  // namespace
