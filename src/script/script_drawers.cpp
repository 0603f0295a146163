#include "script/script_drawers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "palette/model/palette_locations.h"
#include "palette/model/palette_records.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "platform/core/memory.h"
#include "platform/events/events.h"
#include "script/brush_looks.h"
#include "script/palette_calls.h"
#include "script/playback_controls.h"
#include "script/script_palette_procedures.h"
#include "shell/startup/event_loop.h"

namespace {

void unhighlight_current_look();

// Kept for the program's life: its items live as long as the drawer shows them.
look_list& looks() {
    static look_list* list = [] {
        auto* l = new look_list;
        l->unhighlight = unhighlight_current_look;
        return l;
    }();
    return *list;
}

// An item numbered from 1, with a copy of the picture: the drawer frees its own.
void add_item(drawer_record* d, int16_t number, ConstStr255Param name, Handle picture) {
    auto* item = new drawer_item;
    item->words_a[1] = number;
    item->words_b[1] = -1;
    if (picture && HandToHand(&picture) == noErr) item->picture = picture;
    const size_t n = std::min<size_t>(name[0], 31);
    item->text[0] = uint8_t(n);
    std::memcpy(item->text + 1, name + 1, n);
    item->drawer = d;
    d->items.push_back(item);
}

int16_t front_slots(const drawer_record* d) {
    return std::clamp<int16_t>(d->number_on_front, 0, int16_t(drawer_slot_count));
}

void set_choice(int16_t drawer, int16_t value) { binding_tables().drawer_choice[drawer] = value; }

// The front buttons drawn again: the items they show may have changed under them.
void redraw_front(const drawer_record* d, palette_record* p, palette_state* s) {
    if (!d->group || !p) return;
    for (palette_object* o : s ? s->objects : p->objects)
        if (o->kind == 2 && o->group == d->group) redraw_palette_object(o, false);
}

// The looks drawer's chosen front button unhighlighted: the brush is no longer its look.
void unhighlight_current_look() {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(looks_drawer, &p, &s);
    if (!d || !d->group) return;
    if (palette_object* b = d->group->chosen_button) {
        b->highlighted = 0;
        b->raised = 1;
        redraw_palette_object(b, false);
    }
    d->group->chosen_index = -1;
    d->group->chosen_button = nullptr;
    set_choice(looks_drawer, 0);
}

}  // namespace

void build_sessions_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    if (!d) return;
    free_drawer_items(d);
    sessions_list_items();
    const playback_controls_state& sessions = playback_controls();
    int16_t chosen = 0;
    for (size_t i = 0; i < sessions.items.size() && i < 32767; ++i) {
        const session_list_item& e = sessions.items[i];
        add_item(d, int16_t(i + 1), e.name, e.icon);
        if (e.name[0] == sessions.chosen_name[0] && std::memcmp(e.name + 1, sessions.chosen_name + 1, e.name[0]) == 0)
            chosen = int16_t(i + 1);
    }
    const int16_t slots = front_slots(d);
    int16_t entries[drawer_slot_count][3]{};
    if (valid_saved_slots(saved, slots, d->items.size(), entries)) {
        for (int16_t slot = 0; slot < slots; ++slot)
            show_drawer_item_in_slot(d, p, s, d->items[size_t(entries[slot][0] - 1)], slot);
    } else {
        for (int16_t slot = 0; slot < slots && size_t(slot) < d->items.size(); ++slot)
            show_drawer_item_in_slot(d, p, s, d->items[size_t(slot)], slot);
    }
    set_choice(sessions_drawer, chosen);
    redraw_front(d, p, s);
}

void choose_sessions_drawer_item(drawer_record*, drawer_item* item) {
    if (item) choose_session(item->shown_item() - 1);
}

look_list* looks_drawer_list() { return &looks(); }

void build_looks_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    if (!d) return;
    free_drawer_items(d);
    look_list& list = looks();
    list.palette = 6;
    list.slot_count = uint16_t(front_slots(d));
    list.icons.assign(list.slot_count, look_icon_object{});
    if (!brush_looks().looks) brush_looks().looks = &list;  // the palette's list, unless one is set
    // The saved slot layout is the looks' arrangement: an item number and a mark a slot.
    std::vector<look_arrangement_entry> arrangement;
    if (saved)
        for (uint16_t slot = 0; slot < list.slot_count; ++slot) {
            int16_t words[3];
            std::memcpy(words, saved + size_t(slot) * drawer_slot_bytes, sizeof words);
            arrangement.push_back(look_arrangement_entry{uint16_t(words[0]), uint16_t(words[1] != 0)});
        }
    build_look_list(&list, saved ? &arrangement : nullptr, looks_drawer);
    for (const look_item* look : list.items) add_item(d, int16_t(look->item), look->name, look->icon);
    for (size_t i = 0; i < list.items.size(); ++i)
        if (list.items[i]->placed) show_drawer_item_in_slot(d, p, s, d->items[i], list.items[i]->slot);
    const bool current = list.current >= 0 && size_t(list.current) < list.items.size();
    set_choice(looks_drawer, current ? int16_t(list.items[size_t(list.current)]->item) : 0);
    redraw_front(d, p, s);
}

void choose_looks_drawer_item(drawer_record*, drawer_item* item) {
    if (!item) return;
    for (look_item* look : looks().items)
        if (look->item == uint16_t(item->shown_item())) {
            apply_brush_look(&looks(), look);
            return;
        }
}

void bind_script_drawers() {
    palette_binding_tables& t = binding_tables();
    t.drawer_open[sessions_drawer] = build_sessions_drawer;
    t.drawer_item[sessions_drawer] = choose_sessions_drawer_item;
    t.drawer_open[looks_drawer] = build_looks_drawer;
    t.drawer_item[looks_drawer] = choose_looks_drawer_item;
    brush_looks().looks = &looks();
    // The front group's own callbacks do nothing: the drawer's item procedure picks.
    t.group_value[sessions_front_group] = sessions_drawer_no_value;
    t.group_change[sessions_front_group] = [](int16_t) { sessions_drawer_nothing(); };
    t.popup_change[sessions_drawer_popup] = refresh_sessions_popup;
    // The chosen look's slot pressed again applies it again (the brush may have changed since).
    t.group_alternate[looks_front_group] = [](int16_t slot) {
        palette_record* p = nullptr;
        palette_state* s = nullptr;
        if (drawer_record* d = find_drawer(looks_drawer, &p, &s))
            for (drawer_item* item : d->items)
                if (item->bound() && item->number() == slot) choose_looks_drawer_item(d, item);
    };
    // During playback a click in the sessions drawer's palette goes on as any click would.
    palette_calls().sessions_mouse_down = [](const EventRecord* e) {
        EventRecord click = *e;
        handle_mouse_down(&click, false);
        return true;
    };
}
