/*
 * Builds and tears down the drawers that open under a palette, scrolls them, fills them with
 * items, and moves palette states between a docked palette and a torn-off window. Opening makes a
 * temporary palette_state numbered drawer_open_state above its home, moves the front objects into
 * it beside newly made frame and item buttons, and switches the palette to it. Closing tells the
 * two sorts apart by number and group, sends the front objects home and disposes of the rest. Both
 * sides rely on d->open, d->state_number, d->drawer_height and p->open_drawer, which opening sets
 * and closing reads.
 */
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/runtime/palette_drawers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "palette/dialog_slider.h"
#include "palette/model/interface_resources.h"
#include "palette/model/palette_builder.h"
#include "palette/model/palette_locations.h"
#include "palette/palette_table.h"
#include "palette/runtime/icon_cache.h"
#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_refresh.h"
#include "platform/menus/menus.h"
#include "platform/menus/screen_popup.h"
#include "ui/dialog_popups.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "palette/runtime/soft_shading.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/controls/controls.h"
#include "platform/draw/ports.h"
#include "platform/resources/resources.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int colour_palette = 3;

// The rectangles of an object, its pop-up and its slider share one coordinate system, so they have
// to shift together. The control of a scroll bar is not moved here; move_control makes it again
// from the shifted rectangle.
void offset_object(palette_object* o, int16_t dv) {
    OffsetRect(&o->rect, 0, dv);
    OffsetRect(&o->extent, 0, dv);
    OffsetRect(&o->rect2, 0, dv);
    OffsetRect(&o->rect3, 0, dv);
    if (o->kind == 1) OffsetRect(&o->emphasis_rect, 0, dv);
    if (o->menu_popup) {
        OffsetRect(&o->menu_popup->item_rect, 0, dv);
        OffsetRect(&o->menu_popup->label_rect, 0, dv);
    }
    if (o->slider) {
        OffsetRect(&o->slider->track, 0, dv);
        OffsetRect(&o->slider->frame, 0, dv);
        OffsetRect(&o->slider->thumb, 0, dv);
    }
}

// A scroll bar's control lives in one window: it is made again in another.
void move_control(palette_object* o, WindowPtr to) {
    if (!o->control) return;
    // Read before DisposeControl, which frees the record these values live in.
    const int16_t value = GetCtlValue(o->control), minimum = GetCtlMin(o->control),
                  maximum = GetCtlMax(o->control);
    DisposeControl(o->control);
    unsigned char empty[1] = {0};
    // The control is placed at o->rect, so the object has to be offset before this runs, as
    // move_state_objects does.
    o->control = NewControl(to, &o->rect, empty, true, value, minimum, maximum, 16, 0);
}

// Hands a state's objects to another palette and shifts them by dv, which is -lift on tearing off
// and +lift on reattaching. owner->window must already be set, since sliders and scroll bars are
// tied to it here. The heights follow the objects: with a lift of 60, a state 260 high becomes 200
// when torn off and 260 again on its return.
void move_state_objects(palette_state* s, palette_record* owner, int16_t dv) {
    for (palette_object* o : s->objects) {
        offset_object(o, dv);
        o->palette = owner;
        if (o->slider) o->slider->port = owner->window;
        if (o->kind == 21) move_control(o, owner->window);
    }
    if (s->drawer) {
        OffsetRect(&s->drawer->frames[0], 0, dv);
        OffsetRect(&s->drawer->frames[1], 0, dv);
    }
    s->height = int16_t(s->height + dv);
    // A closed_height of 0 has to stay 0, because tear_off_palette_state chooses the window type
    // by that test.
    if (s->closed_height > 0) s->closed_height = int16_t(s->closed_height + dv);
}

// State 1 of this one palette stands for one of three states, chosen by bits 5 and 6 of
// prefs_flags. With 0x20 the mode is 1 and the result 6, with 0x40 the mode is 2 and the result 7;
// modes 0 and 3 keep state 1. Other palettes and numbers pass through unchanged.
int16_t colour_state(palette_record* p, int16_t n) {
    if (p == palette_table_entry(colour_palette) && n == 1) {
        const int mode = (prefs().prefs_flags & 0x60) >> 5;
        return mode == 1 ? 6 : mode == 2 ? 7 : 1;
    }
    return n;
}

palette_state* state_numbered(palette_record* p, int16_t n) {
    for (palette_state* s : p->states)
        if (s->number == n) return s;
    return nullptr;
}

// The state must have its number before this is called, because the number is copied into the
// object.
palette_object* new_object(uint16_t kind, palette_record* p, palette_state* s, const Rect& r) {
    auto* o = new palette_object;
    o->kind = kind;
    o->palette = p;
    o->state = s;
    o->state_number = s->number;
    o->rect = o->extent = r;
    o->number = 0;  // made here: disposed when the drawer closes
    return o;
}

// The drawer's home: the state its objects come from (null: the palette's own list).
struct drawer_home {
    palette_record* palette = nullptr;
    palette_state* state = nullptr;  // the state holding the drawer, null for a torn-off palette's own
    drawer_record* drawer = nullptr;
    std::vector<palette_object*>* objects() { return state ? &state->objects : &palette->objects; }
    std::vector<radio_group*>* groups() { return state ? &state->groups : &palette->groups; }
    // A drawer in the palette's own list has base 0, so its open state is exactly
    // drawer_open_state; one belonging to state 2 opens as drawer_open_state + 2.
    int16_t base_state() const { return state ? state->number : 0; }
};

// Finds which list holds the front objects. A docked palette looks only at its current state, or
// at its own drawer when it has no current state; if the current state is itself an open drawer,
// the drawer stays null. A torn-off palette falls back on the last of its ordinary states that has
// a drawer, then on its own.
drawer_home home_of(palette_record* p, bool torn_off) {
    drawer_home h;
    h.palette = p;
    if (torn_off && p->torn_off) {
        h.state = p->current && p->current->number < drawer_open_state ? p->current : nullptr;
        if (!h.state)
            for (palette_state* s : p->states)
                if (s->drawer && s->number < drawer_open_state) h.state = s;
        h.drawer = h.state ? h.state->drawer : p->drawer;
    } else if (p->current && p->current->number < drawer_open_state) {
        h.state = p->current;
        h.drawer = h.state->drawer;
    } else if (!p->current) {
        h.drawer = p->drawer;
    }
    return h;
}

// The left edge of a drawer's library button in a drawer `width` wide.
int16_t library_button_left(const drawer_record* d, int16_t width) {
    // A library_left of 0 keeps the button 14 from the right edge, a negative value counts from
    // the right edge and a positive one from the left. In a drawer 200 wide with the default width
    // of 44, 0 gives 142, -20 gives 132 and 20 gives 24.
    const int16_t w = d->library_width ? d->library_width : 44;
    if (d->library_left == 0) return int16_t(width - w - 14);
    if (d->library_left < 0) return int16_t(width + d->library_left - w - 4);
    return int16_t(d->library_left + 4);
}

// A titled drawer's pop-up, listing its items by name, numbered by the drawer's title.
void build_drawer_popup(drawer_record* d, palette_record* p, palette_state* s, const Rect& area) {
    const bool library = (d->options & drawer_has_library) != 0;
    const int16_t left = int16_t(area.left + 8);
    int16_t right;
    // A popup_width of 0 fills the room up to a margin, a negative one ends that far short of the
    // library button or the right edge, and a positive one is the width itself. The margin of 62
    // fits the default library button: that starts 58 from the right edge, which leaves a gap of
    // 4.
    if (d->popup_width == 0) right = int16_t(area.right - (library ? 62 : 14));
    else if (d->popup_width < 0)
        right = int16_t(library ? library_button_left(d, area.right) + d->popup_width : area.right + d->popup_width - 4);
    else right = int16_t(left + d->popup_width);
    MenuHandle menu = build_drawer_popup_menu(d);
    if (!menu) {
        text_alert("insufficient memory for popup");
        return;
    }
    CalcMenuSize(menu);
    // The pop-up shrinks to its menu width plus 2, but not below 22, when that is less than the
    // room found above; it is not widened. The std::max below keeps the right edge from falling
    // left of the left edge.
    const int16_t fitted = int16_t(std::max<int>((**menu).menuWidth + 2, 22));
    if (fitted < right - left) right = int16_t(left + fitted);
    const Rect r{int16_t(area.bottom - 25), left, int16_t(area.bottom - 11), std::max(left, right)};
    palette_object* o = new_object(9, p, s, r);
    o->instance = d->title_id;
    o->flags = object_clickable;
    o->popup_drawer = d;
    const int16_t id = int16_t(d->number + 1000);
    // install_palette_popup is given only the object, so the rectangle and the number must be in
    // the record before the call.
    std::memcpy(o->popup + 12, &r, sizeof r);
    std::memcpy(o->popup + 32, &id, 2);
    install_palette_popup(o);
    // Only ids 0 to 22 have a registry entry. close_drawer clears the entry before it disposes of
    // the object, so that no stale pointer stays behind.
    if (d->title_id >= 0 && d->title_id < 23) registries().popups[d->title_id] = o;
    s->objects.push_back(o);
}

// Without a frame, the drawer starts 4 below the lowest front button. Front buttons are numbered
// from 3 to number_on_front + 2, so four of them are objects 3 to 6. The extent is used rather
// than the rect, so shadows count too.
int16_t drawer_top(const drawer_record* d, const std::vector<palette_object*>& objects) {
    if (d->frames[0].bottom > d->frames[0].top) return int16_t(d->frames[0].bottom + 2);
    int16_t top = 0;
    for (const palette_object* o : objects)
        if (o->kind == 2 && o->number >= 3 && o->number <= d->number_on_front + 2) top = std::max(top, o->extent.bottom);
    return int16_t(top + 4);
}

}  // namespace

drawer_record* open_drawer_of(palette_record* p) { return p ? p->open_drawer : nullptr; }

// Opens the drawer in a state of its own, leaving the home state in the palette's list with
// whatever objects don't belong to the drawer. The torn_off argument has an effect only if
// p->torn_off is set as well. A drawer whose open flag is set is left as it is.
void build_drawer_objects(palette_record* p, bool torn_off) {
    if (!p) return;
    drawer_home home = home_of(p, torn_off);
    drawer_record* d = home.drawer;
    if (!d || d->open) {
        if (!d) text_alert("no drawer to open");
        return;
    }
    auto* s = new palette_state;
    p->states.push_back(s);
    // Being numbered at or above drawer_open_state is what marks a state as an open drawer;
    // home_of and close_drawer test for it.
    s->number = int16_t(home.base_state() + drawer_open_state);
    s->palette = p;
    if (p->current) std::memcpy(s->name, p->current->name, sizeof s->name);
    // Remembered for close_drawer, where 0 stands for the palette's own lists rather than a state.
    d->state_number = home.base_state();
    // At least 1, because the row and column arithmetic below divides by it.
    const int16_t per_row = std::max<int16_t>(1, d->number_on_front);
    // Rounds up to whole rows: 10 items at 4 per row give (10 + 3) / 4 = 3. With maximum_rows 2
    // and a pitch of 36 the drawer scrolls, and its height is 36 * 2 + 40 = 112; if all 3 rows fit
    // it is 36 * 3 + 33 = 141.
    const int16_t item_rows = int16_t((int(d->items.size()) + per_row - 1) / per_row);
    const bool scrolls = item_rows > d->maximum_rows;
    const int16_t shown_rows = scrolls ? d->maximum_rows : item_rows;
    const int16_t height = int16_t(scrolls ? d->pitch * shown_rows + 40 : d->pitch * item_rows + 33);
    // close_drawer moves the shifted objects back by this amount, so it must not change while the
    // drawer is open.
    d->drawer_height = height;
    const int16_t base_height = home.state ? home.state->height : p->second_height;
    const int16_t width = home.state ? home.state->width : p->width;
    // On a torn-off palette the drawer is added below the full height; on a docked one it starts
    // right under the front buttons or their frame.
    const int16_t top = torn_off && p->torn_off ? base_height : drawer_top(d, *home.objects());
    s->height = int16_t(torn_off && p->torn_off ? base_height + height : top + height + 4);
    s->width = width;
    const Rect area{top, 0, int16_t(top + height), width};
    // Top and height of the drawer area, which apply_scroll uses to tell whether a button is still
    // inside it.
    d->run_words[0] = top;
    d->run_words[1] = height;

    // The frame: background, rails, shadows.
    palette_object* back = new_object(7, p, s, area);
    back->instance = -1;
    back->pictures[0] = new_quick_pic(height, width);
    if (!back->pictures[0]) {
        delete back;
        text_alert("insufficient memory for background rec");
        return;
    }
    Rect all{0, 0, height, width};
    quick_pic_fill_rect(back->pictures[0], &all, 0xB8B8B8);
    s->objects.push_back(back);
    s->objects.push_back(new_object(13, p, s, Rect{top, 0, area.bottom, 4}));
    s->objects.push_back(new_object(13, p, s, Rect{top, int16_t(width - 4), area.bottom, width}));
    s->objects.push_back(new_object(25, p, s, Rect{int16_t(area.bottom - 4), 0, area.bottom, width}));
    if (scrolls) {
        s->objects.push_back(new_object(5, p, s, Rect{int16_t(area.bottom - 22), 4, int16_t(area.bottom - 20), int16_t(width - 4)}));
        palette_object* bar = new_object(21, p, s, Rect{int16_t(top + 4), int16_t(width - 20), int16_t(area.bottom - 24), int16_t(width - 4)});
        bar->instance = int16_t(d->number + 5);
        bar->flags = object_clickable;
        if (bar->instance < 19) registries().scroll_bars[bar->instance] = bar;
        unsigned char empty[1] = {0};
        // The maximum is the number of hidden rows, and the bar starts there rather than at 0,
        // because row 0 lies at the bottom. With 5 rows and 2 shown, it starts at 3 with rows 0
        // and 1 in view; at 0 the buttons have moved down 3 rows, and rows 3 and 4 show.
        const int16_t maximum = int16_t(item_rows - shown_rows);
        if (p->window) bar->control = NewControl(p->window, &bar->rect, empty, true, maximum, 0, maximum, 16, 0);
        s->objects.push_back(bar);
    }
    if (d->options & drawer_has_library) {
        const int16_t w = d->library_width ? d->library_width : 44;
        const int16_t left = library_button_left(d, width);
        const Rect r{int16_t(area.bottom - 28), left, int16_t(area.bottom - 8), int16_t(left + w)};
        palette_object* b = new_object(12, p, s, r);
        b->instance = d->library_id;
        b->flags = object_clickable;
        // Grows by 8 each way and then moves up and left by 2, so it overhangs the button by 2 at
        // the top and left and by 6 at the bottom and right. pictures[1] is made 8 larger to
        // match.
        b->rect3 = Rect{r.top, r.left, int16_t(r.bottom + 8), int16_t(r.right + 8)};
        OffsetRect(&b->rect3, -2, -2);
        interface_resources_state& ir = interface_resources();
        // The images are made only when all three face pieces are there and their height equals
        // that of the button, which is 20.
        if (ir.face_left && ir.face_right && ir.face_middle && ir.left_height == r.bottom - r.top) {
            b->pictures[0] = new_quick_pic(int16_t(r.bottom - r.top), w);
            b->pictures[1] = new_quick_pic8(int16_t(r.bottom - r.top + 8), int16_t(w + 8));
            if (b->pictures[0]) build_standard_button_face(b->pictures[0]);
            if (b->pictures[1]) build_standard_button_shadow(b->pictures[1]);
        }
        if (d->library_id >= 0 && d->library_id < 53) registries().push_buttons[d->library_id] = b;
        s->objects.push_back(b);
    }

    if (d->options & drawer_titled) build_drawer_popup(d, p, s, area);

    // The description's front objects move into the drawer state.
    const int limit = torn_off && p->torn_off ? int(home.objects()->size()) : d->number_on_front + 2;
    std::vector<palette_object*>& from = *home.objects();
    bool has_group = false;
    for (auto it = from.begin(); it != from.end();) {
        palette_object* o = *it;
        if (o->number < 1 || o->number > limit) {
            ++it;
            continue;
        }
        if (!(torn_off && p->torn_off) && o->kind != 2 && o->kind != 6 && o->kind != 9 && o->kind != 10) {
            text_alert("illegal drawer object");
            return;
        }
        has_group = has_group || o->kind == 2;
        // The shift keeps the home number recoverable; close_drawer subtracts the same amount.
        o->state_number = int16_t(o->state_number + drawer_open_state);
        o->state = s;
        // Kinds 2, 6, 10 and 26 keep their place, while the others move down to make room.
        // close_drawer repeats this test with the opposite sign, so a kind added to one must be
        // added to the other, or objects would drift with each opening.
        if (o->kind != 2 && o->kind != 6 && o->kind != 10 && o->kind != 26) offset_object(o, height);
        s->objects.push_back(o);
        // erase returns the following element, so the iterator is not advanced here.
        it = from.erase(it);
    }
    if (!has_group || !d->group) {
        text_alert("missing radio button group in drawer definition");
        return;
    }
    std::vector<radio_group*>& groups = *home.groups();
    // The front group must be in one list at a time: close_drawer gives it back to the home and
    // deletes the drawer state's other groups.
    groups.erase(std::remove(groups.begin(), groups.end(), d->group), groups.end());
    s->groups.push_back(d->group);

    // The item buttons, row 0 lowest.
    auto* items = new radio_group;
    // Item numbers follow on from the front objects. With 4 on the front, those end at 6 and the
    // items start at 7, beyond the limit by which close_drawer recognises front objects in a
    // docked palette.
    items->first_object = int16_t(d->number_on_front + 3);
    items->button_count = int16_t(d->items.size());
    s->groups.push_back(items);
    const interface_settings& look = interface_resources().settings;
    // Beside a scroll bar the columns are 1 closer together and start 1 further left, which
    // narrows the grid.
    const int16_t column_pitch = int16_t(scrolls ? d->pitch - 1 : d->pitch);
    const int16_t column_inset = scrolls ? 3 : 4;
    for (size_t k = 0; k < d->items.size(); ++k) {
        drawer_item* item = d->items[k];
        Rect pic{0, 0, 32, 32};
        if (item->picture && *item->picture) quick_pic_bounds(item->picture, &pic);
        // The column counts from 1 because a button is placed by its right edge, as it is by its
        // bottom edge in the row. With 4 per row, item 5 has r = 1 and c = 2. At pitch 36, with a
        // 32 by 32 picture, no scrolling, 3 rows and top 100, its left is 72 - 32 + 4 = 44 and its
        // top 100 + 2 * 36 - 32 = 140.
        const int r = int(k) / per_row, c = int(k) % per_row + 1;
        const int16_t bt = int16_t(top + (shown_rows - r) * d->pitch - (pic.bottom - pic.top));
        const int16_t bl = int16_t(c * column_pitch - (pic.right - pic.left) + column_inset);
        palette_object* b = new_object(2, p, s, Rect{bt, bl, int16_t(bt + pic.bottom - pic.top), int16_t(bl + pic.right - pic.left)});
        b->number = int16_t(items->first_object + k);  // made here, yet a member of the item group
        b->group = items;
        b->choice = int16_t(k);
        b->pictures[0] = item->picture;
        b->picture_ids[0] = item->picture_id;
        b->raised = 1;
        // Bit 0x80 marks a button outside the drawer area. apply_scroll changes only this bit, so
        // the low bit set below survives scrolling.
        if (scrolls && r >= shown_rows) b->in_use |= 0x80;
        // An item with any of these bytes set gets a flat button that can't be clicked.
        // show_drawer_item_in_slot sets bytes_a[2], so this includes items already on a front
        // button.
        if (item->bytes_a[0] || item->bytes_a[1] || item->bytes_a[2]) {
            b->in_use |= item->bytes_a[2] ? 1 : 0;
            b->raised = 0;
        } else {
            b->flags |= object_clickable;
        }
        std::memcpy(b->label + 1, item->text + 1, std::min<size_t>(item->text[0], 31));
        b->label[0] = uint8_t(std::min<size_t>(item->text[0], 31));
        Rect shadow;
        // The extent takes in the shadow as well as the button.
        moved_rect_bounds(&b->rect, look.shadow_dh, look.shadow_dv, look.shadow_width, &shadow);
        UnionRect(&b->rect, &shadow, &b->extent);
        item->runtime = b;
        s->objects.push_back(b);
    }
    s->objects.push_back(new_object(14, p, s, Rect{top, 4, int16_t(top + 6), int16_t(width - 4)}));
    s->objects.push_back(new_object(15, p, s, Rect{top, 4, area.bottom, 10}));
    d->open = 1;
    p->open_drawer = d;
    set_palette_state(p, s->number, false);
}

// Takes the drawer state from the current state if that is one, otherwise the last one in the
// list. If there is no such state or no open drawer, it only clears the flags. The torn_off
// argument is not used; p->torn_off decides.
void close_drawer(palette_record* p, bool torn_off) {
    if (!p) return;
    palette_state* s = nullptr;
    for (palette_state* q : p->states)
        if (q->number >= drawer_open_state && q == p->current) s = q;
    if (!s)
        for (palette_state* q : p->states)
            if (q->number >= drawer_open_state) s = q;
    drawer_record* d = p->open_drawer;
    if (!s || !d) {
        if (d) d->open = 0;
        p->open_drawer = nullptr;
        return;
    }
    drawer_home home;
    home.palette = p;
    home.state = d->state_number ? state_numbered(p, d->state_number) : nullptr;
    (void)torn_off;
    // Groups: the front group goes home, the item group goes.
    for (radio_group* g : s->groups) {
        if (g == d->group)
            home.groups()->push_back(g);
        else
            delete g;
    }
    s->groups.clear();
    // A torn-off palette may have moved front objects numbered above number_on_front + 2, so the
    // number can't single out the item buttons there. The limit is set high, and the group test
    // below finds them instead.
    const int limit = p->torn_off ? 1 << 14 : d->number_on_front + 2;
    for (palette_object* o : s->objects) {
        const bool made_here = o->number < 1 || o->number > limit || (o->kind == 2 && o->group && o->group != d->group);
        if (made_here) {
            if (o->kind == 21) {
                // The entry is cleared only if it still points to this object, so that one
                // registered later under the same number is kept.
                if (o->instance >= 0 && o->instance < 19 && registries().scroll_bars[o->instance] == o)
                    registries().scroll_bars[o->instance] = nullptr;
            }
            if (o->kind == 12 && o->instance >= 0 && o->instance < 53 && registries().push_buttons[o->instance] == o)
                registries().push_buttons[o->instance] = nullptr;
            if (o->kind == 9) {
                if (o->instance >= 0 && o->instance < 23 && registries().popups[o->instance] == o)
                    registries().popups[o->instance] = nullptr;
                if (o->menu_popup && o->menu_popup->menu) {
                    // Taken out of the menu list before it is disposed of, or the list would keep
                    // a dead handle.
                    DeleteMenu(o->menu_popup->menu_id);
                    DisposeMenu(o->menu_popup->menu);
                }
            }
            if (o->kind == 2) o->pictures[0] = nullptr;  // the item's picture stays the item's
            dispose_palette_object(o);
            continue;
        }
        o->state_number = int16_t(o->state_number - drawer_open_state);
        o->state = home.state;
        if (o->kind != 2 && o->kind != 6 && o->kind != 10 && o->kind != 26) offset_object(o, int16_t(-d->drawer_height));
        home.objects()->push_back(o);
    }
    // The returning objects were appended after those that stayed home. Sorting by number puts
    // them back among them, and the stable sort keeps objects of equal number in their order.
    std::stable_sort(home.objects()->begin(), home.objects()->end(),
                     [](const palette_object* a, const palette_object* b) { return a->number < b->number; });
    // These pointed to the item buttons disposed of above.
    for (drawer_item* item : d->items) item->runtime = nullptr;
    s->objects.clear();
    p->states.erase(std::remove(p->states.begin(), p->states.end(), s), p->states.end());
    // s is deleted next, so the palette must not go on pointing to it while set_palette_state
    // runs.
    if (p->current == s) p->current = nullptr;
    delete s;
    d->open = 0;
    p->open_drawer = nullptr;
    p->current_state = -1;  // forces the switch below
    set_palette_state(p, d->state_number, false);
    if (d->toggle_button && d->toggle_button->on) set_two_state_button(d->toggle_button->instance, false, false);
}

// A null *state on success means the drawer is in the palette's own list. When nothing is found,
// neither output is written, so callers set both to null first.
drawer_record* find_drawer(int16_t n, palette_record** palette, palette_state** state) {
    for (palette_record* p : palette_list()) {
        if (p->drawer && p->drawer->number == n) {
            *palette = p;
            *state = nullptr;
            return p->drawer;
        }
        for (palette_state* s : p->states)
            if (s->drawer && s->drawer->number == n) {
                *palette = p;
                *state = s;
                return s->drawer;
            }
    }
    return nullptr;
}

namespace {
drawer_record* find_drawer_told(int16_t n, palette_record** p, palette_state** s) {
    drawer_record* d = find_drawer(n, p, s);
    if (!d) text_alert("Can't find drawer");
    return d;
}
}  // namespace

// For a closed drawer this only runs the bound procedure, if there is one. For an open drawer on
// screen it runs the procedure and then rebuilds the drawer, so that the buttons follow the items
// as the procedure left them.
void open_drawer(int16_t n) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer_told(n, &p, &s);
    if (!d) return;
    drawer_open_proc open = table_entry(binding_tables().drawer_open, n);
    if (!d->open) {
        if (open) open(d, p, s, nullptr);
        return;
    }
    const int16_t shown = int16_t((s ? s->number : 0) + drawer_open_state);
    if (p->current_state == shown) {
        if (open) open(d, p, p->current, nullptr);
        // Closing has to come first, since build_drawer_objects does nothing for a drawer still
        // marked open.
        close_drawer(p, !s);
        build_drawer_objects(p, !s);
    }
    if (d->toggle_button && !d->toggle_button->on) set_two_state_button(d->toggle_button->instance, true, false);
}

// The height a state gives up when it leaves its parent: first_height if it is flagged and
// positive, otherwise second_height.
int16_t tear_off_lift(const palette_record* parent) {
    if (!parent) return 0;
    return parent->height_flag && parent->first_height > 0 ? parent->first_height : parent->second_height;
}

// Only the top left corner of `where` is used, and it must not be null; the size comes from the
// state. The result is null when the parent lacks the state, which is also the case once that
// state has been torn off, as it leaves the parent's list.
palette_record* tear_off_palette_state(palette_record* parent, int16_t n, const Rect* where, bool shown) {
    if (!parent) return nullptr;
    n = colour_state(parent, n);
    palette_state* s = state_numbered(parent, n);
    if (!s) return nullptr;
    auto* p = new palette_record;
    char title[160];
    // Both names carry their length in the first byte, hence the explicit precisions. The joined
    // title, parent name then state name, is cut to 63 characters to fit behind its own length
    // byte.
    std::snprintf(title, sizeof title, "%.*s:%.*s", parent->title[0], reinterpret_cast<const char*>(parent->title + 1),
                  s->name[0], reinterpret_cast<const char*>(s->name + 1));
    const size_t len = std::min<size_t>(std::strlen(title), 63);
    p->title[0] = uint8_t(len);
    std::memcpy(p->title + 1, title, len);
    const int16_t lift = tear_off_lift(parent);
    const int16_t height = int16_t((s->closed_height > 0 && s->closed ? s->closed_height : s->height) - lift);
    Rect bounds{where->top, where->left, int16_t(where->top + height), int16_t(where->left + s->width)};
    p->window = NewCWindow(nullptr, &bounds, p->title, shown, s->closed_height == 0 ? floatZoomProc : floatProc,
                           kFirstWindowOfClass, true, 0);
    p->torn_off = 1;
    // The negated id is the link back: reattach_drawer looks for a docked palette whose id is
    // -p->id.
    p->id = int16_t(-parent->id);
    p->current_state = s->number;
    p->current = s;
    p->width = s->width;
    p->second_height = height;
    parent->states.erase(std::remove(parent->states.begin(), parent->states.end(), s), parent->states.end());
    p->states.push_back(s);
    s->palette = p;
    if (parent->current == s) {
        parent->current = nullptr;
        set_palette_state(parent, 0, false);
    }
    p->lift = lift;
    // Needs p->window, since scroll bars are made again in it. The lift is kept in p so that
    // reattach_drawer can undo exactly this shift.
    move_state_objects(s, p, int16_t(-lift));
    if (p->window) {
        auto* o = new window_object;
        init_window_object(o, kind_palette);
        o->methods.attach(o, p->window);
        o->palette = p;
        o->shown = shown ? 1 : 0;
        SetPort(p->window);
        InvalRect(&p->window->portRect);
    }
    add_to_palette_list(p);
    return p;
}

void reattach_drawer(palette_record* p) {
    if (!p || !p->torn_off) return;
    palette_record* parent = nullptr;
    for (palette_record* q : palette_list())
        if (!q->torn_off && q->id == -p->id) parent = q;
    if (!parent) return;
    // Closed first, so that the temporary drawer state is gone and the front objects are back in
    // the state about to move.
    if (p->open_drawer) close_drawer(p, true);
    palette_state* s = p->current;
    if (!s && !p->states.empty()) s = p->states.front();
    if (!s) return;
    p->states.clear();
    parent->states.push_back(s);
    std::stable_sort(parent->states.begin(), parent->states.end(),
                     [](const palette_state* a, const palette_state* b) { return a->number < b->number; });
    s->palette = parent;
    window_object* o = p->window ? get_window_object(p->window) : nullptr;
    if (o && o->palette != p) text_alert("object and palette out of sync");
    // Has to precede DisposeWindow, which also disposes of the controls in the window;
    // move_control still reads values from the old ones.
    move_state_objects(s, parent, p->lift);
    auto& list = palette_list();
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
    if (o) {
        o->methods.close(o);
        delete o;
    }
    if (p->window) DisposeWindow(p->window);
    // In this palette, states 6 and 7 stand in for state 1, so they share its tab. State 7 gives
    // tab 1, and the button with choice 0 becomes clickable again.
    const int16_t tab = int16_t(parent == palette_table_entry(colour_palette) && s->number > 5 ? 1 : s->number);
    for (palette_object* b : parent->objects)
        if (b->kind == 2 && b->choice == tab - 1) {
            b->highlighted = 0;
            b->in_use = 0;
            b->raised = 1;
            b->flags |= object_clickable;
            redraw_palette_rect(parent, &b->extent);
        }
    delete p;
}

// Brings the drawer in line with its entry in the choice table. An item already on a front button
// is chosen there; any other is loaded through select_library_item.
void refresh_popup_choice(int16_t n) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer_told(n, &p, &s);
    if (!d) return;
    const int16_t value = table_entry(binding_tables().drawer_choice, n);
    drawer_item* item = nullptr;
    for (drawer_item* i : d->items)
        if (i->shown_item() == value) item = i;
    if (!item) {
        text_alert("thing not found in popup");
        return;
    }
    palette_object* b = item->bytes_a[2] ? item->bound_button : nullptr;
    if (!b) {
        select_library_item(p, item, d, true);
        return;
    }
    // Already chosen, so its procedures and the aging are not run a second time.
    if (b->highlighted) return;
    choose_front_button(p, b, d);
}

void toggle_drawer(int16_t button, uint8_t on) {
    palette_object* b = registered_object(6, button);
    if (!b || !b->palette) return;
    if (on)
        build_drawer_objects(b->palette, b->state == nullptr);
    else
        close_drawer(b->palette, b->palette->current_state == drawer_open_state);
}

namespace {

// TrackControl passes its action procedure just the control and the part, so the bar and the step
// travel through these two. The bar is non-null only while scroll_drawer is tracking.
palette_object* scrolling_bar = nullptr;
int16_t scrolling_step = 0;

// Moves the item buttons of the drawer by the change of the bar's value and redraws the drawer.
void apply_scroll(palette_object* bar, int16_t old, int16_t now) {
    palette_record* p = bar->palette;
    drawer_record* d = p ? p->open_drawer : nullptr;
    if (!d || now == old || !p->current) return;
    // Scrolling goes by whole rows: from value 3 to 2 at pitch 36, the buttons move down by 36.
    const int16_t dv = int16_t((old - now) * d->pitch);
    const int16_t top = d->run_words[0], bottom = int16_t(d->run_words[0] + d->run_words[1]);
    for (palette_object* o : p->current->objects) {
        // Front buttons belong to d->group and stay where they are.
        if (o->kind != 2 || o->group == d->group) continue;
        offset_object(o, dv);
        if (o->rect.top < top || o->rect.bottom > bottom)
            o->in_use |= 0x80;
        else
            o->in_use &= 0x7F;
    }
    Rect area{top, 0, bottom, p->current->width};
    redraw_palette_rect(p, &area);
}

void scroll_drawer_step(ControlHandle c, int16_t part) {
    // TrackControl reports part 0 while the mouse is outside the part it was pressed in.
    if (!scrolling_bar || part == 0) return;
    const int16_t old = GetCtlValue(c);
    // The step is clamped to the range, and the value is read back, so the buttons move only as
    // far as the bar did. A step of -2 from value 1 moves them by one row.
    SetCtlValue(c, int16_t(std::clamp<int>(old + scrolling_step, 0, GetCtlMax(c))));
    apply_scroll(scrolling_bar, old, GetCtlValue(c));
}

}  // namespace

bool scroll_drawer(palette_object* bar, EventRecord* event) {
    if (!bar || !bar->control || !event) return false;
    ControlHandle c = bar->control;
    const int16_t part = TestControl(c, event->where);
    // The Control Manager's part codes: 20 and 21 are the arrows, 22 and 23 the page areas, 129
    // the thumb. Arrows move one row and page areas two.
    switch (part) {
        case 20: scrolling_step = -1; break;
        case 21: scrolling_step = 1; break;
        case 22: scrolling_step = -2; break;
        case 23: scrolling_step = 2; break;
        case 129: {
            const int16_t old = GetCtlValue(c);
            // The thumb is dragged without an action procedure; the value changes on release, so a
            // single apply_scroll covers the whole move.
            TrackControl(c, event->where, nullptr);
            apply_scroll(bar, old, GetCtlValue(c));
            return true;
        }
        default: return false;
    }
    scrolling_bar = bar;
    TrackControl(c, event->where, scroll_drawer_step);
    scrolling_bar = nullptr;
    return true;
}

void close_open_drawers_for_save() {
    std::vector<palette_record*> all = palette_list();
    for (palette_record* p : all) {
        if (!p->torn_off) {
            // A palette's own drawer is open at exactly drawer_open_state, one belonging to a
            // numbered state above it. Closing switches to a state below both, so the second test
            // does not close again.
            if (p->current_state == drawer_open_state) close_drawer(p, true);
            if (p->current_state > drawer_open_state) close_drawer(p, false);
        } else if (p->open_drawer && p->open_drawer->open) {
            close_drawer(p, false);
        }
    }
}

void select_new_drawer_item(int16_t n, int16_t radio_group, ConstStr255Param name) {
    palette_record* palette = nullptr;
    palette_state* shown = nullptr;
    drawer_record* d = find_drawer(n, &palette, &shown);
    if (!d) return;
    // Item texts hold at most 31 characters, so a longer name is compared by its first 31. The
    // first match wins.
    const size_t length = std::min<size_t>(name[0], 31);
    for (drawer_item* item : d->items) {
        if (item->text[0] != length || std::memcmp(item->text + 1, name + 1, length) != 0) continue;
        if (!item->bound())
            select_library_item(palette, item, d, true);
        else
            refresh_radio_group(radio_group, true);
        return;
    }
    message_alert(299);
}

void free_drawer_items(drawer_record* d) {
    for (drawer_item* i : d->items) {
        // The front button showing it loses its icon with it.
        if (palette_object* b = i->bound_button; b && b->pictures[0] == i->picture) {
            b->pictures[0] = nullptr;
            b->highlighted = 0;
        }
        // HomeResFile gives -1 for a handle that is not a resource; only those are disposed of
        // here, while the others belong to the Resource Manager.
        if (i->picture && HomeResFile(i->picture) == -1) DisposeHandle(i->picture);
        delete i;
    }
    d->items.clear();
}

void add_resource_drawer_items(drawer_record* d, ResType type) {
    // Counts and fetches from the current resource file only.
    const int16_t count = Count1Resources(type);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = Get1IndResource(type, i);
        if (!h) continue;
        Str255 name;
        int16_t id = 0;
        // The id and name must be read before DetachResource, after which the handle is no longer
        // known as a resource. Detaching leaves the entry in the resource map, so the remaining
        // indexes still hold.
        GetResInfo(h, &id, nullptr, name);
        DetachResource(h);  // the item keeps it
        auto* item = new drawer_item;
        item->words_a[1] = id;
        // No slot yet; show_drawer_item_in_slot stores the slot number here.
        item->words_b[1] = -1;
        item->picture = h;
        const size_t n = name[0] < 31 ? name[0] : 31;
        item->text[0] = uint8_t(n);
        std::memcpy(item->text + 1, name + 1, n);
        item->drawer = d;
        d->items.push_back(item);
    }
}

// Accepts saved slots only if each first word is an item number from 1 to count, none occurs
// twice, and at least one slot has a nonzero second word. With a count of 5, the numbers 3, 1, 5
// pass this check and 3, 1, 3 fail at the third. Entries are copied along the way, so after a
// false result they may be partly filled.
bool valid_saved_slots(const uint8_t* saved, int16_t slots, size_t count, int16_t (*entries)[3]) {
    if (!saved || slots <= 0) return false;
    bool current = false;
    // One longer than count, because item numbers start at 1.
    std::vector<bool> seen(count + 1, false);
    for (int16_t s = 0; s < slots && s < drawer_slot_count; ++s) {
        int16_t words[3];
        // Copied out because the saved bytes need not be aligned for 16-bit words.
        std::memcpy(words, saved + size_t(s) * drawer_slot_bytes, sizeof words);
        if (words[0] < 1 || size_t(words[0]) > count || seen[size_t(words[0])]) return false;
        seen[size_t(words[0])] = true;
        current = current || words[1] != 0;
        std::memcpy(entries[s], words, sizeof words);
    }
    return current;
}

// Marks the item as being on the front and ties it to the button whose choice equals the slot.
// Without a group only the marks are set. While the drawer is open the front buttons are in its
// open state, so that state has to be the one passed.
void show_drawer_item_in_slot(drawer_record* d, palette_record* p, palette_state* s, drawer_item* item, int16_t slot) {
    item->bytes_a[2] = 1;
    item->words_b[1] = slot;
    if (!d->group) return;
    for (palette_object* o : s ? s->objects : p ? p->objects : std::vector<palette_object*>{})
        if (o->kind == 2 && o->group == d->group && o->choice == slot) {
            // The picture is shared with the item, which is why free_drawer_items clears it from
            // the button.
            o->pictures[0] = item->picture;
            o->picture_ids[0] = -1;
            item->bound_button = o;
        }
}
