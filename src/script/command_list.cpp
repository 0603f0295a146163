#include "script/command_list.h"

#include "brush/commands/brush_commands.h"
#include "brush/stroke/stroke_records.h"
#include "picture/pixelops/resize_image.h"
#include "document/commands/document_commands.h"
#include "picture/tiles/undo_commands.h"
#include "script/color_command.h"
#include "script/header_commands.h"
#include "script/new_command.h"
#include "script/stroke_playback.h"
#include "shape/shape_attributes.h"
#include "shape/shape_conversion.h"
#include "shape/shape_tool.h"
#include "shell/commands/tool_commands.h"
#include "shell/prefs/change_file.h"

namespace {

// Every handler of the program, in registration order (the order of the keyword table).
const command_entry entries[] = {
    {color, false, {-1, -1}, 0},
    {start_time, false, {-1, -1}, 0},
    {end_time, false, {-1, -1}, 0},
    {artist_name, false, {-1, -1}, 0},
    {playback_session, false, {-1, -1}, 0},
    {playback_reference_rectangle, false, {-1, -1}, 0},
    {view_rot_angle, false, {-1, -1}, 0},
    {instruction_string, false, {-1, -1}, 0},
    {start_random, false, {-1, -1}, 0},
    {is_tessaro_3, false, {-1, -1}, 0},
    {undo_command, false, {-1, -1}, 0},
    {redo_command, false, {-1, -1}, 0},
    {change_file, false, {-1, -1}, 0},
    {new_command, false, {-1, -1}, 0},
    {new_3_command, false, {-1, -1}, 0},
    {stroke_start, false, {-1, -1}, 0},
    {pnt, false, {-1, -1}, 0},
    {stroke_end, false, {-1, -1}, 0},
    {point_run_handler, false, {-1, -1}, 0},
    {brush_setting_commands, false, {-1, -1}, 0},
    {new_tool_command, false, {-1, -1}, 0},
    {sub_tool_command, false, {-1, -1}, 0},
    {resize_image, false, {-1, -1}, 0},
    {open_handler, false, {-1, -1}, 0},
    {clone_open_handler, false, {-1, -1}, 0},
    {close_handler, false, {-1, -1}, 0},
    {clone_handler, false, {-1, -1}, 0},
    {revert_handler, false, {-1, -1}, 0},
    {stroke_playback_at, false, {-1, -1}, 0},
    {make_shape, false, {-1, -1}, 0},
    {convert_to_floater, false, {-1, -1}, 0},
    {convert_to_selection, false, {-1, -1}, 0},
    {set_shape_attr, false, {-1, -1}, 0},
    {set_def_shape_attr, false, {-1, -1}, 0},
};

bool& fpu() {
    static bool present = true;
    return present;
}

}  // namespace

std::span<const command_entry> script_command_list() { return entries; }
bool script_fpu_present() { return fpu(); }
void set_script_fpu_present(bool present) { fpu() = present; }
