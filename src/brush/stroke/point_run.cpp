// Packing and unpacking of point runs (and single points) for the stroke records.
#include "brush/stroke/stroke_records.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/core/bytes.h"

namespace {

// Just under 128 pixels in 16.16 units (128 x 65536 = 8388608). A narrow delta is a signed 16-bit
// count of 1/256 pixel, so its largest upward step is 32767 x 256 = 8388352; steps between the two
// limits are left to the second loop of axis_wide.
constexpr int kNarrowLimit = 8388606;

// 1.0 is 0x10000 and does not fit a word, so 0xFFFF stands for it and word_unit turns it back; an
// input of 0xFFFF therefore returns as 1.0.
uint16_t unit_word(Fixed v) { return v >= 0x10000 ? 0xFFFF : uint16_t(v & 0xFFFF); }
Fixed word_unit(uint16_t w) { return w < 0xFFFF ? Fixed(w) : 0x10000; }

void put_point(be::Appender& out, const stroke_point& p) {
    out.u32(uint32_t(p.x));
    out.u32(uint32_t(p.y));
    out.u32(p.time);
    out.u32(uint32_t(p.pressure));
    out.u32(uint32_t(p.tilt));
    out.u32(uint32_t(p.bearing));
}

// Whether one axis needs 32-bit deltas: a stored step beyond about 128 pixels, or a narrow
// delta (taken from the decoded position, which lags) that would not fit 16 bits.
bool axis_wide(const stroke_point* points, int n, Fixed stroke_point::*field) {
    for (int i = 1; i < n; ++i) {
        int64_t step = int64_t(points[i].*field) - int64_t(points[i - 1].*field);
        if (step < -kNarrowLimit || step > kNarrowLimit) return true;
    }
    // Replays what the decoder will hold, since a step that fits by itself may not fit once the
    // remainder left by earlier rounding down is added to it.
    int64_t decoded = points[0].*field;
    for (int i = 1; i < n; ++i) {
        int64_t q = (int64_t(points[i].*field) - decoded) >> 8;
        if (q < -32768 || q > 32767) return true;
        decoded += q * 256;
        if (decoded < INT32_MIN) return true;  // it would decode at the other end of the range
    }
    return false;
}

}  // namespace

stroke_point get_stroke_point(const uint8_t* in) {
    stroke_point p;
    p.x = Fixed(be::get32(in));
    p.y = Fixed(be::get32(in + 4));
    p.time = be::get32(in + 8);
    p.pressure = Fixed(be::get32(in + 12));
    p.tilt = Fixed(be::get32(in + 16));
    p.bearing = Fixed(be::get32(in + 20));
    return p;
}

// Writes a record with an 8-byte header (id, flags, length). One point takes the plain form; more
// take the first point whole and a packed step for the rest. No points, or more than kPointRunMax,
// give an empty vector.
std::vector<uint8_t> encode_point_run(const stroke_point* points, int n) {
    std::vector<uint8_t> out;
    if (!points || n < 1 || n > kPointRunMax) return out;
    be::Appender a(out);
    if (n == 1) {
        a.u16(id_pnt);
        a.u16(0);
        a.u32(32);
        put_point(a, points[0]);
        return out;
    }
    uint16_t flags = 0;
    if (axis_wide(points, n, &stroke_point::x)) flags |= run_wide_x;
    if (axis_wide(points, n, &stroke_point::y)) flags |= run_wide_y;
    // A tilt or bearing that stays at the first point's value is left out, as the decoder carries
    // that value along.
    for (int i = 1; i < n; ++i) {
        if (points[i].tilt != points[0].tilt) flags |= run_has_tilt;
        if (points[i].bearing != points[0].bearing) flags |= run_has_bearing;
    }
    uint32_t s = ((flags & run_wide_x) ? 4 : 2) + ((flags & run_wide_y) ? 4 : 2) + 2 +
                 ((flags & run_has_tilt) ? 2 : 0) + ((flags & run_has_bearing) ? 2 : 0);
    a.u16(id_point_run);
    a.u16(flags);
    // The length counts the header too: 8 + 2 for the count + 24 for the first point = 34.
    a.u32(34 + uint32_t(n - 1) * s);
    a.u16(uint16_t(n));
    put_point(a, points[0]);
    // The position as the decoder will have it, not the true one, so rounding never adds up. With
    // points 0x180 apart from 0, the first delta is 1 (position 0x100) and the second is (0x300 -
    // 0x100) >> 8 = 2.
    Fixed rx = points[0].x, ry = points[0].y;
    for (int i = 1; i < n; ++i) {
        const stroke_point& p = points[i];
        if (flags & run_wide_x) {
            a.u32(uint32_t(p.x) - uint32_t(rx));  // modulo 2^32, as decoding adds it back
            rx = p.x;
        } else {
            int32_t q = int32_t((int64_t(p.x) - rx) >> 8);
            a.u16(uint16_t(int16_t(q)));
            rx = Fixed(uint32_t(rx) + uint32_t(q * 256));
        }
        if (flags & run_wide_y) {
            a.u32(uint32_t(p.y) - uint32_t(ry));
            ry = p.y;
        } else {
            int32_t q = int32_t((int64_t(p.y) - ry) >> 8);
            a.u16(uint16_t(int16_t(q)));
            ry = Fixed(uint32_t(ry) + uint32_t(q * 256));
        }
        // A pause is cut to 255, so 300 ticks come back as 255.
        int16_t dt = int16_t((p.time - points[i - 1].time) & 0xFFFF);
        if (dt > 255) dt = 255;
        a.u8(uint8_t(dt & 0xFF));
        a.u8(uint8_t(unit_word(p.pressure) >> 8));
        if (flags & run_has_tilt) a.u16(unit_word(p.tilt));
        if (flags & run_has_bearing) a.u16(unit_word(p.bearing));
    }
    return out;
}

bool decode_point_run(const uint8_t* body, size_t size, uint16_t flags, std::vector<stroke_point>* out) {
    out->clear();
    if (!body || size < 26) return false;
    uint16_t n = be::get16(body);
    if (n < 1 || n > kPointRunMax) return false;
    size_t s = ((flags & run_wide_x) ? 4 : 2) + ((flags & run_wide_y) ? 4 : 2) + 2 +
               ((flags & run_has_tilt) ? 2 : 0) + ((flags & run_has_bearing) ? 2 : 0);
    // The whole run is measured here, so the loop reads without further checks. The flags must be
    // those it was written with, as they set the step size.
    if (size < 26 + size_t(n - 1) * s) return false;
    stroke_point p = get_stroke_point(body + 2);
    out->push_back(p);
    const uint8_t* in = body + 26;
    for (int i = 1; i < n; ++i) {
        if (flags & run_wide_x) {
            p.x = Fixed(uint32_t(p.x) + be::get32(in));
            in += 4;
        } else {
            p.x = Fixed(uint32_t(p.x) + uint32_t(int32_t(int16_t(be::get16(in))) * 256));
            in += 2;
        }
        if (flags & run_wide_y) {
            p.y = Fixed(uint32_t(p.y) + be::get32(in));
            in += 4;
        } else {
            p.y = Fixed(uint32_t(p.y) + uint32_t(int32_t(int16_t(be::get16(in))) * 256));
            in += 2;
        }
        p.time += in[0];
        // Only the high byte was kept: 0x80 gives 0x8000, and 255 gives a full 1.0.
        p.pressure = in[1] < 255 ? Fixed(in[1]) * 256 : 0x10000;
        in += 2;
        if (flags & run_has_tilt) {
            p.tilt = word_unit(be::get16(in));
            in += 2;
        }
        if (flags & run_has_bearing) {
            p.bearing = word_unit(be::get16(in));
            in += 2;
        }
        out->push_back(p);
    }
    return true;
}
