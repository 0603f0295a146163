#include "floater/floater_commands.h"

#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "script/records.h"
#include "selection/floating.h"
#include "selection/frisket_commands.h"
#include "selection/selection_state.h"
#include "shell/services/stand_in_log.h"
#include "shell/windows/current_document.h"

namespace {

floater_commands_state state;

constexpr uint16_t show_marquee_setting = 65;

}  // namespace

floater_commands_state& floater_commands() { return state; }
void reset_floater_commands() { state = floater_commands_state{}; }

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
void do_ungroup_floaters() { note_stand_in("do_ungroup_floaters"); }
void transform_dialog() { note_stand_in("transform_dialog"); }

namespace {
void invalidate_item(cruiser* item) { invalidate_floater_area(current_picture, item); }
}  // namespace

void set_show_selection_marquee(int16_t, uint8_t flag) {
    state.show_selection_marquee = flag ? 1 : 0;
    if (current_picture && current_picture->current_cruiser) for_each_selected_item(invalidate_item);
    record_setting_short(show_marquee_setting, state.show_selection_marquee);
}

bool floater_options_dialog(cruiser*, unsigned char*, unsigned char*, int16_t*, Point*) {
    note_stand_in("floater_options_dialog");
    return false;
}

void set_floater_name_and_options(cruiser*, const unsigned char*, Point, int16_t) {
    note_stand_in("set_floater_name_and_options");
}

void record_floating_name_and_options(const unsigned char*, Point, int16_t) {
    note_stand_in("record_floating_name_and_options");
}

void apply_floating_opacity() { note_stand_in("apply_floating_opacity"); }
