/*
 * Runs the commands that drop, ungroup and edit floaters, together with the setters behind some
 * palette controls. A command works on the current picture or on one shared state object, makes
 * its change first and writes its script record afterwards, so an early return or a cancelled
 * options dialog leaves nothing recorded. The control values stay in that state until
 * reset_floater_commands puts the defaults back.
 */
#include "floater/floater_commands.h"

#include <algorithm>
#include <cstring>

#include "floater/floater_records.h"
#include "floater/floater_services.h"
#include "floater/floater_tree_commands.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "script/records.h"
#include "selection/floating.h"
#include "selection/frisket_commands.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/current_document.h"

namespace {

floater_commands_state state;

constexpr uint16_t show_marquee_setting = 65;

}  // namespace

floater_commands_state& floater_commands() { return state; }
void reset_floater_commands() { state = floater_commands_state{}; }

// The children form a ring whose head is the group's own `children` node, so the walk ends on
// coming back to it. An empty group gives false, and so does one with an empty group anywhere
// inside: a shape beside an empty subgroup does not count as shapes only.
bool group_holds_only_shapes(const cruiser* group) {
    if (!group || group->type != cruiser_group || !group->children.next) return false;
    for (const list_node* l = group->children.next; l != &group->children; l = l->next) {
        auto* member = reinterpret_cast<const cruiser*>(l);
        if (member->type == cruiser_shape) continue;
        if (member->type != cruiser_group || !group_holds_only_shapes(member)) return false;
    }
    return true;
}

void do_drop_floaters() {
    bool floating = false;
    if (!current_picture || !get_selection_kind(current_picture, nullptr, &floating) || !floating) return;
    drop_selected_floaters(current_picture);
    record_drop_command();
}
void do_ungroup_floaters() {
    if (ungroup_selected_items()) record_floating_group(false);
}

void do_drop_all_floaters() {
    picture* p = current_picture;
    if (!p || !p->node.children.next || list_is_empty(&p->node.children)) return;
    // Every top-level item is selected, then the selection is dropped.
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
        reinterpret_cast<cruiser*>(n)->selected = 1;
    // The list was found non-empty above, so `prev` is a real item and not the list head; a
    // current item that is already set is kept.
    if (!p->current_cruiser) p->current_cruiser = reinterpret_cast<cruiser*>(p->node.children.prev);
    p->node.selected = 1;
    p->selection_floating = 1;
    drop_selected_floaters(p);
    refresh_floater_controls(1);
    adjust_menus();
    record_drop_all();
}

void set_drop_with_mask(int16_t, uint8_t value) {
    state.drop_with_mask_value = value ? 1 : 0;
    record_drop_with_mask(state.drop_with_mask_value);
}

namespace {
void invalidate_item(cruiser* item) { invalidate_floater_area(current_picture, item); }
}  // namespace

void set_show_selection_marquee(int16_t, uint8_t flag) {
    state.show_selection_marquee = flag ? 1 : 0;
    if (current_picture && current_picture->current_cruiser) for_each_selected_item(invalidate_item);
    record_setting_short(show_marquee_setting, state.show_selection_marquee);
}

void apply_floating_opacity() {
    set_target_opacity(state.floater_opacity);
    if (current_picture && current_picture->current_cruiser) record_floating_opacity(state.floater_opacity);
}

bool edit_floater_options(cruiser* item) {
    picture* p = current_picture;
    if (!p || !item) return false;
    unsigned char name[33] = {};
    // The smaller of the two sizes bounds the copy, so neither array is overrun.
    std::memcpy(name, item->name, std::min<size_t>(sizeof(name), sizeof(item->name)));
    unsigned char note[256] = {};
    // Only image floaters carry a method; for other items the dialog starts from 0.
    int16_t method = item->type == cruiser_picture ? as_picture(item)->composite_method : 0;
    Point position{};
    if (!floater_options_dialog(item, name, note, &method, &position)) return false;
    // Opened after the dialog is confirmed, so Cancel leaves no undo step, and before the setters
    // run, so the old values are still there to save.
    begin_options_undo(p, item);
    set_floater_name_and_options(item, name, position, method);
    set_item_note(item, note);
    record_floating_name_and_options(name, position, method);
    adjust_menus();
    return true;
}

void floater_info_command() {
    picture* p = current_picture;
    if (!p) return;
    cruiser* front = nullptr;
    if (get_selected_items_rect(nullptr, nullptr, &front) && front)
        edit_floater_options(front);
    else
        document_info_dialog(p);
}
