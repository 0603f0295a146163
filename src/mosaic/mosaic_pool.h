#pragma once
// The mosaic record pool, made at start-up and kept for the run, and the three kinds of record
// taken from it: tiles, their outlines and the laying styles. Whether the mosaic dialog is up.
#include <cstdint>

#include "base/geometry.h"
#include "base/lists.h"
#include "mosaic/vlr_pool.h"
#include "platform/core/types.h"

// A closed polygon in 16.16 picture coordinates: points[count] repeats points[0].
struct tile_outline {
    tile_outline* next = nullptr;  // links while outlines are cut into pieces
    tile_outline* prev = nullptr;
    int16_t count = 0;
    Fixed min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    FixedPoint points[1];          // count + 1 of them
};

enum : uint16_t {
    tile_selected = 1,
    tile_marked = 2,
};

struct mosaic_tile {
    list_node links{};             // the picture's tile list, in laying order
    tile_outline* outline = nullptr;
    tile_outline* grout = nullptr; // the outline grown by the grout width
    uint32_t color = 0;            // 0x00RRGGBB
    int16_t style = 0;             // number of its tile_style
    uint16_t flags = 0;
};

struct tile_style {
    list_node links{};
    int16_t number = 0;
    Fixed width = 0, length = 0, pressure = 0, grout = 0;
    Fixed random_cut = 0, random_width = 0, random_length = 0, random_grout = 0;
};

inline mosaic_tile* as_tile(list_node* n) { return reinterpret_cast<mosaic_tile*>(n); }
inline tile_style* as_style(list_node* n) { return reinterpret_cast<tile_style*>(n); }

// The most corners an outline may have: its record must fit one segment of the pool.
constexpr int16_t outline_points_max = 1000;

struct mosaic_pool_state {
    vlr_pool* pool = nullptr;
    bool pool_ready = false;
    int32_t record_capacity = 0;  // 60,000 bytes of records a segment
    int32_t record_size = 0;      // 300 holes a segment
    bool dialog_up = false;
};
mosaic_pool_state& mosaic_pool();
// Tests: disposes the pool (every record in it goes) and starts clean.
void reset_mosaic_pool();

void init_mosaic_pool();
bool mosaic_dialog_up();

mosaic_tile* alloc_mosaic_tile();
void free_mosaic_tile(mosaic_tile* tile);
void free_mosaic_record(void* record);
tile_outline* alloc_tile_outline(int16_t n);
void free_tile_outline(tile_outline* outline);
tile_style* alloc_tile_style_record();

// Frees every tile and style of the lists (their heads stay valid and empty).
void free_tile_list(list_node* tiles);
void free_style_list(list_node* styles);
