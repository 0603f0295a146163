/*
 * Checks a set of 32-bit fixed-point routines against known raw results. One table holds nearly
 * all the checks: each row calls a routine and sits beside the value it must return, and a single
 * loop then compares the two. The raw numbers come in two scales, one where 1.0 is 0x00010000 and
 * one where 1.0 is 0x40000000, and the conversions between them are tested as well. The two
 * conversions to floating point are compared on their own after the loop, since the table holds
 * integers only.
 */
#include "platform/core/fixmath.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The rounding and saturation rules, case by case. Expected values worked out by hand
// (the trigonometric ones with an independent double-precision calculation).
struct fix_case {
    const char* what;
    // Filled in while the table is built, so every routine has already run before the first
    // comparison is made.
    int32_t got;
    int32_t want;
};

TEST(platform_fixmath, RoundingSaturationAndDivisionByZero) {
    // kMin is also used as a plain bit pattern: FracSqrt reads it as unsigned 0x80000000, which is
    // 2.0 at 30 fraction bits, and so returns 0x5A82799A, about 1.41421.
    const int32_t kMax = 0x7FFFFFFF, kMin = INT32_MIN;
    // Ties move away from zero: 1 * 0x8000 is exactly half a unit after the 16-bit shift and gives
    // 1, while 1 * 0x7FFF gives 0. Division by zero takes the sign of the dividend, with 0 / 0
    // counted as positive. FixATan2 takes x before y, so (0, 1) is a quarter turn, 102944. Pi is
    // about 205887.4 in these units, so 205888 lies just past it and its sine is slightly
    // negative.
    const fix_case cases[] = {
        {"FixMul 1.5 * 2", FixMul(0x00018000, 0x00020000), 0x00030000},
        {"FixMul -1.5 * 2", FixMul(-0x00018000, 0x00020000), -0x00030000},
        {"FixMul overflow", FixMul(0x7FFF0000, 0x00020000), kMax},
        {"FixMul negative overflow", FixMul(0x7FFF0000, -0x00020000), kMin},
        {"FixMul half rounds away", FixMul(1, 0x8000), 1},
        {"FixMul minus half rounds away", FixMul(-1, 0x8000), -1},
        {"FixMul under half", FixMul(1, 0x7FFF), 0},
        {"FixDiv 1 / 0", FixDiv(1 << 16, 0), kMax},
        {"FixDiv -1 / 0", FixDiv(-(1 << 16), 0), kMin},
        {"FixDiv 0 / 0", FixDiv(0, 0), kMax},
        {"FixDiv 1 / 3", FixDiv(1 << 16, 3 << 16), 0x5555},
        {"FixDiv 2 / 3", FixDiv(2 << 16, 3 << 16), 0xAAAB},
        {"FixDiv -2 / 3", FixDiv(-(2 << 16), 3 << 16), -0xAAAB},
        {"FixDiv half rounds away", FixDiv(1, 0x20000), 1},
        {"FixDiv minus half rounds away", FixDiv(-1, 0x20000), -1},
        {"FixDiv overflow", FixDiv(0x40000000, 0x8000), kMax},
        {"FixDiv negative overflow", FixDiv(0x40000000, -0x8000), kMin},
        {"FixRatio 1 / 3", FixRatio(1, 3), 0x5555},
        {"FixRatio -1 / 3", FixRatio(-1, 3), -0x5555},
        {"FixRatio -32768 / 1", FixRatio(-32768, 1), kMin},
        {"FixRatio 1 / 0", FixRatio(1, 0), kMax},
        {"FixRatio -5 / 0", FixRatio(-5, 0), kMin},
        {"FracMul 1 * 0.5", FracMul(0x40000000, 0x20000000), 0x20000000},
        {"FracMul fixed 1.0 * 0.5", FracMul(0x00010000, 0x20000000), 0x8000},
        {"FracMul -2 * -2", FracMul(kMin, kMin), kMax},
        {"FracDiv 1 / 2", FracDiv(1, 2), 0x20000000},
        {"FracDiv fixed 1 / 2", FracDiv(1 << 16, 2 << 16), 0x20000000},
        {"FracDiv -1 / 3", FracDiv(-1, 3), -0x15555555},
        {"FracDiv 3 / 1", FracDiv(3, 1), kMax},
        {"FracDiv 1 / 0", FracDiv(1, 0), kMax},
        {"FracDiv -1 / 0", FracDiv(-1, 0), kMin},
        {"FracSqrt 1", FracSqrt(0x40000000), 0x40000000},
        {"FracSqrt 0.25", FracSqrt(0x10000000), 0x20000000},
        {"FracSqrt 2 (unsigned)", FracSqrt(kMin), 0x5A82799A},
        {"FracSqrt largest", FracSqrt(-1), kMax},
        {"FracSqrt 0", FracSqrt(0), 0},
        {"FracSin 0", FracSin(0), 0},
        {"FracSin pi/2", FracSin(102944), 0x40000000},
        {"FracSin 205888", FracSin(205888), -9566},
        {"FracCos 0", FracCos(0), 0x40000000},
        {"FracCos 205888", FracCos(205888), -0x40000000},
        {"FixATan2 (1, 0)", FixATan2(1, 0), 0},
        {"FixATan2 (0, 1)", FixATan2(0, 1), 102944},
        {"FixATan2 (-1, 0)", FixATan2(-1, 0), 205887},
        {"FixATan2 (1, 1)", FixATan2(1, 1), 51472},
        {"FixATan2 (0, -1)", FixATan2(0, -1), -102944},
        {"FixATan2 (-4, -3)", FixATan2(-4, -3), -163715},
        {"FixATan2 (0, 0)", FixATan2(0, 0), 0},
        {"Long2Fix 3", Long2Fix(3), 0x30000},
        {"Long2Fix overflow", Long2Fix(40000), kMax},
        {"Long2Fix negative overflow", Long2Fix(-40000), kMin},
        {"Fix2Long 1.5", Fix2Long(0x18000), 2},
        {"Fix2Long -1.5", Fix2Long(-0x18000), -2},
        {"Fix2Long 1.25", Fix2Long(0x14000), 1},
        {"Fix2Frac 1", Fix2Frac(0x10000), 0x40000000},
        {"Fix2Frac overflow", Fix2Frac(0x20000), kMax},
        {"Frac2Fix 1", Frac2Fix(0x40000000), 0x10000},
        {"Frac2Fix half rounds away", Frac2Fix(0x2000), 1},
        {"FixRound 2.5", FixRound(0x28000), 3},
        {"FixRound -2.5", FixRound(-0x28000), -3},
        {"FixRound saturates", FixRound(kMax), 32767},
        {"X2Fix 1.5", X2Fix(1.5), 0x18000},
        {"X2Fix overflow", X2Fix(1e10), kMax},
        {"X2Fix negative overflow", X2Fix(-1e10), kMin},
        {"X2Frac -0.5", X2Frac(-0.5), -0x20000000},
    };
    for (const fix_case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // Both values are exact in binary, -0x18000 / 65536 and 0x10000000 / 2^30, so no tolerance
    // beyond the macro's own is involved.
    EXPECT_DOUBLE_EQ(Fix2X(-0x18000), -1.5);
    EXPECT_DOUBLE_EQ(Frac2X(0x10000000), 0.25);
}

}  // namespace
