/*
 * Brings palette objects into line with program values and switches palettes between states, open
 * or closed. A typical refresh finds the registered object by kind and number, reads its value
 * through the binding tables, updates the object and passes the changed rectangle to redraw. That
 * helper draws at once or invalidates for later, and skips objects whose state is not showing.
 * Changing state swaps the palette's current state, then its title, window size and controls
 * follow. The radio group functions share one routine for moving the highlight.
 */
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/runtime/palette_refresh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brush/library/variant_library.h"
#include "colour/colour_editing.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/tiles/tile_manager.h"
#include "platform/controls/controls.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/palette_layout.h"

namespace {

constexpr int colour_palette = 3;

// Objects in the palette's own list have state number 0, so they count as shown only while the
// palette is in state 0.
bool shown_now(const palette_object* o) { return o->palette && o->state_number == o->palette->current_state; }

void redraw(palette_object* o, const Rect& r, bool now) {
    // Callers change the object's fields whether or not it is shown, so a hidden object already
    // has its new look when its state appears.
    if (!shown_now(o)) return;
    if (now)
        redraw_palette_rect(o->palette, &r);
    else
        invalidate_palette_rect(o->palette, &r);
}

palette_object* find_number(const std::vector<palette_object*>& objects, int16_t number) {
    for (palette_object* o : objects)
        if (o->number == number) return o;
    return nullptr;
}

// Finds the list a button's neighbours stand in: the palette's own for state number 0 or a button
// without a state, otherwise that state's.
const std::vector<palette_object*>* list_holding(const palette_object* button) {
    if (!button || !button->palette) return nullptr;
    if (button->state_number == 0 || !button->state) return &button->palette->objects;
    return &button->state->objects;
}

// Text buttons show the choice in `chosen` alone; the others keep `raised` and `highlighted` as
// opposites.
void set_highlight(palette_object* b, bool on, bool text_buttons) {
    if (text_buttons) {
        b->chosen = on ? 1 : 0;
    } else {
        b->raised = on ? 0 : 1;
        b->highlighted = on ? 1 : 0;
    }
}

// Moves the group's highlight to index i in `objects`; false when no button has that number.
bool move_choice(radio_group* g, int16_t i, const std::vector<palette_object*>* objects, bool text_buttons, bool now) {
    palette_object* old = g->chosen_button;
    // Button numbers run on from the group's first, so first_object 20 and index 3 mean object 23.
    // The lookup comes before any change: on failure the old button keeps its highlight, and
    // set_radio_group_choice can try index 0.
    palette_object* next = objects ? find_number(*objects, int16_t(g->first_object + i)) : nullptr;
    if (!next) return false;
    if (old && old != next) {
        set_highlight(old, false, text_buttons);
        redraw(old, old->extent, now);
    }
    set_highlight(next, true, text_buttons);
    redraw(next, next->extent, now);
    g->chosen_button = next;
    g->chosen_index = i;
    return true;
}

// Fits the window to the size palette_window_size works out for the palette as it now stands; does
// nothing without a window.
void size_palette_window(palette_record* p, bool update) {
    if (!p->window) return;
    int16_t w, h;
    palette_window_size(p, &w, &h);
    size_floating_window(p->window, w, h, update);
}

void invalidate_window(palette_record* p) {
    if (!p->window) return;
    invalidate_palette_rect(p, &p->window->portRect);
}

}  // namespace

void refresh_radio_group(int16_t n, bool now) {
    radio_group* g = registered_group(n);
    if (!g) return;
    value_proc value = table_entry(binding_tables().group_value, n);
    if (!value) return;
    const int16_t i = value();
    // An equal index is not enough to stop here: until a button is chosen, none has been
    // highlighted, even if the index already matches.
    if (i == g->chosen_index && g->chosen_button) return;
    const std::vector<palette_object*>* objects =
        g->chosen_button ? list_holding(g->chosen_button) : nullptr;
    if (!objects) {
        // No button chosen yet: the group's buttons stand in the list that holds its first.
        for (palette_record* p : palette_list()) {
            // The palette's own list must contain both the first button and the group; for a
            // state, holding the group is enough. The loops do not stop at a match, so the last
            // one found is used.
            if (find_number(p->objects, g->first_object) &&
                std::find(p->groups.begin(), p->groups.end(), g) != p->groups.end())
                objects = &p->objects;
            for (palette_state* s : p->states)
                if (std::find(s->groups.begin(), s->groups.end(), g) != s->groups.end()) objects = &s->objects;
        }
    }
    move_choice(g, i, objects, (g->inset & group_text_buttons) != 0, now);
}

void set_radio_group_choice(int16_t n, int16_t k, bool now) {
    radio_group* g = registered_group(n);
    if (!g) return;
    // Here k counts from 1, unlike the index of radio_group_button: 3 becomes index 2, and 0 or
    // less becomes index 0.
    const int16_t i = int16_t(k - 1 < 0 ? 0 : k - 1);
    palette_record* p = nullptr;
    for (palette_record* q : palette_list()) {
        if (std::find(q->groups.begin(), q->groups.end(), g) != q->groups.end()) p = q;
        for (palette_state* s : q->states)
            if (std::find(s->groups.begin(), s->groups.end(), g) != s->groups.end()) p = q;
    }
    if (!p) return;
    // A chosen button tells by its state number which list to use; without one, the group's
    // presence in the palette's own list decides. Otherwise the buttons are sought in the current
    // state, and a null list makes move_choice fail.
    const std::vector<palette_object*>* objects =
        (g->chosen_button ? g->chosen_button->state_number == 0 : std::find(p->groups.begin(), p->groups.end(), g) != p->groups.end())
            ? &p->objects
            : (p->current ? &p->current->objects : nullptr);
    // When no button has the wanted number, the group falls back to its first button.
    if (!move_choice(g, i, objects, false, now)) move_choice(g, 0, objects, false, now);
}

void refresh_slider(int16_t n, bool now) {
    palette_object* o = registered_object(8, n);
    if (!o) return;
    // A slider of a state not shown keeps its place but draws nothing over the state that is.
    if (o->slider && o->slider->bound) {
        if (shown_now(o)) set_dialog_slider_value(o->slider, *o->slider->bound);
        else place_dialog_slider(o->slider, *o->slider->bound);
    }
    redraw(o, o->extent, now);
}

void refresh_rect_program_object(int16_t n, bool now) {
    if (palette_object* o = registered_object(7, n)) redraw(o, o->rect, now);
}

void refresh_quickdraw_rect(int16_t n, bool now) {
    if (palette_object* o = registered_object(20, n)) redraw(o, o->rect, now);
}

void refresh_popup(int16_t n, bool now) {
    if (palette_object* o = registered_object(9, n)) redraw(o, o->extent, now);
}

void refresh_narrow_slider(int16_t n, bool now) {
    palette_object* o = registered_object(22, n);
    value_proc value = table_entry(binding_tables().narrow_slider_value, n);
    if (!o || !value) return;
    // A played value may lie outside the steps: the nearest step shows it.
    const int16_t step = std::clamp<int16_t>(value(), 0, int16_t(std::max<int16_t>(o->state_count - 1, 0)));
    if (step == o->run_words[0]) return;
    o->run_words[0] = step;
    redraw(o, o->extent, now);
}

void set_two_state_button(int16_t n, bool on, bool now) {
    palette_object* o = registered_object(6, n);
    // A button already in the wanted position is left alone, which saves a redraw on repeated
    // calls.
    if (!o || (o->on != 0) == on) return;
    o->on = on ? 1 : 0;
    o->raised = on ? 0 : 1;
    o->highlighted = on ? 1 : 0;
    redraw(o, o->extent, now);
}

void set_check_box(int16_t n, int16_t checked, bool now) {
    palette_object* o = registered_object(23, n);
    // Any nonzero argument counts as checked and is stored as 1, so 2 on a box already checked
    // changes nothing.
    if (!o || o->checked == (checked != 0)) return;
    o->checked = checked ? 1 : 0;
    redraw(o, o->extent, now);
}

void refresh_text_object(int16_t n, bool now) {
    palette_object* o = registered_object(11, n);
    text_format_proc format = table_entry(binding_tables().text_format, n);
    if (!o || !format) return;
    format(o->label);
    // The length byte is capped at 63 before the text is measured. Font and size are set ahead of
    // the shortening because widths depend on them, then put back to font 0, size 12.
    if (o->label[0] > 63) o->label[0] = 63;
    TextFont(o->alternate_font ? 4 : 3);
    TextSize(9);
    truncate_pstr_with_ellipsis(o->label, int16_t(o->rect.right - o->rect.left));
    TextFont(0);
    TextSize(12);
    redraw(o, o->extent, now);
}

void refresh_masked_24bit_object(int16_t n, bool now) {
    palette_object* o = registered_object(1, n);
    object_proc fill = table_entry(binding_tables().masked_fill, n);
    if (!o || !fill) return;
    // The fill procedure may move rect3, so the old place is kept and redrawn as well as the new
    // one; otherwise the former image would stay on screen.
    const Rect before = o->rect3;
    fill(o);
    redraw(o, before, now);
    redraw(o, o->rect3, now);
    redraw(o, o->rect, now);
    Rect u = o->rect;
    // An empty rect3 is left out, since its coordinates could stretch the union. With rect
    // spanning 10 to 40 and rect3 30 to 60 from left to right, the extent spans 10 to 60.
    if (o->rect3.bottom > o->rect3.top) {
        u.top = std::min(u.top, o->rect3.top);
        u.left = std::min(u.left, o->rect3.left);
        u.bottom = std::max(u.bottom, o->rect3.bottom);
        u.right = std::max(u.right, o->rect3.right);
    }
    o->extent = u;
}

void enable_push_button(int16_t n, bool now) {
    palette_object* o = registered_object(12, n);
    // `up` and `dimmed` are kept as opposites; the early return needs both to be right already, so
    // a button with only one of them set is still corrected.
    if (!o || (o->up && !o->dimmed)) return;
    o->up = 1;
    o->dimmed = 0;
    redraw(o, o->extent, now);
}

void disable_push_button(int16_t n, bool now) {
    palette_object* o = registered_object(12, n);
    if (!o || (!o->up && o->dimmed)) return;
    o->up = 0;
    o->dimmed = 1;
    redraw(o, o->extent, now);
}

// Marks or unmarks the objects of one state that share the set number g, gathering their extents
// into one rectangle so that a single redraw covers them. A g of -1 means no set and changes
// nothing.
void mark_flat_colour_group(palette_state* s, int16_t g, int16_t split, bool mark, bool now) {
    if (!s || g == -1) return;
    Rect u{};
    bool any = false;
    for (palette_object* o : s->objects) {
        if (o->hilite_set != g) continue;
        if (mark)
            o->flags |= object_marked;
        else
            o->flags &= ~uint32_t(object_marked);
        // Only kind 18 objects carry a split; unmarking resets it to -1.
        if (o->kind == 18) o->split = mark ? split : -1;
        if (!any) {
            u = o->extent;
            any = true;
        } else {
            u = Rect{std::min(u.top, o->extent.top), std::min(u.left, o->extent.left),
                     std::max(u.bottom, o->extent.bottom), std::max(u.right, o->extent.right)};
        }
    }
    // Without `now` the flags change but nothing is invalidated, so a caller that passes false has
    // to get the state redrawn itself.
    if (now && any && s->palette && s->palette->current == s) redraw_palette_rect(s->palette, &u);
}

void set_palette_state(palette_record* p, int16_t n, bool bring_to_front) {
    if (!p) return;
    compact_and_restore_reserve();
    // State 1 of the colour palette stands for whichever of three states the preferences select:
    // bits of 0x20 give mode 1 and state 6, 0x40 gives mode 2 and state 7, anything else stays at
    // state 1.
    if (p == palette_table_entry(colour_palette) && n == 1) {
        draw_color_triangle();
        const int mode = (prefs().prefs_flags & 0x60) >> 5;
        n = mode == 1 ? 6 : mode == 2 ? 7 : 1;
    }
    if (p->current)
        for (palette_object* o : p->current->objects)
            if (o->kind == 21 && o->control) HideControl(o->control);
    // Invalidated here at the old size and again at the end at the new size, so both the area
    // being left and the area being gained are repainted.
    invalidate_window(p);
    if (bring_to_front && p->window) select_app_window(p->window);
    palette_state* found = nullptr;
    if (n != 0) {
        for (palette_state* s : p->states)
            if (s->number == n) found = s;
        if (!found) return;
    }
    // The number and the pointer change together, before the title is set, because
    // set_palette_title reads both. State 0 has a null pointer.
    p->current_state = n;
    p->current = found;
    if (p->window) peek(p->window)->spareFlag = !p->height_flag;
    set_palette_title(p);
    size_palette_window(p, true);
    // Controls belong to the window, not to a state, so those of the state left were hidden above
    // and those of the new one are shown once the window has its size.
    if (found)
        for (palette_object* o : found->objects)
            if (o->kind == 21 && o->control) ShowControl(o->control);
    invalidate_window(p);
}

// Builds the title from the palette's own name, followed after a colon by the state's name while a
// state is shown. The palette with id 2 shows the current variant's name instead, in state 0 too.
// A negative id leaves the title untouched.
void set_palette_title(palette_record* p) {
    if (!p || !p->window || p->id < 0) return;
    unsigned char title[256];
    auto join = [&](const unsigned char* a, const unsigned char* b) {
        char text[160];
        // The buffer limits the joined text to 159 characters, so two names of 100 each lose their
        // end but still fit the title and its length byte.
        std::snprintf(text, sizeof text, "%.*s:%.*s", a[0], reinterpret_cast<const char*>(a + 1), b[0],
                      reinterpret_cast<const char*>(b + 1));
        const size_t n = std::strlen(text);
        title[0] = uint8_t(n);
        std::memcpy(title + 1, text, n);
    };
    const unsigned char* variant = variant_library().current_variant_name;
    if (p->current_state == 0 || !p->current) {
        if (p->id == 2)
            join(p->title, variant);
        else
            std::memcpy(title, p->title, size_t(p->title[0]) + 1);
    } else {
        join(p->title, p->id == 2 ? variant : p->current->name);
    }
    SetWTitle(p->window, title);
}

void toggle_palette_closed(palette_record* p) {
    if (!p || palette_list().empty()) return;
    compact_and_restore_reserve();
    // `closed` is a reference, so the same steps flip either the palette's own flag or that of its
    // current state.
    auto toggle = [&](uint8_t& closed, int16_t width, int16_t closed_height, int16_t height) {
        if (closed) {
            closed = 0;
            if (p->window) {
                peek(p->window)->spareFlag = true;
                size_floating_window(p->window, width, height, true);
                // Only the strip gained by opening needs painting: from a closed height of 40 to a
                // full height of 200, rows 40 to 200.
                Rect band{closed_height, 0, height, width};
                invalidate_palette_rect(p, &band);
            }
        } else {
            closed = 1;
            if (p->window) {
                peek(p->window)->spareFlag = false;
                size_floating_window(p->window, width, closed_height, true);
            }
        }
    };
    if (p->current_state == 0) {
        // A palette with a first height switches between its two heights. One without goes to the
        // state picked by its selecting radio group, index 2 giving state 3; if there is no such
        // group, state 0 is set again.
        if (p->first_height > 0) {
            toggle(p->height_flag, p->width, p->first_height, p->second_height);
            return;
        }
        for (radio_group* g : p->groups)
            if (g->inset & group_selects_state) {
                set_palette_state(p, int16_t(g->chosen_index + 1), true);
                return;
            }
        set_palette_state(p, 0, true);
        return;
    }
    if (p->current_state >= drawer_open_state) close_drawer(p, p->current_state == drawer_open_state);
    // Read after close_drawer, so the steps below act on the state the palette has by then.
    palette_state* s = p->current;
    if (!s) return;
    // A state without a closed height cannot shrink, so the palette returns to state 0 instead.
    if (s->closed_height == 0) {
        set_palette_state(p, 0, true);
        return;
    }
    toggle(s->closed, s->width, s->closed_height, s->height);
    if (p->window) select_app_window(p->window);
}

// Finds the button at an index counted from 0, searching the list that holds the group's chosen
// button. With no chosen button there is no list, so the result is null; that also means the alert
// below can rely on chosen_button. A number not found raises the alert and yields the chosen
// button.
palette_object* radio_group_button(radio_group* g, int16_t index) {
    if (!g) return nullptr;
    const int16_t number = int16_t(g->first_object + index);
    if (g->chosen_button && g->chosen_button->number == number) return g->chosen_button;
    const std::vector<palette_object*>* objects = list_holding(g->chosen_button);
    if (!objects) return nullptr;
    palette_object* b = find_number(*objects, number);
    if (!b) {
        text_alert(g->chosen_button->state_number == 0 ? "RB object could not be found in standard state"
                                                       : "RB object could not be found in palette state");
        b = g->chosen_button;
    }
    return b;
}

void get_radio_button_icon(int16_t n, int16_t k, Handle* icon, int16_t* value) {
    // Results are cleared first, so a caller finds null and 0 when there is no button. Either
    // pointer may be null.
    if (icon) *icon = nullptr;
    if (value) *value = 0;
    palette_object* b = radio_group_button(registered_group(n), k);
    if (!b) return;
    // This is the button's own handle, not a copy, so the caller must not dispose of it while the
    // button uses it.
    if (icon) *icon = b->pictures[0];
    if (value) *value = b->picture_ids[0];
}

void swap_radio_button_icon(int16_t n, int16_t k, Handle icon, int16_t value, Handle* old_icon, int16_t* old_value) {
    if (old_icon) *old_icon = nullptr;
    if (old_value) *old_value = 0;
    palette_object* b = radio_group_button(registered_group(n), k);
    if (!b) return;
    // The old handle is handed back, not disposed of, and must be read before the new one
    // overwrites it; passing it in again later restores the former icon.
    if (old_icon) *old_icon = b->pictures[0];
    if (old_value) *old_value = b->picture_ids[0];
    b->pictures[0] = icon;
    b->picture_ids[0] = value;
    invalidate_palette_rect(b->palette, &b->rect);
}
