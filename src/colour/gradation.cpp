/*
 * Keeps the current gradation as a record of colour stops with a colour ramp built from it, and
 * fills rows by turning pixel positions into ramp indexes. A change of stops rebuilds the ramp and
 * flags the preview as changed. While the gradation is the two-colour one, update_gradation_ramp
 * compares the current colours with those last used and rebuilds when they differ; it must run
 * before gradation_row, which only reads the ramp. Records also convert to and from bytes, but a
 * parsed record becomes current only through set_current_gradation.
 */
#include "colour/gradation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "colour/current_colors.h"
#include "colour/gradation_preview.h"

namespace {

gradation_state state;

// Replaces the stops but keeps the record's kind and angle. `from` and `to` remember the colours
// used, for the comparison in update_gradation_ramp.
void build_two_colour() {
    gradation_record& r = state.record;
    state.from = current_colors().current_color & 0xFFFFFF;
    state.to = current_colors().current_background_color & 0xFFFFFF;
    r.stops = {gradation_stop{0, state.from}, gradation_stop{gradation_one, state.to}};
    build_gradation_ramp(r, state.gradation_ramp.data());
    gradation_preview().changed = 1;
}

// a + (b - a) x num / den for each colour channel, rounded half up; the division floors, so
// a falling channel rounds as a rising one does and reaches b at num = den.
uint32_t mix(uint32_t a, uint32_t b, int64_t num, int64_t den) {
    uint32_t v = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int64_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        const int64_t n = (cb - ca) * num + den / 2;
        // Integer division truncates toward zero, so a negative n is floored by hand. Halfway from
        // 10 to 5, n is -4 and q is -2, giving 8; halfway from 5 to 10 gives 8 as well.
        const int64_t q = n >= 0 ? n / den : -((-n + den - 1) / den);
        v |= uint32_t(ca + q) << shift;
    }
    return v;
}

// Copied with memcpy, so `at` needs no alignment; the bytes are in the machine's own order and
// `out` must already be long enough.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); }
uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kMiddle = gradation_ramp_middle;

// The clamp keeps positions outside the area's reach on the ramp's end colours. The indexes run
// from 0 to kMiddle, so the mirrored second half is not used here.
int32_t index_of(double t) { return int32_t(std::lround(std::clamp(t, 0.0, 1.0) * kMiddle)); }

// The pixel positions of the area's corners, for the reach of a ramp over it.
struct corners {
    double x[4], y[4];
    explicit corners(const Rect& a) {
        // The right and bottom edges are exclusive: columns 10 to 20 have their last pixel at 19.
        // An empty area collapses to its left or top edge.
        const double l = a.left, r = std::max(a.left, int16_t(a.right - 1));
        const double t = a.top, b = std::max(a.top, int16_t(a.bottom - 1));
        const double xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
        std::copy(xs, xs + 4, x);
        std::copy(ys, ys + 4, y);
    }
};

// No pixel of a rectangle is farther from a point than its farthest corner, so dividing by this
// distance keeps the area within 0 to 1.
double farthest_corner(const Rect& area, Point centre) {
    const corners c(area);
    double r = 0;
    for (int i = 0; i < 4; ++i) r = std::max(r, std::hypot(c.x[i] - centre.h, c.y[i] - centre.v));
    return r;
}

}  // namespace

const gradation_state& gradation() { return state; }
void reset_gradation() { state = gradation_state{}; }

void ensure_current_gradation() {
    if (state.current) return;
    state.current = true;
    state.two_colour = true;
    build_two_colour();
}

void update_gradation_ramp() {
    ensure_current_gradation();
    // A gradation set from a record keeps its own colours whatever the current ones are.
    if (!state.two_colour) return;
    if ((current_colors().current_color & 0xFFFFFF) != state.from ||
        (current_colors().current_background_color & 0xFFFFFF) != state.to)
        build_two_colour();
}

void prepare_gradation_fill() { update_gradation_ramp(); }
void prepare_gradation_masked_fill() { update_gradation_ramp(); }

bool gradation_is_sound(const gradation_record& r) {
    if (r.kind >= gradation_kind_count) return false;
    const size_t n = r.stops.size();
    if (n < size_t(gradation_min_stops) || n > size_t(gradation_max_stops)) return false;
    for (size_t i = 0; i < n; ++i) {
        const Fixed p = r.stops[i].position;
        // Positions must not fall from one stop to the next; equal positions are allowed and make
        // a hard edge.
        if (p < 0 || p > gradation_one || (i > 0 && p < r.stops[i - 1].position)) return false;
    }
    return true;
}

void build_gradation_ramp(const gradation_record& r, uint32_t* ramp) {
    const std::vector<gradation_stop>& s = r.stops;
    if (s.empty()) {
        std::fill(ramp, ramp + gradation_ramp_entries, 0u);
        return;
    }
    // t only rises, so k never moves back and one pass over the stops serves the whole ramp.
    size_t k = 0;
    for (int i = 0; i <= kMiddle; ++i) {
        const int64_t t = int64_t(i) * (gradation_one / kMiddle);  // 16.16
        while (k + 1 < s.size() && s[k + 1].position < t) ++k;
        uint32_t v;
        // Before the first stop and after the last the end colours hold. Of two stops at one
        // position, the first gives the colour at that position and the second takes over from the
        // next entry on.
        if (t <= s.front().position) {
            v = s.front().rgb;
        } else if (k + 1 >= s.size()) {
            v = s.back().rgb;
        } else {
            const int64_t span = s[k + 1].position - s[k].position;
            v = span <= 0 ? s[k + 1].rgb : mix(s[k].rgb, s[k + 1].rgb, t - s[k].position, span);
        }
        ramp[i] = v & 0xFFFFFF;
    }
    // Mirrors the ramp without repeating either end: kMiddle + 1 equals kMiddle - 1, and the last
    // entry equals entry 1, so the ramp can run on into entry 0.
    for (int i = 1; i < kMiddle; ++i) ramp[kMiddle + i] = ramp[kMiddle - i];
}

bool set_current_gradation(const gradation_record& record) {
    gradation_record r = record;
    // Sorted before the check, so stops may arrive in any order. The sort is stable because the
    // order of stops at one position decides which colour lies on which side of the edge.
    std::stable_sort(r.stops.begin(), r.stops.end(),
                     [](const gradation_stop& a, const gradation_stop& b) { return a.position < b.position; });
    for (gradation_stop& s : r.stops) s.rgb &= 0xFFFFFF;
    // `state` is untouched until the record has passed, so a refused one leaves the current
    // gradation in place.
    if (!gradation_is_sound(r)) return false;
    state.current = true;
    state.two_colour = false;
    state.record = r;
    build_gradation_ramp(state.record, state.gradation_ramp.data());
    gradation_preview().changed = 1;
    return true;
}

// An unknown kind becomes linear. The ramp is not rebuilt, since kind and angle affect only how
// positions map to it.
void set_gradation_options(uint16_t kind, Fixed angle) {
    ensure_current_gradation();
    state.record.kind = kind < gradation_kind_count ? kind : uint16_t(gradation_linear);
    state.record.angle = angle;
    gradation_preview().changed = 1;
}

// Kind and angle are carried across the reset; the other fields of the state return to their
// defaults before the ramp is built.
void use_two_colour_gradation() {
    const uint16_t kind = state.record.kind;
    const Fixed angle = state.record.angle;
    state = gradation_state{};
    state.current = true;
    state.record.kind = kind;
    state.record.angle = angle;
    build_two_colour();
}

// Layout: format 1 at byte 0, kind at 2, stop count at 4, angle at 8, then position and colour for
// each stop. Bytes 6 and 7 stay zero from the fill. The name is not written.
std::vector<uint8_t> gradation_bytes(const gradation_record& r) {
    const size_t n = std::min<size_t>(r.stops.size(), gradation_max_stops);
    std::vector<uint8_t> out(size_t(gradation_header_bytes) + n * gradation_stop_bytes, 0);
    put16(out, 0, 1);
    put16(out, 2, r.kind);
    put16(out, 4, uint16_t(n));
    put32(out, 8, uint32_t(r.angle));
    for (size_t i = 0; i < n; ++i) {
        const size_t at = size_t(gradation_header_bytes) + i * gradation_stop_bytes;
        put32(out, at, uint32_t(r.stops[i].position));
        put32(out, at + 4, r.stops[i].rgb & 0xFFFFFF);
    }
    return out;
}

bool parse_gradation_bytes(const uint8_t* data, size_t size, gradation_record* record) {
    if (!data || size < size_t(gradation_header_bytes)) return false;
    const uint16_t format = get16(data), kind = get16(data + 2), count = get16(data + 4);
    if (format != 1 || kind >= gradation_kind_count) return false;
    if (count < gradation_min_stops || count > gradation_max_stops) return false;
    // The size must match the count exactly, so the loop below cannot read past the data.
    if (size != size_t(gradation_header_bytes) + size_t(count) * gradation_stop_bytes) return false;
    gradation_record r;
    r.kind = kind;
    r.angle = Fixed(get32(data + 8));
    r.stops.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* at = data + gradation_header_bytes + i * gradation_stop_bytes;
        r.stops[i].position = Fixed(get32(at));
        r.stops[i].rgb = get32(at + 4) & 0xFFFFFF;
    }
    if (!gradation_is_sound(r)) return false;
    // The bytes hold no name, so the caller's is copied into r before the assignment replaces the
    // whole record. On failure *record is unchanged.
    std::memcpy(r.name, record->name, sizeof r.name);
    *record = std::move(r);
    return true;
}

void gradation_row_indexes(int16_t y, int16_t x, int32_t n, const Rect& area, Point centre, int32_t* out) {
    const gradation_record& g = state.record;
    // The angle is in radians, in 16.16.
    const double angle = g.angle / 65536.0;
    switch (g.kind) {
    case gradation_radial:
    case gradation_circular:
    case gradation_spiral: {
        const double reach = farthest_corner(area, centre);
        const double dy = double(y) - centre.v;
        for (int32_t i = 0; i < n; ++i) {
            const double dx = double(x + i) - centre.h;
            const double d = reach > 0 ? std::hypot(dx, dy) / reach : 0.0;
            if (g.kind == gradation_radial) {
                out[i] = index_of(d);
                continue;
            }
            // Subtracting the floor wraps the turn into 0 to 1: straight up on screen at angle 0
            // is -0.25, which becomes 0.75. The centre pixel has no direction and takes 0.
            double turn = (dx == 0 && dy == 0) ? 0.0 : (std::atan2(dy, dx) - angle) / kTwoPi;
            turn -= std::floor(turn);
            if (g.kind == gradation_spiral) {
                // The distance adds up to one more turn at the farthest corner: 0.75 at half the
                // reach becomes 1.25 and wraps to 0.25.
                turn += d;
                turn -= std::floor(turn);
            }
            out[i] = index_of(turn);
        }
        return;
    }
    default: {
        // Along the angle's direction, from the area's nearest corner to its farthest.
        const double ux = std::cos(angle), uy = std::sin(angle);
        const corners c(area);
        double lo = 0, hi = 0;
        for (int k = 0; k < 4; ++k) {
            const double p = c.x[k] * ux + c.y[k] * uy;
            lo = k == 0 ? p : std::min(lo, p);
            hi = k == 0 ? p : std::max(hi, p);
        }
        const double span = hi - lo;
        // All corners project to one point, as in a one-pixel area; index 0 avoids dividing by
        // zero.
        if (span <= 1e-9) {
            std::fill(out, out + n, 0);
            return;
        }
        // The position changes evenly along a row, so one projection is enough: 100 columns at
        // angle 0 give a span of 99, a step of 1/99 and exactly 1 at the last pixel.
        const double start = (double(x) * ux + double(y) * uy - lo) / span, step = ux / span;
        for (int32_t i = 0; i < n; ++i) out[i] = index_of(start + step * i);
        return;
    }
    }
}

void gradation_row(int16_t y, int16_t x, int32_t n, const Rect& area, Point centre, uint32_t* out) {
    // The indexes are written over the colours they give, one for one.
    int32_t* indexes = reinterpret_cast<int32_t*>(out);
    gradation_row_indexes(y, x, n, area, centre, indexes);
    for (int32_t i = 0; i < n; ++i) out[i] = state.gradation_ramp[size_t(indexes[i])];
}
