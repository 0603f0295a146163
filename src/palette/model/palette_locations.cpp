/*
 * Saves where the palettes and a few other windows stand, and answers lookups in the record
 * start-up loaded. Saving builds a fresh record from the live palettes, then swaps it for the
 * 'PLOC' resource in the settings file. Rectangles of palettes, the colour set and the frame stack
 * are stored relative to palette_display_origin, which the matching rectangle getters add back;
 * lookups that return a whole entry leave its rectangle relative. State 0 stands for the palette
 * itself, and a torn-off palette is stored under its negated id.
 */
#include "palette/model/palette_locations.h"

#include "palette/model/palette_location_record.h"

#include <cstring>

#include "colour/colour_set_window.h"
#include "document/movie/frame_stack_palette.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/qt/qt_host.h"
#include "platform/resources/resources.h"
#include "shell/startup/startup.h"
#include "platform/draw/ports.h"
#include "shell/windows/window_objects.h"
#include "palette/runtime/palette_drawers.h"

namespace {

int16_t get(Handle h, Size offset) { return location_record_get(h, offset); }
void put(Handle h, Size offset, int16_t v) { location_record_put(h, offset, v); }
void put_rect(Handle h, Size offset, const Rect& r) { location_record_put_rect(h, offset, r); }
Rect get_rect(Handle h, Size offset) { return location_record_rect(h, offset); }
void write_entry(Handle h, int16_t index, const palette_location& e) { write_location_entry(h, index, e); }

bool find_entry(int16_t id, int16_t state, palette_location* e, int16_t* index = nullptr) {
    return find_location_entry(palette_locations_record(), id, state, e, index);
}

Rect global_port_rect(WindowPtr w) {
    GrafPtr saved;
    GetPort(&saved);
    // LocalToGlobal works in the current port, so w is made current and the caller's port put back
    // afterwards.
    SetPort(w);
    Rect r = w->portRect;
    Point corner{r.top, r.left};
    LocalToGlobal(&corner);
    SetPort(saved);
    const Point o = palette_display_origin();
    // Moves the rectangle so its corner lands on the global point less the origin. A port
    // rectangle of top 0, left 0, bottom 200, right 80 with its corner at v 100, h 50 becomes 100,
    // 50, 300, 130.
    OffsetRect(&r, int16_t(corner.h - r.left - o.h), int16_t(corner.v - r.top - o.v));
    return r;
}

void fill_slots(const drawer_record* d, palette_location* e) {
    e->has_drawer = d ? 1 : 0;
    if (!d) return;
    for (const drawer_item* item : d->items) {
        if (!item->bound()) continue;
        const int16_t n = item->number();
        if (n < 0 || n >= drawer_slot_count) continue;  // no slot beyond the fifth
        // Column 0 holds the item shown, column 1 the highlight of its button (0 without one),
        // column 2 the first of bytes_a. The other columns are not set here.
        e->slots[n][0] = item->shown_item();
        e->slots[n][1] = item->bound_button ? item->bound_button->highlighted : 0;
        e->slots[n][2] = item->bytes_a[0];
    }
}

}  // namespace

// Returned by reference, so a caller can replace the handle itself.
Handle& palette_locations_record() { return startup().palette_locations; }

void get_saved_main_window_rect(Handle h, Rect* r) {
    *r = Rect{0, 0, 0, 0};
    if (!h || !*h || GetHandleSize(h) < palette_locations_header) return;
    *r = get_rect(h, 4);
}

void get_saved_color_set_rect(Rect* r, int16_t* shown) {
    Handle h = palette_locations_record();
    // Without a usable record both outputs keep what the caller put in them, unlike
    // get_saved_main_window_rect, which zeroes its rectangle first.
    if (!h || GetHandleSize(h) < palette_locations_header) return;
    *r = get_rect(h, 12);
    const Point o = palette_display_origin();
    OffsetRect(r, o.h, o.v);
    if (shown) *shown = get(h, 20);
}

void get_saved_frame_stack_rect(Rect* r) {
    Handle h = palette_locations_record();
    if (!h || GetHandleSize(h) < palette_locations_header) return;
    *r = get_rect(h, 22);
    const Point o = palette_display_origin();
    OffsetRect(r, o.h, o.v);
}

bool lookup_palette_location(int16_t id, palette_location* e) { return find_entry(id, 0, e); }
bool lookup_state_location(int16_t id, int16_t state, palette_location* e) { return find_entry(id, state, e); }

bool lookup_palette_location_rect(int16_t id, Rect* r) {
    palette_location e;
    // A palette stored as torn off is not found under its positive id; palette 3 would need -3.
    if (!find_entry(id, 0, &e)) return false;
    *r = e.rect;
    const Point o = palette_display_origin();
    OffsetRect(r, o.h, o.v);
    return true;
}

const uint8_t* saved_drawer_slots(int16_t id, int16_t state) {
    int16_t index;
    if (!find_entry(id, state, nullptr, &index)) return nullptr;
    // Points into the handle's block at the entry's slots, so it holds only until the record is
    // moved, resized or disposed of. Index 2 with 106-byte entries lies 212 + 22 = 234 bytes past
    // the header.
    return reinterpret_cast<const uint8_t*>(*palette_locations_record() + palette_locations_header +
                                            index * palette_location_entry_size + 22);
}

Point palette_display_origin() { return Point{0, 0}; }

int16_t palette_locations_id(int16_t width, int16_t height) {
    // A 640-wide screen of another height is told apart by that height: 640 x 480 gives 642, 640 x
    // 870 gives 872, 1024 x 768 gives 1026.
    return int16_t(((width == 640 && height != 480) ? height : width) + 2);
}

Handle build_palette_locations() {
    std::vector<palette_record*>& list = palette_list();
    if (list.empty()) return nullptr;
    int16_t count = 0;
    // An upper bound for the allocation: one entry for a torn-off palette, otherwise one plus its
    // states. Palettes without a window and open-drawer states are skipped later, so fewer may be
    // written.
    for (palette_record* p : list) count = int16_t(count + (p->torn_off ? 1 : 1 + int(p->states.size())));
    Handle h = NewHandleClear(palette_locations_header + count * palette_location_entry_size);
    if (!h) return nullptr;
    put(h, 0, palette_locations_stored_version);
    put(h, 2, count);
    Rect main{0, 0, 0, 0};
    // A maximised main window is stored as an all-zero rectangle, the same result the getter gives
    // when there is no record.
    if (!host::main_window_maximised()) host::main_window_rect(&main);
    put_rect(h, 4, main);
    Handle saved = palette_locations_record();
    if (saved && GetHandleSize(saved) >= palette_locations_header) {
        // The colour-set window keeps what start-up read until it is opened.
        std::memcpy(*h + 12, *saved + 12, 10);
    }
    // A live window overrides the ten bytes copied above: its rectangle at 12-19 and its shown
    // word at 20.
    if (WindowPtr colour_set = colour_set_window()) {
        put_rect(h, 12, global_port_rect(colour_set));
        put(h, 20, peek(colour_set)->visible ? 1 : 0);
    }
    // The frame stack palette's top-left, as a 100 x 100 rectangle.
    const Point o = palette_display_origin();
    const Point frames = frame_stack_palette_place();
    put_rect(h, 22, Rect{int16_t(frames.v - o.v), int16_t(frames.h - o.h), int16_t(frames.v + 100 - o.v),
                         int16_t(frames.h + 100 - o.h)});
    int16_t index = 0;
    for (palette_record* p : list) {
        if (!p->window) continue;
        const Rect rect = global_port_rect(p->window);
        const int16_t shown = peek(p->window)->visible ? 1 : 0;
        if (p->torn_off) {
            palette_location e;
            palette_state* s = p->current;
            // An open drawer is saved as the state it closes to.
            if (s && s->number >= drawer_open_state)
                for (palette_state* q : p->states)
                    if (q->number + drawer_open_state == s->number) s = q;
            // The negated id keeps this entry apart from those of an attached palette, and one
            // entry is enough because just the current state is saved.
            e.id = int16_t(-p->id);
            e.state = s ? s->number : 0;
            e.torn_off = 1;
            e.closed = s ? s->closed : 0;
            e.shown = shown;
            e.rect = rect;
            fill_slots(s ? s->drawer : nullptr, &e);
            write_entry(h, index++, e);
            continue;
        }
        palette_location e;
        e.id = p->id;
        e.closed = p->height_flag;
        e.shown = shown;
        e.rect = rect;
        e.current_state = p->current_state;
        // An open-drawer number has no entry of its own, so the state number held by the open
        // drawer is stored instead.
        if (p->current_state >= drawer_open_state && p->open_drawer) e.current_state = p->open_drawer->state_number;
        fill_slots(p->drawer, &e);
        write_entry(h, index++, e);
        for (palette_state* s : p->states) {
            if (s->number >= drawer_open_state) continue;  // an open drawer is no state of its own
            palette_location se;
            se.id = p->id;
            se.state = s->number;
            se.closed = s->closed;
            se.shown = shown;
            se.rect = rect;
            fill_slots(s->drawer, &se);
            write_entry(h, index++, se);
        }
    }
    // Replaces the upper bound with the entries really written, then trims the unused tail to
    // match.
    put(h, 2, index);
    SetHandleSize(h, palette_locations_header + index * palette_location_entry_size);
    return h;
}

namespace {

// Puts the record of the live palettes into the settings file in place of the one there.
void write_palette_locations(bool to_disk) {
    // Must come before the old resource goes, because the build copies the colour-set fields from
    // the loaded record. If it fails, the settings file is left as it was.
    Handle h = build_palette_locations();
    if (!h) return;
    startup_state& st = startup();
    UseResFile(st.main_data_file);
    const int16_t id = int16_t(st.palette_layout_width + 2);
    // With loading off, the old resource can be found without reading its data. Loading has to be
    // switched on again at once, as the setting is global.
    SetResLoad(false);
    Handle old = Get1Resource(four_cc("PLOC"), id);
    SetResLoad(true);
    if (old) {
        // The loaded record may be this very resource, and the shared handle must not outlive the
        // block freed below. Lookups then find nothing until a record is put back.
        if (old == st.palette_locations) st.palette_locations = nullptr;
        // Once removed from the map the handle is an ordinary one, which DisposeHandle may free.
        RemoveResource(old);
        DisposeHandle(old);
    }
    // A Pascal string: octal 031 is 25, the length of the text, and must change with it.
    static const unsigned char name[] = "\031Palette Default Locations";
    AddResource(h, four_cc("PLOC"), id, name);
    WriteResource(h);
    // AddResource handed h to the resource map, so it is detached before being freed, and written
    // before that so the data reaches the file.
    DetachResource(h);
    DisposeHandle(h);
    if (to_disk) UpdateResFile(st.main_data_file);
    UseResFile(st.app_resource_file);
}

}  // namespace

void save_palette_locations() {
    if (palette_list().empty() || host::main_window_minimised()) return;
    // Has to run before the build, which reads the palettes' current states and drawers. This path
    // does not ask for the file to be updated at once.
    close_open_drawers_for_save();
    write_palette_locations(false);
}

void save_palette_places() {
    // Before start-up has opened the settings file there is nowhere to write.
    if (palette_list().empty() || host::main_window_minimised() || startup().main_data_file <= 0) return;
    // Drawers stay open here; the build stores their closed states instead, and the settings file
    // is updated straight away.
    write_palette_locations(true);
}
