/*
 * Builds a square, seamless paper from a small tilted cell whose pixels are ranked by a height
 * profile. make_paper_pattern looks up the profile and enters a loop that retries at simpler
 * angles when a try fails. Each try sorts the paper's pixels into n position classes on an integer
 * lattice, ranks the classes by profile value and gives each pixel the grey of its class's rank.
 * The caller owns the returned handle.
 */
#include "effects/texture/paper_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "base/sort.h"
#include "materials/paper_record.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "ui/alerts.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The profiles take a point of the cell scaled to about -1 to 1 on both axes. Their results only
// order the points, so a low value ends as a low grey.
float profile1(float x, float y) { return (std::sin(kPi * x) + std::sin(kPi * y)) / 2; }
float profile2(float x, float y) {
    const float d = std::sqrt(x * x + y * y) - 1;
    // Within 0.9 of the centre the value is the distance less 1; further out it is 1.1 less the
    // distance to the nearest corner. (0.8, 0.8) gives 1.1 - 0.283 = 0.817.
    if (d <= -0.1f) return d;
    const float ax = x <= 0 ? 1 + x : 1 - x, ay = y <= 0 ? 1 + y : 1 - y;
    return 1.1f - std::sqrt(ax * ax + ay * ay);
}
float profile3(float, float y) { return 1 - std::fabs(y); }
float profile4(float x, float y) { return 1 - (std::fabs(x) + std::fabs(y)) / 2; }
float profile5(float x, float y) { return 1 - std::fmin(std::fabs(x), std::fabs(y)); }
float profile6(float x, float y) { return 1 - std::sqrt(x * x + y * y); }
float profile7(float x, float y) { return (0.9f * std::sin(kPi * x) + 1.1f * std::sin(kPi * y)) / 2; }
float profile8(float x, float y) { return x + y; }

struct sort_entry {
    int32_t index;
    float value;
    float angle;
};

// Values within 0.001 of each other count as level and go by angle round the centre, so 0.5000 and
// 0.5004 are ordered by angle alone.
bool sorts_after(const void* pa, const void* pb) {
    const auto* a = static_cast<const sort_entry*>(pa);
    const auto* b = static_cast<const sort_entry*>(pb);
    if (a->value - b->value > 0.001f) return true;
    return std::fabs(a->value - b->value) <= 0.001f && a->angle > b->angle;
}

// Rounds down where C++ division truncates: -3 over 25 gives -1, not 0, which keeps the remainder
// x - p * n in 0 to n - 1.
int64_t floor_div(int64_t x, int64_t d) {
    int64_t q = x / d;
    if ((x % d != 0) && ((x < 0) != (d < 0))) --q;
    return q;
}

struct lattice_entry {
    int16_t v, u;
};
constexpr int16_t kEmpty = int16_t(0x8000);

// Owns the work blocks of one try.
struct work_blocks {
    Ptr blocks[4] = {};
    ~work_blocks() {
        for (Ptr p : blocks)
            if (p) DisposePtr(p);
    }
};

// One try at the params' angle; false when memory is short.
bool generate_once(const paper_pattern_params& params, paper_profile profile, Handle* out) {
    const paper_lattice l = paper_lattice_for(params.size, params.angle);
    const int64_t s = l.side, n = l.n;
    const int64_t need = 5 * s * s + 17 * n;
    if (s > 32767 || need > int64_t(INT32_MAX)) return false;
    const int64_t short_by = need - int64_t(FreeMem());
    // Aims to leave 128000 bytes free after the work. The try is given up when releasing all the
    // tile memory it can would still leave under 64000.
    if (short_by + 128000 > 0) {
        if (int64_t(tile_memory_releasable()) < short_by + 64000) return false;
        release_tile_memory(int32_t(std::min<int64_t>(short_by + 128000, INT32_MAX)));
    }
    work_blocks w;
    const Size sizes[4] = {Size(4 * s * s), Size(4 * n), Size(12 * n), Size(n + 1)};
    for (int i = 0; i < 4; ++i) {
        w.blocks[i] = NewPtr(sizes[i]);
        if (!w.blocks[i]) return false;
    }
    Handle record = NewHandle(Size(s * s + kPaperHeaderSize));
    if (!record) return false;
    auto* cell = reinterpret_cast<int32_t*>(w.blocks[0]);
    auto* lattice = reinterpret_cast<lattice_entry*>(w.blocks[1]);
    auto* sorted = reinterpret_cast<sort_entry*>(w.blocks[2]);
    auto* grey = reinterpret_cast<uint8_t*>(w.blocks[3]);
    for (int64_t k = 0; k < n; ++k) lattice[k] = {0, kEmpty};

    const int64_t a = l.a, b = l.b, g = l.g;
    const int64_t a1 = a / g, b1 = b / g, m = a1 * a1 + b1 * b1;
    const int64_t h = (a1 + b1) / 2, c0 = a1 - h - 1;
    for (int64_t i = 0; i < s; ++i) {
        for (int64_t j = 0; j < s; ++j) {
            // Position along the two lattice directions, in n-ths of a cell, so p and q number the
            // cell. At size 5 and angle 0, n is 25: row 2, column 3 has x = 10, y = 15, p = q = 0,
            // v = 2 and u = 3.
            const int64_t x = h * g + i * a + j * b, y = c0 * g - i * b + j * a;
            const int64_t p = floor_div(x, n), q = floor_div(y, n);
            const auto u = int16_t(j - (p * b + q * a)), v = int16_t(i - (p * a - q * b));
            int64_t k = x - p * n;
            // x is a multiple of g here, so alone it reaches only n / g classes. The added 0 to g
            // - 1 fills the gaps: the pixel above gets 10 + 3 = 13.
            if (g != 1) {
                const int64_t t = j * a1 - i * b1 + c0;
                k += ((floor_div(t, m) % g) + g) % g;
            }
            cell[i * s + j] = int32_t(k);
            if (lattice[k].u == kEmpty) lattice[k] = {v, u};
        }
    }
    const double phi = std::atan2(double(b), double(a));
    const float cr = float(std::cos(phi) / std::sqrt(double(n))), sr = float(std::sin(phi) / std::sqrt(double(n)));
    for (int64_t k = 0; k < n; ++k) {
        // Turns and scales the pixel's centre into the profile's square: u = 3, v = 2 above
        // becomes x = 0.4, y = 0.
        const float uu = float(lattice[k].u) + 0.5f, vv = float(lattice[k].v) + 0.5f;
        const float x = 2 * (cr * uu - sr * vv) - 1, y = 2 * (sr * uu + cr * vv) - 1;
        sorted[k] = {int32_t(k), profile(x, y), (x == 0 && y == 0) ? 0.0f : std::atan2(y, x)};
    }
    sort_elements_long(sorted, int32_t(n), int16_t(sizeof(sort_entry)), sorts_after);
    // The ranks go into the lattice block, which is no longer needed.
    auto* rank = reinterpret_cast<int32_t*>(w.blocks[1]);
    for (int64_t r = 0; r < n; ++r) rank[sorted[r].index] = int32_t(r);
    // With n = 25 the lowest rank gets 256 / 26 = 9 and the highest 6400 / 26 = 246; the result
    // cannot reach 256.
    for (int64_t r = 0; r < n; ++r) grey[r] = uint8_t(256 * (r + 1) / (n + 1));
    Handle made = make_paper_record(0, 0, nullptr);  // the header's fields, written once
    if (!made) {
        DisposeHandle(record);
        return false;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(*record);
    std::memcpy(bytes, *made, kPaperHeaderSize);
    DisposeHandle(made);
    const auto side16 = int16_t(s);
    std::memcpy(bytes + 2, &side16, 2);
    std::memcpy(bytes + 4, &side16, 2);
    for (int64_t i = 0; i < s * s; ++i) bytes[kPaperHeaderSize + i] = grey[rank[cell[i]]];
    *out = record;
    return true;
}

}  // namespace

paper_profile paper_profile_for(uint16_t type) {
    static const paper_profile all[8] = {profile1, profile2, profile3, profile4,
                                         profile5, profile6, profile7, profile8};
    return type >= 1 && type <= 8 ? all[type - 1] : nullptr;
}

paper_lattice paper_lattice_for(float size, float angle) {
    paper_lattice l{};
    l.a = int32_t(std::lround(double(size) * std::cos(double(angle))));
    l.b = int32_t(std::lround(double(size) * std::sin(double(angle))));
    // A size under 0.5 rounds both to 0, which would make g zero and the division below fail.
    if (l.a == 0 && l.b == 0) l.a = 1;
    l.n = l.a * l.a + l.b * l.b;
    l.g = std::gcd(std::abs(l.a), std::abs(l.b));
    // Exact, since g divides a and b: a = 4, b = 2 gives n = 20, g = 2 and a side of 10.
    l.side = l.n / l.g;
    return l;
}

Handle generate_paper_pattern(paper_pattern_params* params, paper_profile profile) {
    if (!params || !profile) return nullptr;
    const float half_pi = kPi / 2, quarter_pi = kPi / 4, three_quarter_pi = 3 * kPi / 4;
    // Ends after at most three tries: 0.5 radians snaps to the diagonal, then to 0, and a failure
    // there returns null. The equality tests work because snapped angles are assigned from these
    // same constants.
    for (;;) {
        Handle out = nullptr;
        if (generate_once(*params, profile, &out)) return out;
        // Short of memory: a smaller paper at a nearby angle of the axes or diagonals.
        float& angle = params->angle;
        if (angle == 0 || angle == half_pi) return nullptr;
        if (angle == quarter_pi)
            angle = 0;
        else if (angle == three_quarter_pi)
            angle = half_pi;
        else if (angle < kPi / 8)
            angle = 0;
        else if (angle < 3 * kPi / 8)
            angle = quarter_pi;
        else if (angle < 5 * kPi / 8)
            angle = half_pi;
        else
            angle = three_quarter_pi;
    }
}

Handle make_paper_pattern(float size, float angle, uint16_t type) {
    paper_pattern_params params{type, angle, size};
    Handle h = generate_paper_pattern(&params, paper_profile_for(type));
    if (!h) message_alert(11);
    return h;
}
