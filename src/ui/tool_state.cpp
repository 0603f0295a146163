/*
 * Answers questions about the current tool and its variants from one shared state, and passes
 * requests to change them to installed handlers. The request functions never touch the state
 * themselves: a request whose handler is null does nothing, and the getters show a change only
 * once something has stored it through tool_selection() or tool_slot().
 */
#include "ui/tool_state.h"

namespace {

tool_selection_state state;
tool_request_handlers handlers;

// A tool without a slot reads as variant 0.
int16_t variant_of(int16_t tool) {
    const tool_variant_slot* s = tool_slot(tool);
    return s ? s->variant : 0;
}

void set_variant(int16_t tool, int16_t k) {
    if (handlers.set_variant) handlers.set_variant(tool, k);
}

}  // namespace

tool_selection_state& tool_selection() { return state; }
void reset_tool_selection() { state = tool_selection_state{}; }

// The pointer leads into the shared state, so a write through it changes what the getters answer.
// Callers must expect null for a tool without a slot.
tool_variant_slot* tool_slot(int16_t tool) {
    for (auto& s : state.slots)
        if (s.tool == tool) return &s;
    return nullptr;
}

int16_t current_tool() { return state.current_tool; }

bool is_shape_tool(int16_t tool) { return tool == 9 || tool == 10 || tool == 13 || tool == 14; }

int16_t tool_variant_count(int16_t tool) {
    if (tool < 1 || tool > tool_count) return 0;
    const tool_variant_slot* s = tool_slot(tool);
    // A valid tool without a slot counts as having one variant; 0 is kept for numbers outside 1 to
    // tool_count, apart from what a slot itself holds.
    return s ? s->count : 1;
}

// Tools are numbered from 1 and indexes from 0, so tool 9 has index 8.
int16_t current_tool_index() { return int16_t(state.current_tool - 1); }
int16_t get_sub_tool() { return variant_of(state.current_tool); }
int16_t tool14_variant() { return variant_of(14); }
int16_t tool6_variant() { return variant_of(6); }
int16_t tool11_variant() { return variant_of(11); }
int16_t tool7_variant() { return variant_of(7); }
int16_t tool10_variant() { return variant_of(10); }
int16_t tool9_variant() { return variant_of(9); }

// Replaces the whole set: a handler left null in h turns its request off, even if one was
// installed before.
void install_tool_request_handlers(const tool_request_handlers& h) { handlers = h; }

void set_current_tool(int16_t n) {
    if (handlers.set_current_tool) handlers.set_current_tool(n);
}

void select_tool(int16_t n) {
    if (handlers.select_tool) handlers.select_tool(n);
}

void set_sub_tool(int16_t k) {
    if (handlers.set_sub_tool) handlers.set_sub_tool(k);
}

void set_tool14_variant(int16_t k) { set_variant(14, k); }
void set_tool6_variant(int16_t k) { set_variant(6, k); }
void set_tool11_variant(int16_t k) { set_variant(11, k); }
void set_tool7_variant(int16_t k) { set_variant(7, k); }
void set_tool10_variant(int16_t k) { set_variant(10, k); }
void set_tool9_variant(int16_t k) { set_variant(9, k); }

void tool_button_pressed(int16_t i) {
    if (handlers.tool_button_pressed) handlers.tool_button_pressed(i);
}

void tool_button_held(int16_t i) {
    if (handlers.tool_button_held) handlers.tool_button_held(i);
}

void tool_button_double_clicked(int16_t i) {
    if (handlers.tool_button_double_clicked) handlers.tool_button_double_clicked(i);
}
