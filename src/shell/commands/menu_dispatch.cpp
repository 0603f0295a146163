/*
 * Runs menu commands from one table that pairs a menu and an item with a function. do_menu_command
 * splits the packed choice, has find_command look up the row and calls its function with the item
 * and the modifiers; the small functions above the table mostly adapt commands of other subsystems
 * to that signature. menu_item_has_command asks the same table, so enabling and running agree on
 * which items work. Effect commands are also noted in last_commands, newest first, and their names
 * are copied into the first two items of the effects menu. Choosing one of those sends the noted
 * pair through do_menu_command again.
 */
#include "shell/commands/menu_dispatch.h"

#include "shape/annotations.h"
#include "palette/model/interface_dialog.h"
#include "floater/drop_shadow.h"
#include "floater/place_command.h"
#include "selection/stroke_selection.h"
#include "selection/selection_state.h"

#include "brush/library/variant_menu.h"
#include "brush/dabs/captured_brush.h"
#include "brush/stroke/auto_painting.h"
#include "brush/brush_sample.h"
#include "colour/current_colors.h"
#include "colour/colour_set_commands.h"
#include "colour/colour_set_window.h"
#include "colour/gradation_editor.h"
#include "colour/picker_style.h"
#include "document/movie/movie_menu.h"
#include "picture/pixelops/resize_image_dialog.h"
#include "document/commands/document_commands.h"
#include "effects/colour/brightness_contrast.h"
#include "effects/colour/colour_curves.h"
#include "effects/colour/equalize.h"
#include "effects/colour/fade.h"
#include "effects/colour/posterize.h"
#include "effects/colour/adjust_colours.h"
#include "effects/colour/blobs.h"
#include "effects/colour/branching_pattern.h"
#include "effects/colour/colour_mask.h"
#include "effects/colour/surface_effects.h"
#include "effects/colour/video_legal.h"
#include "effects/texture/distort.h"
#include "effects/texture/express_texture.h"
#include "effects/texture/fractal_texture_command.h"
#include "effects/texture/marbling.h"
#include "effects/texture/focus_filters.h"
#include "effects/texture/glass_distortion.h"
#include "effects/texture/image_warp.h"
#include "effects/texture/lighting_command.h"
#include "effects/texture/negative.h"
#include "effects/texture/quick_warp.h"
#include "effects/texture/surface_texture_command.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/library_commands.h"
#include "script/playback_controls.h"
#include "script/script_list.h"
#include "script/script_list_commands.h"
#include "mosaic/auto_tiling.h"
#include "floater/floater_commands.h"
#include "materials/canvas_size_command.h"
#include "materials/grid_paper_command.h"
#include "materials/library_mover.h"
#include "materials/paper_texture.h"
#include "materials/portfolio.h"
#include "materials/material_libraries.h"
#include "materials/paper_capture.h"
#include "materials/pattern_commands.h"
#include "materials/paper_make.h"
#include "materials/image_hose.h"
#include "mosaic/mosaic_dialog.h"
#include "floater/floater_tree_commands.h"
#include "floater/transform_commit.h"
#include "selection/color_range_select.h"
#include "selection/mask_commands.h"
#include "selection/rotation.h"
#include "selection/selection_scaling.h"
#include "selection/selection_commands.h"
#include "shape/point_tools.h"
#include "shape/shape_operations.h"
#include "selection/express_in_image.h"
#include "selection/fill_command.h"
#include "selection/flip_commands.h"
#include "shape/shape_attributes_dialog.h"
#include "shape/shape_conversion.h"
#include "shape/shape_settings_dialog.h"
#include "ui/display_flags.h"
#include "shell/commands/clone_source_commands.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/general_prefs_dialog.h"
#include "shell/prefs/memory_prefs_dialog.h"
#include "shell/commands/stroke_session_commands.h"
#include "shell/commands/wet_paint_commands.h"
#include "shell/prefs/new_picture_dialog.h"
#include "shell/prefs/stroke_response_dialog.h"
#include "shell/startup/startup.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "shell/windows/clipboard.h"
#include "ui/current_document.h"
#include "shell/windows/document_list.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/document_zoom.h"
#include "palette/runtime/palette_menu.h"
#include "plugin/plugin_folder.h"
#include "plugin/plugin_run.h"
#include "plugin/scanner_acquire.h"
#include "plugin/scanner_source.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/rectangle_dialog.h"
#include "network/ring_session.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/rulers.h"
#include "shell/windows/window_objects.h"

// Entry 0 is the latest effect and entry 1 the one before it; a menu of -1 marks an empty entry.
last_command last_commands[2] = {{-1, 0}, {-1, 0}};

namespace {

// This menu plays two parts: its items 1 and 2 repeat the noted effects, and
// refresh_last_effect_items rewrites their text.
constexpr int16_t effects_menu = 167;
constexpr int16_t window_menu = 185;
constexpr int16_t clone_source_menu = 192;

// Holds what the host program supplies. The handler stays null until set_quit_handler is called,
// and the quit item does nothing until then.
struct dispatch_state {
    quit_handler quit = nullptr;
};

// A static inside the function is built on the first call, so the state is ready even if another
// file's initialiser asks for it early.
dispatch_state& st() {
    static dispatch_state s;
    return s;
}

// Items from the first document entry of the Window menu on.
constexpr int16_t any_item = 0;

using command_fn = void (*)(int16_t item, uint16_t modifiers);

// The function is told which item was chosen, so one function can serve several rows, as the movie
// and palette rows do.
struct command_entry {
    int16_t menu;
    int16_t item;  // any_item: every item (of the Window menu: from its first document entry)
    command_fn run;
};

void prepare_image_hose_item(int16_t, uint16_t) { prepare_image_hose(); }
void make_nozzle_item(int16_t, uint16_t) {
    picture* p = current_picture;
    // Both flags start false, and the item is used only when there is a selection and it floats;
    // in other cases the command ends without a message.
    bool rect = false, floating = false;
    if (p && get_selection_kind(p, &rect, &floating) && floating) make_nozzle_from_floater_group(p->current_cruiser);
}

// Every item of the About box is disabled, so no hit can come from one: any click or key
// closes it.
Boolean about_filter(DialogPtr, EventRecord* event, int16_t* hit) {
    // Returning true makes ModalDialog return at once with the hit stored here, and 1 is what ends
    // the loop in about_dialog. Other events give false and get the dialog's normal handling.
    if (!event || (event->what != mouseDown && event->what != keyDown)) return false;
    *hit = 1;
    return true;
}

void about_dialog(int16_t, uint16_t) {
    DialogPtr d = get_new_dialog_centered(14, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    int16_t type = 0;
    Handle handle = nullptr;
    Rect box{};
    // Item 5 is turned into a user item whose handle is really a drawing procedure, which the
    // Dialog Manager calls whenever the item needs drawing. The rectangle is read first only to be
    // handed back unchanged. This is done before ShowWindow, so the procedure is in place when the
    // dialog appears.
    GetDItem(d, 5, &type, &handle, &box);
    SetDItem(d, 5, userItem, reinterpret_cast<Handle>(&draw_version_item), &box);
    ShowWindow(d);
    outline_default_button(d);
    int16_t hit = 0;
    // The flag is up only while ModalDialog can be running; it is lowered before the dialog is
    // disposed of.
    display_flags().modal_dialog_up = 1;
    do {
        ModalDialog(about_filter, &hit);
    } while (hit > 1);
    display_flags().modal_dialog_up = 0;
    DisposeDialog(d);
    // Asks the Memory Manager to purge blocks until 0x800000 bytes (8 MB) are free in one piece.
    PurgeMem(0x800000);
}

void repeat_effect(int16_t item, uint16_t modifiers) {
    // The pair is copied rather than referred to, because running it may reorder last_commands.
    // With A newest and B before it, item 2 runs B and the list becomes B, A; item 1 runs A and
    // leaves the list alone.
    last_command pair = last_commands[item == 1 ? 0 : 1];
    if (pair.menu == -1) return;
    // The command goes through the full dispatcher, so it is looked up and remembered like a
    // direct choice. The repeat items themselves are never remembered, which keeps this call from
    // leading back to itself.
    do_menu_command(pack_menu_choice(pair.menu, pair.item), modifiers);
}

void toggle_palettes(int16_t, uint16_t) {
    if (palettes_hidden())
        show_palettes();
    else
        hide_palettes();
    // Set after the change, so that the item's text is chosen from the new state.
    set_palettes_item_text();
}

void reset_palettes_command(int16_t, uint16_t) { reset_palettes(); }
void palette_window_item(int16_t item, uint16_t) { window_menu_palette_item(item); }
// The menu items that tear a palette state off (entry, state, the reference palette).
template <int16_t Entry, int16_t State, int16_t Reference>
void tear_off_item(int16_t, uint16_t) {
    // A table row holds a bare function pointer and can't carry arguments, so the three numbers
    // are template parameters and each combination becomes a function of its own.
    tear_off_state_item(Entry, State, Reference);
}

void window_document_item(int16_t item, uint16_t) {
    // Turns the menu item into a position counted from 0: if the first document stood at item 20,
    // item 22 would ask for document 2. A null answer, or the document already current, changes
    // nothing.
    picture* p = listed_document(int16_t(item - menu_enabling().first_document_item));
    if (p && p != current_picture) bring_document_to_front(p);
}

void quit_command(int16_t, uint16_t) {
    if (st().quit) st().quit();
}

// Undo and redo change the canvas under the window: its view is drawn again.
void invalidate_current_view() {
    picture* p = current_picture;
    if (!p || !p->port) return;
    // InvalRect works on the current port, so the picture's port is made current for the call and
    // the caller's is put back. The area is only marked here; the drawing comes with a later
    // update event.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    InvalRect(&p->view.view_rect);
    SetPort(saved);
}

void undo_command(int16_t, uint16_t) {
    // The picture is looked up after the undo has been applied, so the view marked for redrawing
    // is that of the document current by then.
    apply_undo(false);
    invalidate_current_view();
}
void redo_command(int16_t, uint16_t) {
    apply_redo();
    invalidate_current_view();
}

// The dialog's number: optional sign and digits only, kept wide so that a long number is
// refused rather than wrapped into range.
bool read_number(const unsigned char* text, int32_t* out) {
    // The text is a Pascal string: byte 0 is its length and the characters run from 1 to n.
    int i = 1, n = text[0];
    while (i <= n && text[i] == ' ') ++i;
    bool negative = false;
    // The sign is noted and stepped over in one expression. At most one is accepted, so "--5"
    // fails at its second minus.
    if (i <= n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Catches an empty text, one of spaces only and a lone sign; in each case the function fails
    // without touching *out.
    if (i > n) return false;
    int64_t value = 0;
    for (; i <= n; ++i) {
        // Spaces are allowed only in front, so "12 " is refused along with letters and decimal
        // points.
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // Clamped after each digit, so the value never exceeds ten times the limit plus nine and
        // the 64-bit sum can't overflow, however long the text. "99999999999" ends as 2147483647,
        // and its negative still fits in 32 bits.
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    }
    *out = int32_t(negative ? -value : value);
    return true;
}

void brush_tracking_command(int16_t, uint16_t) { stroke_response_dialog(); }

void undo_levels_dialog(int16_t, uint16_t) {
    DialogPtr d = get_new_dialog_centered(56, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    int16_t type = 0;
    Handle field = nullptr;
    Rect box{};
    // Item 3 is the number field; its handle is fetched once and used both to fill the field and
    // to read it back.
    GetDItem(d, 3, &type, &field, &box);
    Str255 text;
    NumToString(undo_levels(), text);
    SetIText(field, text);
    // Selects the whole text, 32767 being the largest end position, so that typing replaces the
    // old number.
    SelIText(d, 3, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    SetCursor(&kArrowCursor);
    for (;;) {
        // Cleared on each pass, so a ModalDialog that returns without reporting an item leaves 0,
        // which counts as cancelled below.
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(nullptr, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == 1) {
            GetIText(field, text);
            int32_t n = 0;
            // The range is checked on the 32-bit number before it is narrowed to 16 bits, so a
            // large entry can't wrap into a valid one. Zero, negative numbers and anything above
            // undo_pool_size are refused.
            if (read_number(text, &n) && n >= 1 && n <= undo_pool_size) {
                set_undo_levels(int16_t(n));
                break;
            }
            // A refused entry only beeps; the loop goes round with the dialog still open and the
            // typed text left for correction.
            SysBeep(1);
        } else if (hit == 2 || hit <= 0) {
            break;  // cancelled (or no more input)
        }
    }
    // Both ways out of the loop arrive here, so the dialog is disposed of once whether the number
    // was set or not.
    DisposeDialog(d);
}

void file_new(int16_t, uint16_t) { file_new_command(); }
void file_open(int16_t, uint16_t) { open_command(); }
void file_close(int16_t, uint16_t) { close_command(); }
void file_clone(int16_t, uint16_t) { clone_command(); }
void file_revert(int16_t, uint16_t) { revert_command(); }

void toggle_grid_snap(int16_t, uint16_t) {
    display_flags().grid_snap = !display_flags().grid_snap;
    // The menus are brought up to date at once, so that they reflect the new setting.
    adjust_menus();
}

void zoom_in(int16_t, uint16_t) { zoom_in_command(); }
void zoom_out(int16_t, uint16_t) { zoom_out_command(); }
void screen_fit(int16_t, uint16_t) {
    // The fit comes first, because the centring has to work on the view as it stands at its new
    // size.
    fit_to_screen();
    center_view_on_picture();
}

void maximise_command(int16_t, uint16_t) { toggle_maximised_document(); }

void select_all_item(int16_t, uint16_t) { select_all_command(); }
void deselect_item(int16_t, uint16_t) { deselect_command(); }
void reselect_friskets_item(int16_t, uint16_t) { reselect_friskets_command(); }
// The one selection item here that looks at the modifiers: holding option passes true to
// float_command.
void float_item(int16_t, uint16_t modifiers) { float_command((modifiers & optionKey) != 0); }
void drop_item(int16_t, uint16_t) { do_drop_floaters(); }
void generate_mask_item(int16_t, uint16_t) { generate_mask_dialog(0); }
void clear_mask_item(int16_t, uint16_t) { clear_mask(0); }
void invert_mask_item(int16_t, uint16_t) { invert_mask(0); }
void feather_mask_item(int16_t, uint16_t) { feather_mask_command(0); }
void selection_into_mask_item(int16_t, uint16_t) { selection_into_mask(); }
void resize_image_command(int16_t, uint16_t) { resize_image_dialog(); }
void brush_sample_command(int16_t, uint16_t) { brush_sample_dialog(); }
void convert_to_floater_command(int16_t, uint16_t) { do_convert_to_floater(); }
void group_command(int16_t, uint16_t) { do_group_floaters(); }
void join_command(int16_t, uint16_t) { join_paths(); }
void ungroup_command(int16_t, uint16_t) { do_ungroup_floaters(); }
void info_command(int16_t, uint16_t) { floater_info_command(); }
void convert_to_selection_command(int16_t, uint16_t) { do_convert_to_selection(); }
void shape_settings_command(int16_t, uint16_t) { shape_settings_dialog(); }
void shape_attributes_command(int16_t, uint16_t) { open_shape_attributes(); }

void negative_item(int16_t, uint16_t) { do_negative(); }
void posterize_item(int16_t, uint16_t) { posterize_command(0); }
void brightness_contrast_item(int16_t, uint16_t) { do_brightness_contrast(); }
void equalize_item(int16_t, uint16_t modifiers) { equalize_command(modifiers); }
void fade_item(int16_t, uint16_t) { do_fade(); }
void correct_colours_item(int16_t, uint16_t) { color_correction_dialog(0); }
void colour_mask_item(int16_t, uint16_t) { color_mask_dialog(0); }
void adjust_colours_item(int16_t, uint16_t) { adjust_colors_dialog(0); }
void adjust_selected_colours_item(int16_t, uint16_t) { adjust_selected_colors_dialog(0); }
void video_legal_item(int16_t, uint16_t) { enforce_video_legal_entry(0); }
void screen_item(int16_t, uint16_t) { screen_effect(0); }
void colour_overlay_item(int16_t, uint16_t) { color_overlay_dialog(0); }
void dye_concentration_item(int16_t, uint16_t) { adjust_dye_concentration_command(0); }
void blobs_item(int16_t, uint16_t) { do_blobs(0); }
void branching_item(int16_t, uint16_t) { branching_pattern_dialog(); }
void motion_blur_item(int16_t, uint16_t) { do_motion_blur(0); }
void sharpen_item(int16_t, uint16_t) { do_sharpen(0); }
void soften_item(int16_t, uint16_t) { do_soften(0); }
void highpass_item(int16_t, uint16_t) { do_highpass(0); }
void glass_item(int16_t, uint16_t) { do_glass_distortion(0); }
void surface_texture_item(int16_t, uint16_t) { do_apply_surface_texture(0); }
void express_texture_item(int16_t, uint16_t) { do_express_texture(0); }
void marbling_item(int16_t, uint16_t) { do_apply_marbling(0); }
void quick_warp_item(int16_t, uint16_t) { apply_quick_warp(0); }
void drop_shadow_item(int16_t, uint16_t) { do_drop_shadow(); }
void file_place(int16_t, uint16_t) { do_place_command(); }
void stroke_selection_item(int16_t, uint16_t) { do_stroke_selection(); }
void convert_to_shape_item(int16_t, uint16_t) {
    // Without a selected frisket the item does nothing, so do_convert_to_shape is entered only
    // when there is an outline to convert.
    if (picture_has_selected_frisket(current_picture)) do_convert_to_shape();
}
void apply_lighting_item(int16_t, uint16_t) { do_apply_lighting(0); }
void image_warp_item(int16_t, uint16_t) { do_image_warp(0); }
void build_command(int16_t, uint16_t) { do_build(); }
void delete_variant_command(int16_t, uint16_t) { do_delete_variant(); }
void restore_variant_command(int16_t, uint16_t) { do_restore_variant(); }
void store_variant_command(int16_t, uint16_t) { store_current_variant(); }
void save_variant_command(int16_t, uint16_t) { do_save_variant(); }
void save_variant_with_icon_command(int16_t, uint16_t) { do_save_variant_with_icon(); }

void movie_item(int16_t item, uint16_t) { do_movie_menu(item); }
void nozzle_from_movie_item(int16_t, uint16_t) { make_nozzle_from_frame_stack(); }

void set_paper_colour(int16_t, uint16_t) {
    // Takes the current colour as it is at this moment; choosing another colour later does not
    // alter the paper.
    if (current_picture) current_picture->paper_colour = current_colors().current_color;
}

void memory_preferences_command(int16_t, uint16_t) { memory_preferences_dialog(); }
void general_preferences_command(int16_t, uint16_t) { general_preferences_dialog(); }
void interface_preferences_command(int16_t, uint16_t) { interface_preferences_dialog(); }
void view_mask_command_item(int16_t, uint16_t) { toggle_view_mask(current_picture); }
void tracing_view_item(int16_t, uint16_t) { toggle_tracing_view(current_picture); }
void selection_rectangle_command(int16_t, uint16_t) { edit_selection_rectangle(); }
void cut_command(int16_t, uint16_t) { do_cut(); }
void copy_command(int16_t, uint16_t) { cut_copy_selection(); }
void clear_command(int16_t, uint16_t) { do_clear(); }
void paste_command(int16_t, uint16_t) { do_paste(0, 0, 0); }
// Plug-ins from menu 50 run with 0 as the first argument and no menu number; the filter menus
// below pass 2 and their own menu, because the item alone would not say which of them was used.
void plugin_item(int16_t item, uint16_t) { run_plugin(0, item, 0, 0); }
// A command function is told the item but not the menu, so the menu is built into the type. Menus
// 60 to 79 each have a row with their own instance, and the number in the row must match the one
// in the brackets.
template <int16_t menu>
void plugin_filter_item(int16_t item, uint16_t) { run_plugin(2, item, menu, 0); }
void plugin_folder_command(int16_t item, uint16_t) { choose_plugin_folder(item); }
void paste_into_new_picture_command(int16_t, uint16_t) { do_paste_into_new_picture(); }
void rulers_shown_command(int16_t, uint16_t) { toggle_rulers_shown(); }
void snap_to_divisions_command(int16_t, uint16_t) { toggle_snap_to_divisions(); }
void ruler_units_command(int16_t, uint16_t) { ruler_units_dialog(); }
void guides_shown_command(int16_t, uint16_t) { toggle_guides_shown(); }
void snap_to_guides_command(int16_t, uint16_t) { toggle_snap_to_guides(); }

// The commands that run in this build. Items of other subsystems join here as they land;
// adjust_menus disables every item that has no entry.
const command_entry commands[] = {
    {1, 1, about_dialog},
    {effects_menu, 1, repeat_effect},
    {effects_menu, 2, repeat_effect},
    {137, 1, [](int16_t, uint16_t) { toggle_grid_shown_command(); }},
    {137, 2, toggle_grid_snap},
    {137, 3, [](int16_t, uint16_t) { grid_options_command(); }},
    {172, 5, [](int16_t, uint16_t) { make_grid_paper(false); }},
    {181, 1, [](int16_t, uint16_t) { do_capture_pattern(false); }},
    {181, 2, [](int16_t, uint16_t) {
         // The menus are adjusted after the pattern is defined, so that items depending on it are
         // judged by the new state.
         do_define_pattern();
         adjust_menus();
     }},
    {174, 11, set_paper_colour},
    {174, 1, resize_image_command},
    {174, 2, [](int16_t, uint16_t) { resize_canvas(false, 0, 0, 0, 0); }},
    {174, 4, [](int16_t, uint16_t) { mosaic_dialog(); }},
    {133, 2, zoom_in},
    {window_menu, 1, toggle_palettes},
    {window_menu, 4, zoom_in},
    {window_menu, 5, zoom_out},
    {window_menu, 6, screen_fit},
    {window_menu, full_screen_item, maximise_command},
    {window_menu, 2, reset_palettes_command},
    {window_menu, 8, palette_window_item},
    {window_menu, 9, palette_window_item},
    {window_menu, 10, palette_window_item},
    {window_menu, 11, palette_window_item},
    {window_menu, 12, palette_window_item},
    {window_menu, 14, palette_window_item},
    {window_menu, 15, palette_window_item},
    {24, 1, tear_off_item<4, 1, 2>},
    {24, 2, tear_off_item<4, 2, 2>},
    {24, 5, tear_off_item<4, 3, 2>},
    {24, 6, tear_off_item<7, 1, 2>},
    {24, 7, tear_off_item<7, 2, 2>},
    {24, 3, tear_off_item<7, 3, 2>},
    {24, 10, tear_off_item<7, 4, 2>},
    {24, 8, tear_off_item<7, 5, 2>},
    {23, 5, tear_off_item<4, 4, 2>},
    {178, 1, tear_off_item<4, 5, 2>},
    {26, 1, tear_off_item<6, 3, 6>},  // the objects palette holds the selection controls in state 3
    {28, 1, tear_off_item<6, 1, 6>},  // and the portfolio in state 1,
    {27, 1, tear_off_item<6, 5, 6>},  // the brush looks in state 5 (with the script list)
    {29, 1, tear_off_item<6, 4, 6>},  // and the stored sessions in state 4
    {17, 5, tear_off_item<3, 8, 3>},
    {window_menu, any_item, window_document_item},
    {186, 1, file_new},
    {186, 2, file_open},
    {186, 3, file_place},
    {186, 4, file_close},
    {186, 6, file_clone},
    {186, 11, file_revert},
    {186, 17, [](int16_t, uint16_t) { twain_acquire(); }},
    {186, 18, [](int16_t, uint16_t) { twain_select_source(); }},
    {186, 24, quit_command},
    {189, 2, brush_tracking_command},
    {189, 5, undo_levels_dialog},
    {189, 7, memory_preferences_command},
    {189, 1, general_preferences_command},
    {189, 3, interface_preferences_command},
    {174, 18, view_mask_command_item},
    {174, 10, tracing_view_item},
    {26, 4, selection_rectangle_command},
    {26, 5, stroke_selection_item},
    {26, 3, convert_to_shape_item},
    {187, 1, undo_command},
    {187, 2, redo_command},
    {187, 3, fade_item},
    {187, 10, select_all_item},
    {187, 11, deselect_item},
    {187, 12, reselect_friskets_item},
    {187, 5, cut_command},
    {187, 6, copy_command},
    {187, 8, clear_command},
    {163, 1, paste_command},
    {163, 2, paste_into_new_picture_command},
    {187, 13, float_item},
    {187, 17, [](int16_t, uint16_t) { do_color_range_select(); }},
    {187, 14, drop_item},
    {164, 1, generate_mask_item},
    {164, 4, clear_mask_item},
    {164, 5, invert_mask_item},
    {164, 7, feather_mask_item},
    {164, 9, selection_into_mask_item},
    {139, 1, rulers_shown_command},
    {139, 2, snap_to_divisions_command},
    {139, 3, ruler_units_command},
    {138, 1, guides_shown_command},
    {140, 1, [](int16_t, uint16_t) { toggle_annotations_shown(); }},
    {140, 2, [](int16_t, uint16_t) { annotate_command(); }},
    {138, 2, snap_to_guides_command},
    {23, 4, brush_sample_command},
    {15, 1, join_command},
    {15, 2, [](int16_t, uint16_t) { average_points_command(); }},
    {15, 7, [](int16_t, uint16_t) { make_compound_path_command(); }},
    {15, 8, [](int16_t, uint16_t) { release_compound_path_command(); }},
    {15, 10, [](int16_t, uint16_t) { duplicate_transform_dialog(); }},
    {15, 11, [](int16_t, uint16_t) { duplicate_shapes_command(); }},
    {15, 17, [](int16_t, uint16_t) { blend_command(); }},
    {173, 2, [](int16_t, uint16_t) { align_command(); }},
    {15, 4, group_command},
    {15, 5, ungroup_command},
    {186, 12, info_command},
    {15, 13, convert_to_floater_command},
    {15, 14, convert_to_selection_command},
    {189, 6, shape_settings_command},
    {15, 16, shape_attributes_command},
    {169, 6, negative_item},
    {169, 7, posterize_item},
    {169, 4, brightness_contrast_item},
    {169, 1, correct_colours_item},
    {169, 5, equalize_item},
    {164, 2, colour_mask_item},
    {169, 2, adjust_colours_item},
    {169, 3, adjust_selected_colours_item},
    {169, 10, video_legal_item},
    {169, 11, [](int16_t, uint16_t) { posterize_with_color_set(); }},
    {170, 1, apply_lighting_item},
    {170, 2, screen_item},
    {170, 4, colour_overlay_item},
    {170, 5, dye_concentration_item},
    {172, 4, blobs_item},
    {172, 6, branching_item},
    {171, 2, motion_blur_item},
    {171, 3, sharpen_item},
    {171, 4, soften_item},
    {171, 1, glass_item},
    {170, 3, surface_texture_item},
    {172, 7, highpass_item},
    {170, 6, express_texture_item},
    {170, 8, image_warp_item},
    {172, 1, marbling_item},
    {170, 9, quick_warp_item},
    {173, 1, drop_shadow_item},
    {23, 1, build_command},
    {134, 1, delete_variant_command},
    {134, 2, restore_variant_command},
    {134, 3, save_variant_with_icon_command},
    {134, 4, store_variant_command},
    {134, 5, save_variant_command},
    {174, 7, wet_paint_item},
    {174, 8, dry_item},
    {clone_source_menu, any_item, clone_source_item},
    {178, 3, prepare_image_hose_item},
    {178, 4, make_nozzle_item},
    {178, 7, [](int16_t, uint16_t) { add_nozzle_to_library(); }},
    {178, 8, [](int16_t, uint16_t) { open_nozzle_as_document(); }},
    {181, 5, [](int16_t, uint16_t) { add_pattern_to_library(); }},
    {28, 3, [](int16_t, uint16_t) {
         // The mover comes first and the reload second, so that the portfolio is read again with
         // whatever was moved in or out.
         store_library_mover(6);
         reload_portfolio_library();
     }},
    {18, 4, [](int16_t, uint16_t) {
         // The same order as for the portfolio: the paper library is reloaded only after the mover
         // has finished with it.
         library_mover_for_kind(2);
         reload_paper_library(0);
     }},
    {19, 1, [](int16_t, uint16_t) { do_capture_gradation(); }},
    {19, 3, [](int16_t, uint16_t) { gradation_editor_dialog(); }},
    {19, 5, [](int16_t, uint16_t) { library_mover_for_kind(7); }},
    {22, 1, [](int16_t, uint16_t) { library_mover_for_kind(8); }},
    {23, 9, [](int16_t, uint16_t) { library_mover_for_kind(1); }},
    {23, 10, [](int16_t, uint16_t) { library_mover_for_kind(4); }},
    {26, 7, [](int16_t, uint16_t) { library_mover_for_kind(3); }},
    {30, 5, [](int16_t, uint16_t) { library_mover_for_kind(5); }},
    {181, 8, [](int16_t, uint16_t) { store_library_mover(10); }},
    {178, 10, [](int16_t, uint16_t) { store_library_mover(11); }},
    {181, 6, [](int16_t, uint16_t) { open_pattern_as_document(); }},
    {181, 3, [](int16_t, uint16_t) { do_make_fractal_texture(0); }},
    {135, 1, stroke_record_item},
    {135, 2, stroke_playback_item},
    {135, 3, auto_playback_item},
    {23, 2, [](int16_t, uint16_t) { do_capture_brush(); }},
    {172, 2, auto_clone_item},
    {172, 3, auto_mardel_item},
    {30, 1, [](int16_t, uint16_t) { toggle_script_recording(); }},
    {30, 2, [](int16_t, uint16_t) { play_script_command(); }},
    {30, 3, [](int16_t, uint16_t) { script_options_dialog(); }},
    {133, 1, [](int16_t, uint16_t) { do_play_script_by_key(); }},
    {31, 1, [](int16_t, uint16_t) { do_new_script(); }},
    {31, 2, [](int16_t, uint16_t) { do_choose_script(); }},
    {31, 3, [](int16_t, uint16_t) { deselect_script(); }},
    {31, 5, [](int16_t, uint16_t) { do_cut_script_entries(); }},
    {31, 6, [](int16_t, uint16_t) { do_copy_script_entries(); }},
    {31, 7, [](int16_t, uint16_t) { do_paste_script_entries(); }},
    {31, 8, [](int16_t, uint16_t) { do_clear_script_entries(); }},
    {31, 10, [](int16_t, uint16_t) { do_select_all_script_entries(); }},
    {31, 11, [](int16_t, uint16_t) { refresh_script_list(); }},
    {32, 1, [](int16_t, uint16_t) { ring_session_dialog(); }},
    {32, 2, [](int16_t, uint16_t) { ring_settings_dialog(); }},
    {32, 3, [](int16_t, uint16_t) { wait_ring_idle(); }},
    {32, 5, [](int16_t, uint16_t) { request_ring_token(); }},
    {32, 6, [](int16_t, uint16_t) { release_ring_token(); }},
    {32, 7, [](int16_t, uint16_t) { send_file_to_ring(); }},
    {184, 1, movie_item},
    {184, 2, movie_item},
    {184, 3, movie_item},
    {184, 4, movie_item},
    {184, 6, movie_item},
    {184, 7, movie_item},
    {184, 9, movie_item},
    {184, 10, movie_item},
    {184, 11, movie_item},
    {184, 12, movie_item},
    {178, 5, nozzle_from_movie_item},
    {189, 4, plugin_folder_command},
    {50, any_item, plugin_item},
    {60, any_item, plugin_filter_item<60>},
    {61, any_item, plugin_filter_item<61>},
    {62, any_item, plugin_filter_item<62>},
    {63, any_item, plugin_filter_item<63>},
    {64, any_item, plugin_filter_item<64>},
    {65, any_item, plugin_filter_item<65>},
    {66, any_item, plugin_filter_item<66>},
    {67, any_item, plugin_filter_item<67>},
    {68, any_item, plugin_filter_item<68>},
    {69, any_item, plugin_filter_item<69>},
    {70, any_item, plugin_filter_item<70>},
    {71, any_item, plugin_filter_item<71>},
    {72, any_item, plugin_filter_item<72>},
    {73, any_item, plugin_filter_item<73>},
    {74, any_item, plugin_filter_item<74>},
    {75, any_item, plugin_filter_item<75>},
    {76, any_item, plugin_filter_item<76>},
    {77, any_item, plugin_filter_item<77>},
    {78, any_item, plugin_filter_item<78>},
    {79, any_item, plugin_filter_item<79>},
    {17, 1, [](int16_t item, uint16_t) { color_picker_style_item(item); }},
    {17, 2, [](int16_t item, uint16_t) { color_picker_style_item(item); }},
    {17, 3, [](int16_t item, uint16_t) { color_picker_style_item(item); }},
    {window_menu, colour_set_window_item, [](int16_t, uint16_t) { toggle_colour_set_window(); }},
    {168, 1, [](int16_t, uint16_t) { do_rotate(); }},
    {168, 2, [](int16_t, uint16_t) { do_scale_selection(); }},
    {168, 3, [](int16_t, uint16_t) { distort_menu_command(); }},
    {168, 7, [](int16_t, uint16_t) { begin_free_transform(); }},
    {168, 8, [](int16_t, uint16_t) { transform_dialog(); }},
    {168, 9, [](int16_t, uint16_t) { commit_floater_transform(); }},
    {18, 1, [](int16_t, uint16_t) { do_capture_paper(); }},
    {18, 2, [](int16_t, uint16_t) { do_make_paper(); }},
    {effects_menu, 6, [](int16_t, uint16_t) { fill_command(fill_from_dialog, 0.0); }},
    {168, 4, [](int16_t, uint16_t) { flip_horizontal_command(); }},
    {168, 5, [](int16_t, uint16_t) { flip_vertical_command(); }},
    {19, 2, [](int16_t, uint16_t) { run_new_express_in_image(false); }},
    {174, 5, [](int16_t, uint16_t) { auto_tile_dialog(); }},
};

// Searches in table order and returns the first row that fits, so for one menu an any_item row
// hides the exact rows after it. The colour set row of the Window menu stands behind that menu's
// any_item row, and is therefore reached only while its item number is below first_document_item.
// Returns null when nothing fits; otherwise the pointer refers to the constant table and stays
// valid.
const command_entry* find_command(int16_t menu, int16_t item) {
    for (const auto& c : commands) {
        if (c.menu != menu) continue;
        if (c.item == item) return &c;
        // In the Window menu the catch-all row begins at the first document entry, so an item
        // above the documents that has no row of its own still finds nothing. In other menus it
        // begins at item 1.
        if (c.item == any_item && item >= (menu == window_menu ? menu_enabling().first_document_item : 1))
            return &c;
    }
    return nullptr;
}

// Effect commands are remembered for the repeat items whether or not they ran.
bool remembered_after(int16_t menu, int16_t item) {
    // Takes menus 168 to 173, the plug-in filter menus 60 to 79, and item 6 of the effects menu.
    // Items 1 and 2 of the effects menu are left out on purpose of the repeat logic: remembering
    // them would make a repeat item refer to itself.
    return (menu >= 168 && menu <= 173) || (menu >= 60 && menu <= 79) ||
           (menu == effects_menu && item == 6);
}

}  // namespace

// Uses the lookup that do_menu_command uses, so giving an item a row in the table is enough to
// make both treat it as working.
bool menu_item_has_command(int16_t menu, int16_t item) {
    return find_command(menu, item) != nullptr;
}

void do_menu_command(int32_t choice, uint16_t modifiers) {
    // The menu is in the high 16 bits and the item in the low 16: 0x00A90006 splits into menu 169,
    // item 6, which is negative_item. The unsigned casts keep a sign bit from spreading in the
    // shift.
    auto menu = int16_t(uint32_t(choice) >> 16);
    auto item = int16_t(uint32_t(choice) & 0xFFFF);
    // Zero means that nothing was chosen. The upper bound is the clone source menu, the highest
    // number in the table, so a row for a menu above 192 would also need this limit raised.
    if (choice != 0 && menu >= 1 && menu <= 192 && item >= 1) {
        if (const command_entry* c = find_command(menu, item)) c->run(item, modifiers);
        // Done after the command has run, so while an effect is at work the list still shows the
        // ones before it. The test doesn't depend on finding a row.
        if (remembered_after(menu, item)) remember_effect_command(menu, item);
    }
    // Choosing from a menu leaves its title highlighted, and this clears it. It runs for refused
    // and empty choices too, as does the restoring of the memory reserve.
    HiliteMenu(0);
    restore_memory_reserve();
}

void remember_effect_command(int16_t menu, int16_t item) {
    // Only the newest entry is compared, so running the same effect repeatedly doesn't push the
    // other one out. With the list A, B, running A changes nothing, running B gives B, A, and
    // running C gives C, A and drops B.
    if (last_commands[0].menu == menu && last_commands[0].item == item) return;
    // The older entry has to be overwritten first; in the opposite order both would end up holding
    // the new command.
    last_commands[1] = last_commands[0];
    last_commands[0] = {menu, item};
    refresh_last_effect_items();
}

void refresh_last_effect_items() {
    MenuHandle effects = GetMHandle(effects_menu);
    // A missing effects menu ends the loop before its first pass, but adjust_menus below is still
    // called.
    for (int16_t i = 0; i < 2 && effects; ++i) {
        const last_command& pair = last_commands[i];
        if (pair.menu == -1) continue;
        MenuHandle from = GetMHandle(pair.menu);
        // The source menu may be absent or shorter than when the effect ran. The repeat item then
        // keeps the text it has, and the other entry is still handled.
        if (!from || pair.item < 1 || pair.item > CountMItems(from)) continue;
        Str255 text;
        GetItem(from, pair.item, text);
        // Entry 0 goes to item 1 and entry 1 to item 2, the same pairing that repeat_effect reads
        // back.
        SetItem(effects, int16_t(i + 1), text);
    }
    adjust_menus();
}

void reset_menu_dispatch() {
    // Empties both entries, so the repeat items do nothing until another effect has run. Their
    // texts are not rewritten here, and the quit handler stays installed.
    last_commands[0] = last_commands[1] = {-1, 0};
    reset_display_flags();
}

// Replaces any earlier handler; passing null turns the quit item into one that does nothing.
void set_quit_handler(quit_handler handler) { st().quit = handler; }
