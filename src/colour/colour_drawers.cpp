/*
 * Keeps a table of library drawers, each described by a form, and connects them to the palette.
 * Binding stores the form and installs its procedures; build then reads the item names, makes
 * their icons and places items on the front. Choices go back to the form by full name, looked up
 * through the item's number, so names and drawer items must come from the same build. After the
 * library or the current item changes, the refresh functions bring the front and its highlight
 * into line.
 */
#include "colour/colour_drawers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "colour/colour_library_items.h"
#include "materials/library_files.h"
#include "materials/library_kinds.h"
#include "palette/model/palette_locations.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/text_files.h"

namespace {

constexpr int drawer_count = 14;
constexpr uint32_t damaged_grey = 0x808080;

struct drawer_state {
    const colour_drawer_form* form = nullptr;
    std::vector<std::string> names;  // by the items' library numbers, from 1
};
drawer_state drawers[drawer_count];

// Null for a number out of range or a drawer not yet bound.
drawer_state* state_of(int16_t n) { return n >= 0 && n < drawer_count && drawers[n].form ? &drawers[n] : nullptr; }

// Null only when even the grey icon cannot be made; a missing or unreadable item gets the grey
// one. The handle is locked while the form reads through the raw pointer, as an unlocked block may
// move.
Handle item_icon(const colour_drawer_form& f, ConstStr255Param name) {
    int16_t id = 0;
    Handle h = read_library_item(f.library_file(), f.item_type, name, &id);
    Handle icon = nullptr;
    if (h) {
        HLock(h);
        icon = f.icon(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)));
        DisposeHandle(h);
    }
    // A damaged item still shows: choosing it says what is wrong.
    constexpr size_t pixels = size_t(colour_drawer_icon_side) * colour_drawer_icon_side;
    if (!icon) icon = colour_drawer_icon(std::vector<uint32_t>(pixels, damaged_grey));
    return icon;
}

void build(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    if (!d) return;
    drawer_state* st = state_of(d->number);
    // The old items go first, so an unbound drawer ends up empty rather than with stale items.
    free_drawer_items(d);
    if (!st) return;
    const colour_drawer_form& f = *st->form;
    st->names = library_item_names(f.library_file(), f.item_type);
    for (size_t i = 0; i < st->names.size(); ++i) {
        Str255 name;
        std_to_pstring(st->names[i], name);
        Handle icon = item_icon(f, name);
        if (!icon) break;  // out of memory: the drawer holds what fitted
        auto* item = new drawer_item;
        item->words_a[1] = int16_t(i + 1);
        item->words_b[1] = -1;
        item->picture = icon;
        item->text[0] = uint8_t(std::min<size_t>(name[0], 31));
        std::memcpy(item->text + 1, name + 1, item->text[0]);
        item->drawer = d;
        d->items.push_back(item);
    }
    // Capped so that the slots never run past the entries array.
    const int16_t slots = d->number_on_front < drawer_slot_count ? d->number_on_front : int16_t(drawer_slot_count);
    int16_t entries[drawer_slot_count][3]{};
    // The saved arrangement is checked against the present item count before its 1-based numbers
    // index d->items; if it does not pass, the first items fill the slots in order.
    if (valid_saved_slots(saved, slots, d->items.size(), entries)) {
        for (int16_t slot = 0; slot < slots; ++slot) {
            drawer_item* item = d->items[size_t(entries[slot][0] - 1)];
            item->bytes_a[0] = entries[slot][2] ? 1 : 0;
            show_drawer_item_in_slot(d, p, s, item, slot);
        }
    } else {
        for (int16_t slot = 0; slot < slots && size_t(slot) < d->items.size(); ++slot)
            show_drawer_item_in_slot(d, p, s, d->items[size_t(slot)], slot);
    }
}

// The item's full name (the item's text is cut to 31 characters).
bool item_name(const drawer_state& st, const drawer_item* item, Str255 name) {
    const int16_t n = item ? item->shown_item() : 0;
    if (n < 1 || size_t(n) > st.names.size()) return false;
    std_to_pstring(st.names[size_t(n) - 1], name);
    return true;
}

drawer_item* current_item(const drawer_state& st, drawer_record* d) {
    ConstStr255Param now = st.form->current();
    if (!now || !d) return nullptr;
    // The full names are compared, since the item's own text may have been cut; of two equal names
    // the first item is found.
    const std::string wanted = pstring_to_std(now);
    for (drawer_item* item : d->items) {
        const int16_t n = item->shown_item();
        if (n >= 1 && size_t(n) <= st.names.size() && st.names[size_t(n) - 1] == wanted) return item;
    }
    return nullptr;
}

void item_chosen(drawer_record* d, drawer_item* item) {
    drawer_state* st = d ? state_of(d->number) : nullptr;
    Str255 name;
    if (st && item_name(*st, item, name)) st->form->choose(name);
}

// The front button showing the current item; -1 when none does.
int16_t front_value(int16_t n) {
    drawer_state* st = state_of(n);
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = st ? find_drawer(n, &p, &s) : nullptr;
    const drawer_item* item = st ? current_item(*st, d) : nullptr;
    // An item in the drawer but on no front button also gives -1.
    return item && item->bound() ? item->number() : -1;
}

void ask_for_library(int16_t n) {
    drawer_state* st = state_of(n);
    if (!st) return;
    const colour_drawer_form& f = *st->form;
    text_files_state& files = text_files();
    files.types[0] = library_file_type(f.library_kind);
    files.types[1] = 0;
    files.creator = 0;
    Str255 prompt;
    GetIndString(prompt, 1, f.open_prompt);
    file_reply reply;
    const bool chosen = ask_open_file(prompt, &reply);
    // The text_files state is shared, so the type filter is cleared as soon as the dialog closes,
    // also after a cancel.
    files.types[0] = 0;
    if (!chosen || !check_library_file_type(reply.name, reply.volume, f.library_kind)) return;
    if (f.open_library(reply.name, reply.volume)) refresh_colour_drawer(n);
}

// The palette tables call procedures that are not told the drawer, so a template makes one set per
// drawer with its number built in.
template <int16_t N>
int16_t front_value_of() {
    return front_value(N);
}
template <int16_t N>
void popup_changed() {
    refresh_popup_choice(N);
}
template <int16_t N>
void library_pressed() {
    ask_for_library(N);
}
template <int16_t N>
void open_toggled(int16_t button, uint8_t on) {
    toggle_drawer(button, on);
    if (!on && drawers[N].form && drawers[N].form->page_shown) drawers[N].form->page_shown();
}

struct drawer_procs {
    value_proc value;
    action_proc popup, library;
    toggle_proc toggle;
};
// Expands 0 to 13 into fourteen entries at compile time, so procs[n] always serves drawer n.
template <int16_t... N>
constexpr std::array<drawer_procs, drawer_count> procs_of(std::integer_sequence<int16_t, N...>) {
    return {drawer_procs{front_value_of<N>, popup_changed<N>, library_pressed<N>, open_toggled<N>}...};
}
constexpr std::array<drawer_procs, drawer_count> procs = procs_of(std::make_integer_sequence<int16_t, drawer_count>{});

}  // namespace

void bind_colour_drawer(const colour_drawer_form* f) {
    if (!f || f->drawer < 0 || f->drawer >= drawer_count) return;
    drawers[f->drawer] = drawer_state{f, {}};
    palette_binding_tables& t = binding_tables();
    // The drawer tables go by the drawer's number, the others by the control numbers in the form.
    t.drawer_open[f->drawer] = build;
    t.drawer_item[f->drawer] = item_chosen;
    t.group_value[f->front_group] = procs[size_t(f->drawer)].value;
    t.popup_change[f->popup] = procs[size_t(f->drawer)].popup;
    t.push_button_action[f->library_button] = procs[size_t(f->drawer)].library;
    t.two_state_toggle[f->open_button] = procs[size_t(f->drawer)].toggle;
}

void refresh_colour_drawer(int16_t n) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    if (state_of(n) && find_drawer(n, &p, &s)) open_drawer(n);  // rebuilt, open or closed
    show_colour_drawer_choice(n);
}

void show_colour_drawer_choice(int16_t n) {
    drawer_state* st = state_of(n);
    if (!st) return;
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(n, &p, &s);
    if (!d) return;
    // drawer_choice is set even when the item is on no front button; when the current item is not
    // in this library it keeps its old value.
    if (const drawer_item* item = current_item(*st, d)) binding_tables().drawer_choice[n] = item->shown_item();
    if (front_value(n) >= 0) {
        refresh_radio_group(st->form->front_group, false);
        return;
    }
    // The current item is none of the front's: no front button stays lit.
    radio_group* g = registered_group(st->form->front_group);
    if (!g || !g->chosen_button) return;
    palette_object* b = g->chosen_button;
    b->highlighted = 0;
    b->raised = 1;
    // Clearing the group's choice as well as the button's look keeps the two in agreement; -1 is
    // also what front_value gives for none.
    g->chosen_button = nullptr;
    g->chosen_index = -1;
    // Redrawn only when the button belongs to the palette state now shown.
    if (b->palette && b->state_number == b->palette->current_state) invalidate_palette_rect(b->palette, &b->extent);
}

Handle colour_drawer_icon(const std::vector<uint32_t>& pixels) {
    constexpr size_t count = size_t(colour_drawer_icon_side) * colour_drawer_icon_side;
    // Fewer than 900 pixels would make the copy below read past the end; extra ones are ignored.
    if (pixels.size() < count) return nullptr;
    restore_memory_reserve();
    Handle q = new_quick_pic(colour_drawer_icon_side, colour_drawer_icon_side);
    if (!q) return nullptr;
    std::memcpy(quick_pic_pixels(q), pixels.data(), count * 4);
    return q;
}
