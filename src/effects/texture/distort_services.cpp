/*
 * Converts doubles to 16.16, calls the toolbox's fixed-point trigonometry and converts back, so
 * angles and results carry at most 16 fraction bits.
 */
#include "effects/texture/distort_services.h"

#include <cmath>

#include "platform/core/fixmath.h"

namespace {

Fixed to_fixed(double v) { return Fixed(std::trunc(v * 65536.0 + 0.5)); }

}  // namespace

double vector_angle(double dy, double dx) { return FixATan2(to_fixed(dx), to_fixed(dy)) / 65536.0; }

// The 2.30 result shifted right 14 bits is 16.16.
double fixed_sin(double angle) { return (FracSin(to_fixed(angle)) >> 14) / 65536.0; }
double fixed_cos(double angle) { return (FracCos(to_fixed(angle)) >> 14) / 65536.0; }
