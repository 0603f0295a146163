/*
 * Holds a fixed table that ties numbered interface objects of the script palettes to the functions
 * that serve them. A caller gets the whole table with its length and picks entries by kind, number
 * or name; nothing here calls the procedures.
 */
#include "script/script_palette_procedures.h"

#include <iterator>

#include "script/brush_looks.h"
#include "script/playback_controls.h"
#include "script/script_list.h"
#include "script/script_list_commands.h"
#include "script/script_list_window.h"
#include "script/script_drawers.h"

namespace {

// In each entry one of the two function pointers is null: two-state buttons fill the first, which
// takes the pressed state, and the other kinds fill the second. Kind and number alone are not a
// unique key, as the sessions drawer has two entries, told apart by name. The lambda gives
// sessions_list_items the plain void shape the column needs.
const script_palette_procedure table[] = {
    {script_binding::two_state_button, stop_button_number, "stop_button", stop_button, nullptr},
    {script_binding::two_state_button, play_button_number, "play_button", play_button, nullptr},
    {script_binding::two_state_button, record_button_number, "record_button", record_button, nullptr},
    {script_binding::two_state_button, pause_button_number, "pause_button", pause_button, nullptr},
    {script_binding::two_state_button, step_button_number, "step_button", step_button, nullptr},
    {script_binding::push_button, list_cut_button, "do_cut_script_entries", nullptr, do_cut_script_entries},
    {script_binding::push_button, list_copy_button, "do_copy_script_entries", nullptr, do_copy_script_entries},
    {script_binding::push_button, list_paste_button, "do_paste_script_entries", nullptr, do_paste_script_entries},
    {script_binding::push_button, list_clear_button, "do_clear_script_entries", nullptr, do_clear_script_entries},
    {script_binding::push_button, list_choose_button, "do_choose_script", nullptr, do_choose_script},
    {script_binding::push_button, list_deselect_button, "deselect_script", nullptr, deselect_script},
    {script_binding::sessions_list, sessions_drawer, "sessions_list_items", nullptr, [] { sessions_list_items(); }},
    {script_binding::sessions_list, sessions_drawer, "sessions_drawer_nothing", nullptr, sessions_drawer_nothing},
    {script_binding::popup, 12, "refresh_sessions_popup", nullptr, refresh_sessions_popup},
    {script_binding::push_button, open_script_file_button, "open_script_file_command", nullptr, open_script_file_command},
    {script_binding::quickdraw_rect, 3, "draw_script_list", nullptr, draw_script_list},
    {script_binding::looks_action, 13, "do_choose_look_library", nullptr, do_choose_look_library},
    {script_binding::push_button, look_library_button, "do_choose_look_library", nullptr, do_choose_look_library},
};

}  // namespace

// The count may be left out by passing null. The table is static and constant, so the pointer
// stays good for the whole run and must not be freed.
const script_palette_procedure* script_palette_procedures(int* count) {
    if (count) *count = int(std::size(table));
    return table;
}

int16_t sessions_drawer_no_value() { return 0; }
void sessions_drawer_nothing() {}
