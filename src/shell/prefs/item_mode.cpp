#include "shell/prefs/item_mode.h"

#include "palette/palette_table.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"

namespace {

item_mode_state state;

constexpr int controls_palette_entry = 5;

// The palette state that edits the selection. No layer items can be selected in this build,
// so it is always the shapes state.
int16_t wanted_palette_state() { return item_state_shapes; }

}  // namespace

item_mode_state& item_mode() { return state; }
void reset_item_mode() { state = item_mode_state{}; }

void item_mode_cursor(const EventRecord* event) {
    if (!event) return;
    bool asked = ((event->modifiers >> 8) & 3) == 1;
    if (asked && state.item_mode_on) return;
    palette_record* controls = palette_table_entry(controls_palette_entry);
    if (!asked) {
        if (state.item_mode_on && state.saved_palette_state && controls)
            set_palette_state(controls, state.saved_palette_state, false);
        state.item_mode_on = 0;
        return;
    }
    SetCursor(&kArrowCursor);
    if (controls) {
        state.saved_palette_state = controls->current_state;
        int16_t wanted = wanted_palette_state();
        if (controls->current_state != wanted) set_palette_state(controls, wanted, false);
    }
    state.item_mode_on = 1;
}
