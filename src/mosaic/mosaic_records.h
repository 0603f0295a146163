#pragma once
// The mosaic's script commands: recorders, text forms, play back and field descriptions of
// lay_tiles (157), erase_tiles (158), color_tiles (159), init_mosaic (160),
// grout_color_change (161), reset_mosaic (222), rerender_mosaic (223),
// render_tiles_into_mask (224), respect_edge (225) and alloc_fd (226).
#include <cstdint>

#include "script/handler.h"

struct list_node;
struct mosaic_tile;
struct picture;
struct undo_record;

constexpr uint16_t id_lay_tiles = 157, id_erase_tiles = 158, id_color_tiles = 159, id_init_mosaic = 160,
                   id_grout_color_change = 161, id_reset_mosaic = 222, id_rerender_mosaic = 223,
                   id_render_tiles_into_mask = 224, id_respect_edge = 225, id_alloc_fd = 226;

// The bounds a played or parsed lay_tiles holds the point counts of a tile to.
constexpr int16_t lay_tiles_points_min = 2, lay_tiles_points_max = 1000;
constexpr int16_t lay_tiles_grout_points_min = 1;

// Recorders.
void record_lay_tiles(list_node* pending);      // pending_tile entries
void record_erase_tiles(undo_record* r);        // its tile entries
void record_color_tiles(undo_record* r);        // its recolour entries
void record_init_mosaic(uint32_t grout);
void record_grout_color_change(uint32_t grout);
void record_respect_edge(int16_t on);

// The cores that play back and the interactive operations share.
bool init_mosaic_with(uint32_t grout);
void change_grout_color(uint32_t grout);
void reset_mosaic();
void set_respect_edge(int16_t on);
// One tile out of the picture's list into the kind-28 record *r (begun at the first), its
// area re-rendered; freed when no record could hold it.
void erase_mosaic_tile(picture* p, mosaic_tile* t, undo_record** r);
// One tile's new colour, its old one an entry of the kind-29 record *r (begun at the first);
// the caller re-renders.
void recolor_mosaic_tile(picture* p, mosaic_tile* t, uint32_t colour, undo_record** r);
// The whole picture re-rendered with progress, or every tile rendered into the mask; each
// marks the picture modified and records itself.
void rerender_whole_mosaic();
void render_mosaic_into_mask_recorded();

bool lay_tiles(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool erase_tiles(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool color_tiles(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool init_mosaic(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool grout_color_change(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool reset_mosaic_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool rerender_mosaic(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool render_tiles_into_mask(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool respect_edge(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool alloc_fd(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
