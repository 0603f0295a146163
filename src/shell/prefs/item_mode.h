#pragma once
// Command-key item mode of the document cursor: while the command key (without shift) is held
// over a document, the cursor is the arrow and the controls palette shows the state that edits
// the selected items; releasing the key puts the palette back.
#include <cstdint>

struct EventRecord;

constexpr int16_t item_state_shapes = 20;  // nothing selected, or only shapes
constexpr int16_t item_state_layers = 7;

struct item_mode_state {
    uint8_t item_mode_on = 0;
    int16_t saved_palette_state = 0;  // 0: none saved
};
item_mode_state& item_mode();
void reset_item_mode();

// Reads only the event's modifier word. Sets the cursor of the current shape or item tool,
// or in the mode the selection cursor.
void item_mode_cursor(const EventRecord* event);
