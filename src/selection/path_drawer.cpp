/*
 * Runs the drawer that shows the open path library and takes paths from it into the document.
 * Building the list brings the previews up to date, fills the front slots and settles the chosen
 * path, whose id the place button later reads. A drag goes through two calls that share
 * path_drag_size and path_drag_corner: the begin call measures the path, the drop call turns the
 * drop point into an offset. The palette reaches these functions through the tables
 * bind_path_drawer fills.
 */
#include "selection/path_drawer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "palette/model/palette_locations.h"
#include "palette/model/palette_records.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "picture/tiles/picture.h"
#include "selection/path_library.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "selection/selection_setup.h"

namespace {

constexpr ResType preview_type = four_cc("QVPI");

// Resource id shared by a path and its preview; 0 while nothing is chosen.
int16_t chosen_path_id = 0;

void store_selected_friskets() { add_friskets_to_library(); }

void open_library_button() { open_path_library_dialog(); }

// A name chosen in the drawer's pop-up becomes the drawer's chosen path, its preview lit.
void path_popup_changed() { refresh_popup_choice(path_drawer); }

}  // namespace

void build_path_drawer_list(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    if (!d) return;
    // Cleared before the library check, so that without an open library the drawer is left with no
    // items and no choice.
    free_drawer_items(d);
    chosen_path_id = 0;
    const int16_t file = selection_setup().path_library;
    if (file <= 0) return;
    // Has to run before the items are added, since they are made from the preview resources in the
    // file.
    sync_path_previews();
    const int16_t was = CurResFile();
    UseResFile(file);
    add_resource_drawer_items(d, preview_type);
    UseResFile(was);
    const int16_t slots = d->number_on_front < drawer_slot_count ? d->number_on_front : int16_t(drawer_slot_count);
    int16_t entries[drawer_slot_count][3]{};
    if (valid_saved_slots(saved, slots, d->items.size(), entries)) {
        for (int16_t slot = 0; slot < slots; ++slot) {
            // Column 0 is a place counted from 1, so a 3 shows items[2]; a nonzero column 2 marks
            // the chosen one.
            drawer_item* item = d->items[size_t(entries[slot][0] - 1)];
            show_drawer_item_in_slot(d, p, s, item, slot);
            if (entries[slot][2]) choose_path_drawer_item(d, item);
        }
    } else {
        for (int16_t slot = 0; slot < slots && size_t(slot) < d->items.size(); ++slot)
            show_drawer_item_in_slot(d, p, s, d->items[size_t(slot)], slot);
    }
    if (!chosen_path_id && !d->items.empty()) choose_path_drawer_item(d, d->items.front());
}

void choose_path_drawer_item(drawer_record*, drawer_item* item) {
    if (!item) return;
    chosen_path_id = item->shown_item();
    binding_tables().drawer_choice[path_drawer] = chosen_path_id;  // the pop-up names it
}

int16_t chosen_library_path() { return chosen_path_id; }

void place_selected_library_path() {
    const int16_t file = selection_setup().path_library;
    if (file <= 0 || !chosen_path_id) return;
    const int16_t was = CurResFile();
    UseResFile(file);
    // Only the name is needed here, so the path's data is not loaded. Loading must be turned on
    // again at once, as the switch holds for the whole Resource Manager.
    SetResLoad(false);
    Handle h = Get1Resource(four_cc("QVKT"), chosen_path_id);
    SetResLoad(true);
    Str255 name{};
    if (h) GetResInfo(h, nullptr, nullptr, name);
    UseResFile(was);
    if (h) place_library_path_by_name(name);
}

namespace {
Point path_drag_size{};
FixedPoint path_drag_corner{};  // the dragged path's stored top-left corner
}  // namespace

bool begin_library_path_drag(palette_object*, drawer_record*, drawer_item* item, Point* size) {
    picture* doc = current_picture;
    const int16_t file = selection_setup().path_library;
    if (!doc || !item || file <= 0) return false;
    const int16_t was = CurResFile();
    UseResFile(file);
    Handle h = Get1Resource(four_cc("QVKT"), item->shown_item());
    UseResFile(was);
    if (!h || !*h) return false;
    // path_bounds allocates while it reads through the bare pointer, so the block must not move.
    HLock(h);
    LongRect b{};
    const bool any = path_bounds(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), &b);
    HUnlock(h);
    ReleaseResource(h);
    if (!any) return false;
    // Edges are rounded to the nearest pixel before subtracting: 1.4 to 3.6 becomes 1 to 4, a
    // width of 3, where rounding the difference of 2.2 would give 2.
    auto whole = [](int32_t v) { return int32_t((int64_t(v) + 32768) >> 16); };
    int16_t dv = int16_t(std::clamp<int32_t>(whole(b.bottom) - whole(b.top), 0, 32767));
    int16_t dh = int16_t(std::clamp<int32_t>(whole(b.right) - whole(b.left), 0, 32767));
    image_to_window_extent(doc, &dv, &dh);
    path_drag_size = Point{dv, dh};
    path_drag_corner = FixedPoint{b.left, b.top};
    if (size) *size = path_drag_size;
    return true;
}

void drop_library_path(Point global, palette_object*, drawer_record*, drawer_item* item) {
    picture* doc = current_picture;
    const int16_t file = selection_setup().path_library;
    if (!doc || !doc->port || !item || file <= 0) return;
    Point at;
    drop_corner_to_image(doc, global, path_drag_size, &at);
    const int16_t was = CurResFile();
    UseResFile(file);
    SetResLoad(false);
    Handle h = Get1Resource(four_cc("QVKT"), item->shown_item());
    SetResLoad(true);
    Str255 name{};
    if (h) GetResInfo(h, nullptr, nullptr, name);
    UseResFile(was);
    if (!h) return;
    auto fixed_of = [](int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The offset takes the stored corner to the drop corner: a left edge stored at 30.5 and
    // dropped at pixel 100 moves by 69.5. The difference is made in 64 bits and clamped, as it can
    // exceed 16.16.
    const FixedPoint vector{fixed_of(int64_t(at.h) * 65536 - path_drag_corner.x),
                            fixed_of(int64_t(at.v) * 65536 - path_drag_corner.y)};
    place_library_path_by_name(name, vector);
}

void reopen_path_drawer() {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    if (find_drawer(path_drawer, &p, &s)) open_drawer(path_drawer);
}

// Only a drawer in sight can take a drop: its toggle button must be on and the palette in its open
// state, which is the state's number plus drawer_open_state. `window` and `rect` stay untouched on
// false.
bool get_frisket_library_drop_rect(WindowPtr* window, Rect* rect) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(path_drawer, &p, &s);
    if (!d || !p || !d->toggle_button || !d->toggle_button->on) return false;
    const int16_t shown = int16_t((s ? s->number : 0) + drawer_open_state);
    if (p->current_state != shown) return false;
    if (window) *window = p->window;
    if (rect) *rect = d->frames[0];
    return true;
}

void bind_path_drawer() {
    palette_binding_tables& t = binding_tables();
    t.drawer_open[path_drawer] = build_path_drawer_list;
    t.drawer_item[path_drawer] = choose_path_drawer_item;
    t.drawer_drag[path_drawer] = begin_library_path_drag;
    t.drawer_drop[path_drawer] = drop_library_path;
    t.popup_change[path_drawer_popup] = path_popup_changed;
    t.push_button_action[path_store_button] = store_selected_friskets;
    t.push_button_action[path_place_button] = place_selected_library_path;
    t.push_button_action[path_open_button] = open_library_button;
}
