#pragma once
// The brush drawer's slots: one item per drawer icon ('QVBI') of the open library, in index
// order, placed in the drawer's slots; choosing a slot chooses its brush. The drawer window
// itself is the palette's. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct brush_slot_item {
    int16_t index = 0;  // 1-based resource index
    int16_t id = 0;
    Str63 name{};       // the brush
    int16_t slot = -1;  // -1: not shown
};
struct brush_slots_state {
    std::vector<brush_slot_item> items;
    int16_t slot_count = 0;
    int16_t chosen_slot = -1;
};
brush_slots_state& brush_slots();
void reset_brush_slots();

// Places `icons` icons in `slots` slots from a saved slot table (12-byte entries, a 16-bit icon
// index then a 16-bit chosen flag): used only when it holds an entry per shown slot, every
// index is 1..icons, none repeats and one is chosen (the last marked wins); otherwise icon k
// takes slot k - 1 and slot 0 is chosen. Gives each icon's slot (-1: not shown) and the chosen
// slot (-1 when none is shown).
std::vector<int16_t> arrange_drawer_slots(int16_t icons, int16_t slots, const uint8_t* saved, size_t saved_bytes,
                                          int16_t* chosen);

// Reads the drawer icons of the open library (kept in step with its brush icons first) into
// the items and places them in `slots` slots from the saved table (may be null); gives the
// chosen slot, -1 when none is shown.
int16_t read_brush_slots(int16_t slots, const uint8_t* saved, size_t saved_bytes);
// Reads the slots as above, then chooses the brush of the chosen slot.
void fill_brush_slots(int16_t slots, const uint8_t* saved, size_t saved_bytes);
// The brush of the item in `slot` made current with its current variant (setter of the brush
// icon buttons, radio group 7); the brushes palette retitled.
void choose_brush_by_slot(int16_t slot);
// The slot of the current brush, -1 when it is not shown (getter of radio group 7).
int16_t current_brush_slot();
// Brings the brush `name` into view in the drawer (its procedures run); message 350 when the
// drawer has no such brush.
void show_brush_by_name(ConstStr255Param name);
// After a brush was chosen: its variants listed, the current one taken over (from its built
// form when stored), the brush tool made current, `variant` recorded and the document readied
// for the method.
void select_current_variant();
