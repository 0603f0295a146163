/*
 * Treats a drawer's front buttons as a small cache of library items. A pick from the library or
 * the open drawer takes over the button of a victim, either the unlocked item unused for longest
 * or a slot the caller names. The load step then updates pictures, button states, the group's
 * choice and the ages together. Choosing an item already on the front changes the highlight and
 * ages but moves nothing. Loaded flag, bound button, slot number and age all live in the drawer
 * items and must agree.
 */
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/runtime/icon_cache.h"

#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "ui/alerts.h"

namespace {

bool loaded(const drawer_item* i) { return i->bytes_a[2] != 0; }
bool locked(const drawer_item* i) { return i->bytes_a[0] != 0; }
palette_object* item_button(const drawer_item* i) { return static_cast<palette_object*>(i->runtime); }

void redraw_if(palette_object* o, bool only_current) {
    if (!o) return;
    // With only_current set, an object of a state that is not showing keeps its new flags but is
    // not drawn.
    if (only_current && (!o->palette || o->state_number != o->palette->current_state)) return;
    redraw_palette_rect(o->palette, &o->extent);
}

// Lowers and highlights the new button and raises the group's former choice, skipping that step
// when the same button is chosen again. The group is updated here, so procedures run afterwards
// see the new choice.
void highlight_front(palette_object* b, bool only_current) {
    radio_group* g = b->group;
    if (g && g->chosen_button && g->chosen_button != b) {
        g->chosen_button->highlighted = 0;
        g->chosen_button->raised = 1;
        redraw_if(g->chosen_button, only_current);
    }
    b->in_use = 0;
    b->raised = 0;
    b->highlighted = 1;
    b->flags |= object_clickable;
    redraw_if(b, only_current);
    if (g) {
        g->chosen_index = b->choice;
        g->chosen_button = b;
    }
}

// The group's procedure gets the button's choice first, then the drawer's procedure gets the item.
// A group with instance -1 has no entry to call.
void run_procedures(drawer_record* d, drawer_item* item, palette_object* b) {
    palette_binding_tables& t = binding_tables();
    if (b->group && b->group->instance != -1)
        if (value_change_proc change = table_entry(t.group_change, b->group->instance)) change(b->choice);
    if (drawer_item_proc proc = table_entry(t.drawer_item, d->number)) proc(d, item);
}

// Loads item i onto the front button of victim v.
void load(palette_record*, drawer_item* i, drawer_item* v, drawer_record* d, bool from_button, bool run, bool library) {
    palette_object* b = v->bound_button;
    // A victim without a front button ends the load before anything has changed.
    if (!b) return;
    const bool open = d->open != 0;
    if (!library || open) {
        if (palette_object* vb = item_button(v)) {
            // Read now because highlight_front later zeroes the front button's in_use. Bit 1
            // carries over to the victim's drawer button, whose own 0x80 bit is kept: 0x81 with a
            // clear bit becomes 0x80, raised and clickable.
            const uint8_t bit = b->in_use & 1;
            vb->in_use = uint8_t((vb->in_use & 0x80) | bit);
            vb->raised = bit ? 0 : 1;
            if (bit)
                vb->flags &= ~uint32_t(object_clickable);
            else
                vb->flags |= object_clickable;
            redraw_if(vb, library);
        }
    }
    v->bytes_a[2] = 0;
    palette_object* ib = item_button(i);
    if ((!library || open) && ib) {
        ib->in_use |= 1;
        ib->raised = 0;
        ib->flags &= ~uint32_t(object_clickable);
        redraw_if(ib, library);
    }
    // A clicked item lends the picture its drawer button shows; a library pick, or an item without
    // a button, uses the item's own.
    b->pictures[0] = from_button && ib ? ib->pictures[0] : i->picture;
    i->bytes_a[2] = 1;
    i->bound_button = b;
    // The item takes the slot number of the button it now occupies, which is what age_drawer_items
    // compares; age 0 marks it as just used.
    i->words_b[1] = b->choice;
    i->words_b[0] = 0;
    v->bound_button = nullptr;
    highlight_front(b, library);
    if (run) run_procedures(d, i, b);
    age_drawer_items(d, b->choice);
    // Recorded after the procedures have run. The range check guards the table of 14 drawers.
    if (d->number >= 0 && d->number < 14) binding_tables().drawer_choice[d->number] = i->shown_item();
    if (open) refresh_popup(d->title_id, false);
}

drawer_item* item_of_button(drawer_record* d, const palette_object* button) {
    for (drawer_item* i : d->items)
        if (item_button(i) == button) return i;
    text_alert("could not find icon");
    return nullptr;
}

}  // namespace

// Resets the chosen slot's age and adds one to each other loaded item. With slots 1, 2, 3 aged 2,
// 0, 1, choosing slot 1 gives 0, 1, 2, so slot 3 is the next victim if unlocked.
void age_drawer_items(drawer_record* d, int16_t choice) {
    if (!d) return;
    for (drawer_item* i : d->items) {
        if (!loaded(i)) continue;
        i->words_b[0] = i->words_b[1] == choice ? 0 : int16_t(i->words_b[0] + 1);
    }
}

// Starting from -1 lets an item of age 0 qualify, and the strict comparison gives a tie to the
// earlier item. A locked item aged 4 followed by two unlocked ones aged 2 yields the first of
// those two. Null after the alert makes the callers load nothing.
drawer_item* least_recently_used(drawer_record* d) {
    drawer_item* victim = nullptr;
    int16_t age = -1;
    for (drawer_item* i : d->items)
        if (loaded(i) && !locked(i) && i->words_b[0] > age) {
            victim = i;
            age = i->words_b[0];
        }
    if (!victim) text_alert("LRU failure");
    return victim;
}

// An item already on the front is left as it is, which keeps one item from holding two buttons.
void select_library_item(palette_record* p, drawer_item* item, drawer_record* d, bool run) {
    if (!item || !d || loaded(item)) return;
    if (drawer_item* v = least_recently_used(d)) load(p, item, v, d, false, run, true);
}

void load_item_by_click(palette_record* p, palette_object* button, drawer_record* d) {
    drawer_item* item = item_of_button(d, button);
    if (!item) return;
    if (drawer_item* v = least_recently_used(d)) load(p, item, v, d, true, true, false);
}

// Skips the age search because the caller names the slot; a locked or unloaded target is refused.
void load_item_into_slot(palette_record* p, palette_object* button, drawer_record* d, drawer_item* target) {
    drawer_item* item = item_of_button(d, button);
    if (!item || !target || !loaded(target) || locked(target)) return;
    load(p, item, target, d, true, true, false);
}

drawer_item* item_of_front_button(drawer_record* d, const palette_object* button) {
    if (!d) return nullptr;
    for (drawer_item* i : d->items)
        if (loaded(i) && i->bound_button == button) return i;
    return nullptr;
}

// Front buttons are tried before drawer buttons, and a miss returns null without the alert
// item_of_button shows.
drawer_item* item_shown_by(drawer_record* d, const palette_object* button) {
    if (!d || !button) return nullptr;
    if (drawer_item* i = item_of_front_button(d, button)) return i;
    for (drawer_item* i : d->items)
        if (item_button(i) == button) return i;
    return nullptr;
}

// A null drawer still gets its button highlighted: the item lookup and ageing both accept null,
// and the remaining steps need an item.
void choose_front_button(palette_record*, palette_object* b, drawer_record* d) {
    highlight_front(b, false);
    drawer_item* item = item_of_front_button(d, b);
    if (item) run_procedures(d, item, b);
    age_drawer_items(d, b->choice);
    if (item && d->number >= 0 && d->number < 14) binding_tables().drawer_choice[d->number] = item->shown_item();
}

bool toggle_item_lock(drawer_record* d, palette_object* b) {
    drawer_item* item = item_of_front_button(d, b);
    if (!item) return false;
    if (!locked(item)) {
        int n = 0;
        for (drawer_item* i : d->items) n += loaded(i) && locked(i);
        // Keeps one front slot free for least_recently_used. With four on the front, a third lock
        // is allowed (2 is below 3) and a fourth is refused. Unlocking skips this test.
        if (n >= d->number_on_front - 1) return false;
    }
    // The item's flag decides whether it can be replaced; the button's flag bit, set to match,
    // marks the lock on screen.
    item->bytes_a[0] = locked(item) ? 0 : 1;
    if (locked(item))
        b->flags |= object_lock_mark;
    else
        b->flags &= ~uint32_t(object_lock_mark);
    redraw_palette_rect(b->palette, &b->extent);
    return true;
}
