/*
 * Turns a dab's size, angle, tip and sub-pixel phase into a compact mask record.
 * build_dab_phase_set asks build_dab_mask for each of the n x n phases; that hands over to the
 * single-pixel or bristle builder, or samples a square of coverage bytes with dab_coverage_grid
 * and packs it with encode_dab_mask. The shared state supplies the captured image, the bristle
 * builder and the bristle scale, which therefore have to be in place before a build. A phase set
 * owns its mask handles and frees them with itself.
 */
#include "brush/dabs/dab_masks.h"

#include <algorithm>

#include "brush/dabs/bristle_dabs.h"
#include "brush/dabs/dab_tables.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"

namespace {

dab_mask_state state;

constexpr Fixed kOne = 0x10000;
constexpr Fixed kSmallRingSize = 0x51999;  // 5.1 pixels
// Mask sides are even and stored as int16_t, so this is the largest that fits.
constexpr int kMaxMaskSide = 32766;

// Copies bytes instead of storing through a typed pointer: the row table's u32 offsets start at 26
// + 6 x row, so row 0's is not four-byte aligned.
template <typename T>
void put(char* p, uint32_t offset, T v) {
    std::memcpy(p + offset, &v, sizeof v);
}

// Tips outside 1..6 take the first profile.
int usable_tip(uint16_t tip) { return tip >= 1 && tip <= 6 ? tip : 1; }

// The offsets must stay in step with dab_mask_header_of, which reads them back.
void put_header(char* r, int16_t rows, int16_t columns, int16_t centre_row,
                int16_t centre_column, uint32_t covered, Fixed size, Fixed h_phase,
                Fixed v_phase, uint16_t tip) {
    put<int16_t>(r, 0, rows);
    put<int16_t>(r, 2, columns);
    put<int16_t>(r, 4, centre_row);
    put<int16_t>(r, 6, centre_column);
    put<uint32_t>(r, 8, covered);
    put<Fixed>(r, 12, size);
    put<Fixed>(r, 16, h_phase);
    put<Fixed>(r, 20, v_phase);
    put<int16_t>(r, 24, int16_t(tip));
}

}  // namespace

// Works in dab coordinates where the rim is the unit circle, so one pixel is a step of 1 / size.
// Each pixel is taken back through the pen's inverse shape to an upright round dab, and its radius
// there picks the coverage. `angle` only chooses whether the matrix is used; the matrix itself
// must already be set for that angle.
void dab_coverage_grid(uint8_t* out, int rows, int columns, Fixed x0, Fixed y0, Fixed size,
                       Fixed angle, const pen_block& pen, const uint8_t* ring_table) {
    const Fixed step = FixDiv(kOne, size);
    const int tip = usable_tip(pen.brush_tip);
    const uint8_t* table = tip <= 4 ? tip_coverage_table(tip) : nullptr;
    const Fixed edge = kOne - step;
    const bool round = pen.thinness == kOne;
    const Fixed m11 = pen.inverse_shape_matrix[0], m12 = pen.inverse_shape_matrix[1];
    const Fixed m21 = pen.inverse_shape_matrix[2], m22 = pen.inverse_shape_matrix[3];
    const captured_dab_image* captured =
        (pen.pen_flags & pen_captured_dab) && state.captured && state.captured->sample
            ? state.captured
            : nullptr;

    uint8_t default_ring[kRingTableEntries];
    if (tip == 5 && !ring_table) {
        fill_ring_table(default_ring, 6.0);
        ring_table = default_ring;
    }

    // Positions far outside the unit circle (tiny sizes) are held at +-4.0 so that the
    // accumulation cannot overflow; they stay outside.
    auto held = [](int64_t value) { return Fixed(std::clamp<int64_t>(value, -0x40000, 0x40000)); };
    int64_t y_run = y0;
    for (int row = 0; row < rows; ++row, y_run += step) {
        uint8_t* line = out + size_t(row) * columns;
        const Fixed y = held(y_run);
        int64_t x_run = x0;
        for (int column = 0; column < columns; ++column, x_run += step) {
            const Fixed x = held(x_run);
            Fixed u = x, v = y;
            if (!round) {
                if (angle != 0) {
                    u = held(int64_t(FixMul(m11, x)) + FixMul(m12, y));
                    v = held(int64_t(FixMul(m21, x)) + FixMul(m22, y));
                } else {
                    // Without rotation the inverse matrix reduces to this one division: at
                    // thinness 0.5, y = 0.4 becomes v = 0.8.
                    v = FixDiv(y, pen.thinness);
                }
            }
            uint8_t byte = 0;
            if (captured) {
                if (!round && (u < -kOne || u > kOne || v < -kOne || v > kOne)) {
                    byte = 0;
                } else {
                    // Maps -1..1 onto 0..width in 16.16: for a width of 64, u = 0 gives 32768 x
                    // 64, which is column 32.0.
                    Fixed cx = Fixed(captured->width) * ((u + kOne) >> 1);
                    Fixed cy = Fixed(captured->height) * ((v + kOne) >> 1);
                    byte = captured->sample(cx, cy);
                }
            } else {
                int32_t r = dab_table_radius(u, v);
                if (r < 16384) {
                    if (table) {
                        byte = table[r >> 2];
                    } else if (tip == 5) {
                        // The radius has 16384 as 1.0, so r << 2 is 16.16. k is the depth inside
                        // the rim in sixteenths of a pixel: size 6.0 at half radius is 3 pixels
                        // deep, so k = 48.
                        int32_t k = (size - FixMul(size, r << 2)) >> 12;
                        byte = k < 0 ? 0 : k < kRingTableEntries ? ring_table[k] : 65;
                    } else {
                        Fixed r4 = r << 2;
                        if (r4 < edge) {
                            byte = 255;
                        } else {
                            // Coverage falls from full to nothing over the last pixel before the
                            // rim. With size 10, edge is 58982; at radius 0.95 (62259) the pixel
                            // is half way down the ramp, c is 32766 and the byte 127.
                            Fixed c = kOne - FixMul(r4 - edge, size);
                            int16_t b = int16_t((int64_t(c) * 255) >> 16);
                            byte = uint8_t(std::clamp<int>(b, 0, 255));
                        }
                    }
                }
            }
            line[column] = byte;
        }
    }
}

// Runs of w x h coverage bytes into a new mask record.
Handle encode_dab_mask(const uint8_t* bytes, int h, int w, int16_t centre_row,
                   int16_t centre_column, Fixed size, Fixed h_phase, Fixed v_phase,
                   uint16_t tip) {
    // The first pass only measures, so that the handle is allocated once at its exact length. Both
    // passes must split and pad runs alike, or the second would write past the end.
    int64_t record = kDabMaskHeaderBytes + 6 * int64_t(h + 1);
    uint32_t covered = 0;
    for (int row = 0; row < h; ++row) {
        const uint8_t* line = bytes + size_t(row) * w;
        for (int c = 0; c < w;) {
            if (!line[c]) {
                ++c;
                continue;
            }
            int start = c;
            while (c < w && line[c]) ++c;
            int length = c - start;
            record += 6 + ((length + 1) & ~1);
            covered += uint32_t(length);
        }
    }
    if (record > 0x7FFFFFFF || !make_room_for_dab_block(record)) return nullptr;
    Handle handle = NewHandle(Size(record));
    if (!handle) return nullptr;
    // This raw pointer into a relocatable block holds only because nothing below allocates memory.
    char* r = *handle;
    put_header(r, int16_t(h), int16_t(w), centre_row, centre_column, covered, size, h_phase,
               v_phase, tip);
    uint32_t at = uint32_t(kDabMaskHeaderBytes + 6 * (h + 1));
    for (int row = 0; row < h; ++row) {
        const uint8_t* line = bytes + size_t(row) * w;
        uint32_t entry = uint32_t(kDabMaskHeaderBytes + 6 * row);
        put<uint32_t>(r, entry, at);
        uint16_t runs = 0;
        for (int c = 0; c < w;) {
            if (!line[c]) {
                ++c;
                continue;
            }
            int start = c;
            while (c < w && line[c]) ++c;
            int length = c - start;
            // Padding keeps each run record at an even offset. A row 0 0 9 9 9 0 gives one run:
            // first column 2, length 3, padded to 4, record length 10.
            int padded = (length + 1) & ~1;
            put<int16_t>(r, at, int16_t(6 + padded));
            put<int16_t>(r, at + 2, int16_t(start));
            put<int16_t>(r, at + 4, int16_t(length));
            std::memcpy(r + at + 6, line + start, size_t(length));
            if (padded != length) r[at + 6 + length] = 0;
            at += uint32_t(6 + padded);
            ++runs;
        }
        put<uint16_t>(r, entry + 4, runs);
    }
    // The closing entry gives the last row an end too: a row's runs stop where the next entry's
    // offset begins.
    uint32_t closing = uint32_t(kDabMaskHeaderBytes + 6 * h);
    put<uint32_t>(r, closing, at);
    put<uint16_t>(r, closing + 4, 0);
    return handle;
}

dab_mask_state& dab_masks() { return state; }

// Half of the 128,000 byte reserve may be given up. For 500,000 bytes with 400,000 free the
// shortfall is 228,000; the pool must be able to return 164,000, which would leave 64,000 after
// the block, but is asked for the whole 228,000.
bool make_room_for_dab_block(int64_t bytes) {
    int64_t shortfall = bytes - int64_t(FreeMem()) + 128000;
    if (shortfall <= 0) return true;
    if (int64_t(tile_memory_releasable()) < shortfall - 64000) return false;
    release_tile_memory(int32_t(std::min<int64_t>(shortfall, 0x7FFFFFFF)));
    return true;
}

void release_room_for_dab_block(int64_t bytes) {
    int64_t shortfall = bytes - int64_t(FreeMem()) + 128000;
    if (shortfall > 0) release_tile_memory(int32_t(std::min<int64_t>(shortfall, 0x7FFFFFFF)));
}

Handle build_pixel_dab(Fixed size, Fixed, Fixed h_phase, Fixed v_phase, const pen_block& pen) {
    Handle handle = NewHandleClear(46);
    if (!handle) return nullptr;
    char* r = *handle;
    put_header(r, 1, 1, 0, 0, 1, size, h_phase, v_phase, pen.brush_tip);
    // The row table ends at 26 + 2 x 6 = 38, where the one run starts; its 8 bytes end the record
    // at 46. The pad byte at 45 is zero from the cleared handle.
    put<uint32_t>(r, 26, 38);
    put<uint16_t>(r, 30, 1);
    put<uint32_t>(r, 32, 46);
    put<uint16_t>(r, 36, 0);
    put<int16_t>(r, 38, 8);
    put<int16_t>(r, 40, 0);
    put<int16_t>(r, 42, 1);
    r[44] = char(255);
    return handle;
}

Handle build_dab_mask(Fixed size, Fixed angle, Fixed h_phase, Fixed v_phase,
                      const pen_block& pen, const uint8_t* ring_table) {
    if (pen.pen_flags & pen_single_pixel) return build_pixel_dab(size, angle, h_phase, v_phase, pen);
    if (pen.pen_flags & pen_bristle_dab)
        return state.bristle_builder
                   ? state.bristle_builder(size, h_phase, v_phase, pen, state.bristle_scale)
                   : nullptr;
    if (size <= 0 || !build_dab_tables()) return nullptr;
    // Two spare pixels a side take up the fraction of the size and a phase below one, so a circle
    // of this radius stays inside the square. Size 3.5 gives half 5 and side 10.
    int half = (size >> 16) + 2;
    int w = 2 * half;
    if (w > kMaxMaskSide) return nullptr;
    int64_t bytes = int64_t(w) * w;
    if (!make_room_for_dab_block(bytes)) return nullptr;
    Ptr scratch = NewPtr(Size(bytes));
    if (!scratch) return nullptr;
    uint8_t* coverage = reinterpret_cast<uint8_t*>(scratch);
    // Puts the dab's centre at column half + h_phase. With size 3.5 and phase 0.25, x0 is -5.25 /
    // 3.5 = -1.5, and x reaches 0 at column 5.25.
    const Fixed x0 = FixDiv(-((half << 16) + h_phase), size);
    const Fixed y0 = FixDiv(-((half << 16) + v_phase), size);
    dab_coverage_grid(coverage, w, w, x0, y0, size, angle, pen, ring_table);
    Handle mask = encode_dab_mask(coverage, w, w, int16_t(half), int16_t(half), size, h_phase,
                              v_phase, pen.brush_tip);
    DisposePtr(scratch);
    return mask;
}

dab_phase_set* build_dab_phase_set(Fixed size, Fixed angle, const pen_block& pen, int n,
                                   const uint8_t* ring_table) {
    if (n < 1 || n > kMaxDabPhases) return nullptr;
    // Cleared memory leaves unbuilt masks null, so a partly filled set can be disposed of.
    auto* set = reinterpret_cast<dab_phase_set*>(NewPtrClear(sizeof(dab_phase_set)));
    if (!set) return nullptr;
    set->size = size;
    set->brush_tip = pen.brush_tip;
    if (pen.angle_steps > 1) {
        // FracCos and FracSin give 2.30 values; the shift by 14 makes them 16.16.
        Fixed c = FracCos(angle) >> 14, s = FracSin(angle) >> 14;
        set->forward_matrix[0] = c;
        set->forward_matrix[1] = FixMul(s, pen.thinness);
        set->forward_matrix[2] = -s;
        set->forward_matrix[3] = FixMul(c, pen.thinness);
    }
    set->phases = uint16_t(n);
    Fixed phase_step = FixRatio(1, int16_t(n));
    uint8_t local_ring[kRingTableEntries];
    // Below 5.1 pixels the ring table is made for the size itself and replaces the caller's.
    if (usable_tip(pen.brush_tip) == 5 && size < kSmallRingSize) {
        fill_ring_table(local_ring, size * (1.0 / 65536.0));
        ring_table = local_ring;
    }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // i moves the dab across and j down: with n = 4, masks[6] has horizontal phase 0.5 and
            // vertical phase 0.25.
            Handle mask = build_dab_mask(size, angle, i * phase_step, j * phase_step, pen,
                                         ring_table);
            if (!mask) {
                dispose_dab_phase_set(set);
                return nullptr;
            }
            set->masks[j * n + i] = mask;
        }
    return set;
}

void dispose_dab_phase_set(dab_phase_set* set) {
    if (!set) return;
    int n = std::min<int>(set->phases, kMaxDabPhases);
    for (int k = 0; k < n * n; ++k)
        if (set->masks[k]) DisposeHandle(set->masks[k]);
    DisposePtr(reinterpret_cast<Ptr>(set));
}
