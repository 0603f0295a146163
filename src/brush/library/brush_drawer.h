#pragma once
// The brush drawer of the brushes palette (drawer 2): one item for each brush of the open
// variant library; choosing one makes that brush current and records `variant`.
struct drawer_record;
struct drawer_item;
struct palette_record;
struct palette_state;
#include <cstdint>

// The drawer's open procedure: its items from the library, the first ones (or the saved ones)
// on the front buttons.
void fill_brush_drawer(drawer_record* drawer, palette_record* palette, palette_state* state, const uint8_t* saved_slots);
// The drawer's item procedure.
void brush_drawer_item_chosen(drawer_record* drawer, drawer_item* item);
// Enters both into the binding tables.
void bind_brush_drawer();
