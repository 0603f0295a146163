#pragma once
// Dab masks: one coverage mask (0 untouched .. 255 full) of a dab at one size, angle and
// sub-pixel phase, held as a relocatable record of runs, and the phase sets that hold the
// n x n phases of one size and angle step. Main thread only.
//
// dab_mask record (host order; the layout is also what packed variants carry):
//   0 i16 rows h, 2 i16 columns w, 4 i16 centre row, 6 i16 centre column,
//   8 u32 covered pixels (sum of run lengths), 12 size, 16 horizontal phase,
//   20 vertical phase (16.16 each), 24 i16 brush tip,
//   26 row table: h + 1 entries of {u32 offset of the row's first run, u16 run count}; the last
//      holds the record's length and 0,
//   then the runs: {i16 record length 6 + L rounded up to even, i16 first column, i16 L,
//      L coverage bytes, a pad byte when L is odd}.
#include <cstdint>
#include <cstring>

#include "brush/variant/brush_variant.h"
#include "platform/core/types.h"

constexpr int kDabMaskHeaderBytes = 26;
constexpr int kMaxDabPhases = 8;

struct dab_mask_header {
    int16_t rows;
    int16_t columns;
    int16_t centre_row;
    int16_t centre_column;
    uint32_t covered;
    Fixed size;
    Fixed h_phase;
    Fixed v_phase;
    int16_t brush_tip;
};

struct dab_mask_row {
    uint32_t offset;  // from the record's start to the row's first run
    uint16_t runs;
};

struct dab_run {
    int16_t record_bytes;
    int16_t first_column;
    int16_t length;
    const uint8_t* coverage;
};

// Reading a mask record (built here, so trusted). Inline: the stores read them for every
// row of every dab.
namespace dab_mask_bytes {
template <typename T>
inline T get(const char* p, uint32_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}
}  // namespace dab_mask_bytes

inline dab_mask_header dab_mask_header_of(const char* r) {
    using dab_mask_bytes::get;
    dab_mask_header h;
    h.rows = get<int16_t>(r, 0);
    h.columns = get<int16_t>(r, 2);
    h.centre_row = get<int16_t>(r, 4);
    h.centre_column = get<int16_t>(r, 6);
    h.covered = get<uint32_t>(r, 8);
    h.size = get<Fixed>(r, 12);
    h.h_phase = get<Fixed>(r, 16);
    h.v_phase = get<Fixed>(r, 20);
    h.brush_tip = get<int16_t>(r, 24);
    return h;
}

inline dab_mask_row dab_mask_row_of(const char* r, int row) {
    using dab_mask_bytes::get;
    const uint32_t entry = uint32_t(kDabMaskHeaderBytes + 6 * row);
    return {get<uint32_t>(r, entry), get<uint16_t>(r, entry + 4)};
}

inline dab_run dab_run_at(const char* r, uint32_t offset) {
    using dab_mask_bytes::get;
    return {get<int16_t>(r, offset), get<int16_t>(r, offset + 2), get<int16_t>(r, offset + 4),
            reinterpret_cast<const uint8_t*>(r + offset + 6)};
}

struct dab_phase_set {
    Fixed size;                 // the dab radius of this size step
    Fixed forward_matrix[4];    // cos a, sin a x thinness, -sin a, cos a x thinness (only
                                // with more than one angle step)
    uint16_t brush_tip;
    uint16_t phases;            // n: phase j, i (offsets j / n, i / n) is masks[j * n + i]
    Handle masks[kMaxDabPhases * kMaxDabPhases];
};

// A grey image sampled by captured dabs: byte at a 16.16 column and row, clamped to the
// image. Set by the captured-brush module; null when nothing is captured.
struct captured_dab_image {
    int16_t width;
    int16_t height;
    uint8_t (*sample)(Fixed column, Fixed row);
};

// Makes one bristle mask; null when it cannot. Set by the bristle-dab module.
using bristle_mask_builder = Handle (*)(Fixed size, Fixed h_phase, Fixed v_phase,
                                        const pen_block& pen, Fixed bristle_scale);

Handle build_bristle_mask_chosen(Fixed size, Fixed h_phase, Fixed v_phase, const pen_block& pen,
                                 Fixed bristle_scale);

struct dab_mask_state {
    const captured_dab_image* captured = nullptr;
    bristle_mask_builder bristle_builder = build_bristle_mask_chosen;
    Fixed bristle_scale = 0;    // the size being built over the bristle mean size
};
dab_mask_state& dab_masks();

// The memory rule before a large block: when bytes - free memory + 128,000 is positive,
// fails if the tile pool can give back less than that less 64,000, else has the pool
// release it.
bool make_room_for_dab_block(int64_t bytes);
// The same without the test: has the pool release the shortfall, whatever it can give.
void release_room_for_dab_block(int64_t bytes);

// The coverage bytes of a computed or captured dab, rows x columns, pixel (row, column) at
// dab coordinates (x0 + column / size, y0 + row / size). Tables built; size above 0.
void dab_coverage_grid(uint8_t* out, int rows, int columns, Fixed x0, Fixed y0, Fixed size,
                       Fixed angle, const pen_block& pen, const uint8_t* ring_table);

// Runs of rows x columns coverage bytes into a new mask record, or null (no room).
Handle encode_dab_mask(const uint8_t* bytes, int rows, int columns, int16_t centre_row,
                       int16_t centre_column, Fixed size, Fixed h_phase, Fixed v_phase,
                       uint16_t tip);
// One mask (handle), or null. `angle` non-zero means the pen's inverse matrix rotates.
Handle build_dab_mask(Fixed size, Fixed angle, Fixed h_phase, Fixed v_phase,
                      const pen_block& pen, const uint8_t* ring_table);
// The 46-byte single-pixel mask.
Handle build_pixel_dab(Fixed size, Fixed angle, Fixed h_phase, Fixed v_phase,
                       const pen_block& pen);
// All n x n phases of one size and angle (n 1, 2, 4 or 8), or null.
dab_phase_set* build_dab_phase_set(Fixed size, Fixed angle, const pen_block& pen, int n,
                                   const uint8_t* ring_table);
void dispose_dab_phase_set(dab_phase_set* set);
