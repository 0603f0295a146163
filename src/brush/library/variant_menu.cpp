/*
 * Carries out the variant commands and keeps the pop-up menu of a brush's variants. The commands
 * work on the shared state behind `variant_library()`, and those that change which variants exist
 * or which one is current end by calling `build_variant_menu`, which lists the variants again from
 * the open library. That listing takes the current item from the marker stored in the file, so a
 * new choice has to be written there before the menu is rebuilt. Choosing another library goes
 * through the shared open-dialog filter and then the same rebuild.
 */
#include "brush/library/variant_menu.h"

#include <cstring>

#include "brush/brush_sample.h"
#include "brush/dabs/dab_set.h"
#include "brush/commands/shape_controls.h"
#include "brush/commands/variant_commands.h"
#include "brush/brush_setup.h"
#include "brush/library/brush_icons.h"
#include "brush/library/brush_slots.h"
#include "brush/library/variant_library.h"
#include "brush/variant/brush_variant.h"
#include "materials/library_files.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "platform/cursors/cursors.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "ui/alerts.h"
#include "ui/tool_state.h"
#include "ui/name_dialog.h"
#include "ui/text_files.h"

namespace {
constexpr int16_t kBrushNameDialog = 7;
constexpr int16_t kVariantNameDialog = 27;
constexpr int16_t kMessageOnlyVariant = 559;
constexpr int16_t kMessageTooManyVariants = 85;
constexpr size_t kMostVariants = 32;
constexpr uint16_t kBuildSetting = 33;
constexpr int16_t kVariantMenu = 110;
constexpr int16_t kVariantPopup = 2;
constexpr int16_t kBrushTool = 4;
constexpr int16_t kBrushDrawer = 2;
}  // namespace

void build_variant_menu() {
    // The old menu leaves the menu list before its memory is released; disposing it first would
    // leave the list pointing at a freed handle.
    if (MenuHandle old = GetMHandle(kVariantMenu)) {
        DeleteMenu(kVariantMenu);
        DisposeMenu(old);
    }
    Str255 title, text;
    c_to_pstring("Variants", title);
    MenuHandle menu = NewMenu(kVariantMenu, title);
    if (!menu) return;
    list_variants(open_variant_library_file());
    const variant_library_state& v = variant_library();
    Str255 placeholder;
    c_to_pstring("XX", placeholder);
    for (size_t i = 0; i < v.variant_ids.size(); ++i) {
        const int16_t item = int16_t(i + 1);
        // The name is set as text, so that none of its characters acts as a menu mark.
        AppendMenu(menu, placeholder);
        // When a record has no name the item stays as "XX" instead of being skipped, so item n
        // still stands for entry n - 1 of `variant_ids`.
        if (variant_item_name(item, text)) SetMenuItemText(menu, item, text);
        CheckItem(menu, item, item == v.current_variant_item);
    }
    // `hierMenu` puts the menu in the hierarchical part of the menu list, where it is found by its
    // id but takes no place on the menu bar.
    InsertMenu(menu, hierMenu);
    // The pop-up shows the current item of the new menu, whatever brush it lists.
    refresh_popup(kVariantPopup, false);
}

void switch_variant(int16_t previous_item) {
    if (variant_library().variant_ids.empty()) return;
    mark_current_variant(previous_item);
    load_current_variant();
    set_current_tool(kBrushTool);
    record_current_variant();
}

void choose_variant_item(int16_t item) {
    variant_library_state& v = variant_library();
    // Items count from 1, so with three variants 1 to 3 pass, while 0 and 4 leave the choice as it
    // was.
    if (item <= 0 || size_t(item) > v.variant_ids.size()) return;
    const int16_t previous = v.current_variant_item;
    v.current_variant_item = item;
    // The marker must move to the new item before `build_variant_menu` runs, since the rebuild
    // reads the current item back from the markers.
    switch_variant(previous);
    build_variant_menu();
    redraw_brush_sample();
}

bool brush_variants_exist() {
    return open_variant_library_file() > 0 && !variant_library().variant_ids.empty();
}

void do_delete_variant() {
    const variant_library_state& v = variant_library();
    if (v.variant_ids.size() == 1) {
        message_alert(kMessageOnlyVariant);
        return;
    }
    if (v.variant_ids.size() > 1 && delete_variant(v.current_variant_name)) build_variant_menu();
}

void do_restore_variant() {
    if (!brush_variants_exist()) return;
    // A damaged record makes the first call false, and the stored built form is then not
    // overwritten.
    if (take_stored_variant(open_variant_library_file())) save_built_variant();
}

void refill_brush_drawer() {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    if (find_drawer(kBrushDrawer, &p, &s))
        open_drawer(kBrushDrawer);
    else
        read_brush_slots(brush_slots().slot_count, nullptr, 0);
}

void do_save_variant_with_icon() {
    if (open_variant_library_file() <= 0) return;
    variant_library_state& v = variant_library();
    Str255 initial, name;
    std::memcpy(initial, v.current_brush_name, size_t(v.current_brush_name[0]) + 1);
    // Nothing has been changed up to here, so a cancelled dialog leaves the current brush name,
    // its icon and its list alone.
    if (!ask_short_name(kBrushNameDialog, initial, name)) return;
    if (name[0] > 31) name[0] = 31;  // the dialog refuses longer names; a brush name is a Str63
    save_brush_icon(name);
    std::memcpy(v.current_brush_name, name, size_t(name[0]) + 1);
    // Lists under the new brush name, so that `save_variant` works with that brush's ids and not
    // with those of the brush listed before.
    list_variants(open_variant_library_file());
    // Saved before the drawer is filled again: filling it chooses a brush, which would put
    // another brush's settings in place of the ones being saved.
    save_variant(name);
    refill_brush_drawer();
    // The refill may have left another brush chosen, so the new one is picked by name before the
    // menu lists its variants.
    show_brush_by_name(name);
    build_variant_menu();
}

void store_current_variant() { save_built_variant(); }

void do_save_variant() {
    const variant_library_state& v = variant_library();
    if (open_variant_library_file() <= 0) return;
    // The test comes before the name is asked for: with 31 variants one more can be saved, with 32
    // the message appears at once.
    if (v.variant_ids.size() >= kMostVariants) {
        message_alert(kMessageTooManyVariants);
        return;
    }
    Str255 initial{};
    if (!v.variant_ids.empty()) std::memcpy(initial, v.current_variant_name, size_t(v.current_variant_name[0]) + 1);
    Str255 name;
    if (!ask_short_name(kVariantNameDialog, initial, name)) return;
    if (save_variant(name)) build_variant_menu();
}

void do_build() {
    build_brush_dabs(current_pen());
    InitCursor();
    record_setting_short(kBuildSetting, 0);
    brush_shape_changed();
}

bool choose_variant_library() {
    text_files_state& files = text_files();
    const OSType kept_types[2] = {files.types[0], files.types[1]};
    const OSType kept_creator = files.creator;
    files.types[0] = library_file_type(library_kind_brushes);
    files.types[1] = 0;
    files.creator = 0;
    Str255 prompt;
    GetIndString(prompt, 1, 120);
    file_reply reply;
    const bool chosen = ask_open_file(prompt, &reply);
    // The filter is shared with other uses of the open dialog, so it is put back before the result
    // is looked at, on cancel as well as on success.
    files.types[0] = kept_types[0];
    files.types[1] = kept_types[1];
    files.creator = kept_creator;
    if (!chosen || !check_library_file_type(reply.name, reply.volume, library_kind_brushes)) return false;

    brush_setup_state& setup = brush_setup();
    Str255 previous;
    std::memcpy(previous, setup.variant_library_name, size_t(setup.variant_library_name[0]) + 1);
    const int16_t previous_volume = setup.variant_library_volume;
    if (!open_variant_library(reply.name, reply.volume)) {
        // The previous library is opened again only if the failed attempt left none open and there
        // was one before.
        if (setup.variant_library <= 0 && previous[0]) open_variant_library(previous, previous_volume);
        return false;
    }
    build_variant_menu();
    record_current_variant();
    redraw_brush_sample();
    return true;
}
