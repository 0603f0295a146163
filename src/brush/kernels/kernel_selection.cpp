/*
 * Resolves a brush method into a store, walker and kernel held in one shared state. The ordinary
 * sets use a table with a row per method, and the mask set uses a switch. select_brush_kernels
 * first brings the method number to the current numbering, then asks the picture for its set,
 * fills the state and lastly rebuilds the ramp if needed. Some table rows leave slots untouched,
 * so what is installed afterwards can depend on the previous selection.
 */
#include "brush/kernels/kernel_selection.h"

#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "ui/current_document.h"

namespace {

kernel_selection_state state{};

struct method_routines {
    dab_store store;
    tile_walker walker;           // none: the slot is kept
    // Indexed by the numeric value of kernel_set, so the order must match its first three
    // enumerators. The mask set, value 3, has no entry here.
    row_kernel kernels[3];        // plain, fm, fc; null: the slot is kept
};

using S = dab_store;
using W = tile_walker;

#define K3(name) {name, name##_fm, name##_fc}
// The same routine serves all three sets: the mask_row kernels write only the top byte and apply
// no frisket weighting.
#define K1(name) {name, name, name}

// Methods 1 to 34.
const method_routines methods[34] = {
    {S::pen_store, W::paint_tile_runs, K3(row_flat)},                              // 1
    {S::pen_store, W::paint_tile_runs, K3(row_soft)},                              // 2
    {S::pen_store, W::paint_tile_runs, K3(row_soft_density)},                      // 3
    {S::pen_store, W::paint_tile_runs_grain, K3(row_grain)},                       // 4
    {S::pen_store, W::paint_tile_runs_grain, K3(row_soft_grain)},                  // 5
    {S::pen_store, W::paint_tile_runs_grain, K3(row_soft_grain_density)},          // 6
    {S::pen_store, W::paint_tile_runs_grain, K3(row_grain_hard)},                  // 7
    {S::pen_store, W::paint_tile_runs_grain, K3(row_grain_cut)},                   // 8
    {S::pen_store, W::paint_tile_runs_grain, K3(row_grain_cut_density)},           // 9
    {S::pen_store, W::paint_tile_runs, K3(row_depth_density)},                     // 10
    {S::pen_store_clone, W::paint_tile_runs_clone, K3(row_clone_soft)},            // 11
    {S::pen_store_clone, W::paint_tile_runs_clone_grain, K3(row_clone_soft_grain)},// 12
    {S::pen_store_clone, W::paint_tile_runs_clone, K3(row_clone_flat)},            // 13
    {S::pen_store_clone, W::paint_tile_runs_clone_grain, K3(row_clone_grain_cut)}, // 14
    {S::pen_store, W::paint_tile_runs, K3(row_paper)},                             // 15
    {S::pen_store, W::paint_tile_runs, K3(row_ramp_by_mask)},                      // 16
    {S::pen_store_smear, W::none, {nullptr, nullptr, nullptr}},                    // 17
    {S::pen_store_clone, W::paint_tile_runs_resample, {nullptr, nullptr, nullptr}},// 18
    {S::pen_store, W::paint_tile_runs, K3(row_bleach)},                            // 19
    {S::pen_store, W::paint_tile_runs, K3(row_darken)},                            // 20
    {S::pen_store, W::paint_tile_runs_grain, K3(row_grain_hard_density)},          // 21
    {S::pen_store_wet, W::paint_tile_runs_wet, K3(row_wet_22)},                    // 22
    {S::pen_store_wet, W::paint_tile_runs_wet, K3(row_wet_23)},                    // 23
    {S::pen_store_wet, W::paint_tile_runs_wet, K3(row_wet_24)},                    // 24
    {S::pen_store_smear, W::none, {nullptr, nullptr, nullptr}},                    // 25
    {S::pen_store_smear, W::none, {nullptr, nullptr, nullptr}},                    // 26
    {S::pen_store_smear, W::none, {nullptr, nullptr, nullptr}},                    // 27
    {S::pen_store, W::paint_tile_runs, K1(mask_row_soft)},                         // 28
    {S::pen_store, W::paint_tile_runs, K1(mask_row_flat)},                         // 29
    {S::pen_store, W::paint_tile_runs_grain, K1(mask_row_grain_cut)},              // 30
    {S::pen_store, W::paint_tile_runs_grain, K1(mask_row_grain_hard)},             // 31
    {S::pen_store, W::paint_tile_runs_grain, K1(mask_row_soft_grain)},             // 32
    {S::pen_store, W::paint_tile_runs, K1(mask_row_max)},                          // 33
    {S::pen_store, W::paint_tile_runs_grain, K3(row_ramp_by_grain)},               // 34
};

#undef K3
#undef K1

// The mask set: every method paints the mask byte through pen_store.
struct mask_routine {
    tile_walker walker;
    row_kernel kernel;
};

// Folds the methods onto six kernels, pairing the grain walker with just those that read grain.
// Both fields are always filled, so unlike a table row this result never keeps an earlier walker
// or kernel. Wet method 22 paints with soft grain, while 23, 24 and the smear methods fall to the
// plain soft kernel.
mask_routine mask_routine_for(int16_t method) {
    switch (method) {
    case 1: case 13: case 29:
        return {W::paint_tile_runs, mask_row_flat};
    case 4: case 5: case 6: case 22: case 32:
        return {W::paint_tile_runs_grain, mask_row_soft_grain};
    case 7: case 21: case 31:
        return {W::paint_tile_runs_grain, mask_row_grain_hard};
    case 8: case 9: case 12: case 14: case 30:
        return {W::paint_tile_runs_grain, mask_row_grain_cut};
    case 33:
        return {W::paint_tile_runs, mask_row_max};
    default:
        return {W::paint_tile_runs, mask_row_soft};
    }
}

// The old numbering, index method + 4 x bit 0 of the flags.
int16_t current_method_number(int16_t method, uint16_t flags) {
    // With the flag bit set, method 3 becomes index 7 and maps to 9; without it, index 3 maps to
    // 1.
    int32_t index = method + 4 * (flags & method_old_bit);
    static const int16_t map[9] = {0, 2, 3, 1, 1, 5, 6, 9, 8};
    // Outside 1 to 8 the index itself is returned, including any 4 added for the flag: method 9
    // with the bit set becomes 13.
    return index >= 1 && index <= 8 ? map[index] : int16_t(index);
}

// Overwrites all three slots but leaves the ramp callback in place.
void install_alternate(dab_store store) {
    state.current_dab_store = store;
    state.current_tile_walker = tile_walker::none;
    state.current_row_kernel = nullptr;
}

}  // namespace

kernel_selection_state& kernel_selection() { return state; }

// This also puts back the default ramp callback, which comes from the member's initialiser.
void reset_kernel_selection() { state = kernel_selection_state{}; }

kernel_set current_kernel_set() {
    picture* p = current_picture;
    if (!p) return kernel_set::plain;
    picture* floater = nullptr;
    // A floater counts only when the current cruiser is a picture other than this picture's own
    // node; the type test is what makes the as_picture conversion valid.
    if (p->current_cruiser && p->current_cruiser != &p->node && p->current_cruiser->type == cruiser_picture)
        floater = as_picture(p->current_cruiser);
    // A selected floater's mask view replaces the picture's own, so a picture in mask view with a
    // floater that is not falls through to the frisket modes. Mask view takes precedence over
    // those modes.
    if ((p->mask_view && !floater) || (floater && floater->mask_view)) return kernel_set::mask;
    // The mode is read from the picture even when a floater is selected.
    switch (p->frisket_draw_mode) {
    case 1: return kernel_set::frisket_weighted;
    case 2: return kernel_set::frisket_complement;
    default: return kernel_set::plain;
    }
}

bool choose_brush_kernels(int16_t method, kernel_set set, kernel_selection_state* out) {
    // Rejected before `out` is touched, so the caller's earlier selection survives.
    if (method < 1 || method > 34) return false;
    if (set == kernel_set::mask) {
        mask_routine r = mask_routine_for(method);
        out->current_dab_store = dab_store::pen_store;
        out->current_tile_walker = r.walker;
        out->current_row_kernel = r.kernel;
        return true;
    }
    const method_routines& r = methods[method - 1];
    out->current_dab_store = r.store;
    if (r.walker != tile_walker::none) out->current_tile_walker = r.walker;
    // The mask set has returned above, so the index is 0 to 2.
    row_kernel k = r.kernels[int(set)];
    if (k) out->current_row_kernel = k;
    return true;
}

void select_brush_kernels() {
    method_block& m = current_method();
    // The format mark makes the conversion run once. Mapping is not repeatable: old method 1
    // becomes 2, and a second pass would turn that into 3.
    if (m.method_format == 0) {
        m.method = current_method_number(m.method, m.method_flags);
        m.method_format = 1;
    }
    // Set before the range check, so it follows the method number even when nothing gets
    // installed.
    m.wet_method = m.method >= 22 && m.method <= 24 ? 1 : 0;
    const kernel_set set = current_kernel_set();
    if (!choose_brush_kernels(m.method, set, &state)) return;
    // The mask kernels never read the ramp, so that set skips the rebuild; a null callback skips
    // it too.
    if ((m.method == 16 || m.method == 34) && set != kernel_set::mask && state.build_two_color_ramp)
        state.build_two_color_ramp();
}

// After any of these three, choosing method 17 or 25 to 27 outside the mask set keeps the walker
// and kernel empty, because those rows fill neither slot.
void select_alternate_store_1() { install_alternate(dab_store::pen_store_alt_1); }
void select_alternate_store_2() { install_alternate(dab_store::pen_store_alt_2); }
void select_alternate_store_3() { install_alternate(dab_store::pen_store_alt_3); }
