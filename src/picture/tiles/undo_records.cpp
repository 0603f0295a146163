/*
 * Keeps a fixed pool of undo records and fills them with the state a change is about to overwrite.
 * A begin function empties the redo list, takes a record from the pool, recycling the oldest if
 * none is free, and puts it at the front of the picture's undo list. The save functions then copy
 * tiles or friskets into that newest record, so they must run after the begin and before the
 * change. free_undo_record releases what a record holds and returns it to the pool. The pool, free
 * list, level count and serial counter are shared by all pictures.
 */
#include "picture/tiles/undo_records.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mosaic/mosaic_undo.h"
#include "picture/pixelops/layer_neighbours.h"
#include "picture/pixelops/resize_image.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "selection/frisket.h"
#include "floater/floater_tree_commands.h"
#include "floater/layer_walks.h"
#include "ui/alerts.h"

namespace {

// The pool has undo_pool_size records, but only as many as levels are in circulation, marked by
// in_pool. The serial numbers records in the order they were begun.
struct undo_state {
    undo_record* pool = nullptr;
    list_node free_list{};
    int16_t levels = 5;
    uint32_t serial = 0;
};

undo_state& us() {
    static undo_state s;
    return s;
}

undo_record* as_record(list_node* n) { return reinterpret_cast<undo_record*>(n); }

// Wipes the links too, so a record has to be out of its list before it is cleared.
void clear_record(undo_record* r, uint8_t in_pool) {
    *r = undo_record{};
    r->in_pool = in_pool;
}

// Leaves saved_friskets out: its null next means that no friskets were saved, which the undo
// engine tests for.
void init_record_lists(undo_record* r) {
    list_init(&r->removed_pictures);
    list_init(&r->node_entries);
    list_init(&r->layer_entries);
    list_init(&r->change_entries);
    list_init(&r->removed_objects);
    list_init(&r->shape_saves);
    list_init(&r->attribute_saves);
    list_init(&r->tile_entries);
    list_init(&r->recolor_entries);
}

// Two records can be begun within one tick, so the serial settles ties: with equal stamps, serial
// 7 is older than serial 8.
bool older(const undo_record* a, const undo_record* b) {
    return a->stamp < b->stamp || (a->stamp == b->stamp && a->serial < b->serial);
}

bool is_newest_of_owner(undo_record* r) {
    return r->owner && !list_is_empty(&r->owner->undo_list) && r->owner->undo_list.next == &r->links;
}

void free_list_elements(list_node* head) { dispose_block_list(head); }

void dispose_node_list(list_node* head) {
    // A record freed before its lists were set up has null heads.
    if (!head->next) return;
    while (!list_is_empty(head)) {
        list_node* n = head->next;
        list_remove(n);
        dispose_cruiser(reinterpret_cast<cruiser*>(n));
    }
}

// Gives back the buffers and blocks of entries that hold no saved tile. In a fresh grid such
// a buffer still holds the zeros it was bound with unless something wrote it (and marked it).
void trim_grid(tile_map* grid, bool fresh) {
    if (!grid->entries) return;
    int64_t count = int64_t(grid->across) * grid->down;
    for (int64_t i = 0; i < count; ++i) {
        tile_map_entry& e = grid->entries[i];
        if (!(e.offset & tile_no_disk_copy)) continue;
        // An unmarked buffer in a fresh grid was never written, so it is released by the call for
        // zeroed buffers.
        if (fresh && e.buffer && !(tile_head(e.buffer)->flags & tile_dirty))
            release_zero_map_entry(&e);
        else
            release_map_entry(&e);
    }
}

// Runs when a further record is begun, at which point this one stops being the newest and so
// receives no more tiles.
void trim_newest(picture* p) {
    undo_record* r = newest_undo_record(p);
    if (!r) return;
    if (undo_kind_has_grid(r->kind) && r->kind != 24) trim_grid(&r->saved_grid, r->grid_fresh);
    if (r->kind == 22 || r->kind == 23) trim_grid(&r->second_grid, false);
    r->grid_fresh = 0;
}

// Copies a live tile into a grid entry that holds no saved copy yet.
bool save_into_grid(tile_map* grid, Handle live, int32_t column, int32_t row, bool clear_mask) {
    tile_map_entry* e = map_entry(grid, column, row);
    // The first save wins: later saves of the same tile within one record would overwrite the
    // original with half-changed pixels.
    if (!(e->offset & tile_no_disk_copy)) return true;
    // Getting a buffer for the copy may push tiles out of memory, and the live one is still to be
    // read.
    pin_tile(live);
    // The copy below gives every pixel, so a buffer bound here need not be cleared first.
    Handle saved = e->buffer ? access_tile(grid, column, row) : bind_tile_for_filling(grid, column, row);
    // If binding gave no buffer, the ordinary access is tried before giving up.
    if (!saved) saved = access_tile(grid, column, row);
    unpin_tile(live);
    if (!saved) return false;
    mark_tile_dirty(saved);
    // Drops the flag that says nothing is stored, which marks the tile as saved both for the test
    // above and for the exchange at undo.
    e->offset &= tile_offset_mask;
    uint32_t* dst = tile_data(saved);
    std::memcpy(dst, tile_data(live), tile_pixel_bytes);
    if (clear_mask)
        for (int i = 0; i < tile_pixels; ++i) dst[i] &= 0x00FFFFFF;
    return true;
}

bool in_grid(const tile_map* grid, int32_t column, int32_t row) {
    return grid->entries && column >= 0 && row >= 0 && column < grid->across && row < grid->down;
}

// Common steps of every begin; the record is left busy with its lists empty.
undo_record* begin_common(picture* p, uint16_t kind, uint16_t command_id) {
    if (!p || p->no_undo) return nullptr;
    // A new change makes the undone ones impossible to redo, so their records are freed. This
    // happens even if the begin fails further on.
    while (!list_is_empty(&p->redo_list)) {
        list_node* n = p->redo_list.next;
        list_remove(n);
        free_undo_record(as_record(n));
    }
    trim_newest(p);
    undo_record* r = get_undo_record();
    if (!r) return nullptr;
    r->kind = kind;
    r->command_id = command_id;
    r->stamp = TickCount();
    r->serial = ++us().serial;
    // While busy the record cannot be recycled by get_undo_record or undo_free_oldest, which
    // matters because setting up its tile maps may need memory.
    r->busy = 1;
    r->owner = p;
    // The front of the list is the newest record, where newest_undo_record looks.
    list_insert(&p->undo_list, &r->links);
    init_record_lists(r);
    return r;
}

// Takes back a half-built record: it is unlinked first, as freeing clears its links. The false
// result lets a begin function return this call directly.
bool fail_begin(undo_record* r) {
    r->busy = 0;
    list_remove(&r->links);
    free_undo_record(r);
    return false;
}

// Overwrites target, wet, option and the node fields with defaults, so a begin function that needs
// other values must set them after this call.
void finish_begin(undo_record* r, picture* p, uint8_t option) {
    r->busy = 0;
    r->grid_fresh = 1;
    r->saved_grid.sparse = 1;
    r->second_grid.sparse = 1;
    r->owner = r->target = p;
    r->wet = 0;
    r->option = option;
    r->saved_node = nullptr;
    r->node_link = nullptr;
}

// The tile ranges of a rectangle clipped to the picture; false when empty.
bool rect_tiles(picture* p, const Rect* rect, int32_t* c0, int32_t* r0, int32_t* c1, int32_t* r1) {
    Rect whole{0, 0, p->height, p->width};
    // A null rectangle stands for the whole picture.
    Rect r = rect ? *rect : whole;
    if (r.top < 0) r.top = 0;
    if (r.left < 0) r.left = 0;
    if (r.bottom > p->height) r.bottom = p->height;
    if (r.right > p->width) r.right = p->width;
    // Bottom and right are exclusive, so the last tile is found from bottom - 1: a rectangle from
    // 0 to tile_side touches tile 0 only.
    if (r.bottom <= r.top || r.right <= r.left) return false;
    *r0 = r.top / tile_side;
    *c0 = r.left / tile_side;
    *r1 = (r.bottom - 1) / tile_side;
    *c1 = (r.right - 1) / tile_side;
    return true;
}

// Limits how many live tiles are pinned at once, counting two pool tiles per column, one live and
// one saved, and leaving eight spare. With a pool of 48 and 30 columns, the room is 40 and the
// batch 20. The result is at least 1 even when the pool is tiny.
int32_t batch_size(int32_t columns) {
    int32_t room = tile_pool_state().pool_count - 8;
    if (2 * columns > room) columns = room / 2;
    return columns < 1 ? 1 : columns;
}

// Progress over a whole-rectangle save: one step per tile load and one per copy.
struct save_progress {
    int64_t total = 1, done = 0;
    // The total is kept at 1 or more because step divides by it. Three tiles make six steps, and
    // the third reports 3 * 65535 / 6 = 32767.
    explicit save_progress(int64_t tiles) : total(tiles * 2 > 0 ? tiles * 2 : 1) {
        Str255 title;
        GetIndString(title, 1, 98);
        progress_start(title);
    }
    ~save_progress() { progress_end(); }
    // True when the user cancelled.
    bool step() { return progress_update(uint16_t(++done * 65535 / total)); }
};

// Saves every tile of the rectangle of `live` into the grid, a batch of pinned live tiles at a
// time; with only_painted, tiles never stored are skipped. False when the user cancelled.
bool save_rect(tile_map* live, tile_map* grid, picture* p, const Rect* rect, bool only_painted) {
    int32_t c0, r0, c1, r1;
    // An empty rectangle counts as success, since false is kept for a cancelled save.
    if (!rect_tiles(p, rect, &c0, &r0, &c1, &r1)) return true;
    int32_t batch = batch_size(c1 - c0 + 1);
    Handle pinned[273];
    // The array of pinned handles sets a second limit on the batch.
    if (batch > 273) batch = 273;
    save_progress progress(int64_t(r1 - r0 + 1) * (c1 - c0 + 1));
    for (int32_t row = r0; row <= r1; ++row) {
        // Batches stay within one row: columns 0 to 24 with a batch of 10 are saved as 0 to 9, 10
        // to 19 and 20 to 24.
        for (int32_t start = c0; start <= c1; start += batch) {
            int32_t end = std::min(c1, start + batch - 1);
            bool cancelled = false;
            for (int32_t c = start; c <= end; ++c) {
                // Slots are cleared even after a cancel, so that the second loop can tell which
                // tiles it has to unpin.
                pinned[c - start] = nullptr;
                if (cancelled || !in_grid(live, c, row) || !in_grid(grid, c, row)) continue;
                if (only_painted && (map_entry(live, c, row)->offset & tile_no_disk_copy)) continue;
                Handle h = access_tile(live, c, row);
                if (h) pin_tile(h);
                pinned[c - start] = h;
                cancelled = progress.step();
            }
            for (int32_t c = start; c <= end; ++c) {
                Handle h = pinned[c - start];
                if (!h) continue;
                // Each pinned tile is released even after a cancel; leaving early would keep it
                // locked in memory.
                unpin_tile(h);
                if (cancelled) continue;
                // save_into_grid skips tiles already saved, so the flag is set again to make this
                // copy replace an earlier one.
                map_entry(grid, c, row)->offset |= tile_no_disk_copy;  // save it again
                save_into_grid(grid, h, c, row, false);
                cancelled = progress.step();
            }
            if (cancelled) return false;
        }
    }
    return true;
}

// Unlinks and frees the newest record of a picture (a cancelled save).
void drop_newest(picture* p) {
    undo_record* r = newest_undo_record(p);
    if (!r) return;
    list_remove(&r->links);
    free_undo_record(r);
}

}  // namespace

// begin_undo allocates the saved grid by this list and free_undo_record disposes of it by the same
// list, so a new kind with a grid must be added here.
bool undo_kind_has_grid(uint16_t kind) {
    switch (kind) {
    case 1: case 6: case 7: case 9: case 10: case 22: case 23: case 24: case 30:
        return true;
    default:
        return false;
    }
}

void init_undo_pool() {
    undo_state& s = us();
    // Callable at any time: an existing pool is kept, and after a failed allocation the next call
    // tries again.
    if (s.pool) return;
    Ptr block = NewPtrClear(Size(sizeof(undo_record) * undo_pool_size));
    if (!block) return;
    s.pool = reinterpret_cast<undo_record*>(block);
    list_init(&s.free_list);
    for (int i = 0; i < undo_pool_size; ++i) {
        new (&s.pool[i]) undo_record{};
        // All records are constructed, but those beyond the level count stay out of the free list
        // until set_undo_levels brings them in.
        if (i < s.levels) {
            s.pool[i].in_pool = 1;
            list_insert(s.free_list.prev, &s.pool[i].links);
        }
    }
}

void reset_undo_pool() {
    undo_state& s = us();
    if (s.pool) {
        for (int i = 0; i < undo_pool_size; ++i) {
            undo_record* r = &s.pool[i];
            // An owner means that the record is linked in a picture's list. Those pictures must
            // still exist, because unlinking writes to their list heads.
            if (r->owner) {
                list_remove(&r->links);
                free_undo_record(r);
            }
        }
        DisposePtr(reinterpret_cast<Ptr>(s.pool));
    }
    // Also puts the level count back to its default and restarts the serial.
    s = undo_state{};
}

int16_t undo_levels() { return us().levels; }

int16_t undo_free_count() {
    init_undo_pool();
    return int16_t(list_count(&us().free_list));
}

// Hands out a cleared record that is in no list, so the caller has to link or retire it. With none
// free, the oldest record of any picture is given up, even if it is that picture's only one.
undo_record* get_undo_record() {
    init_undo_pool();
    undo_state& s = us();
    if (!s.pool) return nullptr;
    if (list_is_empty(&s.free_list)) {
        uint32_t now = TickCount();
        undo_record* oldest = nullptr;
        for (int i = 0; i < undo_pool_size; ++i) {
            undo_record* r = &s.pool[i];
            // Records still being built and those stamped later than the present tick count are
            // passed over; if nothing else is left, the result is null and the begin fails.
            if (!r->in_pool || !r->owner || r->busy || r->stamp > now) continue;
            if (!oldest || older(r, oldest)) oldest = r;
        }
        if (!oldest) return nullptr;
        list_remove(&oldest->links);
        // Freeing puts the record on the free list, from which it is taken just below.
        free_undo_record(oldest);
    }
    list_node* n = s.free_list.next;
    list_remove(n);
    undo_record* r = as_record(n);
    clear_record(r, 1);
    return r;
}

void set_undo_levels(int16_t n) {
    init_undo_pool();
    undo_state& s = us();
    if (!s.pool || n < 1 || n > undo_pool_size || n == s.levels) return;
    // Shrinking takes records through get_undo_record, which gives up the oldest when none is
    // free. Going from 5 levels to 3 with one free record retires that one, then frees and retires
    // the oldest in use.
    while (s.levels > n) {
        undo_record* r = get_undo_record();
        // When the remaining records are all busy, the count stays at the level reached so far.
        if (!r) break;
        clear_record(r, 0);
        --s.levels;
    }
    for (int i = 0; i < undo_pool_size && s.levels < n; ++i) {
        undo_record* r = &s.pool[i];
        // Growing brings back retired records; those in circulation are left alone.
        if (r->in_pool) continue;
        clear_record(r, 1);
        list_insert(s.free_list.prev, &r->links);
        ++s.levels;
    }
}

// Gives up one record to free its memory. Unlike get_undo_record, it spares the record at the
// front of each picture's undo list, so the latest change there can still be undone.
bool undo_free_oldest() {
    undo_state& s = us();
    if (!s.pool) return false;
    uint32_t now = TickCount();
    undo_record* oldest = nullptr;
    for (int i = 0; i < undo_pool_size; ++i) {
        undo_record* r = &s.pool[i];
        if (!r->in_pool || !r->target || r->busy || r->stamp > now || is_newest_of_owner(r)) continue;
        if (!oldest || older(r, oldest)) oldest = r;
    }
    if (!oldest) return false;
    list_remove(&oldest->links);
    free_undo_record(oldest);
    return true;
}

// Starts with an empty grid of the picture's size; tiles are saved later, by rectangle or one at a
// time as they are about to change.
bool begin_canvas_undo(picture* p, uint8_t option, uint16_t command_id) {
    undo_record* r = begin_common(p, 1, command_id);
    if (!r) return false;
    if (!init_tile_map(&r->saved_grid, p, p->width, p->height, 1)) return fail_begin(r);
    finish_begin(r, p, option);
    return true;
}

bool begin_floater_undo(picture* p, uint8_t option, uint16_t command_id) {
    // Works only while the current node is a picture, as the grid takes its size and tiles.
    if (!p || !p->current_cruiser || p->current_cruiser->type != cruiser_picture) return false;
    picture* f = as_picture(p->current_cruiser);
    undo_record* r = begin_common(p, 1, command_id);
    if (!r) return false;
    if (!init_tile_map(&r->saved_grid, p, f->width, f->height, 1)) return fail_begin(r);
    finish_begin(r, p, option);
    // Set after finish_begin, which makes the picture itself the target. The record sits in the
    // list of p although its tiles come from the floater.
    r->target = f;
    // Undo exchanges the floater's size along with its map, so the present size is stored as the
    // one to restore.
    r->saved_height = f->height;
    r->saved_width = f->width;
    r->floater = 1;
    return true;
}

bool begin_undo(picture* p, uint16_t kind, uint16_t command_id) {
    undo_record* r = begin_common(p, kind, command_id);
    if (!r) return false;
    if (undo_kind_has_grid(kind) && !init_tile_map(&r->saved_grid, p, p->width, p->height, 1))
        return fail_begin(r);
    // If this second map fails, fail_begin also releases the first one through free_undo_record.
    if ((kind == 22 || kind == 23) && !init_tile_map(&r->second_grid, p, p->width, p->height, 2))
        return fail_begin(r);
    finish_begin(r, p, 0);
    return true;
}

bool begin_canvas_size_undo(picture* p, int16_t height, int16_t width, uint16_t command_id) {
    undo_record* r = begin_common(p, 24, command_id);
    if (!r) return false;
    // The grid gets the size passed in, not the picture's, because apply_canvas_size exchanges
    // entire maps and takes these dimensions with them.
    if (!init_tile_map(&r->saved_grid, p, width, height, 1)) return fail_begin(r);
    finish_begin(r, p, 0);
    r->saved_height = height;
    r->saved_width = width;
    return true;
}

bool begin_canvas_undo_rect(picture* p, const Rect* rect, uint16_t command_id) {
    return begin_canvas_undo_rect_ex(p, rect, 0, command_id);
}

bool begin_canvas_undo_rect_ex(picture* p, const Rect* rect, uint8_t option, uint16_t command_id) {
    if (!begin_canvas_undo(p, option, command_id)) return false;
    undo_save_rect_tiles(p, rect);
    // A cancelled save drops the record but the result is still true, so true does not promise
    // that a record is left.
    if (user_abort()) drop_newest(p);
    return true;
}

bool begin_frisket_undo(picture* p, uint16_t command_id) {
    if (!begin_undo(p, 2, command_id)) return false;
    // The whole list is copied at once, since undo exchanges lists and not single friskets.
    undo_save_frisket_list(p);
    return true;
}

void undo_save_frisket_list(picture* p) {
    if (!p || p->no_undo) return;
    undo_record* r = newest_undo_record(p);
    if (!r) {
        text_alert("UndoCode: Undo stack empty");
        return;
    }
    // A floater record saves the friskets of the current node, any other record those of the
    // picture itself.
    cruiser* source = r->floater && p->current_cruiser ? p->current_cruiser : &p->node;
    // A repeated call replaces the earlier copy, which has to be disposed of first.
    if (r->saved_friskets.next) {
        dispose_frisket_list(&r->saved_friskets);
        r->saved_friskets = list_node{};
    }
    // A failed copy leaves nothing saved, so that undo keeps the live list.
    if (source->type == cruiser_picture &&
        !copy_frisket_list(&r->saved_friskets, &as_picture(source)->frisket_list))
        r->saved_friskets = list_node{};
}

void undo_save_rect_tiles(picture* p, const Rect* rect) {
    if (!p || p->no_undo) return;
    undo_record* r = newest_undo_record(p);
    if (!r) {
        text_alert("UndoCode: undo stack empty");
        return;
    }
    save_rect(&p->canvas, &r->saved_grid, p, rect, false);
}

// With begin, opens a wet record and saves the painted tiles of the rectangle at once. Without it,
// each tile is made ready for painting and saved into the newest record by prepare_wet_tile.
bool undo_save_wet_rect(picture* p, const Rect* rect, uint16_t command_id, bool begin) {
    if (!p || p->no_undo) return false;
    if (begin) {
        if (!begin_undo(p, 1, command_id)) return false;
        undo_record* r = newest_undo_record(p);
        // Directs undo to the wet layer instead of the canvas; begin_undo has just cleared it, so
        // it is set here.
        r->wet = 1;
        if (!save_rect(&p->wet_layer, &r->saved_grid, p, rect, true) || user_abort()) drop_newest(p);
        return true;
    }
    int32_t c0, r0, c1, r1;
    if (!rect_tiles(p, rect, &c0, &r0, &c1, &r1)) return true;
    for (int32_t row = r0; row <= r1; ++row)
        for (int32_t c = c0; c <= c1; ++c) prepare_wet_tile(p, c, row, true);
    return true;
}

bool begin_floater_undo_all(picture* p, uint16_t command_id) {
    return begin_floater_undo_all_ex(p, 0, command_id);
}

bool begin_floater_undo_all_ex(picture* p, uint8_t option, uint16_t command_id) {
    if (!begin_floater_undo(p, option, command_id)) return false;
    undo_record* r = newest_undo_record(p);
    picture* f = r->target;
    bool cancelled = false;
    {
        save_progress progress(int64_t(f->canvas.across) * f->canvas.down);
        for (int32_t row = 0; row < f->canvas.down && !cancelled; ++row)
            for (int32_t c = 0; c < f->canvas.across && !cancelled; ++c) {
                Handle h = access_tile(&f->canvas, c, row);
                cancelled = progress.step();
                // The full floater is saved because undo exchanges its map as a whole and not tile
                // by tile.
                if (h && in_grid(&r->saved_grid, c, row)) save_into_grid(&r->saved_grid, h, c, row, false);
                // The step stands first so that it is counted even when the one before it reported
                // a cancel.
                cancelled = progress.step() || cancelled;
            }
    }
    if (cancelled || user_abort()) drop_newest(p);
    return true;
}

namespace {

// The record a tile save goes to: null without saving; false (reported) when there is none.
bool saving_record(picture* p, bool save, undo_record** r) {
    *r = nullptr;
    // Having nothing to save is no error: the caller still prepares its tile, just without a
    // record.
    if (!save || p->no_undo) return true;
    *r = newest_undo_record(p);
    if (*r) return true;
    text_alert("UndoCode: undo stack empty");
    return false;
}

}  // namespace

void undo_save_tile(picture* p, int32_t column, int32_t row, bool save) {
    undo_save_tile_into(nullptr, p, column, row, save);
}

// Call it before writing to a canvas tile: it marks the live tile as changed and copies its
// present pixels into the record. An owner is passed when the record belongs to another picture,
// such as the one holding a floater p.
void undo_save_tile_into(picture* owner, picture* p, int32_t column, int32_t row, bool save) {
    undo_record* r;
    if (!p || !saving_record(owner ? owner : p, save, &r)) return;
    // The newest record covers a different target, so its grid must not receive this tile; the
    // tile is still marked below.
    if (r && owner && r->target != p) r = nullptr;
    Handle live = access_tile(&p->canvas, column, row);
    if (!live) return;
    mark_tile_dirty(live);
    // A wet record's grid holds wet layer tiles, which canvas tiles must not mix with.
    if (r && !r->wet && in_grid(&r->saved_grid, column, row))
        save_into_grid(&r->saved_grid, live, column, row, false);  // kept whole, mask bytes too
}

void prepare_wet_tile(picture* p, int32_t column, int32_t row, bool save) {
    undo_record* r;
    if (!p || !saving_record(p, save, &r)) return;
    if (!in_grid(&p->wet_layer, column, row)) {
        load_tile(&p->wet_layer, column, row);  // reports the bad argument
        return;
    }
    tile_map_entry* e = map_entry(&p->wet_layer, column, row);
    // Read before the flag is cleared below, since it decides whether the tile has to be blanked.
    bool never_painted = e->offset & tile_no_disk_copy;
    Handle live = access_tile(&p->wet_layer, column, row);
    if (!live) return;
    if (never_painted) {
        e->offset &= tile_offset_mask;
        // A tile that was never painted has no stored pixels, so it starts out as zeros. The save
        // below then records this blank state, and undo brings it back.
        std::memset(tile_data(live), 0, tile_pixel_bytes);
    }
    mark_tile_dirty(live);
    if (r && in_grid(&r->saved_grid, column, row))
        save_into_grid(&r->saved_grid, live, column, row, false);
}

undo_record* newest_undo_record(picture* p) {
    if (!p || !p->undo_list.next || list_is_empty(&p->undo_list)) return nullptr;
    return as_record(p->undo_list.next);
}

// Releases what the record owns and clears it. The caller must have unlinked it already, because
// clearing wipes the links without mending the list around it.
void free_undo_record(undo_record* r) {
    if (!r) return;
    r->floater = r->canvas_override = r->wet = 0;
    // Tile maps are set up only after the owner is, so a record without one has none to dispose
    // of.
    if (r->owner) {
        if (undo_kind_has_grid(r->kind)) dispose_tile_map(&r->saved_grid);
        if (r->kind == 22 || r->kind == 23) dispose_tile_map(&r->second_grid);
    }
    // In these kinds the saved node is out of the tree and the record is its owner. In kind 5 it
    // is still in the tree, so disposing of it here would leave a dangling node there.
    if ((r->kind == 4 || r->kind == 7 || r->kind == 8) && r->saved_node) {
        dispose_cruiser(r->saved_node);
        r->saved_node = nullptr;
    }
    free_floater_undo_kind(r);
    if (r->saved_friskets.next) {
        dispose_frisket_list(&r->saved_friskets);
        r->saved_friskets = list_node{};
    }
    free_list_elements(&r->node_entries);
    dispose_node_list(&r->removed_pictures);
    free_resize_entries(&r->layer_entries);
    free_mosaic_undo_entries(r);
    dispose_node_list(&r->removed_objects);
    free_list_elements(&r->change_entries);
    free_shape_saves(r);
    free_list_elements(&r->attribute_saves);
    // Kept aside because clearing resets it. A record that is out of circulation does not go back
    // to the free list.
    uint8_t in_pool = r->in_pool;
    clear_record(r, in_pool);
    if (in_pool) list_insert(&us().free_list, &r->links);
}

void free_picture_undo_records(picture* p) {
    if (!p) return;
    // Both lists are emptied, which returns the records to the shared pool for other pictures to
    // use.
    for (list_node* head : {&p->undo_list, &p->redo_list}) {
        if (!head->next) continue;
        while (!list_is_empty(head)) {
            list_node* n = head->next;
            list_remove(n);
            free_undo_record(as_record(n));
        }
    }
}
