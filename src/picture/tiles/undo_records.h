#pragma once
// Undo records: a fixed pool of 32 records of which `undo_levels` (5 by default, 1 to 32) are
// in circulation; when all are taken the oldest is reclaimed. A command begins a record on its
// picture before its first change and saves each tile before it first writes it.
#include <cstdint>

#include "picture/tiles/tile_map.h"
#include "platform/core/types.h"
#include "base/lists.h"

struct picture;
struct cruiser;

constexpr int16_t undo_pool_size = 32;

struct undo_record {
    list_node links{};
    uint32_t stamp = 0;           // TickCount when begun
    uint8_t floater = 0;          // saved the current floater's whole canvas
    uint8_t canvas_override = 0;
    uint8_t option = 0;           // restores only the mask byte
    uint8_t wet = 0;              // the saved grid holds wet-layer tiles
    uint8_t in_pool = 0;
    uint8_t wet_state = 0;
    uint8_t busy = 0;             // being built; never reclaimed while set
    uint16_t kind = 0;
    uint16_t command_id = 0;
    picture* owner = nullptr;
    picture* target = nullptr;
    int16_t saved_height = 0, saved_width = 0;
    tile_map saved_grid{};
    tile_map second_grid{};
    uint32_t marker[2] = {};
    list_node saved_friskets{};   // next null: nothing saved
    cruiser* saved_node = nullptr;
    cruiser* node_link = nullptr;
    Rect saved_work_rect{};
    list_node removed_pictures{};
    list_node node_entries{};
    list_node layer_entries{};
    list_node change_entries{};
    list_node removed_objects{};
    list_node shape_saves{};
    list_node attribute_saves{};
    int16_t saved_offset[2] = {};
    uint32_t old_grout_color = 0;    // kind 31
    list_node tile_entries{};         // kinds 27 and 28: mosaic_undo_entry (links, tile, word)
    list_node recolor_entries{};      // kind 29: mosaic_undo_entry (links, tile, old colour)
    uint32_t serial = 0;          // orders records begun within one tick
    double saved_resolution = 0;  // kinds 25 and 26: the resolution to put back
    uint8_t swaps_undone = 0;     // kind 11: the floater swaps were put back last-first
    uint8_t grid_fresh = 0;       // never applied: the saved grid's unsaved buffers hold zeros
};

// Kinds with a saved canvas grid.
bool undo_kind_has_grid(uint16_t kind);

void init_undo_pool();
// Frees every record and the pool; levels back to 5 (tests, quit).
void reset_undo_pool();
void set_undo_levels(int16_t n);
int16_t undo_levels();
// Records of the pool on the free list.
int16_t undo_free_count();

undo_record* get_undo_record();
// The tile manager's last resort: frees the oldest record that is neither being built nor the
// newest of its picture (that one may still be receiving saves). False when there is none.
bool undo_free_oldest();

bool begin_canvas_undo(picture* p, uint8_t option, uint16_t command_id);
bool begin_floater_undo(picture* p, uint8_t option, uint16_t command_id);
bool begin_undo(picture* p, uint16_t kind, uint16_t command_id);
// A frisket-list record (kind 2) holding a copy of the picture's friskets.
bool begin_frisket_undo(picture* p, uint16_t command_id);
// Saves the frisket list of the picture (of its current node for a floater record) into the
// newest record, in place of one saved before.
void undo_save_frisket_list(picture* p);
// The shape list of the picture (of its current floater for a floater record): the friskets,
// which the commands that trace a new mask change.
inline void undo_save_shape_list(picture* p) { undo_save_frisket_list(p); }
bool begin_canvas_size_undo(picture* p, int16_t height, int16_t width, uint16_t command_id);
bool begin_canvas_undo_rect(picture* p, const Rect* rect, uint16_t command_id);
bool begin_canvas_undo_rect_ex(picture* p, const Rect* rect, uint8_t option, uint16_t command_id);
void undo_save_rect_tiles(picture* p, const Rect* rect);
bool undo_save_wet_rect(picture* p, const Rect* rect, uint16_t command_id, bool begin);
bool begin_floater_undo_all(picture* p, uint16_t command_id);
bool begin_floater_undo_all_ex(picture* p, uint8_t option, uint16_t command_id);

// Saves the canvas tile into the picture's newest record before its first change (when save
// is set) and marks the live tile dirty.
void undo_save_tile(picture* p, int32_t column, int32_t row, bool save);
// The same for a tile of the document's current floater `p`, into the document's newest record
// (owner null: p's own).
void undo_save_tile_into(picture* owner, picture* p, int32_t column, int32_t row, bool save);
// The same for the wet layer; a never-painted wet tile is cleared first.
void prepare_wet_tile(picture* p, int32_t column, int32_t row, bool save);

// The newest record of a picture's undo list, or null.
undo_record* newest_undo_record(picture* p);
void free_undo_record(undo_record* r);
// Unlinks and frees every record of a picture's undo and redo lists.
void free_picture_undo_records(picture* p);
