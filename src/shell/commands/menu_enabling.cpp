/*
 * Enables, disables, checks and retitles menu items to fit the current picture, its selection, the
 * clipboard, the ring and the plug-ins. adjust_menus_now is the full pass: it turns menu titles
 * on, sets the items for a picture or for none, then runs further passes over the result, so a
 * later call overrides an earlier one and their order matters. set_ring_menus_now moves the menus
 * in and out of a reduced state kept in menu_enabling(), which the full pass and
 * build_clone_source_menu_now also read. The latter relists the open documents and stores their
 * pictures, from which listed_document turns a position back into a picture.
 */
#include "shell/commands/menu_enabling.h"

#include "shape/annotations.h"

#include "brush/stores/clone_source.h"
#include "brush/stroke/collected_stroke.h"
#include "colour/picker_style.h"
#include "document/movie/movie_menu.h"
#include "effects/colour/fade.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "floater/layer_walks.h"
#include "floater/selection_summary.h"
#include "materials/material_libraries.h"
#include "palette/runtime/palette_menu.h"
#include "brush/library/variant_menu.h"
#include "picture/display/document_pictures.h"
#include "document/commands/document_commands.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/script_list_commands.h"
#include "selection/selection_commands.h"
#include "selection/selection_state.h"
#include "shape/point_tools.h"
#include "shape/shape_operations.h"
#include "shape/shape_conversion.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_dispatch.h"
#include "base/lists.h"
#include "shell/windows/clipboard.h"
#include "brush/dabs/bristle_dabs.h"
#include "network/ring_session.h"
#include "network/ring_state.h"
#include "ui/current_document.h"
#include "shell/windows/document_actions.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/rulers.h"
#include "shell/windows/window_objects.h"
#include "plugin/plugin_host.h"

namespace {

constexpr int16_t messages_list = 1;
// Indexed by an undo record's command_id, so the order of this string list has to match those ids.
constexpr int16_t action_names_list = 17;

// The menus this module adjusts (those of the bar and the hierarchical ones).
constexpr int16_t adjusted_menus[] = {
    1,   186, 187, 167, 174, 15,  184, 185, 192, 163, 164, 189, 168, 169, 170, 171, 172,
    173, 139, 138, 140, 137, 133, 23,  24,  178, 17,  18,  19,  181, 20,  22,  25,  26,
    27,  28,  29,  30,  31,  32,  134, 135};

// Item 0 stands for the whole menu, title included. A menu that is not installed gives a null
// handle and is skipped, so callers need not test for it.
void enable(int16_t menu, int16_t item) {
    if (MenuHandle m = GetMHandle(menu)) EnableItem(m, item);
}

void disable(int16_t menu, int16_t item) {
    if (MenuHandle m = GetMHandle(menu)) DisableItem(m, item);
}

void set_enabled(int16_t menu, int16_t item, bool on) {
    if (on)
        enable(menu, item);
    else
        disable(menu, item);
}

void check(int16_t menu, int16_t item, bool on) {
    if (MenuHandle m = GetMHandle(menu)) CheckItem(m, item, on);
}

void enable_items(int16_t menu, std::initializer_list<int16_t> items) {
    for (int16_t i : items) enable(menu, i);
}

void disable_items(int16_t menu, std::initializer_list<int16_t> items) {
    for (int16_t i : items) disable(menu, i);
}

// The ring is busy while its state word is not idle (a session, or a join under way).
bool ring_busy() { return ring().ring_session_state != ring_state_idle; }

// Both ends are included: (169, 1, 11) touches eleven items. A last below first touches none.
void disable_range(int16_t menu, int16_t first, int16_t last) {
    for (int16_t i = first; i <= last; ++i) disable(menu, i);
}

void enable_range(int16_t menu, int16_t first, int16_t last) {
    for (int16_t i = first; i <= last; ++i) enable(menu, i);
}

// An item that opens a submenu.
bool is_submenu_item(MenuHandle m, int16_t item) {
    // The Menu Manager marks an item that has a submenu by putting hMenuCmd where the command-key
    // character would be. Such items carry no command of their own, so
    // disable_items_without_command has to spare them or their submenus would become unreachable.
    int16_t cmd = 0;
    GetItemCmd(m, item, &cmd);
    return cmd == hMenuCmd;
}

// Items without a command in this build cannot run: they stay disabled whatever the state.
void disable_items_without_command() {
    // Only ever takes items away, so it has to run after the passes that enable by state. Counting
    // starts at 1, which leaves the menu titles (item 0) as they were.
    for (int16_t id : adjusted_menus) {
        MenuHandle m = GetMHandle(id);
        if (!m) continue;
        int16_t n = CountMItems(m);
        for (int16_t i = 1; i <= n; ++i)
            if (!is_submenu_item(m, i) && !menu_item_has_command(id, i)) DisableItem(m, i);
    }
}

// The list is circular with the head as its sentinel, so head.next is the front record. The cast
// relies on the list node being the first thing in undo_record.
undo_record* newest_record(const list_node& list) {
    if (list_is_empty(&list)) return nullptr;
    return reinterpret_cast<undo_record*>(list.next);
}

// "Undo" or "Redo", a space and the action's name; the fallback text without a record.
void title_undo_item(int16_t item, undo_record* r, int16_t with_record, int16_t without) {
    MenuHandle edit = GetMHandle(187);
    if (!edit) return;
    Str255 text;
    // Without a record the item is always disabled; its title changes only if the fallback string
    // could be loaded.
    if (!r) {
        GetIndString(text, messages_list, without);
        if (text[0] > 0) SetItem(edit, item, text);
        DisableItem(edit, item);
        return;
    }
    Str255 name;
    GetIndString(text, messages_list, with_record);
    GetIndString(name, action_names_list, int16_t(r->command_id));
    if (text[0] > 0) {
        // Pascal strings keep their length in byte 0, so at most 255 characters fit. With a
        // 4-character verb and a 5-character name the space lands at index 5, the name at 6 to 10,
        // and the length becomes 10. From a length of 250 the space and four characters of the
        // name fit; without the bound the length byte would wrap to 0.
        if (name[0] > 0 && text[0] < 255) {
            text[++text[0]] = ' ';
            for (int i = 1; i <= name[0] && text[0] < 255; ++i) text[++text[0]] = name[i];
        }
        SetItem(edit, item, text);
    }
    EnableItem(edit, item);
}

// Menu 167's repeat items follow whether the remembered item can be chosen now.
void adjust_repeat_items() {
    // Pair 0, the newest, drives item 1 and pair 1 drives item 2. The state is read back from the
    // menus themselves, so this must follow every other adjustment, or a repeat item could offer
    // an effect that has just been switched off.
    for (int16_t i = 0; i < 2; ++i) {
        const last_command& pair = last_commands[i];
        bool on = pair.menu != -1 && menus::item_enabled(pair.menu, pair.item);
        set_enabled(167, int16_t(i + 1), on);
    }
}

// Menu 169 by what is selected: nothing of it for several items, a group or a shape; in mask
// view only the items that work on the mask byte.
void adjust_tonal_items(picture* p, bool floating) {
    // Filled only when something floats; otherwise the tests below rely on a default-constructed
    // summary counting zero of everything. The other helpers that use a summary do the same.
    selection_summary summary;
    if (floating) get_selection_summary(p, &summary);
    const bool multi = summary.groups + summary.shapes + summary.images > 1;
    // Only disables: the caller turns items 1 to 11 on first. One image floater gives a total of 1
    // and passes, two give 2 and count as several, and a single shape is caught by its own test
    // although the total is 1.
    if (multi || summary.groups > 0 || summary.shapes > 0) {
        disable_range(169, 1, 11);
    } else if (p->mask_view) {
        disable_items(169, {2, 3, 9, 10, 11});
    }
}

// File item 14 heads the acquire and export plug-ins (menu 50); the Effects items from 13 on
// head the filter menus, usable on a picture's images (or nothing floating) outside mask view.
void adjust_plugin_items(picture* p) {
    const plugin_host_state& host = plugin_host();
    set_enabled(186, plugin_file_item, !host.menu_50.empty());
    // Plug-in i sits at item i + 1. An export plug-in needs a picture to work on; the other kinds
    // stay usable without one.
    for (size_t i = 0; i < host.menu_50.size(); ++i)
        set_enabled(plugin_menu_id, int16_t(i + 1), host.menu_50[i].kind != TESSARO_PLUGIN_EXPORT || p);
    bool filters = p && host.filter_count > 0 && !p->mask_view;
    if (filters) {
        bool rect = false, floating = false;
        get_selection_kind(p, &rect, &floating);
        selection_summary summary;
        if (floating) get_selection_summary(p, &summary);
        // At most one item may float, and it must be an image: a lone group or shape also turns
        // the filters off.
        filters = summary.groups + summary.shapes + summary.images <= 1 && summary.groups == 0 && summary.shapes == 0;
    }
    // At least one round is made even with no filter menus, so the first heading item is still
    // explicitly disabled rather than left in its old state.
    const auto items = int16_t(std::max<size_t>(host.filter_menus.size(), 1));
    for (int16_t i = 0; i < items; ++i) {
        set_enabled(167, int16_t(first_filter_item + i), filters && !host.filter_menus.empty());
        // The menu itself too, so that the repeat items follow.
        set_enabled(int16_t(first_filter_menu_id + i), 0, filters);
    }
}

// Menus 170 to 172 by what is selected: nothing for several items or a group; with a shape
// the effects that convert it first; in mask view only those that work on the mask byte.
// Without a floating-point unit the effects that need one stay off, and so while the ring is
// busy unless its floating-point flag lets them on.
void adjust_surface_and_esoteric_items(picture* p, bool floating) {
    selection_summary summary;
    if (floating) get_selection_summary(p, &summary);
    const bool multi = summary.groups + summary.shapes + summary.images > 1;
    // Menu 171 is only ever switched off in these branches; it depends on the caller having
    // enabled its items 1 to 4 beforehand.
    if (multi || summary.groups > 0) {
        disable_items(170, {1, 2, 3, 4, 5, 6, 8, 9});
        disable_range(171, 1, 4);
        disable_range(172, 1, 7);
    } else if (summary.shapes > 0) {
        enable_range(170, 1, 6);
        disable_range(171, 1, 4);
        disable_items(170, {8, 9});
        enable_items(172, {2, 4, 5, 6});
        disable_items(172, {1, 3, 7});
        if (ring_busy()) disable(172, 6);
    } else if (p->mask_view) {
        enable(170, 6);
        disable_items(170, {1, 2, 3, 4, 5, 8, 9});
        enable(172, 7);
        disable_items(172, {1, 2, 3, 4, 5, 6});
    } else {
        enable_range(170, 1, 9);
        enable_items(172, {1, 2, 4, 5, 6, 7});
        // Item 3 works on the picture itself, so it is offered only while nothing floats.
        set_enabled(172, 3, !floating);
    }
    // Has to come after the branches above, because it takes back items they may have enabled.
    // With a ring busy and ring_float_effects at 0, an ordinary picture keeps items 2, 4, 5 and 6
    // of menu 170 but loses 1, 3, 8 and 9.
    if (!bristle_dabs().fpu_present || (ring_busy() && !ring().ring_float_effects)) {
        disable_items(170, {1, 3, 8, 9});
        disable(172, 4);
    }
}

// Menu 168: turning and scaling for one image floater or the selection (in mask view not),
// or for shapes alone; free transform for an image floater with its own pixels; set and
// commit for one shown through a transform.
void adjust_orientation_items(picture* p, bool floating) {
    selection_summary summary;
    if (floating) get_selection_summary(p, &summary);
    const bool multi = summary.groups + summary.shapes + summary.images > 1;
    // Stays null when nothing floats, which makes both image and transformed false and so turns
    // items 7 to 9 off.
    const cruiser* c = floating ? p->current_cruiser : nullptr;
    const bool image = c && c->type == cruiser_picture && !multi && summary.groups == 0 && summary.shapes == 0;
    const bool shapes_or_groups = multi || summary.groups > 0 || summary.shapes > 0;
    // Once shapes, groups or several items float, mask view no longer counts: all that matters is
    // that only shapes are selected. Two image floaters therefore fail here, while a plain picture
    // with no floater passes unless it is in mask view.
    const bool turnable = shapes_or_groups ? only_shapes_selected(p) : !p->mask_view;
    if (turnable)
        enable_range(168, 1, 5);
    else
        disable_range(168, 1, 5);
    // The test of image comes first because as_picture may be applied only to a cruiser of picture
    // type. Item 7 and the pair 8 and 9 then exclude each other: an image floater with
    // reference_kind 0 gets 7, any other value gets 8 and 9.
    const bool transformed = image && as_picture(const_cast<cruiser*>(c))->reference_kind != 0;
    set_enabled(168, 7, image && !transformed);
    set_enabled(168, 8, transformed);
    set_enabled(168, 9, transformed);
}

// The state with no picture open. Checks are cleared along with the items they sit on, so no tick
// of a closed document lingers, while settings that do not belong to a picture, such as the grid
// snap, keep showing their value.
void adjust_without_document() {
    disable_items(186, {3, 4, 6, 7, 9, 10, 11, 12, 15, 22});
    disable_items(174, {1, 2, 11});
    disable_items(187, {5, 6});
    disable(163, 1);
    disable_items(187, {8, 10, 11, 13, 14, 16, 17});
    // Item 0 turns the whole Effects menu off; adjust_with_document turns it on again, as the
    // title loop in adjust_menus_now leaves menu 167 out.
    disable(167, 0);
    disable(23, 2);
    disable(134, 3);
    disable_items(174, {7, 10, 13, 14, 16});
    check(174, 7, false);
    check(174, 10, false);
    disable(138, 2);
    check(138, 2, false);
    disable(139, 2);
    check(139, 2, false);
    disable_items(140, {1, 2});
    set_annotations_item_text();
    enable(174, 15);
    disable(137, 1);
    set_grid_item_text();
    disable(137, 2);
    check(137, 2, display_flags().grid_snap);
    enable(137, 3);
    disable(174, 18);
    check(174, 18, false);
    disable_range(135, 1, 3);
    disable(18, 1);
    disable_items(181, {1, 2, 5});
    disable_items(19, {1, 2});
    disable_items(178, {4, 5});
    disable_items(26, {3, 4, 5});
    disable(164, 9);
    disable_items(173, {1, 2});
    disable_items(185, {4, 5, 6, full_screen_item});
    disable(139, 1);
    disable(138, 1);
    disable_items(174, {4, 5});
    disable_items(15, {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 17});
    Str255 text;
    GetIndString(text, messages_list, 553);
    if (MenuHandle shapes = GetMHandle(15); shapes && text[0] > 0) SetItem(shapes, 16, text);
    // Stays on without a picture, since the attributes of new shapes can still be set; the title
    // just loaded is the one for that case.
    enable(15, 16);
}

void adjust_with_document(picture* p) {
    bool has_selection = false, rect = false, floating = false;
    // The result says whether there is a selection at all; rect and floating tell its kind and
    // steer many of the choices below.
    has_selection = get_selection_kind(p, &rect, &floating);

    enable_items(186, {3, 4, 6, 7, 12});
    enable_items(185, {4, 5, 6, full_screen_item});
    if (auto* r = static_cast<const rulers_record*>(p->rulers)) {
        enable(174, 13);
        enable(139, 1);
        enable(139, 2);
        check(139, 2, r->snap_to_divisions != 0);
    } else {
        check(139, 2, false);
        disable(174, 13);
    }
    set_rulers_item_text();
    auto* g = static_cast<const guides_record*>(p->guides);
    // A guides record alone is not enough: at least one vertical or horizontal guide must exist
    // for the items to be of use.
    if (g && (!list_is_empty(&g->vertical_guides) || !list_is_empty(&g->horizontal_guides))) {
        enable(174, 14);
        enable(138, 1);
        enable(138, 2);
        check(138, 2, g->snap_to_guides != 0);
    } else {
        check(138, 2, false);
        disable(174, 14);
    }
    set_guides_item_text();
    set_enabled(186, 11, revert_available(p));
    enable(15, 10);
    set_enabled(15, 1, can_join_paths());
    set_enabled(15, 2, multiple_points_selected());
    set_enabled(15, 7, can_make_compound_path());
    set_enabled(15, 8, can_release_compound_path());
    const bool shapes = only_shapes_selected(p);
    set_enabled(15, 11, shapes);
    set_enabled(173, 2, selection_has_several_items());
    set_enabled(15, 17, blend_selection_state() == 0);
    set_enabled(15, 13, shapes);
    set_enabled(15, 14, selection_has_closed_path());
    // The null outputs discard the rectangle; only the answer whether there is one is wanted.
    set_enabled(15, 4, get_selected_items_rect(nullptr, nullptr, nullptr));
    set_enabled(15, 5, selection_has_group());
    // Attributes of the selected shapes, or of new shapes.
    Str255 title;
    GetIndString(title, messages_list, shapes ? 554 : 553);
    if (MenuHandle menu = GetMHandle(15); menu && title[0] > 0) SetItem(menu, 16, title);
    enable(15, 16);
    set_enabled(173, 1, floating && !selection_has_several_items());
    // A picture with movie frames loses items that were enabled further up, such as 186/12, so
    // this has to stay below that first enabling.
    bool frame_stack = p->movie_frames != nullptr;
    if (frame_stack) {
        disable(174, 1);
        set_enabled(178, 5, !ring_busy());
        disable_items(186, {9, 12});
    } else {
        enable(174, 1);
        disable(178, 5);
        enable(186, 12);
    }
    enable_items(174, {11, 15, 18});
    enable_range(137, 1, 3);
    set_grid_item_text();
    check(137, 2, display_flags().grid_snap);
    {
        // Canvas size: not on a frame stack, with a shape selected, or with a group among the
        // floating items (a group's margins come from scripts).
        bool rect = false, floating = false;
        get_selection_kind(p, &rect, &floating);
        selection_summary summary;
        if (floating) get_selection_summary(p, &summary);
        const bool blocked = summary.shapes > 0 || summary.groups > 0;
        set_enabled(174, 2, !frame_stack && !blocked);
    }

    // Select all and deselect by the tool.
    set_enabled(187, 11, deselect_usable(p));
    set_enabled(187, 13, has_selection && !floating);
    set_enabled(164, 9, selection_into_mask_usable(p));
    set_enabled(187, 10, select_all_usable(p));
    set_enabled(187, 12, frisket_display_usable(p));
    if (floating) {
        enable(187, 14);
        disable(187, 17);
        disable(134, 3);
    } else {
        disable(187, 14);
        enable(187, 17);
    }
    enable(187, 16);
    if (has_selection) {
        enable_items(187, {5, 6, 8});
    } else {
        disable_items(187, {5, 6});
        enable(187, 8);
    }
    set_enabled(26, 5, has_selection);
    set_enabled(26, 3, picture_has_selected_frisket(p));
    enable(167, 0);

    // Effects with images or nothing floating.
    enable(187, 16);
    // Turned on in full first, because adjust_tonal_items only removes items. The same holds for
    // menu 171 below and adjust_surface_and_esoteric_items.
    enable_range(169, 1, 11);
    adjust_tonal_items(p, floating);
    adjust_orientation_items(p, floating);
    enable(167, 6);
    enable_range(171, 1, 4);
    {
        // A nozzle is made from a floating group, several floating items or a floating shape;
        // never from image floaters alone, nor while the ring is busy.
        const cruiser* c = floating ? p->current_cruiser : nullptr;
        // A lone image floater makes every one of these tests false; a lone shape passes by its
        // type, and two image floaters pass as several items.
        const bool grouped = c && (selection_has_several_items() || selection_has_group() || c->type == cruiser_group ||
                                   c->type == cruiser_shape);
        set_enabled(178, 4, grouped && !ring_busy());
    }
    enable(19, 2);
    adjust_surface_and_esoteric_items(p, floating);
    set_enabled(26, 4, rect && !floating);

    // The common tail.
    if (has_selection) set_enabled(26, 5, !floating);
    enable(174, 7);
    check(174, 7, p->wet_paint_on);
    set_enabled(174, 8, p->wet_holds_paint);
    if (tracing_view_allowed(p)) {
        enable(174, 10);
        check(174, 10, display_flags().tracing_view);
    } else {
        disable(174, 10);
        check(174, 10, false);
    }
    enable(174, 16);
    enable(140, 1);
    set_annotations_item_text();
    enable(134, 3);
    // These four items take their material from a rectangular area of the picture, so a floating
    // or non-rectangular selection rules them out together.
    bool capture = rect && !floating;
    for (auto [menu, item] : {std::pair<int16_t, int16_t>{18, 1}, {181, 1}, {19, 1}, {23, 2}})
        set_enabled(menu, item, capture);
    // Must follow the enable above. The item ends up on with no selection or with a rectangular
    // one, and off for any other selection.
    if (has_selection && !rect) disable(134, 3);
    enable(135, 1);
    // Playing back needs a stroke that is complete: one must have been collected, and recording
    // must not be armed.
    set_enabled(135, 2, !collected_stroke().stroke_record_armed && collected_stroke().count > 0);
    check(135, 2, collected_stroke().stroke_playback_mode != 0);
    set_enabled(135, 3, !collected_stroke().stroke_record_armed && collected_stroke().count > 0);
    enable(140, 2);
    enable(181, 2);
    if (p->wrap) enable(181, 5);
    enable_items(174, {4, 5});
}

}  // namespace

// One shared state for the whole program, built on first use. It holds the freeze and ring lock
// flags, the first document item and the list of pictures behind the document items.
menu_enabling_state& menu_enabling() {
    static menu_enabling_state s;
    return s;
}

void reset_menu_enabling() { menu_enabling() = menu_enabling_state{}; }

void adjust_menus_now() {
    // While a script plays or the menus are frozen nothing is touched, not even the repeat items,
    // so the menus keep their last state.
    if (playback().active || menu_enabling().menus_frozen) return;
    // Under the ring lock only the Window items, the ring menu and the repeat items are refreshed.
    // Running the full pass here would switch back on the titles that set_ring_menus_now turned
    // off.
    if (menu_enabling().ring_menus_locked) {
        enable(185, 0);
        set_enabled(185, 4, current_picture != nullptr);
        set_enabled(185, 5, current_picture != nullptr);
        set_enabled(185, 6, current_picture != nullptr);
        set_enabled(185, full_screen_item, current_picture != nullptr);
        adjust_ring_menu();
    } else {
        for (int16_t m : {1, 187, 174, 184, 186, 185, 15, 17, 18, 19, 20, 22, 23, 24, 25, 26,
                          27, 28, 29, 30, 31})
            enable(m, 0);
        adjust_script_list_menu();

        enable(135, 0);
        enable(178, 0);
        set_enabled(178, 7, can_add_nozzle());
        enable(181, 0);
        set_enabled(181, 3, bristle_dabs().fpu_present != 0);
        enable_items(186, {1, 2});
        const bool scanners = twain_available();
        set_enabled(186, 17, scanners);
        set_enabled(186, 18, scanners);
        // Defaults for both cases. The passes below may enable some of these again, for example
        // 186/15 or 186/9 where their own conditions allow it.
        disable_items(186, {9, 10, 15, 20, 21, 22});
        disable(169, 9);
        enable(186, 24);
        enable(187, 19);
        set_enabled(187, 12, frisket_display_usable());
        disable(187, 5);
        if (brush_variants_exist()) enable(134, 1); else disable(134, 1);
        check_color_picker_style();

        if (current_picture)
            adjust_with_document(current_picture);
        else
            adjust_without_document();

        adjust_plugin_items(current_picture);
        adjust_movie_menu();
        adjust_ring_menu();
        // Runs after the passes that enable items by state, so it has the final say over them.
        // adjust_edit_menu comes later and filters its own undo, redo and fade items.
        disable_items_without_command();
        adjust_edit_menu();
    }
    adjust_repeat_items();
    DrawMenuBar();
}

void adjust_edit_menu_now() {
    picture* p = current_picture;
    const clipboard_state& c = clipboard();
    set_enabled(187, 7, c.clipboard_picture || c.clipboard_shapes);
    // Needs a clipboard that holds a plain image: shapes beside it, or a cruiser of another type
    // such as a group, turn the item off.
    set_enabled(163, 2, c.clipboard_picture && !c.clipboard_shapes && c.clipboard_picture->type == cruiser_picture);
    set_enabled(163, 1, p != nullptr);
    // The numbers are positions in the messages list: first the verb used with a record, then the
    // text used without one. With no picture both items take the fallback and are disabled.
    title_undo_item(1, p ? newest_record(p->undo_list) : nullptr, 68, 70);
    title_undo_item(2, p ? newest_record(p->redo_list) : nullptr, 69, 392);
    set_enabled(187, 3, fadeable_record(p) != nullptr);
    // title_undo_item enables an item whenever a record exists, whatever commands are present, so
    // the command filter is applied once more here.
    for (int16_t item : {1, 2, 3})
        if (!menu_item_has_command(187, item)) disable(187, item);
    if (!menu_item_has_command(163, 1)) disable(163, 1);
}

void disable_all_menus_now() {
    // Only titles are switched off; the items keep their own states. The next full
    // adjust_menus_now turns these titles on again, menu 167 only if a picture is open.
    for (int16_t m : {1, 186, 187, 167, 174, 15, 184, 185, 17, 18, 19, 20, 22, 23, 24, 25, 26,
                      27, 28, 29, 30, 31, 135, 178, 181})
        disable(m, 0);
    DrawMenuBar();
}

void set_ring_menus_now(uint8_t check) {
    auto& s = menu_enabling();
    const bool allowed = ring_allows_input();
    // Locks only when check is set, input is refused and no lock is in place yet. Unlocking
    // further down ignores check: it happens as soon as input is allowed and a lock exists. The
    // other combinations change nothing, so repeated calls do no harm to the state.
    if (check && !allowed && !s.ring_menus_locked) {
        // Set before build_clone_source_menu, which reads the flag to decide whether the document
        // items it adds are disabled.
        s.ring_menus_locked = 1;
        enable(1, 0);
        for (int16_t m : {187, 167, 174, 15, 184}) disable(m, 0);
        enable(185, 0);
        build_clone_source_menu();
        enable(186, 0);
        disable_items(186, {1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 14, 15, 21, 22});
        enable(186, 24);
        DrawMenuBar();
        for (int16_t m : {17, 18, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 135, 178, 181})
            disable(m, 0);
        return;
    }
    if (!allowed || !s.ring_menus_locked) return;
    // Cleared before the rebuild and adjust_menus, since both the document list and the full pass
    // look at it; left set, the documents would stay disabled and the pass would take its short
    // path.
    s.ring_menus_locked = 0;
    for (int16_t m : {167, 15, 185}) enable(m, 0);
    build_clone_source_menu();
    for (int16_t m : {17, 18, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 135, 178, 181})
        enable(m, 0);
    adjust_menus();
}

void build_clone_source_menu_now() {
    MenuHandle window_menu = GetMHandle(185);
    if (!window_menu) return;
    // The separator sits just before the first document item. With first_document_item at 8 and 9
    // items in the menu, items 9, 8 and 7 go. Deleting from the end keeps the remaining numbers
    // valid, and i >= 1 keeps a small first_document_item from reaching item 0.
    int16_t from = int16_t(menu_enabling().first_document_item - 1);
    for (int16_t i = CountMItems(window_menu); i >= from && i >= 1; --i)
        DeleteMenuItem(window_menu, i);
    MenuHandle clone = GetMHandle(192);
    if (clone) {
        while (CountMItems(clone) > 0) DeleteMenuItem(clone, CountMItems(clone));
    }
    std::vector<picture*>& listed = menu_enabling().listed_documents;
    // Emptied before the early returns below, so that with no documents left no old picture
    // pointers remain listed.
    listed.clear();
    if (!window_list) return;
    std::vector<window_object*> docs;
    for (window_object* o = window_list->next; o != window_list; o = o->next)
        if (is_window_kind(o, kind_document) && o->window && o->picture) docs.push_back(o);
    if (docs.empty()) return;
    static const unsigned char separator[] = {2, '(', '-'};
    // AppendMenu reads characters such as '(', '/' and ';' as formatting, as the separator uses on
    // purpose. A window title may contain them, so a neutral item is added first and SetItem then
    // puts in the title literally.
    static const unsigned char placeholder[] = {1, 'x'};
    AppendMenu(window_menu, separator);
    for (window_object* o : docs) {
        // Pushed in the same order as the menu items, so position 0 in this list is the first
        // document in both menus.
        listed.push_back(o->picture);
        Str255 title{};
        GetWTitle(o->window, title);
        AppendMenu(window_menu, placeholder);
        int16_t n = CountMItems(window_menu);
        SetItem(window_menu, n, title);
        CheckItem(window_menu, n, o->picture && o->picture == current_picture);
        if (menu_enabling().ring_menus_locked) DisableItem(window_menu, n);
        if (clone) {
            AppendMenu(clone, placeholder);
            SetItem(clone, CountMItems(clone), title);
            CheckItem(clone, CountMItems(clone), o->picture && o->picture == clone_state().clone_source);
        }
    }
    if (clone && menu_enabling().ring_menus_locked) DisableItem(clone, 0);
}

picture* listed_document(int16_t index) {
    const std::vector<picture*>& listed = menu_enabling().listed_documents;
    // The index counts from 0: with two documents listed, 0 and 1 are valid and 2 gives null.
    if (index < 0 || size_t(index) >= listed.size() || !window_list) return nullptr;
    // The stored picture may have been closed since the menu was built, so its pointer is only
    // compared with the pictures of windows still open and never dereferenced. No match gives
    // null, which callers must expect.
    for (window_object* o = window_list->next; o != window_list; o = o->next)
        if (is_window_kind(o, kind_document) && o->window && o->picture == listed[size_t(index)]) return o->picture;
    return nullptr;
}
