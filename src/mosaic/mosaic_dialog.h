#pragma once
// Canvas > Make Mosaic: the modeless dialog over the current document. While it is up its own
// event loop takes the presses in the document (laying, erasing, recolouring or selecting
// tiles by the tool mode), the keys, the sliders of the laying settings, the grout colour and
// the mosaic commands; other windows keep working through the dialog filter. Opening it on a
// picture without tiles starts a mosaic.
#include <cstdint>

#include "platform/dialogs/dialogs.h"
#include "platform/draw/draw_types.h"

struct dialog_slider;
struct picture;

// Opens the dialog and runs it until it is closed (nothing without a current picture).
void mosaic_dialog();

// Tool modes.
enum : int16_t { mosaic_lay = 1, mosaic_erase = 2, mosaic_recolor = 3, mosaic_select = 4 };

// What the dialog remembers for the whole run.
struct mosaic_dialog_memory {
    int16_t mode = mosaic_lay;
    uint16_t slider_set = 1;       // 1 the settings, 2 their randomness
    uint16_t recolor_method = 1;   // 1 current colour varied, 2 darken, 3 lighten, 4 tint, 5 vary
    bool placed = false;           // opened before: `position` holds its top left (global)
    Point position{};
    // The grout a new mosaic starts with: light grey, so that tiles of the current colour
    // (black at start-up) show at once; the user's last choice of the swatch from then on.
    uint32_t grout = 0xFFC0C0C0u;
};
mosaic_dialog_memory& mosaic_dialog_settings();
void reset_mosaic_dialog();  // tests

// User-item drawing of items 6 to 10: the tool buttons and the grout swatch.
void draw_mosaic_item(DialogPtr dialog, int16_t item);
// The rectangle of a slider with its label, grown by 3 pixels.
void slider_area(const dialog_slider* slider, Rect* out);
// Disposes the four sliders and makes them again for `which` set.
void build_mosaic_sliders(DialogPtr dialog, uint16_t which);
void update_tile_count();

// A press on a tile in select mode with command: the tile and the tiles of its colour range
// that touch the selection, grout bounds against grout bounds, become selected.
void select_connected_tiles(picture* p, const EventRecord* event);
void select_all_tiles(picture* p);
void deselect_all_tiles(picture* p);
// Each selected tile: the current colour varied, one tenth toward the current colour, or its
// own colour varied. One kind-29 undo record and one color_tiles record.
void recolor_selected_tiles(picture* p);
void tint_selected_tiles(picture* p);
void vary_selected_tiles(picture* p);
