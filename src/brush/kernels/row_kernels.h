#pragma once
// Row kernels of the brush: each blends one run of a dab into one row of a tile, in 15-bit
// weights: a channel c moves toward its target t by c + ((t - c) x w + 16384) >> 15. Colour
// kernels keep the destination's mask byte (bits 24-31); mask kernels change only it. The
// weight comes from the run's coverage, the paper grain, the dab strengths and, in the
// frisket-weighted (_fm) and frisket-complement (_fc) members, the destination's mask byte
// (the canvas pixel's for the wet kernels). Density kernels mix through the density tables
// (picture/pixelops/density_tables.h). Main thread only.
//
// One signature for all: the walker passes what the method reads and null for the rest.
//   destination  the tile row (the wet-layer row for the wet kernels)
//   coverage     the run's coverage bytes
//   grain        the paper grain row under the run
//   source       the clone source row (clone kernels) or the canvas row (wet kernels)
// A count below 1 does nothing.
#include <cstdint>

#include "platform/core/types.h"

using row_kernel = void (*)(uint32_t* destination, const uint8_t* coverage,
                            const uint8_t* grain, const uint32_t* source, int32_t count);

// The grain strength G and opacity O of the current dab in the scaled forms the kernels use:
// x16447 and x516 (rounded 16.16 products), clamped (min(v, 65535)), x258, x257, and raw.
struct dab_strength_forms {
    int32_t G16447, O16447;
    int32_t G516, O516;
    int32_t Gc, Oc;
    int32_t G258, O258;
    int32_t G257, O257;
    int32_t G, O;
};

struct row_kernel_state {
    dab_strength_forms dab_strengths;
    uint32_t paper_color;            // target of the paper kernels (the picture's paper)
    const uint32_t* two_color_ramp;  // 256 colours, or null while no ramp is built
    uint32_t wet_state;              // 2 or 0: bit 1 of every wet pixel the wet kernels touch
};
row_kernel_state& row_kernels();
// Strengths 0, white paper, no ramp, wet state 0.
void reset_row_kernels();

// While armed, a kernel may keep what it works out from the density tables, the colour and
// the strengths, and use it again while those stay the same: a stroke arms it at its start,
// when the tables hold still until its end, and disarms it there. Arming or disarming
// forgets what was kept.
void arm_kernel_tables(bool on);

// The forms of G and O (16.16), each taken within 0 .. 1.0 first.
void set_dab_strengths(Fixed grain_strength, Fixed opacity);

#define TESSARO_ROW_KERNEL(name)                                                       \
    void name(uint32_t* destination, const uint8_t* coverage, const uint8_t* grain,  \
              const uint32_t* source, int32_t count)
#define TESSARO_ROW_KERNEL_SET(name) \
    TESSARO_ROW_KERNEL(name);        \
    TESSARO_ROW_KERNEL(name##_fm);   \
    TESSARO_ROW_KERNEL(name##_fc)

TESSARO_ROW_KERNEL_SET(row_flat);
TESSARO_ROW_KERNEL_SET(row_soft);
TESSARO_ROW_KERNEL_SET(row_soft_density);
TESSARO_ROW_KERNEL_SET(row_grain);
TESSARO_ROW_KERNEL_SET(row_soft_grain);
TESSARO_ROW_KERNEL_SET(row_soft_grain_density);
TESSARO_ROW_KERNEL_SET(row_grain_hard);
TESSARO_ROW_KERNEL_SET(row_grain_cut);
TESSARO_ROW_KERNEL_SET(row_grain_cut_density);
TESSARO_ROW_KERNEL_SET(row_depth_density);
TESSARO_ROW_KERNEL_SET(row_clone_soft);
TESSARO_ROW_KERNEL_SET(row_clone_soft_grain);
TESSARO_ROW_KERNEL_SET(row_clone_flat);
TESSARO_ROW_KERNEL_SET(row_clone_grain_cut);
TESSARO_ROW_KERNEL_SET(row_paper);
TESSARO_ROW_KERNEL_SET(row_ramp_by_mask);
TESSARO_ROW_KERNEL_SET(row_bleach);
TESSARO_ROW_KERNEL_SET(row_darken);
TESSARO_ROW_KERNEL_SET(row_grain_hard_density);
TESSARO_ROW_KERNEL_SET(row_wet_22);
TESSARO_ROW_KERNEL_SET(row_wet_23);
TESSARO_ROW_KERNEL_SET(row_wet_24);
TESSARO_ROW_KERNEL_SET(row_ramp_by_grain);

TESSARO_ROW_KERNEL(mask_row_flat);
TESSARO_ROW_KERNEL(mask_row_soft);
TESSARO_ROW_KERNEL(mask_row_soft_grain);
TESSARO_ROW_KERNEL(mask_row_grain_cut);
TESSARO_ROW_KERNEL(mask_row_grain_hard);
TESSARO_ROW_KERNEL(mask_row_max);

#undef TESSARO_ROW_KERNEL_SET
#undef TESSARO_ROW_KERNEL
