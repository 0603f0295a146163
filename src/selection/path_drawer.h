#pragma once
// Drawer 8 of the frisket palette: a preview for every path of the current library, its
// buttons (store the selected friskets, place the chosen path, open another library) and the
// rectangle the frisket tool drops friskets on to store them.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/windows/windows.h"

struct drawer_record;
struct drawer_item;
struct palette_object;
struct palette_record;
struct palette_state;

constexpr int16_t path_drawer = 8;
constexpr int16_t path_drawer_button = 18;  // two-state: the drawer shown
constexpr int16_t path_drawer_popup = 16;   // the drawer's pop-up of path names
// Place is the friskets' own number; Store and Open take the two numbers no other control has.
constexpr int16_t path_store_button = 0, path_place_button = 26, path_open_button = 21;

// The drawer's open procedure: previews synchronised, one item per preview in index order,
// the saved slot layout used when it is valid, else the first previews on the front.
void build_path_drawer_list(drawer_record* drawer, palette_record* palette, palette_state* state,
                            const uint8_t* saved_slots);
// The drawer's choose procedure: the item becomes the path the place button places.
void choose_path_drawer_item(drawer_record* drawer, drawer_item* item);
// The chosen item placed at (0, 0) and recorded.
void place_selected_library_path();
// Dragging a preview onto the document: its size is the path's at the document's zoom; the
// drop places it centred on the drop point, recorded as the place button's is.
bool begin_library_path_drag(palette_object* button, drawer_record* drawer, drawer_item* item, Point* size);
void drop_library_path(Point global, palette_object* button, drawer_record* drawer, drawer_item* item);
// The drawer opened again wherever a palette holds it (silently nothing when none does).
void reopen_path_drawer();
// True when drawer 8 is shown on its palette: the palette's window and the drawer's rectangle.
bool get_frisket_library_drop_rect(WindowPtr* window, Rect* rect);
// The chosen path's resource id (0: none).
int16_t chosen_library_path();
void bind_path_drawer();
