#pragma once
// What the palette tables bind for the scripts, sessions and looks palettes: one entry per
// interface object number, each naming the procedure this subsystem gives it. Procedures
// with arguments of their own are bound by name from their headers: script_list_scroll_click,
// script_list_click, set_script_palette_state and get_script_palette_state
// (script_list_window.h), choose_session (playback_controls.h), build_look_list and
// apply_brush_look (brush_looks.h, with brush_looks().looks set to the palette's list), and
// the sessions palette's mouse-down method in palette_calls().sessions_mouse_down.
#include <cstdint>

struct EventRecord;
struct look_list;
struct look_item;
struct look_arrangement_entry;
struct Point;

enum class script_binding : uint8_t {
    two_state_button,   // action(pressed)
    push_button,        // action()
    sessions_list,      // the drawer's item list supplier and the pick of one item
    popup,              // refresh of a pop-up's stored choice
    quickdraw_rect,     // draw procedure
    looks_action,       // palette actions of the looks drawer
};

struct script_palette_procedure {
    script_binding kind;
    int16_t number;            // the interface object's number of its kind
    const char* name;          // the procedure's name, for the binder and for tests
    void (*button)(bool pressed);
    void (*command)();
};

// Every binding the palette side makes for subsystem 3, in table order.
const script_palette_procedure* script_palette_procedures(int* count);
// The sessions drawer's two procedures that do nothing: one answers 0, one returns at once.
int16_t sessions_drawer_no_value();
void sessions_drawer_nothing();
