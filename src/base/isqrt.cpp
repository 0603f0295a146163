#include "base/isqrt.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint8_t root_floor(uint32_t n) {
    uint32_t r = 0;
    while ((r + 1) * (r + 1) <= n) ++r;
    return static_cast<uint8_t>(r);
}

// Entry i = the integer root of 256 * (first + i) + 136.
template <std::size_t N>
constexpr std::array<uint8_t, N> root_table(uint32_t first) {
    std::array<uint8_t, N> t{};
    for (std::size_t i = 0; i < N; ++i) t[i] = root_floor(256 * (first + uint32_t(i)) + 136);
    return t;
}

constexpr auto table_a = root_table<128>(128);  // 181 .. 255
constexpr auto table_b = root_table<64>(64);    // 128 .. 180
static_assert(table_a[0] == 181 && table_a[127] == 255);
static_assert(table_b[0] == 128 && table_b[63] == 180);

}  // namespace

int16_t isqrt(int32_t x) {
    if (x < 1) return 0;
    // Normalise by factors of 4 until bit 30 (or bit 31) is set.
    uint32_t v = uint32_t(x);
    int k = 0;
    while (!(v & 0x40000000u)) {
        v <<= 2;
        ++k;
        if (v & 0x80000000u) break;
    }
    uint32_t e0 = (v & 0x80000000u) ? table_a[(v >> 24) & 0x7F] : table_b[(v >> 24) & 0x3F];
    int32_t e = static_cast<int16_t>(static_cast<uint16_t>((e0 * 256) >> k));
    // One Newton step from the estimate.
    int32_t result = e - ((e * e - x) >> 1) / e;
    return static_cast<int16_t>(static_cast<uint16_t>(result));
}
