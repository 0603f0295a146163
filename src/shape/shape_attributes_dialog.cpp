/*
 * Runs a modal dialog that edits either the targeted shapes or the defaults for new ones. The
 * shared working attribute set is loaded first; the swatches, sliders, boxes and figures then
 * change one field of it, and apply_everywhere pushes that attribute to the targets held in ds. ds
 * sits at file scope because the slider procedures, the item drawer and the event filter are
 * handed no state of their own. Its copies of the shapes serve both endings: Cancel writes them
 * back, OK feeds them to undo. The sliders are bound to ds.values by address, so they have to be
 * disposed before ds is reset.
 */
#include "shape/shape_attributes_dialog.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "colour/colour_editing.h"
#include "colour/current_colors.h"
#include "floater/floater_services.h"
#include "palette/dialog_slider.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "shape/shape_attributes.h"
#include "shape/shape_node.h"
#include "shape/shape_settings_dialog.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/floating_windows.h"

namespace {

// Item numbers shared by both dialog layouts. Caps (6 to 8), joins (9 to 11) and rules (17 and 18)
// are consecutive runs, so a choice's value is its item minus the first of its run, and range
// tests tell the runs apart.
enum : int16_t {
    item_stroke_swatch = 3,
    item_stroke_box = 4,
    item_stroke_opacity = 5,
    item_first_cap = 6,
    item_first_join = 9,
    item_stroke_width = 12,
    item_miter = 13,
    item_fill_swatch = 14,
    item_fill_box = 15,
    item_fill_opacity = 16,
    item_first_rule = 17,
    item_flatness = 19,
    item_name = 20,
    item_set_default = 21,
};
// String list whose first entry fills the name field when the targets' names differ.
constexpr int16_t kTextList = 3026;

// What a target held when the dialog opened, to put back on Cancel.
struct saved_target {
    // Not owned. The shape has to outlive the dialog, since both Cancel and OK write through this
    // pointer.
    shape_node* shape;
    // A copy of the whole node, but only the fields listed in put_attributes are read back from
    // it; its links go stale and must not be used.
    shape_node before;
};

// State of one run. It is assigned afresh once the dialog exists and again on the way out, so no
// shape pointers linger between runs.
struct dialog_state {
    DialogPtr dialog = nullptr;
    bool defaults = false;
    std::vector<cruiser*> items;      // the targets as chosen
    std::vector<saved_target> saved;  // their shapes' attributes
    // Attributes touched during this run; on OK the array goes to the recorder.
    bool present[attr_count] = {};
    // Indexed like kSliderItems. The sliders hold addresses into this array.
    Fixed values[5] = {};             // the sliders' 16.16 values
    dialog_slider* sliders[5] = {};
    // The swatch that receives colours picked elsewhere while the dialog runs.
    int16_t current_swatch = item_fill_swatch;
    uint32_t last_click = 0;
    int16_t last_item = 0;
    uint32_t seen_colour = 0;  // the current colour as the dialog last knew it
};
dialog_state ds;

// This order is also the index into ds.values, ds.sliders and the tables in make_sliders, and the
// change procedures use its positions as literals. Reordering it means changing all of them
// together.
constexpr int16_t kSliderItems[5] = {item_stroke_opacity, item_stroke_width, item_miter, item_fill_opacity, item_flatness};

// Walks groups to any depth and hands over only shapes; other item types are skipped. A null next
// means the group's list was never started, so it is treated as empty.
template <typename F>
void for_each_leaf_shape(cruiser* item, F&& f) {
    if (item->type == cruiser_group) {
        if (!item->children.next) return;
        for (list_node* n = item->children.next; n != &item->children; n = n->next)
            for_each_leaf_shape(reinterpret_cast<cruiser*>(n), f);
    } else if (item->type == cruiser_shape) {
        f(as_shape(item));
    }
}

// A selected group is taken whole and not entered, so nothing inside it is collected a second
// time. An unselected group is searched only while open, so a selected shape within a closed one
// is not a target.
void collect_targets(list_node* head, std::vector<cruiser*>& out) {
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->selected) out.push_back(c);
        else if (c->type == cruiser_group && c->open) collect_targets(&c->children, out);
    }
}

// Marks the attribute as touched, then pushes it from the working set to the targets. When editing
// defaults there are no targets: the working set alone holds the change until it is stored.
void apply_everywhere(shape_attribute which) {
    ds.present[which] = true;
    if (ds.defaults) return;
    for (cruiser* c : ds.items) apply_attribute(c, which);
}

void draw_choice(const Rect& box, int16_t item) {
    // Small figures of each choice: caps on a thick stub, joins on a corner, two rings.
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PenNormal();
    const int16_t cx = int16_t((box.left + box.right) / 2), cy = int16_t((box.top + box.bottom) / 2);
    if (item < item_first_join) {
        // Caps 0 and 1 end the stub at the centre, cap 2 runs 4 pixels further, and cap 1 adds a
        // circle of radius 4 around the end. In a box from 0 to 20 the stub spans 3 to 10, or 3 to
        // 14 for cap 2.
        const int cap = item - item_first_cap;
        Rect stub{int16_t(cy - 4), int16_t(box.left + 3), int16_t(cy + 4), int16_t(cx + (cap == 2 ? 4 : 0))};
        PaintRect(&stub);
        if (cap == 1) {
            Rect end{int16_t(cy - 4), int16_t(cx - 4), int16_t(cy + 4), int16_t(cx + 4)};
            PaintOval(&end);
        }
    } else if (item < item_stroke_width) {
        // The pen hangs below and to the right of the path, so ending 8 short of the right edge
        // leaves the same 4 pixel gap as on the left.
        PenSize(4, 4);
        MoveTo(int16_t(box.left + 4), int16_t(box.bottom - 6));
        LineTo(cx, int16_t(box.top + 5));
        LineTo(int16_t(box.right - 8), int16_t(box.bottom - 6));
        PenNormal();
    } else {
        Rect outer = box, inner = box;
        InsetRect(&outer, 3, 3);
        InsetRect(&inner, 9, 9);
        PaintOval(&outer);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(item == item_first_rule ? &white : &black);
        PaintOval(&inner);
        RGBForeColor(&black);
    }
}

// Gives the item to be framed as the current choice, or 0, which matches no item, when the targets
// disagree. A join of 2 gives 9 + 2 = 11.
int16_t chosen(int16_t first) {
    const working_attribute_set& w = working_attributes();
    if (first == item_first_cap) return w.uniform[attr_cap] ? int16_t(first + w.cap) : 0;
    if (first == item_first_join) return w.uniform[attr_join] ? int16_t(first + w.join) : 0;
    return w.uniform[attr_even_odd] ? int16_t(first + w.even_odd) : 0;
}

// Serves both as the draw procedure installed for the user items and as the painter behind redraw.
// It reads the working set, so a change has to be stored there before the item is redrawn.
void draw_attribute_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    const working_attribute_set& w = working_attributes();
    const RGBColor black{0, 0, 0};
    if (item == item_stroke_swatch || item == item_fill_swatch) {
        const bool stroke = item == item_stroke_swatch;
        EraseRect(&box);
        if (w.uniform[stroke ? attr_stroke_colour : attr_fill_colour]) {
            const RGBColor c = swatch_rgb(stroke ? w.stroke_colour : w.fill_colour);
            RGBForeColor(&c);
            PaintRect(&box);
        } else {
            // Not the same in every target: crossed out.
            RGBForeColor(&black);
            MoveTo(box.left, box.top);
            LineTo(int16_t(box.right - 1), int16_t(box.bottom - 1));
            MoveTo(box.left, int16_t(box.bottom - 1));
            LineTo(int16_t(box.right - 1), box.top);
        }
        RGBForeColor(&black);
        FrameRect(&box);
        // The ring lies outside the swatch, leaving one pixel between them. A swatch that is not
        // current gets it in white, which wipes out an earlier highlight.
        Rect ring = box;
        InsetRect(&ring, -3, -3);
        const RGBColor highlight{0xFFFF, 0xB4B4, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(item == ds.current_swatch ? &highlight : &white);
        PenSize(2, 2);
        FrameRect(&ring);
        PenNormal();
        RGBForeColor(&black);
        return;
    }
    for (int i = 0; i < 5; ++i)
        if (item == kSliderItems[i]) {
            update_dialog_slider(ds.sliders[i]);
            return;
        }
    EraseRect(&box);
    draw_choice(box, item);
    // Finds the run this item belongs to, so that chosen can compare it with that run's value.
    const int16_t first = item < item_first_join ? item_first_cap : item < item_stroke_width ? item_first_join : item_first_rule;
    if (chosen(first) == item) {
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        FrameRect(&box);
        RGBForeColor(&black);
    }
}

// Grows the erased area by 4 pixels to take in the swatch ring, which reaches 3 beyond the box.
// The port is left set to the dialog, so a caller that needs another port has to restore it.
void redraw(int16_t item) {
    SetPort(ds.dialog);
    Rect box = dialog_item_box(ds.dialog, item);
    InsetRect(&box, -4, -4);
    EraseRect(&box);
    draw_attribute_item(ds.dialog, item);
}

void set_check(int16_t item, bool on) {
    if (Handle h = dialog_item_handle(ds.dialog, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}

// The sliders' change procedures: the bound value into the working set, then the targets.
void stroke_opacity_changed() {
    // The slider reaches 65536, which would wrap to 0 in the 16-bit field, so the top end is held
    // at 0xFFFF.
    working_attributes().stroke_opacity = ds.values[0] >= 0xFFFF ? 0xFFFF : uint16_t(ds.values[0]);
    apply_everywhere(attr_stroke_opacity);
}
void stroke_width_changed() {
    working_attributes().stroke_width = ds.values[1];
    apply_everywhere(attr_stroke_width);
}
void miter_changed() {
    working_attributes().miter_limit = ds.values[2];
    apply_everywhere(attr_miter_limit);
}
void fill_opacity_changed() {
    working_attributes().fill_opacity = ds.values[3] >= 0xFFFF ? 0xFFFF : uint16_t(ds.values[3]);
    apply_everywhere(attr_fill_opacity);
}
void flatness_changed() {
    working_attributes().flatness = ds.values[4];
    apply_everywhere(attr_flatness);
}

// Writes a Pascal string: the characters start at text + 1 and snprintf's count becomes the length
// byte. Adding half a unit rounds to the nearest percent, so one step of 655 gives (65500 + 32768)
// >> 16 = 1, shown as "1%".
void percent_text(Fixed v, unsigned char* text) {
    text[0] = uint8_t(std::snprintf(reinterpret_cast<char*>(text + 1), 20, "%d%%", int((int64_t(v) * 100 + 32768) >> 16)));
}
void decimal_text(Fixed v, unsigned char* text) {
    text[0] = uint8_t(std::snprintf(reinterpret_cast<char*>(text + 1), 20, "%4.1f", v / 65536.0));
}
// Rounds halves up: 2.5 is 163840, and adding 32768 before the shift gives 3.
void whole_text(Fixed v, unsigned char* text) {
    text[0] = uint8_t(std::snprintf(reinterpret_cast<char*>(text + 1), 20, "%d", int((v + 32768) >> 16)));
}

void make_sliders() {
    const working_attribute_set& w = working_attributes();
    const bool uniform[5] = {w.uniform[attr_stroke_opacity], w.uniform[attr_stroke_width], w.uniform[attr_miter_limit],
                             w.uniform[attr_fill_opacity], w.uniform[attr_flatness]};
    // Undoes the clamp of the opacity procedures: a stored 0xFFFF becomes 65536, so a fully opaque
    // target puts the slider at its very end.
    const Fixed shown[5] = {w.stroke_opacity == 0xFFFF ? 65536 : Fixed(w.stroke_opacity), w.stroke_width,
                            w.miter_limit, w.fill_opacity == 0xFFFF ? 65536 : Fixed(w.fill_opacity), w.flatness};
    const Fixed maximum[5] = {65536, 50 << 16, 50 << 16, 65536, 100 << 16};
    // In 16.16 these are about 0.01 for the opacities, 0.1 for width and miter, and 1 for
    // flatness.
    const Fixed step[5] = {655, 6554, 6554, 655, 65536};
    const slider_change_proc change[5] = {stroke_opacity_changed, stroke_width_changed, miter_changed,
                                          fill_opacity_changed, flatness_changed};
    const slider_readout_proc readout[5] = {percent_text, decimal_text, decimal_text, percent_text, whole_text};
    const char* labels[5] = {"Opacity", "Width", "Miter", "Opacity", "Flatness"};
    // The label width is shared state, so it is cleared before this dialog's labels are measured,
    // and all of them are measured before the first slider is made.
    slider_label_width() = 0;
    for (const char* label : labels) measure_slider_text(label);
    for (int i = 0; i < 5; ++i) {
        // Where the targets differ the slider starts at 0. That is display only: the shapes keep
        // their own values until the change procedure runs.
        ds.values[i] = uniform[i] ? shown[i] : 0;
        const Rect box = dialog_item_box(ds.dialog, kSliderItems[i]);
        ds.sliders[i] = new_item_slider(ds.dialog, box, labels[i], 0, maximum[i], &ds.values[i], change[i], readout[i],
                                        step[i]);
    }
}

// Clears each pointer after disposal, so a second call finds nothing to do.
void dispose_sliders() {
    for (dialog_slider*& s : ds.sliders) {
        if (s) dispose_dialog_slider(s);
        s = nullptr;
    }
}

// A single click makes the swatch current and publishes its colour as the current colour; a second
// click on the same swatch within the double-click time opens the picker instead.
void swatch_hit(int16_t item) {
    working_attribute_set& w = working_attributes();
    const bool stroke = item == item_stroke_swatch;
    const uint32_t now = TickCount();
    // The unsigned difference stays right when the tick count wraps. last_item starts at 0, which
    // is no swatch, so the first click of a run can't count as a double.
    const bool double_click = item == ds.last_item && now - ds.last_click <= GetDblTime();
    ds.last_item = item;
    ds.last_click = now;
    const int16_t was = ds.current_swatch;
    ds.current_swatch = item;
    uint32_t& colour = stroke ? w.stroke_colour : w.fill_colour;
    if (double_click) {
        // The picker writes straight into the working set. When it returns false, nothing is
        // applied.
        if (pick_swatch_colour(&colour)) {
            w.uniform[stroke ? attr_stroke_colour : attr_fill_colour] = true;
            apply_everywhere(stroke ? attr_stroke_colour : attr_fill_colour);
        }
    } else {
        current_colors().current_color = colour;
        // Keeps attributes_filter from taking this change for a palette choice. Without it, merely
        // clicking a mixed swatch would paint its colour onto every target.
        ds.seen_colour = colour;
        color_changed();
    }
    // Both are redrawn so that the old swatch loses its highlight and the new one gains it.
    redraw(was);
    redraw(item);
}

// A colour chosen in the colour palette while the dialog runs goes to the current swatch and
// to the targets at once.
Boolean attributes_filter(DialogPtr d, EventRecord* e, int16_t* hit) {
    // The event is handled first, so a colour change made while handling it is noticed in the same
    // call.
    const Boolean taken = dialog_background_filter(d, e, hit);
    const uint32_t now = current_colors().current_color;
    // Palette picks are found by comparison, not by a message, so picking the colour that is
    // already current changes nothing.
    if (now != ds.seen_colour) {
        ds.seen_colour = now;
        working_attribute_set& w = working_attributes();
        const bool stroke = ds.current_swatch == item_stroke_swatch;
        (stroke ? w.stroke_colour : w.fill_colour) = now;
        w.uniform[stroke ? attr_stroke_colour : attr_fill_colour] = true;
        apply_everywhere(stroke ? attr_stroke_colour : attr_fill_colour);
        // redraw switches ports, and this runs in the middle of ModalDialog, so the port is put
        // back afterwards.
        GrafPtr saved;
        GetPort(&saved);
        SetPort(d);
        redraw(ds.current_swatch);
        SetPort(saved);
    }
    return taken;
}

void toggle(int16_t item) {
    working_attribute_set& w = working_attributes();
    const bool stroke = item == item_stroke_box;
    uint8_t& value = stroke ? w.stroke : w.fill;
    // A reference: the old flag has to be read for the new value before it is set.
    bool& uniform = w.uniform[stroke ? attr_stroke : attr_fill];
    value = uniform ? uint8_t(!value) : 1;  // from a mixed state it becomes on
    uniform = true;
    set_check(item, value);
    apply_everywhere(stroke ? attr_stroke : attr_fill);
}

// Stores the item's distance from the start of its run, so item 11 sets join 2 and item 18 sets
// even_odd 1.
void choose(int16_t item) {
    working_attribute_set& w = working_attributes();
    int16_t first;
    shape_attribute which;
    if (item < item_first_join) {
        first = item_first_cap, which = attr_cap, w.cap = uint16_t(item - first);
    } else if (item < item_stroke_width) {
        first = item_first_join, which = attr_join, w.join = uint16_t(item - first);
    } else {
        first = item_first_rule, which = attr_even_odd, w.even_odd = uint8_t(item - first);
    }
    w.uniform[which] = true;
    apply_everywhere(which);
    const int16_t count = first == item_first_rule ? 2 : 3;
    // The whole run is redrawn because the previous choice has to lose its red frame.
    for (int16_t i = first; i < first + count; ++i) redraw(i);
}

// The attributes a shape holds, put back from a copy.
void put_attributes(shape_node* s, const shape_node& from) {
    // The flags word also carries the fill and stroke composite methods, so they return with it.
    // Bounds are not among the fields put back; after a change of stroke width they have to be
    // computed again.
    s->shape_flags = from.shape_flags;
    s->cap_join = from.cap_join;
    s->fill_colour = from.fill_colour;
    s->stroke_colour = from.stroke_colour;
    s->stroke_width = from.stroke_width;
    s->miter_limit = from.miter_limit;
    s->flatness = from.flatness;
    s->fill_opacity = from.fill_opacity;
    s->stroke_opacity = from.stroke_opacity;
    // The length byte and up to 32 characters.
    std::memcpy(s->node.name, from.node.name, 33);
}

// The dialog's changes as one undo step: every target's attributes from before the dialog.
void save_attributes_for_undo(picture* p) {
    if (ds.saved.empty() || !begin_undo(p, 35, id_set_shape_attr)) return;
    for (const saved_target& t : ds.saved) {
        const shape_node after = *t.shape;
        // The shapes already hold the new values, and the undo call is given the live node. The
        // old values are therefore put in for the length of that call and the new ones restored
        // straight after.
        put_attributes(t.shape, t.before);
        undo_save_object_attributes(&t.shape->node);
        put_attributes(t.shape, after);
    }
}

}  // namespace

// Changes reach the shapes during the modal loop, so the copies for Cancel and undo are taken
// before it starts. It also returns false, with nothing changed, when there is no document to edit
// or the dialog can't be created.
bool shape_attributes_dialog(bool defaults) {
    picture* p = current_picture;
    if (!defaults && !p) return false;
    DialogPtr d = get_new_dialog_centered(defaults ? 316 : 305, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    ds = dialog_state{};
    ds.dialog = d;
    ds.defaults = defaults;
    working_attribute_set& w = working_attributes();
    if (defaults) {
        load_default_attributes_into_working_set();
    } else {
        collect_targets(&p->node.children, ds.items);
        // Items are what attributes get applied to, but the copies are made per shape, because a
        // group's shapes may each hold different values.
        for (cruiser* c : ds.items)
            for_each_leaf_shape(c, [](shape_node* s) { ds.saved.push_back(saved_target{s, *s}); });
        // The working set outlives the dialog, so this has to be raised again before each run
        // reads its targets.
        w.first_shape = true;
        for (cruiser* c : ds.items) read_shape_attributes(c);
    }
    GrafPtr port = nullptr;
    GetPort(&port);
    SetPort(d);
    // The items painted by draw_attribute_item: swatches, sliders and choice figures. The check
    // boxes, the name field and the defaults button are left to the Dialog Manager.
    static constexpr int16_t drawn[] = {3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19};
    for (int16_t item : drawn) {
        Rect box = dialog_item_box(d, item);
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_attribute_item)), &box);
    }
    set_check(item_stroke_box, w.uniform[attr_stroke] && w.stroke);
    set_check(item_fill_box, w.uniform[attr_fill] && w.fill);
    // The stroke swatch is current for a stroked, unfilled target.
    const bool stroke_current = w.uniform[attr_stroke] && w.stroke && w.uniform[attr_stroke_width] &&
                                w.stroke_width >= 1 && !(w.uniform[attr_fill] && w.fill);
    ds.current_swatch = stroke_current ? item_stroke_swatch : item_fill_swatch;
    // Without this the filter's first call would take the colour that was already current for a
    // new choice and apply it.
    ds.seen_colour = current_colors().current_color;
    Str255 name{};
    if (w.uniform[attr_name]) std::memcpy(name, w.name, 33);
    else GetIndString(name, kTextList, 1);
    if (Handle field = dialog_item_handle(d, item_name)) SetIText(field, name);
    if (defaults) HideDItem(d, item_name);
    ShowWindow(d);
    make_sliders();
    outline_default_button(d);
    bool ok = false;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(attributes_filter, &hit);
        if (hit == 1) {
            ok = true;
            break;
        }
        // Item 2 is Cancel; a hit of zero or less ends the dialog the same way.
        if (hit == 2 || hit <= 0) break;
        SetPort(d);
        if (hit == item_stroke_swatch || hit == item_fill_swatch) {
            swatch_hit(hit);
        } else if (hit == item_stroke_box || hit == item_fill_box) {
            toggle(hit);
        } else if ((hit >= item_first_cap && hit < item_stroke_width) || hit == 17 || hit == 18) {
            choose(hit);
        } else if (hit == item_name) {
            // Typing only marks the name as touched; the text itself is read after OK.
            ds.present[attr_name] = true;
        } else if (hit == item_set_default) {
            // Takes effect at once. Cancel puts back shapes, not the defaults stored here.
            store_default_shape_attributes();
        } else {
            for (int i = 0; i < 5; ++i)
                if (hit == kSliderItems[i] && ds.sliders[i]) {
                    Point where{};
                    // Gives the position in the current port's coordinates, hence the SetPort
                    // after ModalDialog.
                    GetMouse(&where);
                    if (dialog_slider_hit(where, ds.sliders[i])) track_dialog_slider(ds.sliders[i], where);
                }
        }
    }
    // The text belongs to a dialog item, so it is fetched before the dialog is disposed.
    if (ok && !defaults) {
        Str255 text{};
        if (Handle field = dialog_item_handle(d, item_name)) GetIText(field, text);
        if (text[0] > 31) text[0] = 31;
        // The name is applied only if it was edited and the targets shared one to begin with;
        // otherwise its mark is cleared so that the recorder isn't told of a change.
        if (ds.present[attr_name] && w.uniform[attr_name]) {
            std::memcpy(w.name, text, size_t(text[0]) + 1);
            for (cruiser* c : ds.items) apply_attribute(c, attr_name);
        } else {
            ds.present[attr_name] = false;
        }
    }
    dispose_sliders();
    DisposeDialog(d);
    // A port equal to the disposed dialog must not be made current again.
    SetPort(port == d ? nullptr : port);
    if (!ok) {
        if (!defaults) {
            // Every target exactly as it was.
            for (const saved_target& t : ds.saved) {
                put_attributes(t.shape, t.before);
                // The stroke width may just have changed back, and put_attributes leaves the
                // bounds alone.
                compute_shape_bounds(t.shape);
            }
            if (p) invalidate_image_rect(p, nullptr);
        }
        ds = dialog_state{};
        return false;
    }
    if (defaults) {
        store_default_shape_attributes();
        record_set_def_shape_attr();
    } else {
        // Reads ds.saved, so it has to come before ds is reset.
        save_attributes_for_undo(p);
        p->modified = 1;
        record_set_shape_attr(ds.present);
        refresh_floater_controls(1);
    }
    adjust_menus();
    ds = dialog_state{};
    return true;
}

// Collects targets by the same rule as the dialog, so the two agree on what is edited. A selection
// that holds no shape, such as an empty group, still opens the defaults.
void open_shape_attributes() {
    picture* p = current_picture;
    // The selected shapes are edited, whichever tool selected them; with none selected, the
    // attributes of new shapes.
    bool defaults = true;
    if (p) {
        std::vector<cruiser*> targets;
        collect_targets(&p->node.children, targets);
        for (cruiser* c : targets) for_each_leaf_shape(c, [&](shape_node*) { defaults = false; });
    }
    shape_attributes_dialog(defaults);
    adjust_menus();
}
