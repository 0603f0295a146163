/*
 * Runs a compiled expression over a rectangle of a picture, one pixel row at a time, on int16
 * values where 4096 stands for 1.0. run_expression scans the program for the rows it needs, carves
 * them from one cleared block into a row_context, then for each row reads the pixels, executes the
 * instructions in order and writes changed pixels back. execute_instruction loads operands into
 * register rows, lets expression_kernel do the arithmetic and stores the result into a channel if
 * the destination is one. There are no jumps, so each row runs the same sequence, and later
 * instructions see channels that earlier ones changed.
 */
#include "effects/texture/expression_evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/random.h"
#include "colour/current_colors.h"
#include "colour/fast_vector.h"
#include "materials/paper_texture.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t out_of_memory_alert = 11;
constexpr int16_t progress_message = 298;  // of message list 1

// Per opcode: bit 0 the destination register takes the result, bit 1 a channel destination
// is written with it.
constexpr uint16_t opcode_flags[30] = {0, 2, 0, 3, 3, 3, 3, 3, 3, 3, 0, 3, 3, 3, 3,
                                       3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 3, 3, 3, 3, 3};

// An opcode outside 0..29 gets no flags, so run_expression reserves no destination for it and
// execute_instruction writes nothing.
uint16_t flags_of(int16_t opcode) { return opcode >= 0 && opcode < 30 ? opcode_flags[opcode] : 0; }

// Takes 64 bits so that sums and quotients can be formed wide and limited once: 32767 + 1 stays
// 32767 instead of turning negative.
int16_t sat(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }
// Toward zero, the low 16 bits kept.
int16_t trunc16(double v) {
    // NaN compares false with zero, so it gives 32767 like plus infinity.
    if (!std::isfinite(v)) return v < 0 ? -32768 : 32767;
    // The clamp only keeps the conversion to int64_t defined; it does not limit to 16 bits, so
    // 40000.0 comes back as -25536. A kernel rule that can pass 32767 and must saturate has to
    // test that before calling.
    return int16_t(uint16_t(int64_t(std::clamp(v, -2.0e9, 2.0e9)) & 0xFFFF));
}

// Both parts are needed: the kind picks the component and the flag picks the pixel row. When both
// flags are set, loading and storing use the canvas row.
bool is_channel(const expression_operand& o) {
    return o.kind >= 1 && o.kind <= 10 && (o.flags & (layer_row_flag | canvas_row_flag));
}

// The rows and tables one run works with. The pointers lead into the single block owned by
// run_expression, and those for inputs the program does not use stay null.
struct row_context {
    int16_t width = 0;
    // Position of the current row down the rectangle: with a height of 4 the rows read 0, 1024,
    // 2048 and 3072, never 4096.
    int16_t row_fraction = 0;
    uint32_t* layer = nullptr;
    uint32_t* canvas = nullptr;
    int16_t* ramp = nullptr;
    uint8_t* extra = nullptr;  // kinds 11..14: never filled, reads zeros
    // Drawn once per run and reused on every row, so each column keeps its random value from top
    // to bottom.
    int16_t* fixed_random = nullptr;
    int16_t* registers = nullptr;  // one row per register
    int32_t register_count = 0;
    // Set when an instruction assigns the register and not cleared between rows. Since every row
    // runs the same sequence, a read before assignment already fails on the first row, before any
    // pixel is written back.
    bool defined[256] = {};
    // Byte to value, scaled so that 255 gives exactly 4096.
    int16_t table[256] = {};
    uint8_t* grain = nullptr;
    int16_t* angle = nullptr;
    int16_t* distance = nullptr;
    int16_t* zeros = nullptr;  // stands for an argument an instruction does not give
};

// The offset is computed in size_t, and reg must be below register_count for the row to lie inside
// the block.
int16_t* register_row(row_context& c, uint8_t reg) { return c.registers + size_t(reg) * size_t(c.width); }

uint8_t channel_byte(uint32_t pixel, uint8_t kind) {
    switch (kind) {
    case 1: return uint8_t(pixel >> 16);
    case 2: return uint8_t(pixel >> 8);
    case 3: return uint8_t(pixel);
    case 4: return uint8_t(pixel >> 24);
    case 5: return uint8_t(255 - uint8_t(pixel));
    case 6: return uint8_t(255 - uint8_t(pixel >> 8));
    case 7: return uint8_t(255 - uint8_t(pixel >> 16));
    case 8: return uint8_t(rgb_to_hls(pixel) >> 24);
    case 9: return uint8_t(rgb_to_hls(pixel) >> 16);
    case 10: return uint8_t(rgb_to_hls(pixel) >> 8);
    default: return 0;
    }
}

// Kinds 22..41: a component of the current (22..31) or background (32..41) colour.
int16_t colour_component(uint8_t kind) {
    // Both ranges share one switch: kind 32 becomes k = 0 of the background colour just as kind 22
    // does of the current one.
    const bool background = kind >= 32;
    const uint32_t c = background ? current_colors().current_background_color : current_colors().current_color;
    const int k = kind - (background ? 32 : 22);
    const uint32_t hls = rgb_to_hls(c);
    switch (k) {
    case 0: return int16_t(16 * ((c >> 16) & 0xFF));
    case 1: return int16_t(16 * ((c >> 8) & 0xFF));
    case 2: return int16_t(16 * (c & 0xFF));
    case 3: return int16_t(16 * ((c >> 24) & 0xFF));
    // A full component is 16 x 255 = 4080 here, not the 4096 of the pixel table, so the complement
    // is taken from 4080 to reach 0 at full strength.
    case 4: return int16_t(4080 - 16 * int32_t((c >> 16) & 0xFF));
    case 5: return int16_t(4080 - 16 * int32_t((c >> 8) & 0xFF));
    case 6: return int16_t(4080 - 16 * int32_t(c & 0xFF));
    case 7: return int16_t(16 * ((hls >> 24) & 0xFF));
    case 8: return int16_t(16 * ((hls >> 16) & 0xFF));
    default: return int16_t(16 * ((hls >> 8) & 0xFF));
    }
}

// Returns a row of width values for the operand, or null after reporting an unassigned register. A
// register operand yields its own row without a copy; any other kind is expanded into the row
// numbered o.reg, so that register is overwritten even though the operand is not a register.
const int16_t* load_operand_row(row_context& c, const expression_operand& o) {
    const int32_t n = c.width;
    if (o.kind == kind_register) {
        if (!c.defined[o.reg]) {
            expression_error(error_unassigned);
            return nullptr;
        }
        return register_row(c, o.reg);
    }
    int16_t* d = register_row(c, o.reg);
    auto fill = [&](int16_t v) { std::fill(d, d + n, v); };
    if (o.kind >= 1 && o.kind <= 10) {
        const uint32_t* px = (o.flags & canvas_row_flag) ? c.canvas : c.layer;
        // Copying the channel out means later stores to the same pixels do not disturb an operand
        // already loaded.
        for (int32_t i = 0; i < n; ++i) d[i] = c.table[channel_byte(px[i], o.kind)];
    } else if (o.kind >= 11 && o.kind <= 14) {
        for (int32_t i = 0; i < n; ++i) d[i] = c.table[c.extra[i]];
    } else if (o.kind == kind_number) {
        fill(o.value);
    } else if (o.kind == 17) {
        std::copy(c.ramp, c.ramp + n, d);
    } else if (o.kind == 18) {
        fill(c.row_fraction);
    } else if (o.kind == 19) {
        // A fresh number for each pixel at each load, so two uses in one expression differ.
        for (int32_t i = 0; i < n; ++i) d[i] = int16_t(random_word() & 0xFFF);
    } else if (o.kind == 20) {
        std::copy(c.fixed_random, c.fixed_random + n, d);
    } else if (o.kind == 21) {
        // One draw for the whole row, again on each load.
        fill(int16_t(random_word() & 0xFFF));
    } else if (o.kind >= 22 && o.kind <= 41) {
        fill(colour_component(o.kind));
    } else if (o.kind == 42) {
        for (int32_t i = 0; i < n; ++i) d[i] = c.table[c.grain[i]];
    } else if (o.kind == 43) {
        std::copy(c.distance, c.distance + n, d);
    } else if (o.kind == 44) {
        std::copy(c.angle, c.angle + n, d);
    } else {
        fill(0);
    }
    return d;
}

// Writes a row of values into one component of the buffered pixels and leaves the other bytes of
// the word alone for kinds 1..7. A destination that is not a channel is ignored, which lets
// callers pass any destination.
void store_channel_row(row_context& c, const int16_t* v, const expression_operand& o) {
    if (!is_channel(o)) return;
    uint32_t* px = (o.flags & canvas_row_flag) ? c.canvas : c.layer;
    for (int32_t i = 0; i < c.width; ++i) {
        // Rounds to the nearest byte: 2048 gives 128 and 4096 gives 255. Values outside 0..4096
        // are clamped, except for kind 8, which uses the unclamped byte modulo 256, so 6144 gives
        // 383 and is stored as 127.
        const int32_t byte = (int32_t(v[i]) * 255 + 2048) >> 12;
        const uint32_t b = uint32_t(std::clamp(byte, 0, 255));
        uint32_t p = px[i];
        switch (o.kind) {
        case 1: p = (p & 0xFF00FFFFu) | b << 16; break;
        case 2: p = (p & 0xFFFF00FFu) | b << 8; break;
        case 3: p = (p & 0xFFFFFF00u) | b; break;
        case 4: p = (p & 0x00FFFFFFu) | b << 24; break;
        // Complement kinds are stored inverted, mirroring channel_byte, so that reading the kind
        // back returns the value written.
        case 5: p = (p & 0xFFFFFF00u) | (255 - b); break;
        case 6: p = (p & 0xFFFF00FFu) | (255 - b) << 8; break;
        case 7: p = (p & 0xFF00FFFFu) | (255 - b) << 16; break;
        case 8: p = hls_to_rgb((rgb_to_hls(p) & 0x00FFFFFFu) | uint32_t(byte & 0xFF) << 24); break;  // hue wraps
        case 9: p = hls_to_rgb((rgb_to_hls(p) & 0xFF00FFFFu) | b << 16); break;
        case 10: p = hls_to_rgb((rgb_to_hls(p) & 0xFFFF00FFu) | b << 8); break;
        default: break;
        }
        px[i] = p;
    }
}

// Reads a at the positions given by b, where 0..4095 spans the row. Each output averages a over
// the stretch between its own position and the next one, so a compressed mapping is smoothed
// instead of skipping pixels. It reads a at arbitrary indexes while writing d, so d must not be
// the same row as a.
void resample(const int16_t* a, const int16_t* b, int16_t* d, int32_t n) {
    int64_t previous_high = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t e0 = b[i];
        int32_t e1 = i + 1 < n ? b[i + 1] : int32_t(b[i]) + int32_t(previous_high & 4095);
        int32_t lo = std::clamp(std::min(e0, e1), 0, 4095), hi = std::clamp(std::max(e0, e1), 0, 4095);
        // Pixel positions with 12 fraction bits. The clamp to 4095 keeps the index L >> 12 below
        // n.
        const int64_t L = int64_t(lo) * n, H = int64_t(hi) * n;
        previous_high = H;
        if ((L >> 12) == (H >> 12)) {
            d[i] = a[L >> 12];
            continue;
        }
        // Kept wide: an interval of many full pixels passes 32 bits.
        int64_t sum = 0;
        const int64_t first = L >> 12, last = H >> 12;
        const int64_t lead = 4096 - (L & 4095);
        // The first pixel counts by the part of it after L, the last by the part before H, and
        // those between in full.
        sum += lead == 4096 ? a[first] : (int64_t(a[first]) * lead) >> 12;
        for (int64_t k = first + 1; k < last; ++k) sum += a[k];
        if (last < n) sum += (int64_t(a[last]) * (H & 4095)) >> 12;
        const int64_t half = (H - L) >> 1;
        // Divides the sum by the stretch length H - L in pixels; halving both factors keeps the
        // ratio. With n = 4 and positions 0 and 2048, H is 8192 and half is 4096, so the result is
        // (a[0] + a[1]) / 2.
        d[i] = half > 0 ? sat((sum * 2048) / half) : a[first];
    }
}

// Executes one instruction on the current row; false only when an operand could not be loaded.
// Pixel changes stay in the row buffers until run_expression writes them back.
bool execute_instruction(row_context& c, const expression_instruction& in) {
    const uint16_t f = flags_of(in.opcode);
    const int32_t n = c.width;
    // Arguments that are not given read as zeros, so the kernel never receives a null row.
    const int16_t* src[3] = {c.zeros, c.zeros, c.zeros};
    const int16_t args = std::clamp<int16_t>(in.arg_count, 0, 3);
    for (int16_t k = 0; k < args; ++k)
        if (!(src[k] = load_operand_row(c, in.src[k]))) return false;
    if (in.opcode == 1) {
        if (args < 1) return true;
        if (in.dest.kind == kind_register) {
            int16_t* d = register_row(c, in.dest.reg);
            // A register assigned to itself is already in place; memmove is skipped.
            if (d != src[0]) std::memmove(d, src[0], size_t(n) * 2);
            c.defined[in.dest.reg] = true;
        } else {
            store_channel_row(c, src[0], in.dest);
        }
        return true;
    }
    if (in.opcode == 2) {
        if (args == 2) {
            // Exchanges two channels. Both were copied into register rows above, so the first
            // store cannot spoil the value the second one needs, provided the operands have
            // different register numbers.
            store_channel_row(c, src[0], in.src[1]);
            store_channel_row(c, src[1], in.src[0]);
        }
        return true;
    }
    // Opcodes without a result end here, after their operands have been loaded and checked.
    if (!(f & 1)) return true;
    int16_t* d = register_row(c, in.dest.reg);
    expression_kernel(in.opcode, src[0], src[1], src[2], d, n);
    // The destination's register row holds the full int16 result even when the destination is a
    // channel; the channel itself gets the value limited to a byte.
    c.defined[in.dest.reg] = true;
    if (f & 2) store_channel_row(c, d, in.dest);
    return true;
}

}  // namespace

// Applies one operation to n values. Apart from opcode 27, each rule reads only index i before
// writing d[i], so d may be one of the source rows. An unhandled opcode fills d with zeros.
void expression_kernel(int16_t opcode, const int16_t* a, const int16_t* b, const int16_t* c, int16_t* d, int32_t n) {
    constexpr double two_pi = 2.0 * M_PI;
    auto each = [&](auto rule) {
        for (int32_t i = 0; i < n; ++i) d[i] = rule(i);
    };
    switch (opcode) {
    case 3: each([&](int32_t i) { return sat(int32_t(a[i]) + b[i]); }); break;
    case 4: each([&](int32_t i) { return sat(int32_t(a[i]) - b[i]); }); break;
    // The product carries 24 fraction bits; adding 2048 rounds before dropping 12 of them, so 2048
    // x 2048 gives 1024.
    case 5: each([&](int32_t i) { return sat((int32_t(a[i]) * b[i] + 2048) >> 12); }); break;
    case 6:
        each([&](int32_t i) -> int16_t {
            // Division by zero gives the limit with the sign of a, and 0 / 0 counts as positive.
            if (b[i] == 0) return a[i] >= 0 ? 32767 : -32768;
            return sat((int32_t(a[i]) * 4096) / b[i]);
        });
        break;
    // Blends from b to a by c: c = 0 gives b, c = 4096 gives a, and a = 4096, b = 0, c = 1024
    // gives 1024.
    case 7: each([&](int32_t i) { return sat(b[i] + (((int32_t(a[i]) - b[i]) * c[i] + 2048) >> 12)); }); break;
    case 8: each([&](int32_t i) { return std::min(a[i], b[i]); }); break;
    case 9: each([&](int32_t i) { return std::max(a[i], b[i]); }); break;
    case 11:
        each([&](int32_t i) -> int16_t { return a[i] < 0 ? 0 : trunc16(std::sqrt(a[i] / 4096.0) * 4096.0); });
        break;
    case 12:
        each([&](int32_t i) -> int16_t {
            const double r = std::pow(a[i] / 4096.0, b[i] / 4096.0) * 4096.0;
            // A negative base with a fractional exponent yields NaN, which becomes the lowest
            // value; zero to a negative power is infinite and becomes 32767 below.
            if (std::isnan(r) || r < -32768) return -32768;
            if (r > 32767) return 32767;
            return trunc16(r);
        });
        break;
    case 13:
        // ln(1/4096) x 4096 is about -34069: limited to the value range.
        each([&](int32_t i) -> int16_t { return a[i] <= 0 ? 0 : sat(int64_t(std::log(a[i] / 4096.0) * 4096.0)); });
        break;
    case 14:
        each([&](int32_t i) -> int16_t {
            const double r = std::exp(a[i] / 4096.0) * 4096.0;
            return r > 32767 ? 32767 : trunc16(r);
        });
        break;
    // Opcodes 15 to 17 work in radians, with 4096 as one radian, and give signed results; 18 to 20
    // use 4096 as a full turn.
    case 15: each([&](int32_t i) { return trunc16(std::sin(a[i] / 4096.0) * 4096.0); }); break;
    case 16: each([&](int32_t i) { return trunc16(std::cos(a[i] / 4096.0) * 4096.0); }); break;
    case 17: each([&](int32_t i) { return trunc16(std::atan2(a[i] / 4096.0, b[i] / 4096.0) * 4096.0); }); break;
    // Shifted and halved to lie in 0..4096: a = 1024 is a quarter turn and gives 4096, while a = 0
    // gives 2048.
    case 18: each([&](int32_t i) { return trunc16(2048.0 + 2048.0 * std::sin(a[i] * two_pi / 4096.0)); }); break;
    case 19: each([&](int32_t i) { return trunc16(2048.0 + 2048.0 * std::cos(a[i] * two_pi / 4096.0)); }); break;
    case 20:
        each([&](int32_t i) {
            double t = std::atan2(a[i] / 4096.0, b[i] / 4096.0);
            // Negative angles move up by a full turn, so the result runs over 0..4095 without a
            // sign.
            if (t < 0) t += two_pi;
            return int16_t(std::min<int32_t>(int32_t(t * 4096.0 / two_pi), 4095));
        });
        break;
    case 25: each([&](int32_t i) -> int16_t { return a[i] >= b[i] ? 4096 : 0; }); break;
    case 26: each([&](int32_t i) { return int16_t(std::clamp<int16_t>(a[i], 0, 4096)); }); break;
    case 27: resample(a, b, d, n); break;
    // 4096 itself is kept, unlike in opcode 29, where it wraps to 0.
    case 28: each([&](int32_t i) { return a[i] == -32768 ? int16_t(-32768) : int16_t(std::abs(a[i])); }); break;
    // Positions come from b, the values to be averaged from a.
    case 29: each([&](int32_t i) { return int16_t(a[i] & 4095); }); break;
    // The magnitude 32768 does not fit in 16 bits, so -32768 is passed through unchanged.
    default: std::fill(d, d + n, int16_t(0)); break;
    }
}

// Runs the program over target.rect; canvas may be null unless the program uses a canvas channel.
// False means nothing to run, a missing canvas, no memory, an unassigned register or a cancel.
// After a cancel the rows already finished stay changed in the picture, so undoing them is left to
// the caller.
bool run_expression(const expression_target& target, const expression_target* canvas,
                    const expression_instruction* code, int16_t count) {
    if (!target.p || count <= 0 || !code) return false;
    const Rect& r = target.rect;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;

    // What the program uses.
    int32_t registers = 0;
    bool layer_read = false, layer_written = false, canvas_read = false, canvas_written = false;
    bool extra = false, grain = false, distance = false, angle = false;
    auto note = [&](const expression_operand& o, bool written) {
        // Operands that are not registers count too, because load_operand_row expands them into
        // the row of their register number.
        registers = std::max<int32_t>(registers, o.reg + 1);
        if (o.flags & layer_row_flag) (written ? layer_written : layer_read) = true;
        if (o.flags & canvas_row_flag) (written ? canvas_written : canvas_read) = true;
        extra |= o.kind >= 11 && o.kind <= 14;
        grain |= o.kind == 42;
        distance |= o.kind == 43;
        angle |= o.kind == 44;
    };
    for (int16_t k = 0; k < count; ++k) {
        const expression_instruction& in = code[k];
        const int16_t args = std::clamp<int16_t>(in.arg_count, 0, 3);
        for (int16_t j = 0; j < args; ++j) {
            note(in.src[j], false);
            // The exchange writes its sources, so they must also be marked as written or the
            // changed pixels would not be stored.
            if (in.opcode == 2) note(in.src[j], true);
        }
        if (flags_of(in.opcode) & 3) note(in.dest, true);
    }
    // A store replaces one component of a pixel, so the rest of the pixel has to be read first
    // even if the program never reads that row.
    layer_read |= layer_written;
    canvas_read |= canvas_written;
    if (canvas_read && (!canvas || !canvas->p)) {
        expression_error(error_canvas_without_floater);
        return false;
    }

    // One block for every row.
    const size_t n = size_t(width);
    // The extra 64 bytes cover the rounding in take: ten rows at most, each padded by up to 3
    // bytes. A row added here needs a matching take below, and the other way round.
    const size_t bytes = (layer_read ? 4 * n : 0) + (canvas_read ? 4 * n : 0) + 2 * n /* ramp */ +
                         (extra ? n : 0) + 2 * n /* fixed random */ + 2 * n * size_t(registers) +
                         (grain ? n : 0) + (angle ? 2 * n : 0) + (distance ? 2 * n : 0) + 2 * n /* zeros */ + 64;
    // Cleared memory matters: the zeros and extra rows are never filled afterwards.
    Ptr block = NewPtrClear(Size(bytes));
    if (!block) {
        message_alert(out_of_memory_alert);
        return false;
    }
    row_context c;
    c.width = int16_t(width);
    uint8_t* at = reinterpret_cast<uint8_t*>(block);
    auto take = [&](size_t size) {
        uint8_t* p = at;
        at += (size + 3) & ~size_t(3);
        return p;
    };
    if (layer_read) c.layer = reinterpret_cast<uint32_t*>(take(4 * n));
    if (canvas_read) c.canvas = reinterpret_cast<uint32_t*>(take(4 * n));
    c.ramp = reinterpret_cast<int16_t*>(take(2 * n));
    if (extra) c.extra = take(n);
    c.fixed_random = reinterpret_cast<int16_t*>(take(2 * n));
    c.registers = reinterpret_cast<int16_t*>(take(2 * n * size_t(registers)));
    c.register_count = registers;
    if (grain) c.grain = take(n);
    if (angle) c.angle = reinterpret_cast<int16_t*>(take(2 * n));
    if (distance) c.distance = reinterpret_cast<int16_t*>(take(2 * n));
    c.zeros = reinterpret_cast<int16_t*>(take(2 * n));

    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const Fixed radius = Fixed(std::max(width, height)) << 15;  // half the larger side, 16.16
    // Shifting 16.16 right by 4 gives the 4096 scale. Byte 128 becomes 2056, which
    // store_channel_row turns back into 128.
    for (int b = 0; b < 256; ++b) c.table[b] = int16_t(FixRatio(int16_t(b), 255) >> 4);
    for (int32_t x = 0; x < width; ++x) c.ramp[x] = int16_t(FixRatio(int16_t(x), int16_t(width)) >> 4);
    for (int32_t x = 0; x < width; ++x) c.fixed_random[x] = int16_t(random_word() & 0xFFF);

    Str255 message;
    GetIndString(message, 1, progress_message);
    progress_start(message);
    bool all = true;
    picture* const p = target.p;
    // Errors and cancels leave this loop by break, not return, so that the progress display is
    // ended and the block released below.
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const int16_t yy = int16_t(y);
        c.row_fraction = int16_t(FixRatio(int16_t(y - r.top), int16_t(height)) >> 4);
        if (c.layer) read_tile_row(&p->canvas, yy, r.left, int16_t(width), c.layer);
        // Pairs rows by their offset from the two tops: with the target top at 50 and the canvas
        // top at 10, row 53 goes with canvas row 13.
        const int16_t canvas_y = canvas ? int16_t(canvas->rect.top - r.top + y) : 0;
        if (c.canvas) {
            // The canvas may be narrower than the target; clearing first makes the columns beyond
            // it read as zero instead of keeping pixels of the previous row.
            std::fill(c.canvas, c.canvas + n, 0u);
            read_tile_row(&canvas->p->canvas, canvas_y, canvas->rect.left,
                          int16_t(std::min<int32_t>(width, canvas->rect.right - canvas->rect.left)), c.canvas);
        }
        // Grain is looked up by picture position, whereas the ramp and row fraction start at the
        // rectangle's edge.
        if (c.grain) read_grain_row(yy, r.left, int16_t(width), c.grain);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t dx = r.left + x - cx, dy = y - cy;
            if (c.angle) c.angle[x] = int16_t(fast_angle(dy, dx) >> 4);
            // Relative to half the larger side, so corners can exceed 4096.
            if (c.distance) c.distance[x] = int16_t(FixDiv(fast_distance(dx, dy), radius) >> 4);
        }
        bool ok = true;
        for (int16_t k = 0; k < count && ok; ++k) ok = execute_instruction(c, code[k]);
        if (!ok) {
            all = false;
            break;
        }
        // Written only after the whole program has succeeded on this row, so a failed row leaves
        // the picture as it was.
        if (layer_written) write_tile_row(&p->canvas, yy, r.left, int16_t(width), c.layer);
        if (canvas_written)
            write_tile_row(&canvas->p->canvas, canvas_y, canvas->rect.left,
                           int16_t(std::min<int32_t>(width, canvas->rect.right - canvas->rect.left)), c.canvas);
        if (progress_update(uint16_t(((y - r.top) * 65536) / height))) {
            all = false;
            break;
        }
    }
    progress_end();
    DisposePtr(block);
    return all;
}
