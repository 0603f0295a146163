#pragma once
// The three routines that lay every dab, chosen from the brush method, the current picture's
// mask-active flag and its frisket draw mode: the dab store (one call per dab), the tile
// walker (one call per touched tile) and the row kernel (one call per run). Stores and
// walkers are named here by kind; the dab store module runs the routine of each kind. Main
// thread only.
#include <cstdint>

#include "brush/kernels/two_color_ramp.h"

#include "brush/kernels/row_kernels.h"

enum class dab_store : uint8_t {
    none,
    pen_store,
    pen_store_clone,
    pen_store_smear,
    pen_store_wet,
    pen_store_alt_1,
    pen_store_alt_2,
    pen_store_alt_3,
};

enum class tile_walker : uint8_t {
    none,
    paint_tile_runs,
    paint_tile_runs_grain,
    paint_tile_runs_clone,
    paint_tile_runs_clone_grain,
    paint_tile_runs_resample,
    paint_tile_runs_wet,
};

// Which kernels a method gets: as painted, weighted by the mask byte (frisket draw mode 1),
// by its complement (mode 2), or painting only the mask byte (mask active).
enum class kernel_set : uint8_t { plain, frisket_weighted, frisket_complement, mask };

struct kernel_selection_state {
    dab_store current_dab_store;
    tile_walker current_tile_walker;
    row_kernel current_row_kernel;
    // Rebuilds the two-colour ramp (row_kernels().two_color_ramp) that methods 16 and 34 read.
    void (*build_two_color_ramp)() = ::build_two_color_ramp;
};
kernel_selection_state& kernel_selection();
// Nothing installed (start-up), for tests.
void reset_kernel_selection();

// The set the current picture calls for (plain without a current picture).
kernel_set current_kernel_set();

// Maps an old-numbered method, sets wet_method, and installs the store, walker and kernel
// of the method for the current picture's set; a method outside 1..34 installs nothing.
// Methods 16 and 34 outside the mask set then rebuild the two-colour ramp.
void select_brush_kernels();
// The same choice for a given method and set, into `out` (slots the method leaves are kept);
// false for a method outside 1..34.
bool choose_brush_kernels(int16_t method, kernel_set set, kernel_selection_state* out);

// The self-painting stores of three key commands; walker and kernel become null.
void select_alternate_store_1();
void select_alternate_store_2();
void select_alternate_store_3();
