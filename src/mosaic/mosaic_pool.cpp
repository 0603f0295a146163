/*
 * Keeps the one record pool that tiles, outlines and styles are taken from, and the flag telling
 * whether the dialog is up. The allocators make the pool on first use and return constructed or
 * zeroed records, or null when the pool gives no memory. Freeing a tile also gives back its two
 * outlines, and the list functions unlink each node before its record goes, so the heads stay
 * usable.
 */
#include "mosaic/mosaic_pool.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "mosaic/mosaic_tiles.h"

namespace {
mosaic_pool_state state;

vlr_pool* pool_for_use() {
    if (!state.pool) init_mosaic_pool();
    return state.pool;
}
}  // namespace

mosaic_pool_state& mosaic_pool() { return state; }

void reset_mosaic_pool() {
    dispose_vlr_pool(state.pool);
    state = mosaic_pool_state{};
}

void init_mosaic_pool() {
    if (state.pool) return;
    state.pool = create_vlr_pool(60000, 300);
    state.pool_ready = state.pool != nullptr;
    state.record_capacity = 60000;
    state.record_size = 300;
}

bool mosaic_dialog_up() { return state.dialog_up; }

mosaic_tile* alloc_mosaic_tile() {
    void* m = vlr_alloc_aligned(pool_for_use(), int32_t(sizeof(mosaic_tile)));
    return m ? new (m) mosaic_tile{} : nullptr;
}

void free_mosaic_record(void* record) { VLRFREE(state.pool, record); }

void free_mosaic_tile(mosaic_tile* tile) {
    if (!tile) return;
    forget_edge_tile(tile);
    if (tile->outline) free_tile_outline(tile->outline);
    if (tile->grout) free_tile_outline(tile->grout);
    tile->outline = tile->grout = nullptr;
    free_mosaic_record(tile);
}

// Room is taken for n + 1 points because points[n] repeats the first corner: a square has count 4
// and five points.
tile_outline* alloc_tile_outline(int16_t n) {
    if (n < 0 || n > outline_points_max) return nullptr;
    int32_t bytes = int32_t(offsetof(tile_outline, points)) + (n + 1) * int32_t(sizeof(FixedPoint));
    void* m = vlr_alloc_aligned(pool_for_use(), bytes);
    if (!m) return nullptr;
    std::memset(m, 0, size_t(bytes));
    auto* o = static_cast<tile_outline*>(m);
    o->count = n;
    return o;
}

void free_tile_outline(tile_outline* outline) { free_mosaic_record(outline); }

tile_style* alloc_tile_style_record() {
    void* m = vlr_alloc_aligned(pool_for_use(), int32_t(sizeof(tile_style)));
    return m ? new (m) tile_style{} : nullptr;
}

// A head whose next is null was never set up as a ring, so there is nothing to walk.
void free_tile_list(list_node* tiles) {
    if (!tiles->next) return;
    while (!list_is_empty(tiles)) {
        list_node* n = tiles->next;
        list_remove(n);
        free_mosaic_tile(as_tile(n));
    }
}

void free_style_list(list_node* styles) {
    if (!styles->next) return;
    while (!list_is_empty(styles)) {
        list_node* n = styles->next;
        list_remove(n);
        free_mosaic_record(n);
    }
}
