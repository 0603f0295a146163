#pragma once
// The brush drawer of the brushes palette (drawer 2): one item for each drawer icon of the
// open variant library; choosing one (radio group 7) makes that brush current and records
// `variant`.
struct drawer_record;
struct drawer_item;
struct palette_record;
struct palette_state;
#include <cstdint>

// The drawer's open procedure: an item for each drawer icon of the library (the icons kept in
// step with the brush icons first), placed in the slots by the saved table when it holds, else
// in order; the brush of the chosen slot made current.
void fill_brush_drawer(drawer_record* drawer, palette_record* palette, palette_state* state, const uint8_t* saved_slots);
// Enters both into the binding tables.
void bind_brush_drawer();
