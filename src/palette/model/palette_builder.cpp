/*
 * Turns packed palette data into linked records of palettes, states, groups, drawers and objects,
 * and enters them in the registries by instance number. The data is read strictly in order: the
 * palette record, its groups, optional drawer and objects, then each state with the same three
 * parts. Groups and drawers come before objects because objects look them up while being built.
 * Records join their owner's lists early, so a failure at any depth can be undone from the palette
 * alone. Push buttons get their pictures here too, composed from the shared pieces in
 * interface_resources.
 */
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/model/palette_builder.h"

#include <cstdio>
#include <cstring>

#include "palette/dialog_slider.h"
#include "palette/model/interface_resources.h"
#include "palette/model/palette_bytes.h"
#include "palette/model/palette_locations.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/tile_manager.h"
#include "platform/controls/controls.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"
#include "shell/startup/startup.h"

namespace {

// Cleared at the start of build_interface_objects and raised by kind_work for sliders and popups
// that found nothing to bind to.
palette_build_counts counts;

// Why a packed palette was refused; empty while it is sound.
struct build_context {
    palette_record* palette = nullptr;
    bool with_window = false;
    // Null means no error so far. An empty string means the build failed but the user has already
    // been told, so fail stays silent.
    const char* error = nullptr;
};

// Loading is switched off around the lookup, so the handle is obtained without asking for the
// picture data to be read in. A missing picture is reported but does not stop the build; the
// caller stores null.
Handle get_picture(ResType type, int16_t id) {
    SetResLoad(false);
    Handle h = GetResource(type, id);
    SetResLoad(true);
    if (!h) {
        char text[64];
        std::snprintf(text, sizeof text, "T3PC loaded failed, id = %d", id);
        text_alert(text);
    }
    return h;
}

// The array length N is deduced from the table, so each registry is checked against its own size.
// On a duplicate instance the user is told and the newer object takes the slot.
template <int N>
void register_in(palette_object* (&table)[N], palette_object* o, const char* message) {
    if (o->instance < 0 || o->instance >= N) return;  // out of range: unbound
    if (table[o->instance]) text_alert(message);
    table[o->instance] = o;
}

void register_object(palette_object* o) {
    palette_registries& r = registries();
    switch (o->kind) {
        case 1: register_in(r.masked, o, "masked 24-bit object ptr duplication"); break;
        case 6: register_in(r.two_state, o, "two-state button ptr duplication"); break;
        case 7: register_in(r.rect_programs, o, "rect program ptr duplication"); break;
        case 8: register_in(r.sliders, o, "slider ptr duplication"); break;
        case 9: register_in(r.popups, o, "popup ptr duplication"); break;
        case 11: register_in(r.texts, o, "text object ptr duplication"); break;
        case 12: register_in(r.push_buttons, o, "push btn ptr duplication"); break;
        case 20: register_in(r.quickdraw_rects, o, "quickdraw rect ptr duplication"); break;
        case 21: register_in(r.scroll_bars, o, "scroll bar ptr duplication"); break;
        case 22: register_in(r.narrow_sliders, o, "narrow slider ptr duplication"); break;
        case 23: register_in(r.check_boxes, o, "check box ptr duplication"); break;
        default: break;
    }
}

// The three face pieces must be loaded beforehand. The object receives its pictures only when both
// exist, so every failure before that leaves it without half a pair.
bool build_push_button(palette_object* o) {
    interface_resources_state& ir = interface_resources();
    if (!ir.face_left || !ir.face_right || !ir.face_middle) {
        text_alert("standard button pieces haven't been loaded");
        return false;
    }
    const int16_t rows = int16_t(o->rect.bottom - o->rect.top), columns = int16_t(o->rect.right - o->rect.left);
    Handle face = rows > 0 && columns > 0 ? new_quick_pic(rows, columns) : nullptr;
    if (!face) {
        text_alert("not enough memory for push button pic");
        return false;
    }
    // The shadow picture is 8 pixels larger each way than the face: a button of 20 rows by 60
    // columns gets a shadow of 28 by 68.
    Handle shadow = new_quick_pic8(int16_t(rows + 8), int16_t(columns + 8));
    if (!shadow) {
        // The face is not yet stored in the object, so disposing of the object would not reach it.
        DisposeHandle(face);
        text_alert("not enough memory for push button shadow pic");
        return false;
    }
    build_standard_button_face(face);
    if (o->tinted) {
        Rect all{0, 0, rows, columns};
        quick_pic_tint_rect(face, &all, 0xFF0000, 0x2000);
    }
    build_standard_button_shadow(shadow);
    o->pictures[0] = face;
    o->pictures[1] = shadow;
    // Both pictures were made here and come from no resource, which the id -1 records.
    o->picture_ids[0] = o->picture_ids[1] = -1;
    return true;
}

// Does the work particular to each kind after the stored fields are in. False means the object
// cannot be used, and a message has then been shown; build_standard_object disposes of it.
bool kind_work(palette_object* o, std::vector<radio_group*>& groups, drawer_record* drawer) {
    palette_binding_tables& t = binding_tables();
    switch (o->kind) {
        case 1: case 6: case 17: case 19: {
            // Kind 1 has up to three pictures, kind 6 up to four, kinds 17 and 19 one. An id of -1
            // leaves that place empty.
            const int n = o->kind == 1 ? 3 : o->kind == 6 ? 4 : 1;
            for (int i = 0; i < n; ++i)
                if (o->picture_ids[i] != -1) o->pictures[i] = get_picture(four_cc("T3PC"), o->picture_ids[i]);
            // Within a palette or state that has a drawer, the two-state button numbered 2 becomes
            // the drawer's toggle.
            if (o->kind == 6 && o->number == 2 && drawer) drawer->toggle_button = o;
            return true;
        }
        case 3:
            if (o->picture_ids[0] != -1) o->pictures[0] = get_picture(four_cc("T3P8"), o->picture_ids[0]);
            return true;
        case 7: {
            const int16_t rows = int16_t(o->rect.bottom - o->rect.top), columns = int16_t(o->rect.right - o->rect.left);
            Handle h = nullptr;
            if (o->picture_ids[0] == -1) {
                h = rows > 0 && columns > 0 ? new_quick_pic(rows, columns) : nullptr;
                // Without a picture resource the program starts on a blank picture with every byte
                // 0xFF, four bytes to a pixel.
                if (h) std::memset(*h + quick_pic_header_bytes, 0xFF, size_t(rows) * size_t(columns) * 4);
            } else if (Handle r = GetResource(four_cc("T3PC"), o->picture_ids[0])) {
                // Detached so that the object owns this picture itself, like the blank one made
                // above, instead of sharing the resource's handle.
                DetachResource(r);
                h = r;
            }
            if (!h) {
                text_alert("not enough memory for push button pic");
                return false;
            }
            o->pictures[0] = h;
            return true;
        }
        case 2: case 24:
            if (o->kind == 2 && o->picture_ids[0] != -1) o->pictures[0] = get_picture(four_cc("T3PC"), o->picture_ids[0]);
            // A group covers a run of object numbers: with first_object 3 and button_count 4 it
            // takes 3, 4, 5 and 6. The groups passed in are those of the same palette or state, so
            // numbers may repeat between states.
            for (radio_group* g : groups)
                if (g->first_object <= o->number && o->number < g->first_object + g->button_count) {
                    o->group = g;
                    break;
                }
            if (!o->group) {
                text_alert("rb group not found for standard object");
                return false;
            }
            // A kind 2 button is chosen when it was stored highlighted, and a later highlighted
            // one replaces an earlier. For kind 24 the first button of the group is chosen.
            if (o->kind == 2 ? o->highlighted != 0 : o->number == o->group->first_object)
                o->group->chosen_button = o;
            return true;
        case 8: {
            char label[65];
            // The label is a length byte followed by its characters. It is cut at 64 so that the
            // closing zero still fits in the 65 bytes.
            const size_t n = o->label[0] < 64 ? o->label[0] : 64;
            std::memcpy(label, o->label + 1, n);
            label[n] = 0;
            Rect r = o->rect;
            r.bottom = int16_t(r.bottom + 2);
            // The slider takes the palette's window as its port, which is one reason the window is
            // made before the objects are read. Without a window the port is null.
            GrafPtr port = o->palette && o->palette->window ? reinterpret_cast<GrafPtr>(o->palette->window) : nullptr;
            dialog_slider* s = new_dialog_slider(&r, o->minimum, o->maximum, nullptr, port,
                                                 table_entry(t.slider_change, o->instance), label,
                                                 table_entry(t.slider_readout, o->instance), o->step);
            if (!s) {
                text_alert("no memory for object record");
                return false;
            }
            s->palette = 1;
            s->owner = o;
            o->slider = s;
            // The owner may bind the slider to its own variable; otherwise the slider works on the
            // value in the object, which has to outlive it.
            if (slider_bind_proc bind = table_entry(t.slider_bind, o->instance)) {
                bind(s);
            } else {
                s->bound = &o->value;
                ++counts.unbound_sliders;
            }
            return true;
        }
        case 9:
            if (!install_palette_popup(o)) ++counts.unbound_popups;
            return true;
        case 12:
            return build_push_button(o);
        case 21:
            // The scroll bar is made invisible and with value, minimum and maximum all 0, so it
            // has no range until someone sets one. An instance of -1, or a palette without a
            // window, gets no control.
            if (o->instance != -1 && o->palette && o->palette->window) {
                unsigned char empty[1] = {0};
                o->control = NewControl(o->palette->window, &o->rect, empty, false, 0, 0, 0, 16, 0);
            }
            return true;
        default:
            return true;
    }
}

void dispose_object(palette_object* o) { dispose_palette_object(o); }

// Reads the groups into the list and the registry. Groups read before a damaged one stay in the
// list, where the caller's cleanup finds them.
bool read_groups(be::Reader& in, int16_t count, std::vector<radio_group*>& groups, const char** error) {
    for (int16_t i = 0; i < count; ++i) {
        auto* g = new radio_group;
        if (!swap_radio_group(in, g)) {
            delete g;
            *error = "damaged radio button group";
            return false;
        }
        // The choice is made later, when kind_work meets the buttons, so it must start out null.
        g->chosen_button = nullptr;
        groups.push_back(g);
        if (g->instance >= 0 && g->instance < registry_groups) {
            if (registries().groups[g->instance]) text_alert("rb group ptr duplication");
            registries().groups[g->instance] = g;
        }
    }
    return true;
}

// The drawer is handed to the caller before anything is read, so that a failure part way still
// leaves it reachable for disposal.
bool read_drawer(be::Reader& in, drawer_record** out, const char** error) {
    auto* d = new drawer_record;
    stored_counts c;
    *out = d;
    if (!swap_drawer_record(in, d, &c) || c.items < 0) {
        *error = "damaged drawer";
        return false;
    }
    // -1 is allowed and means an unregistered drawer. Anything else is used directly as an index
    // by finish_drawer, so it must be checked here.
    if (d->number < -1 || d->number >= registry_drawers) {
        *error = "drawer number out of range";
        return false;
    }
    if (d->number_on_front < 1) {
        *error = "drawer without front buttons";
        return false;
    }
    for (int16_t i = 0; i < c.items; ++i) {
        auto* item = new drawer_item;
        // Added to the drawer before it is read, so a damaged item is released along with the
        // rest.
        d->items.push_back(item);
        if (!swap_drawer_item(in, item)) {
            *error = "damaged drawer item";
            return false;
        }
        if (item->picture_id != -1) item->picture = get_picture(four_cc("T3PC"), item->picture_id);
        item->drawer = d;
        item->runtime = nullptr;
        item->bound_button = nullptr;
    }
    d->runtime = d->runtime2 = nullptr;
    d->toggle_button = nullptr;
    d->group = nullptr;
    return true;
}

// The drawer belongs with the group that starts at object 3, the same number at which
// finish_drawer starts its front buttons.
void attach_drawer_group(drawer_record* d, const std::vector<radio_group*>& groups) {
    for (radio_group* g : groups)
        if (g->first_object == 3) d->group = g;
}

// Registers the drawer, lets its owner fill it and binds its items to the front buttons.
void finish_drawer(drawer_record* d, palette_record* p, palette_state* s, const std::vector<palette_object*>& objects) {
    if (!d) return;
    if (d->number != -1) {
        if (registries().drawers[d->number]) text_alert("drawer ptr duplication");
        registries().drawers[d->number] = d;
        if (drawer_open_proc open = table_entry(binding_tables().drawer_open, d->number)) {
            // The palette's own drawer uses state number 0 to look up its saved slots.
            const uint8_t* slots = saved_drawer_slots(p->id, s ? s->number : 0);
            open(d, p, s, slots);
        }
    }
    // Runs after the owner's open procedure, so items it has filled in are bound as well. With
    // number_on_front 5, the kind 2 objects 3 to 7 are compared, and a button matches when its
    // choice equals the item's number.
    for (drawer_item* item : d->items) {
        if (!item->bound()) continue;
        for (palette_object* o : objects)
            if (o->kind == 2 && o->number >= 3 && o->number <= d->number_on_front + 2 && o->choice == item->number())
                item->bound_button = o;
    }
}

bool read_objects(be::Reader& in, int16_t count, build_context& b, std::vector<palette_object*>& objects,
                  std::vector<radio_group*>& groups, drawer_record* drawer, palette_state* state) {
    for (int16_t i = 0; i < count; ++i) {
        palette_object* o = build_standard_object(in, b.palette, groups, drawer, state);
        if (!o) {
            // build_standard_object has already shown its own message, so the empty string marks
            // the failure without a second alert.
            b.error = "";
            return false;
        }
        objects.push_back(o);
    }
    return true;
}

// Unregistering walks the palette's lists to find its entries, so it has to come before the
// records are released.
void fail(build_context& b) {
    if (b.error && *b.error) text_alert(b.error);
    unregister_palette(b.palette);
    dispose_palette_records(b.palette);  // its controls before the window that holds them
    dispose_palette_window(b.palette);
    delete b.palette;
    b.palette = nullptr;
}

}  // namespace

palette_build_counts& palette_build_counts_now() { return counts; }

// Reads one object from the stream, sets it up by kind and registers it. Null means a message was
// shown and nothing of the object remains; otherwise the caller puts it in the list that owns it.
palette_object* build_standard_object(be::Reader& in, palette_record* palette, std::vector<radio_group*>& groups,
                                      drawer_record* drawer, palette_state* state) {
    // The kind sits at offset 10 of the header and decides the size.
    if (!in.has(stored_header_size)) {
        text_alert("damaged palette object");
        return nullptr;
    }
    // Only peeks at the kind; the reader stays at the start of the object, so the header is read
    // again with the rest.
    const uint16_t kind = be::get16(in.here() + 10);
    const int16_t size = kind_stored_size(kind);
    if (size == 0 || !in.has(size_t(size))) {
        text_alert(size == 0 ? "palette object of unknown kind" : "damaged palette object");
        return nullptr;
    }
    auto* o = new palette_object;
    // A separate reader limited to this object keeps the field reading inside its bytes, and the
    // skip below moves on by the full stored size whatever was used.
    be::Reader record(in.here(), size_t(size));
    swap_palette_object(record, o);
    in.skip(size_t(size));
    o->palette = palette;
    o->state = state;
    o->group = nullptr;
    o->slider = nullptr;
    o->control = nullptr;
    if (o->kind == 22 && o->state_count < 2) {
        delete o;
        text_alert("narrow slider with fewer than 2 states");
        return nullptr;
    }
    if (!kind_work(o, groups, drawer)) {
        dispose_object(o);
        return nullptr;
    }
    // Registration comes last, so an object that failed in kind_work never appears in a table.
    register_object(o);
    return o;
}

// Clears the registry entries of the palette, its drawer and all its states. An entry is cleared
// only while it still points at the record concerned, so when a duplicate has taken over a slot,
// removing the earlier owner leaves the newer one registered.
void unregister_palette(palette_record* p) {
    if (!p) return;
    palette_registries& r = registries();
    auto objects = [&](const std::vector<palette_object*>& list) {
        for (palette_object* o : list) {
            int size = 0;
            palette_object** table = kind_registry(o->kind, &size);
            if (table && o->instance >= 0 && o->instance < size && table[o->instance] == o) table[o->instance] = nullptr;
        }
    };
    auto groups = [&](const std::vector<radio_group*>& list) {
        for (radio_group* g : list)
            if (g->instance >= 0 && g->instance < registry_groups && r.groups[g->instance] == g) r.groups[g->instance] = nullptr;
    };
    auto drawer = [&](drawer_record* d) {
        if (d && d->number >= 0 && d->number < registry_drawers && r.drawers[d->number] == d) r.drawers[d->number] = nullptr;
    };
    objects(p->objects);
    groups(p->groups);
    drawer(p->drawer);
    for (palette_state* s : p->states) {
        objects(s->objects);
        groups(s->groups);
        drawer(s->drawer);
    }
    if (p->id >= 1 && p->id < registry_palettes && r.palettes[p->id] == p) r.palettes[p->id] = nullptr;
}

// Builds one palette from its packed form. The result belongs to the caller; on null the user has
// been told and the partly built palette is gone.
palette_record* build_palette(const uint8_t* data, size_t size, bool with_window) {
    const char* damage = nullptr;
    if (!check_packed_palette(data, size, &damage)) {
        text_alert(damage);
        return nullptr;
    }
    be::Reader in(data, size);
    build_context b;
    b.with_window = with_window;
    b.palette = new palette_record;
    palette_record* p = b.palette;
    stored_counts c;
    if (!swap_palette_record(in, p, &c)) {
        b.error = "damaged palette record";
    } else if (p->id < 1 || p->id >= registry_palettes) {
        b.error = "palette number out of range";
    } else if (c.objects < 0 || c.states < 0 || c.groups < 0) {
        b.error = "palette with a negative count";
    }
    // Stops before the id is used as an index into the palette registry and before a window is
    // made.
    if (b.error) {
        fail(b);
        return nullptr;
    }
    p->changed = 0;
    p->current = nullptr;
    p->torn_off = 0;
    // The window must exist before the objects are read, because sliders and scroll bars attach to
    // it.
    if (with_window) create_palette_window(p);
    if (registries().palettes[p->id]) text_alert("palette ptr duplication");
    registries().palettes[p->id] = p;

    bool ok = read_groups(in, c.groups, p->groups, &b.error);
    if (ok && c.has_drawer) ok = read_drawer(in, &p->drawer, &b.error);
    if (ok && p->drawer) attach_drawer_group(p->drawer, p->groups);
    ok = ok && read_objects(in, c.objects, b, p->objects, p->groups, p->drawer, nullptr);
    if (ok) finish_drawer(p->drawer, p, nullptr, p->objects);
    for (int16_t i = 0; ok && i < c.states; ++i) {
        restore_memory_reserve();
        auto* s = new palette_state;
        // The state joins the palette before its record is read, so that fail also finds a state
        // that turns out to be damaged.
        p->states.push_back(s);
        stored_counts sc;
        if (!swap_palette_state(in, s, &sc) || sc.groups < 0 || sc.objects < 0) {
            b.error = "damaged palette state";
            ok = false;
            break;
        }
        s->palette = p;
        s->drawer = nullptr;
        // A state closed with its zoom box opens closed again.
        if (palette_location saved; lookup_state_location(p->id, s->number, &saved)) s->closed = saved.closed != 0;
        ok = read_groups(in, sc.groups, s->groups, &b.error);
        if (ok && sc.has_drawer) ok = read_drawer(in, &s->drawer, &b.error);
        if (ok && s->drawer) attach_drawer_group(s->drawer, s->groups);
        // Objects of a state are matched against that state's own groups and drawer, but still
        // point to the whole palette, whose window they share.
        ok = ok && read_objects(in, sc.objects, b, s->objects, s->groups, s->drawer, s);
        if (ok) finish_drawer(s->drawer, p, s, s->objects);
    }
    if (!ok) {
        fail(b);
        return nullptr;
    }
    return p;
}

// Builds every 'T3PA' palette in the application's file. That file is made current for the whole
// run, and the previous one is restored on both ways out. The first palette that fails stops the
// run with false; those built before it remain.
bool build_interface_objects() {
    const int16_t saved = CurResFile();
    UseResFile(startup().app_resource_file);
    const int16_t count = Count1Resources(four_cc("T3PA"));
    if (count <= 0) {
        UseResFile(saved);
        return false;
    }
    counts = palette_build_counts{};
    bool ok = true;
    for (int16_t i = 1; ok && i <= count; ++i) {
        restore_memory_reserve();
        Handle h = Get1IndResource(four_cc("T3PA"), i);
        // A palette resource that cannot be fetched is passed over and does not count as a
        // failure.
        if (!h) continue;
        palette_record* p = build_palette(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), true);
        ReleaseResource(h);
        if (!p) {
            ok = false;
            break;
        }
        add_to_palette_list(p);
        set_palette_entry(p->id, p);
        place_built_palette(p);
    }
    SetResLoad(true);
    UseResFile(saved);
    // Waits until every palette has been built, and is left out if one failed.
    if (ok) tear_off_saved_states();
    return ok;
}

// Composes a face from a left end, a right end and a middle column repeated between them. Only the
// width can vary: a picture whose height differs from the left piece is reported and left as it
// was.
void build_standard_button_face(Handle pic) {
    interface_resources_state& ir = interface_resources();
    Rect bounds;
    quick_pic_bounds(pic, &bounds);
    if (bounds.bottom != ir.left_height) {
        text_alert("mismatch in build standard button");
        return;
    }
    Rect left{0, 0, ir.left_height, ir.left_width};
    quick_pic_copy_rect(ir.face_left, &left, pic, &left);
    Rect rsrc{0, 0, bounds.bottom, ir.right_width};
    Rect rdst{0, int16_t(bounds.right - ir.right_width), bounds.bottom, bounds.right};
    quick_pic_copy_rect(ir.face_right, &rsrc, pic, &rdst);
    Rect msrc{0, 0, bounds.bottom, 1};
    // With a width of 60 and ends of 8 columns each, this copies 44 times, into columns 8 to 51;
    // the right end starts at 52.
    for (int i = 0; i < bounds.right - ir.right_width - ir.left_width; ++i) {
        Rect col{0, int16_t(ir.left_width + i), bounds.bottom, int16_t(ir.left_width + i + 1)};
        quick_pic_copy_rect(ir.face_middle, &msrc, pic, &col);
    }
}

// Works like the face but on 8-bit pictures. Missing shadow pieces are passed over without a
// message, and the picture is left as it was.
void build_standard_button_shadow(Handle pic) {
    interface_resources_state& ir = interface_resources();
    if (!ir.shadow_left || !ir.shadow_right || !ir.shadow_middle) return;
    Rect bounds, left_bounds;
    quick_pic_bounds(pic, &bounds);
    quick_pic_bounds(ir.shadow_left, &left_bounds);
    // The height is taken from the left piece itself. Since the shadow is made 8 rows taller than
    // its button, a button 20 rows high needs shadow pieces of 28 rows.
    if (bounds.bottom != left_bounds.bottom) {
        text_alert("mismatch in build standard button");
        return;
    }
    const int16_t lw = ir.shadow_left_width, rw = ir.shadow_right_width;
    Rect left{0, 0, bounds.bottom, lw};
    quick_pic8_copy_rect(ir.shadow_left, &left, pic, &left);
    Rect rsrc{0, 0, bounds.bottom, rw};
    Rect rdst{0, int16_t(bounds.right - rw), bounds.bottom, bounds.right};
    quick_pic8_copy_rect(ir.shadow_right, &rsrc, pic, &rdst);
    Rect msrc{0, 0, bounds.bottom, 1};
    for (int i = 0; i < bounds.right - rw - lw; ++i) {
        Rect col{0, int16_t(lw + i), bounds.bottom, int16_t(lw + i + 1)};
        quick_pic8_copy_rect(ir.shadow_middle, &msrc, pic, &col);
    }
}
