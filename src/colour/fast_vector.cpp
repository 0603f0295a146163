/*
 * Computes a vector's angle and length with integer arithmetic and two lookup tables. Both
 * functions reduce the vector to the first octant, look up its angle by the ratio of the
 * components, then either unfold that angle or use it to look up the secant.
 */
#include "colour/fast_vector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kRatioSteps = 4096;
constexpr int32_t kEighthTurn = 8192;   // 45 degrees in 1/65536 turn
constexpr int32_t kQuarterTurn = 16384;
constexpr int32_t kHalfTurn = 32768;

struct vector_tables {
    uint16_t angle[kRatioSteps + 1];   // atan(q / 4096) in 1/65536 turn
    uint16_t secant[kEighthTurn + 1];  // (sec(a) - 1) x 65536
};

const vector_tables& tables() {
    static const vector_tables t = [] {
        vector_tables v{};
        const double turn = 2.0 * M_PI;
        for (int q = 0; q <= kRatioSteps; ++q)
            v.angle[q] = uint16_t(std::lround(std::atan(q / double(kRatioSteps)) / turn * 65536.0));
        for (int a = 0; a <= kEighthTurn; ++a) {
            const double f = (1.0 / std::cos(a * turn / 65536.0) - 1.0) * 65536.0;
            // The largest entry, at 45 degrees, is about 27146, so it fits 16 bits.
            v.secant[a] = uint16_t(std::min(65535L, std::lround(f)));
        }
        return v;
    }();
    return t;
}

// The ratio step of b / a (a > 0, b <= a), rounded down.
int32_t ratio_step(int64_t b, int64_t a) { return int32_t((b * kRatioSteps) / a); }

}  // namespace

uint16_t fast_angle(int32_t dy, int32_t dx) {
    // Widened to 64 bits first, so the absolute value of INT32_MIN is representable.
    const int64_t x = std::llabs(dx), y = std::llabs(dy);
    const int64_t a = std::max(x, y), b = std::min(x, y);
    if (a == 0) return 0;
    // The angle within the first octant, then unfolded: past 45 degrees, then by quadrant.
    int32_t t = tables().angle[ratio_step(b, a)];
    if (y > x) t = kQuarterTurn - t;
    if (dx < 0) t = dy < 0 ? kHalfTurn + t : kHalfTurn - t;
    else if (dy < 0) t = 2 * kHalfTurn - t;
    // The mask turns a full turn into 0: (10000, -1) has step 0, giving 65536 and then 0.
    return uint16_t(t & 0xFFFF);
}

Fixed fast_distance(int32_t dx, int32_t dy) {
    const int64_t x = std::llabs(dx), y = std::llabs(dy);
    const int64_t a = std::max(x, y), b = std::min(x, y);
    if (a == 0) return 0;
    const vector_tables& t = tables();
    // For (3, 4) the step is 3072 and the secant fraction about 0.25, so the length is about 5.0.
    const int64_t length = (a << 16) + a * int64_t(t.secant[t.angle[ratio_step(b, a)]]);
    return Fixed(std::min<int64_t>(length, INT32_MAX));
}
