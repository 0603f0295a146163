/*
 * Gathers the script handlers into one constant table and keeps the flag that says whether a
 * floating-point unit is present. A row holds the handler, whether it needs that unit, up to two
 * command ids and the flags those ids get without it. The table's order is the registration order
 * and so the order of the keyword table, which means that moving a row changes more than the
 * layout here. Code that registers commands takes the rows from script_command_list and pairs them
 * with script_fpu_present. A new command needs its header included above and a row in the table.
 */
#include "script/command_list.h"

#include "brush/commands/brush_commands.h"
#include "brush/commands/variant_commands.h"
#include "brush/dabs/captured_brush.h"
#include "brush/stroke/auto_painting.h"
#include "brush/stroke/stroke_records.h"
#include "colour/colour_set_commands.h"
#include "colour/colour_variability.h"
#include "colour/gradation_editor.h"
#include "colour/gradation_library.h"
#include "colour/paint_bucket.h"
#include "colour/weave_library.h"
#include "materials/canvas_size_command.h"
#include "materials/grid_paper_command.h"
#include "materials/pattern_commands.h"
#include "picture/pixelops/resize_image.h"
#include "document/commands/document_commands.h"
#include "effects/colour/brightness_contrast.h"
#include "effects/colour/colour_curves.h"
#include "effects/colour/equalize.h"
#include "effects/colour/fade.h"
#include "effects/colour/posterize.h"
#include "effects/colour/adjust_colours.h"
#include "effects/colour/blobs.h"
#include "effects/colour/colour_mask.h"
#include "effects/colour/surface_effects.h"
#include "effects/colour/video_legal.h"
#include "effects/texture/express_texture.h"
#include "effects/texture/fractal_texture_command.h"
#include "effects/texture/marbling.h"
#include "effects/texture/focus_filters.h"
#include "effects/texture/glass_distortion.h"
#include "effects/texture/image_warp.h"
#include "effects/texture/lighting_command.h"
#include "effects/texture/negative.h"
#include "effects/texture/distort.h"
#include "effects/texture/quick_warp.h"
#include "effects/texture/surface_texture_command.h"
#include "materials/nozzle_commands.h"
#include "mosaic/mosaic_records.h"
#include "materials/paper_commands.h"
#include "plugin/plugin_filter_command.h"
#include "materials/paper_library.h"
#include "materials/portfolio.h"
#include "materials/material_libraries.h"
#include "floater/floater_records.h"
#include "floater/trim_collapse.h"
#include "floater/drop_shadow.h"
#include "floater/place_command.h"
#include "selection/stroke_selection.h"
#include "selection/path_library.h"
#include "floater/transform_commit.h"
#include "picture/tiles/undo_commands.h"
#include "script/color_command.h"
#include "script/header_commands.h"
#include "script/new_command.h"
#include "script/stroke_playback.h"
#include "shape/shape_attributes.h"
#include "shape/shape_conversion.h"
#include "shape/shape_tool.h"
#include "shape/item_paths.h"
#include "shape/point_selection.h"
#include "shape/point_deletion.h"
#include "shape/point_edit_records.h"
#include "shape/shape_operation_records.h"
#include "shape/quick_curve.h"
#include "shape/text_typing.h"
#include "shape/annotations.h"
#include "shell/commands/clone_source_commands.h"
#include "shell/commands/stroke_session_commands.h"
#include "selection/mask_commands.h"
#include "selection/super_soften.h"
#include "selection/frisket_selection_command.h"
#include "selection/frisket_palette.h"
#include "selection/rotation.h"
#include "selection/selection_scaling.h"
#include "selection/selection_script.h"
#include "selection/express_in_image.h"
#include "selection/fill_command.h"
#include "selection/flip_commands.h"
#include "selection/pattern_shift.h"
#include "shell/commands/tool_commands.h"
#include "shell/commands/wet_paint_commands.h"
#include "shell/prefs/change_file.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/document_actions.h"
#include "shell/windows/view_mask_command.h"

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
    {cut_script_command, false, {-1, -1}, 0},
    {copy_script_command, false, {-1, -1}, 0},
    {paste_script_command, false, {-1, -1}, 0},
    {paste_into_new_picture_script_command, false, {-1, -1}, 0},
    {clear_script_command, false, {-1, -1}, 0},
    {delete_command, false, {-1, -1}, 0},
    {delay_command, false, {-1, -1}, 0},
    {view_mask_command, false, {-1, -1}, 0},
    {posterize, false, {-1, -1}, 0},
    {negative, false, {-1, -1}, 0},
    {brightness_contrast, false, {-1, -1}, 0},
    {equalize, false, {-1, -1}, 0},
    {fade, false, {-1, -1}, 0},
    {correct_colors, false, {-1, -1}, 0},
    {color_mask, false, {-1, -1}, 0},
    {adjust_colors, false, {-1, -1}, 0},
    {adjust_selected_colors, false, {-1, -1}, 0},
    {color_overlay, false, {-1, -1}, 0},
    {adjust_dye_concentration, false, {-1, -1}, 0},
    {apply_screen, false, {-1, -1}, 0},
    {enforce_video_legal, false, {-1, -1}, 0},
    {blobs, false, {-1, -1}, 0},
    {soften, false, {-1, -1}, 0},
    {highpass, false, {-1, -1}, 0},
    {sharpen, false, {-1, -1}, 0},
    {motion_blur, false, {-1, -1}, 0},
    {glass_distortion, false, {-1, -1}, 0},
    {new_apply_surface_texture, false, {-1, -1}, 0},
    {apply_surface_texture, false, {-1, -1}, 0},
    {express_texture, false, {-1, -1}, 0},
    {quick_warp, false, {-1, -1}, 0},
    {apply_lighting, true, {62, -1}, 4},
    {image_warp, true, {113, -1}, 4},
    {apply_marbling, false, {-1, -1}, 0},
    {variant_command, false, {-1, -1}, 0},
    {wet_paint_command, false, {-1, -1}, 0},
    {dry_command, false, {-1, -1}, 0},
    {clone_click_command, false, {-1, -1}, 0},
    {set_clone_source_command, false, {-1, -1}, 0},
    {stroke_record_command, false, {-1, -1}, 0},
    {stroke_playback_command, false, {-1, -1}, 0},
    {stroke_stop_playback_command, false, {-1, -1}, 0},
    {auto_clone_command, false, {-1, -1}, 0},
    {auto_playback_command, false, {-1, -1}, 0},
    {capture_brush, false, {-1, -1}, 0},
    {auto_mardel, false, {-1, -1}, 0},
    {rectangle_selection, false, {-1, -1}, 0},
    {deselect_command, false, {-1, -1}, 0},
    {float_selection, false, {-1, -1}, 0},
    {float_move, false, {-1, -1}, 0},
    {delete_floating_selection, false, {-1, -1}, 0},
    {drop_floating_selection, false, {-1, -1}, 0},
    {floating_duplicate_selection, false, {-1, -1}, 0},
    {drop_command, false, {-1, -1}, 0},
    {frisket_selection, false, {-1, -1}, 0},
    {generate_mask_handler, false, {-1, -1}, 0},
    {feather_mask_handler, false, {-1, -1}, 0},
    {clear_the_mask, false, {-1, -1}, 0},
    {invert_the_mask, false, {-1, -1}, 0},
    {variant_body_command, false, {-1, -1}, 0},
    {grain_position_command, false, {-1, -1}, 0},
    {grain_inverted_command, false, {-1, -1}, 0},
    {scale_slider_command, false, {-1, -1}, 0},
    {load_nozzle_command, false, {-1, -1}, 0},
    {use_brush_grid_command, false, {-1, -1}, 0},
    {add_to_mask_command, false, {-1, -1}, 0},
    {floating_opacity, false, {-1, -1}, 0},
    {compositing_method, false, {-1, -1}, 0},
    {floating_feather, false, {-1, -1}, 0},
    {floating_select, false, {-1, -1}, 0},
    {floating_name_and_options, false, {-1, -1}, 0},
    {floating_open_group, false, {-1, -1}, 0},
    {shape_linewidth, false, {-1, -1}, 0},
    {shape_fill, false, {-1, -1}, 0},
    {floater_move, false, {-1, -1}, 0},
    {floater_list_attributes, false, {-1, -1}, 0},
    {floating_masking, false, {-1, -1}, 0},
    {floating_group_items, false, {-1, -1}, 0},
    {drop_all, false, {-1, -1}, 0},
    {floating_front_back, false, {-1, -1}, 0},
    {floating_forward_backward, false, {-1, -1}, 0},
    {floating_restore_frisket, false, {-1, -1}, 0},
    {trim_handler, false, {-1, -1}, 0},
    {collapse_handler, false, {-1, -1}, 0},
    {create_drop_shadow_handler, false, {-1, -1}, 0},
    {convert_to_shape, false, {-1, -1}, 0},
    {place_handler, false, {-1, -1}, 0},
    {path_library_change_handler, false, {-1, -1}, 0},
    {place_path_handler, false, {-1, -1}, 0},
    {path_body_handler, false, {-1, -1}, 0},
    {drop_with_mask, false, {-1, -1}, 0},
    {show_selection_marquee, false, {-1, -1}, 0},
    {plugin_filter, false, {-1, -1}, 0},
    {lay_tiles, false, {-1, -1}, 0},
    {erase_tiles, false, {-1, -1}, 0},
    {color_tiles, false, {-1, -1}, 0},
    {init_mosaic, false, {-1, -1}, 0},
    {grout_color_change, false, {-1, -1}, 0},
    {reset_mosaic_command, false, {-1, -1}, 0},
    {rerender_mosaic, false, {-1, -1}, 0},
    {render_tiles_into_mask, false, {-1, -1}, 0},
    {respect_edge, false, {-1, -1}, 0},
    {alloc_fd, false, {-1, -1}, 0},
    {control_point_scan, false, {-1, -1}, 0},
    {full_selection_path, false, {-1, -1}, 0},
    {item_selection_path, false, {-1, -1}, 0},
    {pen_point, false, {-1, -1}, 0},
    {control_point_wing_change, false, {-1, -1}, 0},
    {delete_back, false, {-1, -1}, 0},
    {curve_move, false, {-1, -1}, 0},
    {corner_click, false, {-1, -1}, 0},
    {control_point_move, false, {-1, -1}, 0},
    {delete_control_points, false, {-1, -1}, 0},
    {control_point_add, false, {-1, -1}, 0},
    {control_point_sub, false, {-1, -1}, 0},
    {scissors_click, false, {-1, -1}, 0},
    {join, false, {-1, -1}, 0},
    {align, false, {-1, -1}, 0},
    {make_compound_path, false, {-1, -1}, 0},
    {release_compound_paths, false, {-1, -1}, 0},
    {duplicate_shapes, false, {-1, -1}, 0},
    {adjust_shape_handles, false, {-1, -1}, 0},
    {rotate_shapes, false, {-1, -1}, 0},
    {skew_shapes, false, {-1, -1}, 0},
    {average_points, false, {-1, -1}, 0},
    {shape_fill_color, false, {-1, -1}, 0},
    {shape_stroke_color, false, {-1, -1}, 0},
    {blend, false, {-1, -1}, 0},
    {frisket_draw_mode_command, false, {-1, -1}, 0},
    {frisket_display_mode_command, false, {-1, -1}, 0},
    {clear_friskets_command, false, {-1, -1}, 0},
    {transparent_mask_setting, false, {-1, -1}, 0},
    {mask_color_setting, false, {-1, -1}, 0},
    {free_transform_command, false, {-1, -1}, 0},
    {commit_transform_command, false, {-1, -1}, 0},
    {set_transform_command, false, {-1, -1}, 0},
    {set_duplicate_transform_command, false, {-1, -1}, 0},
    {rotate_command, false, {-1, -1}, 0},
    {distort, false, {-1, -1}, 0},
    {scale_selection_command, false, {-1, -1}, 0},
    {texture_command, false, {-1, -1}, 0},
    {paper_body_command, false, {-1, -1}, 0},
    {portfolio_change_command, false, {-1, -1}, 0},
    {portfolio_place_command, false, {-1, -1}, 0},
    {floater_body_command, false, {-1, -1}, 0},
    {pattern_change_command, false, {-1, -1}, 0},
    {pattern_body_command, false, {-1, -1}, 0},
    {pattern_scale_slider_command, false, {-1, -1}, 0},
    {nozzle_change_command, false, {-1, -1}, 0},
    {nozzle_body_command, false, {-1, -1}, 0},
    {nozzle_scale_slider_command, false, {-1, -1}, 0},
    {fill_handler, false, {-1, -1}, 0},
    {fill_3_handler, false, {-1, -1}, 0},
    {opac_fill_3_handler, false, {-1, -1}, 0},
    {flip_horizontal, false, {-1, -1}, 0},
    {flip_vertical, false, {-1, -1}, 0},
    {shift_pattern, false, {-1, -1}, 0},
    {super_soften, false, {-1, -1}, 0},
    {grid_paper_command, false, {-1, -1}, 0},
    {canvas_size_script_command, false, {-1, -1}, 0},
    {define_pattern_command, false, {-1, -1}, 0},
    {capture_pattern_command, false, {-1, -1}, 0},
    {pattern_options_command, false, {-1, -1}, 0},
    {new_express_in_image, false, {-1, -1}, 0},
    {type_text_character, false, {-1, -1}, 0},
    {delete_text_character, false, {-1, -1}, 0},
    {quick_curve_data, false, {-1, -1}, 0},
    {quick_curve_close, false, {-1, -1}, 0},
    {annotation, false, {-1, -1}, 0},
    {make_fractal_texture, true, {146, -1}, 6},
    // Colour: variability, the palette's colour settings and the colour set.
    {variability_settings, false, {-1, -1}, 0},
    {put_get_color_settings, false, {-1, -1}, 0},
    {new_color_set_command, false, {-1, -1}, 0},
    {add_color_command, false, {-1, -1}, 0},
    {open_color_set_command, false, {-1, -1}, 0},
    {color_set_square_store_command, false, {-1, -1}, 0},
    {posterize_using_color_set_command, false, {-1, -1}, 0},
    // Gradations.
    {gradation_command, false, {-1, -1}, 0},
    {gradation_body_command, false, {-1, -1}, 0},
    {gradation_options_command, false, {-1, -1}, 0},
    {capture_gradation_command, false, {-1, -1}, 0},
    // Weaving.
    {weaving_command, false, {-1, -1}, 0},
    {weave_body_command, false, {-1, -1}, 0},
    {weaving_draft_command, false, {-1, -1}, 0},
    {weaving_settings, false, {-1, -1}, 0},
    // The paint bucket.
    {paint_bucket_commands, false, {-1, -1}, 0},
};

// Holds the flag in a local static, so it is set up on the first call and does not depend on the
// order in which other files' globals are initialised. Returning a reference lets the getter and
// the setter below share the one variable. It starts as true, so without a call to
// set_script_fpu_present the rows that need the unit count as usable. It is a plain bool with no
// locking, so it should be set before other threads could read it.
bool& fpu() {
    static bool present = true;
    return present;
}

}  // namespace

// The span points straight at the static table: nothing is copied, and it stays valid for the life
// of the program. Its length comes from the array itself, so adding or removing a row needs no
// count to be updated. The elements are const, so a caller cannot change a row through it.
std::span<const command_entry> script_command_list() { return entries; }
// Decides how the rows with needs_fpu set are to be treated; three have it: apply_lighting,
// image_warp and make_fractal_texture. In the apply_lighting row {62, -1} and 4 mean that without
// the unit id 62 gets flags 4, and the -1 marks the second id slot as unused. For the other two
// rows the pairs are id 113 with flags 4 and id 146 with flags 6. The rows with needs_fpu false
// carry -1 in both slots, so this answer makes no difference to them.
bool script_fpu_present() { return fpu(); }
// Changes the flag for the whole program until the next call, so a test that clears it has to set
// it to true again before other tests run. The table is not touched, and commands already
// registered are not registered again: the new value matters only to code that asks afterwards. To
// have an effect on registration it must therefore be called before the handlers are registered.
void set_script_fpu_present(bool present) { fpu() = present; }
