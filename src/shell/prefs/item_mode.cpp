#include "shell/prefs/item_mode.h"

#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "shell/commands/tool_selection.h"
#include "shell/windows/document_cursor.h"

namespace {

item_mode_state state;

constexpr int controls_palette_entry = 5;

// The palette state that edits the selection: the shapes state when nothing is selected or the
// first selected item is a shape or a group of shapes only, else the layers state.
int16_t wanted_palette_state() {
    cruiser* first = nullptr;
    if (!get_selected_items_rect(nullptr, nullptr, &first) || !first) return item_state_shapes;
    if (first->type == cruiser_shape || group_holds_only_shapes(first)) return item_state_shapes;
    return item_state_layers;
}

void show(int16_t id) {
    if (id == 0)
        SetCursor(&kArrowCursor);
    else
        set_cursor_by_id(id);
}

}  // namespace

item_mode_state& item_mode() { return state; }
void reset_item_mode() { state = item_mode_state{}; }

void item_mode_cursor(const EventRecord* event) {
    if (!event) return;
    bool asked = ((event->modifiers >> 8) & 3) == 1;
    if (asked && state.item_mode_on) return;
    palette_record* controls = palette_table_entry(controls_palette_entry);
    if (!asked) {
        show(item_tool_cursor(current_tool()));
        if (state.item_mode_on && state.saved_palette_state && controls)
            set_palette_state(controls, state.saved_palette_state, false);
        state.item_mode_on = 0;
        return;
    }
    // The selection cursor: the arrow or the point tool's, as tool 10 has it.
    int16_t selection_cursor = item_tool_cursor(10);
    show(selection_cursor);
    if (controls) {
        state.saved_palette_state = controls->current_state;
        int16_t wanted = wanted_palette_state();
        if (controls->current_state != wanted) set_palette_state(controls, wanted, false);
    }
    state.item_mode_on = 1;
    show(selection_cursor);
}
