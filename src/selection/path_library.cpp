/*
 * Keeps named paths in a library file and moves them between that file, the picture and scripts. A
 * path is a resource with a preview of the same id and name; its data is either a packed frisket
 * chunk or an older plain polygon, and path_polygons turns both into point lists for bounds and
 * thumbnails. Placing by name first records the path's body if the ring asks for it, then places
 * with recording suspended, then records the placement. The handlers at the end parse, print and
 * play the matching records. Resource calls work on the current file, so the library is made
 * current around them.
 */
#include "selection/path_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "document/files/file_type_table.h"
#include "materials/library_files.h"
#include "platform/core/bytes.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "network/ring_items.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "script/hex_data.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/frisket_palette.h"
#include "selection/frisket_services.h"
#include "selection/path_drawer.h"
#include "selection/selection_setup.h"
#include "selection/selection_state.h"
#include "shape/frisket_chunk.h"
#include "ui/display_flags.h"
#include "ui/resource_updates.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// Serves twice: as the resource type of a path and as the tag is_chunk looks for at the start of
// its data.
constexpr ResType path_type = four_cc("QVKT");
constexpr ResType preview_type = four_cc("QVPI");
constexpr OSType library_creator = kLibraryCreator;
OSType library_type() { return library_file_type(library_kind_friskets); }
constexpr int16_t names_list = 3, default_record_name = 5, default_file_name = 6;
constexpr int16_t name_taken_alert = 25;
constexpr size_t most_body = 1000000;
// Size of the crossings buffer for one thumbnail row; edges met after it is full are not counted.
constexpr int most_crossings = 50;

bool same_name(const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && !std::memcmp(a + 1, b + 1, a[0]); }

void copy_pstring(unsigned char* to, const unsigned char* from) { std::memcpy(to, from, size_t(from[0]) + 1); }

// A name from a script or a peer: a plain file name in the library folder, no folder in it.
bool plain_file_name(const unsigned char* name) {
    if (name[0] == 0 || name[0] > 63) return false;
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] == ':' || name[i] == '/' || name[i] == '\\') return false;
    return !(name[0] == 2 && name[1] == '.' && name[2] == '.') && !(name[0] == 1 && name[1] == '.');
}

bool is_chunk(const uint8_t* data, size_t size) {
    // In memory the chunk's words are in machine order: the tag reads as a native word.
    if (size < 4) return false;
    uint32_t tag = 0;
    std::memcpy(&tag, data, 4);
    return tag == path_type;
}

// The outlines of a path as polygons of 16.16 points.
bool path_polygons(const uint8_t* data, size_t size, std::vector<std::vector<FixedPoint>>& out) {
    out.clear();
    if (is_chunk(data, size)) {
        list_node list;
        list_init(&list);
        if (!unpack_frisket_chunk(&list, data, size, false, nullptr)) return false;
        auto add = [&](auto& self, const list_node* l) -> void {
            for (const list_node* n = l->next; n != l; n = n->next) {
                const frisket* f = as_frisket(n);
                if (!f->is_group && f->points && f->point_count > 0) {
                    const auto* p = reinterpret_cast<const FixedPoint*>(*f->points);
                    // One point more than point_count is taken, the closing one: an outline with a
                    // count of 4 yields five points, and the thumbnail gets its four edges from
                    // neighbouring pairs.
                    out.emplace_back(p, p + f->point_count + 1);
                }
                if (f->children.next) self(self, &f->children);
            }
        };
        add(add, &list);
        dispose_frisket_list(&list);
        return true;
    }
    // The older form: one closed polygon of 8-byte points.
    const size_t n = size / 8;
    // Takes 24 bytes or more in whole points; 28 bytes, three points and a half, are refused.
    if (n < 3 || size % 8) return false;
    std::vector<FixedPoint> pts(n);
    std::memcpy(pts.data(), data, n * 8);
    out.push_back(std::move(pts));
    return true;
}

Handle named_path(const unsigned char* name) {
    const int16_t saved = CurResFile();
    // Get1NamedResource looks in the current file alone, so the library is made current for the
    // call. The handle found still belongs to that file and must not be disposed of without
    // RemoveResource first.
    UseResFile(selection_setup().path_library);
    Handle h = Get1NamedResource(path_type, name);
    UseResFile(saved);
    return h;
}

// A new id from UniqueID outside 0..1023.
int16_t fresh_id() {
    int16_t id = UniqueID(path_type);
    while (id >= 0 && id <= 1023) id = UniqueID(path_type);
    return id;
}

// Adds the path to the open library file `ref` and its preview.
void add_path_resource(int16_t ref, const uint8_t* data, size_t size, const unsigned char* name, int16_t id) {
    const int16_t saved = CurResFile();
    UseResFile(ref);
    Handle h = NewHandle(Size(size));
    if (h) {
        if (size) std::memcpy(*h, data, size);
        AddResource(h, path_type, id, name);
        WriteResource(h);
        // Has to come while `ref` is still the current file, because the preview is added to
        // whichever file is current.
        make_path_preview(h);
        UpdateResFile(ref);
    }
    UseResFile(saved);
    if (h) reopen_path_drawer();
}

// The big-endian form of a path's data (every 32-bit word) and back.
void words_to_big_endian(uint8_t* data, size_t size) {
    // Converts whole words only: of 10 bytes the words at 0 and 4 are changed, and bytes 8 and 9
    // stay as they are. The value 1.0 becomes 00 01 00 00 whatever the machine's own order.
    for (size_t at = 0; at + 4 <= size; at += 4) {
        uint32_t v = 0;
        std::memcpy(&v, data + at, 4);
        be::put32(data + at, v);
    }
}
void words_from_big_endian(uint8_t* data, size_t size) {
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const uint32_t v = be::get32(data + at);
        std::memcpy(data + at, &v, 4);
    }
}

void padded(std::vector<uint8_t>& out, const unsigned char* s) {
    const size_t n = padded_pstring_size(s);
    const size_t at = out.size();
    out.resize(at + n, 0);
    std::memcpy(out.data() + at, s, size_t(s[0]) + 1);
}

}  // namespace

// Turns a name from a record into a file name: the default record name is exchanged for the
// default file name, others are kept, and names of 1 to 59 characters are passed on for an
// extension. An empty default in the string list matches nothing.
void library_file_name(const unsigned char* name, unsigned char* out) {
    Str255 record, file;
    GetIndString(record, names_list, default_record_name);
    GetIndString(file, names_list, default_file_name);
    copy_pstring(out, record[0] && same_name(name, record) ? file : name);
    if (out[0] > 0 && out[0] < 60) add_file_extension(out, library_type(), true);
}

// Goes the other way for the default name. An extension is not taken off, so other names go into
// the record as they stand.
void library_record_name(const unsigned char* name, unsigned char* out) {
    Str255 record, file;
    GetIndString(record, names_list, default_record_name);
    GetIndString(file, names_list, default_file_name);
    copy_pstring(out, file[0] && same_name(name, file) ? record : name);
}

bool path_bounds(const uint8_t* data, size_t size, LongRect* b) {
    std::vector<std::vector<FixedPoint>> polys;
    if (!path_polygons(data, size, polys)) return false;
    bool any = false;
    for (const auto& poly : polys)
        for (const FixedPoint& p : poly) {
            // The first point starts the rectangle; without one, `b` stays as the caller left it
            // and the result is false.
            if (!any) *b = LongRect{p.y, p.x, p.y, p.x};
            b->left = std::min(b->left, p.x);
            b->top = std::min(b->top, p.y);
            b->right = std::max(b->right, p.x);
            b->bottom = std::max(b->bottom, p.y);
            any = true;
        }
    return any;
}

// Fills `bits` with one byte per pixel, row by row, 1 inside the outlines. False means that the
// data could not be read; a path with no extent is readable and gives true with blank bits.
bool draw_path_thumbnail(const uint8_t* data, size_t size, std::vector<uint8_t>& bits, int16_t side) {
    bits.assign(size_t(side) * size_t(side), 0);
    std::vector<std::vector<FixedPoint>> polys;
    if (!path_polygons(data, size, polys)) {
        if (is_chunk(data, size) || size % 8) SysBeep(1);
        return false;
    }
    LongRect b{};
    if (!path_bounds(data, size, &b)) return true;
    const Fixed w = b.right - b.left, h = b.bottom - b.top;
    const Fixed room = Fixed(side) << 16;
    // 0x7FFFFFFF stands for no limit, so a path with no width is scaled by its height. With a side
    // of 50, a path 200 wide and 100 high gives 0.25 and 0.5; the smaller fits both ways, and the
    // 25 rows left over are shared as 12.5 above and below.
    const Fixed sx = w > 0 ? FixDiv(room, w) : 0x7FFFFFFF, sy = h > 0 ? FixDiv(room, h) : 0x7FFFFFFF;
    const Fixed s = std::min(sx, sy);
    if (s == 0x7FFFFFFF) return true;
    // The other direction centred in what is left over.
    const Fixed dx = (room - FixMul(w, s)) / 2, dy = (room - FixMul(h, s)) / 2;
    for (auto& poly : polys)
        for (FixedPoint& p : poly) p = FixedPoint{dx + FixMul(p.x - b.left, s), dy + FixMul(p.y - b.top, s)};
    for (int16_t row = 0; row < side; ++row) {
        const Fixed y = Fixed(row) << 16;
        Fixed crossings[most_crossings];
        int count = 0;
        for (const auto& poly : polys)
            for (size_t i = 0; i + 1 < poly.size() && count < most_crossings; ++i) {
                FixedPoint lo = poly[i], hi = poly[i + 1];
                if (lo.y > hi.y) std::swap(lo, hi);
                // Rows are taken at their top edge, an edge's top end counted and its bottom end
                // not, so that an outline along pixel edges covers exactly its rows.
                if (!(lo.y <= y && y < hi.y)) continue;
                // Works back from the lower end of the edge: from (0, 0) to (10, 20) at y 5 it is
                // 10 + (-15 * -10) / -20 = 2.5. The divisor cannot be zero, as the test above
                // passes only edges with lo.y less than hi.y; the product needs 64 bits.
                crossings[count++] = hi.x + Fixed((int64_t(y - hi.y) * (lo.x - hi.x)) / (lo.y - hi.y));
            }
        // Sorted crossings are filled in pairs, so an outline within another leaves a hole: 5, 10,
        // 20, 25 fills 5 to 10 and 20 to 25.
        std::sort(crossings, crossings + count);
        if (count & 1) --count;
        for (int k = 0; k + 1 < count; k += 2) {
            // A pixel is filled when its centre lies in the span: 2.4 to 6.6 rounds to 2 and 7 and
            // fills pixels 2 to 6. Both ends are cut to the row, as an index outside it would land
            // in another row.
            const int32_t a = (crossings[k] + 32768) >> 16, e = (crossings[k + 1] + 32768) >> 16;
            for (int32_t x = std::max(a, 0); x < std::min<int32_t>(e, side); ++x) bits[size_t(row) * side + x] = 1;
        }
    }
    return true;
}

// `path` must already be a resource, since the preview takes over its id and name, and the library
// must be the current file.
void make_path_preview(Handle path) {
    if (!path || !*path) return;
    int16_t id = 0;
    Str255 name;
    GetResInfo(path, &id, nullptr, name);
    std::vector<uint8_t> bits;
    // The result is not needed: `bits` is sized and cleared first, so unreadable data gives a
    // blank preview, and sync_path_previews still finds one with the right id and name.
    draw_path_thumbnail(reinterpret_cast<const uint8_t*>(*path), size_t(GetHandleSize(path)), bits, path_preview_side);
    // Eight bytes of rectangle (top, left, bottom, right), then four bytes per pixel.
    const Size bytes = 8 + Size(path_preview_side) * path_preview_side * 4;
    Handle pic = NewHandleClear(bytes);
    if (!pic) return;
    auto* words = reinterpret_cast<int16_t*>(*pic);
    words[0] = words[1] = 0;
    words[2] = words[3] = path_preview_side;
    auto* px = reinterpret_cast<uint32_t*>(*pic + 8);
    for (size_t i = 0; i < bits.size(); ++i) px[i] = bits[i] ? 0x00000000u : 0xFFFFFFFFu;
    // Looked up by name, not id, because a path stored again under its name may get another id.
    // RemoveResource only detaches the handle, so it is disposed of separately.
    if (Handle old = Get1NamedResource(preview_type, name)) {
        RemoveResource(old);
        DisposeHandle(old);
    }
    AddResource(pic, preview_type, id, name);
    WriteResource(pic);
}

// Brings the previews in line with the paths in two passes: missing or differently named ones are
// made anew, then those without a path are removed.
void sync_path_previews() {
    const int16_t ref = selection_setup().path_library;
    if (ref <= 0) return;
    const int16_t saved = CurResFile();
    UseResFile(ref);
    for (int16_t i = 1; i <= Count1Resources(path_type); ++i) {
        Handle path = Get1IndResource(path_type, i);
        if (!path) continue;
        int16_t id = 0;
        Str255 name;
        GetResInfo(path, &id, nullptr, name);
        Handle preview = Get1Resource(preview_type, id);
        Str255 preview_name;
        if (preview) GetResInfo(preview, nullptr, nullptr, preview_name);
        // An equal id is not enough, since the id of a removed path can be given out again.
        if (!preview || !same_name(name, preview_name)) {
            if (preview) {
                RemoveResource(preview);
                DisposeHandle(preview);
            }
            make_path_preview(path);
        }
    }
    // Counts down because a removal moves later resources one place forward: with 3 removed, the
    // old 4 becomes 3, and an upward loop would skip it.
    for (int16_t i = Count1Resources(preview_type); i >= 1; --i) {
        Handle preview = Get1IndResource(preview_type, i);
        if (!preview) continue;
        int16_t id = 0;
        GetResInfo(preview, &id, nullptr, nullptr);
        if (!Get1Resource(path_type, id)) {
            RemoveResource(preview);
            DisposeHandle(preview);
        }
    }
    UpdateResFile(ref);
    UseResFile(saved);
}

bool add_friskets_named(const unsigned char* name) {
    picture* p = current_picture;
    const int16_t ref = selection_setup().path_library;
    if (!p || ref <= 0 || name[0] == 0) return false;
    if (name[0] > 31) {
        message_alert(335);
        return false;
    }
    Handle old = named_path(name);
    if (old && caution_alert_centered(name_taken_alert) == 2) return false;
    // Packed before the old path is removed, so a failed packing costs the library nothing.
    Handle chunk = pack_frisket_chunk(&p->frisket_list, frisket_selected, false);
    if (!chunk) {
        message_alert(11);
        return false;
    }
    // The path, its preview and the drawer's previews reach the file in one update.
    resource_change change(ref);
    const int16_t saved = CurResFile();
    UseResFile(ref);
    if (old) {
        RemoveResource(old);
        DisposeHandle(old);
    }
    AddResource(chunk, path_type, UniqueID(path_type), name);
    WriteResource(chunk);
    make_path_preview(chunk);
    UseResFile(saved);
    reopen_path_drawer();
    return change.commit();
}

// The first selected frisket of the list that has a name, groups entered.
frisket* first_named_selected(list_node* list) {
    frisket* found = nullptr;
    for_selected_friskets(list, [&](frisket* f) {
        if (!found && f->name[0]) found = f;
    });
    return found;
}

// Asks for a name and stores the selected friskets under it. The text starts from the name of the
// first selected frisket that has one, else from the string list.
void add_friskets_to_library() {
    picture* p = current_picture;
    if (!p || selection_setup().path_library <= 0) return;
    DialogPtr d = get_new_dialog_centered(24, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return;
    }
    frisket* named = first_named_selected(&p->frisket_list);
    Str255 name;
    if (named)
        copy_pstring(name, named->name[0] > 63 ? reinterpret_cast<const unsigned char*>("\x3F") : named->name);
    else
        GetIndString(name, 1, 6);
    set_item_text(d, 3, name);
    SelIText(d, 3, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    bool ok = false;
    for (;;) {
        get_item_text(d, 3, name);
        // Done on each pass: 255 greys out the button while the text is empty, 0 makes it usable
        // again.
        HiliteControl(reinterpret_cast<ControlHandle>(dialog_item_handle(d, 1)), name[0] ? 0 : 255);
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(nullptr, &hit);
        display_flags().modal_dialog_up = 0;
        // Item 2 and nonpositive hits end the dialog with `ok` still false; other items, such as
        // typing in the text, go round again to refresh the button.
        if (hit == 2 || hit <= 0) break;
        if (hit != 1) continue;
        get_item_text(d, 3, name);
        if (name[0] == 0) continue;
        if (name[0] > 31) {
            message_alert(335);  // the dialog stays
            continue;
        }
        ok = true;
        break;
    }
    DisposeDialog(d);
    if (!ok) return;
    if (named) copy_pstring(named->name, name);
    add_friskets_named(name);
}

void open_path_library_dialog() {
    Str255 prompt;
    GetIndString(prompt, 1, 131);
    const OSType types[1] = {library_type()};
    SFReply reply{};
    SFGetFile(Point{80, 80}, prompt, nullptr, 1, types, nullptr, &reply);
    if (!reply.good || !check_library_file_type(reply.fName, reply.vRefNum, library_kind_friskets)) return;
    if (!open_path_library(reply.fName, reply.vRefNum)) return;
    reopen_path_drawer();
    record_path_library_change();
}

// With check_only it tells whether the path is there and adds nothing. Otherwise it creates the
// file if need be and adds the path, but one already present under the name is kept, not replaced.
// `data` is in machine word order.
bool store_path_in_library(bool check_only, const unsigned char* library_name, int16_t volume,
                           const unsigned char* path_name, const uint8_t* data, size_t size) {
    selection_setup_state& lib = selection_setup();
    Str255 file;
    library_file_name(library_name, file);
    if (!plain_file_name(file) || path_name[0] == 0 || path_name[0] > 31) return false;
    // The open library is used through its own reference and must stay open, so the file is closed
    // at the end only when it was opened here.
    const bool current = lib.path_library > 0 && same_name(file, lib.path_library_name) && volume == lib.path_library_volume;
    int16_t ref = current ? lib.path_library : OpenRFPerm(file, volume, fsRdWrPerm);
    if (ref == -1) {
        if (check_only) return false;
        FSSpec spec{};
        // FSMakeFSSpec returns an error for a file that does not exist yet but still fills in the
        // spec, so an error counts as failure only with an empty name.
        if (FSMakeFSSpec(volume, 0, file, &spec) != noErr && spec.name[0] == 0) return false;
        FSpCreateResFile(&spec, library_creator, library_type(), 0);
        ref = OpenRFPerm(file, volume, fsRdWrPerm);
        if (ref == -1) return false;
    }
    const int16_t saved = CurResFile();
    UseResFile(ref);
    const bool present = Get1NamedResource(path_type, path_name) != nullptr;
    if (!present && !check_only) {
        const int16_t id = fresh_id();
        UseResFile(saved);
        add_path_resource(ref, data, size, path_name, id);
    }
    UseResFile(saved);
    if (!current) CloseResFile(ref);
    return present || !check_only;
}

// Appends the path's friskets to the picture, moved by `vector`, after the former selection is
// dropped. It writes no placement record; the callers do that.
void place_path_by_id(FixedPoint vector, int16_t id) {
    picture* p = current_picture;
    const int16_t ref = selection_setup().path_library;
    if (!p || ref <= 0) return;
    begin_frisket_undo(p, id_place_path);
    const int16_t saved = CurResFile();
    UseResFile(ref);
    Handle h = Get1Resource(path_type, id);
    Str255 name{};
    if (h) GetResInfo(h, nullptr, nullptr, name);
    UseResFile(saved);
    if (!h) return;
    // The deselecting calls could otherwise add records of their own beside the placement. There
    // must be no return between here and resume_recording.
    const uint8_t recording_was = suspend_recording();
    // Earlier marks go first, because offset_marked_friskets below moves friskets by their mark
    // and would shift the old ones too.
    deselect_picture(p);
    deselect_all_friskets();
    reset_frisket_mask();
    clear_frisket_marks(p);
    const auto* data = reinterpret_cast<const uint8_t*>(*h);
    const size_t size = size_t(GetHandleSize(h));
    // The tail before anything is added, so the loop from last->next meets only new friskets. In
    // an empty list it is the head itself, and last->next is the first new one.
    list_node* last = p->frisket_list.prev;
    bool placed = false;
    if (is_chunk(data, size)) {
        placed = unpack_frisket_chunk(&p->frisket_list, data, size, true, name);
        for (list_node* n = last->next; placed && n != &p->frisket_list; n = n->next)
            as_frisket(n)->flags |= frisket_in_mask | frisket_selected;
    } else if (size % 8 == 0 && size / 8 >= 4) {
        // The last of the older form's points closes the polygon and is left out of the count: 40
        // bytes hold five points and give 4. Four points are the fewest taken, a closed triangle.
        const auto* pts = reinterpret_cast<const FixedPoint*>(data);
        if (frisket* f = new_polygon_frisket(pts, int16_t(std::min<size_t>(size / 8 - 1, 32000)), 0x2002)) {
            std::memcpy(f->name, name, size_t(std::min<uint8_t>(name[0], 63)) + 1);
            list_insert(p->frisket_list.prev, &f->links);
            placed = true;
        }
    }
    ReleaseResource(h);
    if (placed) {
        offset_marked_friskets(&p->frisket_list, vector);
        compute_frisket_list_bounds(&p->frisket_list);
        rerender_frisket_mask();
    }
    p->mask_rendered = 1;
    p->mask_changed = 0;
    p->modified = 1;
    invalidate_image_rect(p, nullptr);
    refresh_frisket_buttons(true);
    resume_recording(recording_was);
}

bool place_library_path_by_name(const unsigned char* name, FixedPoint vector) {
    Handle h = named_path(name);
    if (!h) return false;
    int16_t id = 0;
    GetResInfo(h, &id, nullptr, nullptr);
    // Comes ahead of the placement, so that the record that brings the path is played before the
    // one that needs it.
    if (!record_path_body(name)) return false;
    place_path_by_id(vector, id);
    show_frisket_paths();
    refresh_selection_readouts(0);
    record_place_path(vector, name);
    return true;
}

// ---- Records --------------------------------------------------------------------------------

namespace {

void current_record_name(unsigned char* out) { library_record_name(selection_setup().path_library_name, out); }

template <typename Put>
void put_pstring(const unsigned char* s, Put put) {
    std::vector<uint8_t> b;
    padded(b, s);
    put(b.data(), uint16_t(b.size()), bo_raw);
}

}  // namespace

// The length counts the 8 bytes of the header itself as well as the padded name.
void record_path_library_change() {
    Str255 name;
    current_record_name(name);
    record_header(id_path_library_change, 0, 8 + padded_pstring_size(name));
    put_pstring(name, [](const void* d, uint16_t n, int16_t t) { record_bytes(d, n, t); });
}

void write_path_library_change(script_session* s) {
    if (!s) return;
    Str255 name;
    current_record_name(name);
    emit_header(s, id_path_library_change, 0, 8 + padded_pstring_size(name));
    put_pstring(name, [s](const void* d, uint16_t n, int16_t t) { session_put_bytes(s, d, n, t); });
}

// 16 is the header's 8 bytes plus two coordinates of 4 bytes.
void record_place_path(FixedPoint v, const unsigned char* name) {
    record_header(id_place_path, 0, 16 + padded_pstring_size(name));
    const Fixed xy[2] = {v.x, v.y};
    record_bytes(xy, 8, bo_fixed);
    put_pstring(name, [](const void* d, uint16_t n, int16_t t) { record_bytes(d, n, t); });
}

namespace {

// The body record's bytes: names length, the padded names, the data in big-endian form.
std::vector<uint8_t> body_bytes(const unsigned char* library, const unsigned char* path, const uint8_t* data,
                                size_t size, bool native_data) {
    std::vector<uint8_t> names;
    padded(names, library);
    padded(names, path);
    std::vector<uint8_t> out(2);
    // The length leaves out its own two bytes: padded names of 12 and 8 bytes give 20, and the
    // data begins at byte 22.
    be::put16(out.data(), uint16_t(names.size()));
    out.insert(out.end(), names.begin(), names.end());
    const size_t at = out.size();
    out.insert(out.end(), data, data + size);
    // Only the copy in `out` is converted; the caller's data keeps its order. Data parsed from
    // text is big-endian already and comes with native_data false.
    if (native_data) words_to_big_endian(out.data() + at, size);
    return out;
}

// Script records are of even length: an odd body ends with a zero byte, which a reader then
// takes as the data's last byte.
template <typename Header, typename Put>
void put_body(std::vector<uint8_t> body, Header header, Put put) {
    if (body.size() & 1) body.push_back(0);
    header(uint32_t(8 + body.size()));
    // Written in pieces because `put` counts in 16 bits: 70,000 bytes go as 32,000, 32,000 and
    // 6,000.
    for (size_t at = 0; at < body.size(); at += 32000) {
        const uint16_t n = uint16_t(std::min<size_t>(32000, body.size() - at));
        put(body.data() + at, n, bo_raw);
    }
}

// The record's body after the header, checked: names inside the record, names of at most 31
// (path) and 63 (library) characters, the data's size what is left.
bool read_body(script_session* s, const script_record_header* h, unsigned char* library, unsigned char* path,
               std::vector<uint8_t>& data) {
    // The shortest length let through is 8 bytes of header and 2 for the names length.
    // session_get_bytes reports failure with a nonzero value.
    if (!h || h->length < 10) return false;
    uint16_t names = 0;
    if (session_get_bytes(s, &names, 2, bo_short)) return false;
    // The sum is made in 32 bits. This test also keeps the unsigned size computed below from
    // wrapping under zero.
    if (names < 4 || uint32_t(names) + 10 > h->length) return false;
    std::vector<uint8_t> raw(names);
    if (session_get_bytes(s, raw.data(), names, bo_raw)) return false;
    const size_t first = padded_pstring_size(raw.data());
    // The second name's length byte may be read only if there is something left after the first.
    if (first + 2 > names) return false;
    const size_t second = padded_pstring_size(raw.data() + first);
    // The two padded sizes must add up to the stated length exactly: 12 and 8 pass for 20 and fail
    // for 22.
    if (first + second != names || raw[first] > 31) return false;
    copy_pstring(library, raw.data());
    copy_pstring(path, raw.data() + first);
    const size_t size = h->length - 10 - names;
    if (size > most_body) return false;
    make_memory_available(int32_t(size));
    data.resize(size);
    for (size_t at = 0; at < size; at += 32000) {
        const uint16_t n = uint16_t(std::min<size_t>(32000, size - at));
        if (session_get_bytes(s, data.data() + at, n, bo_raw)) return false;
    }
    return true;
}

std::string text_of(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

}  // namespace

// True also when no body is asked for; false only when it is wanted and the library lacks the
// path.
bool record_path_body(const unsigned char* path_name) {
    Str255 library;
    current_record_name(library);
    // Only the ring asks for the body; outside a session nobody does.
    if (!ring_request_item(id_place_path, library, path_name, nullptr)) return true;
    Handle h = named_path(path_name);
    if (!h) return false;
    const std::vector<uint8_t> body =
        body_bytes(library, path_name, reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), true);
    put_body(body, [](uint32_t length) { record_header(id_path_body, 0, length); },
             [](const void* d, uint16_t n, int16_t t) { record_bytes(d, n, t); });
    return true;
}

// Text becomes a record at op_parse and goes back to text at op_print; op_play opens the library.
// Operations without a case give true.
bool path_library_change_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("path_library_change", path_library_change_handler);
        register_command(id_path_library_change, path_library_change_handler, 513);
        return true;
    case op_parse: {
        unsigned char name[256], record[256];
        char** c = handler_cursor(arg);
        if (!read_string_arg(c, name) || !expect_end_of_line(c)) return false;
        library_record_name(name, record);
        emit_header(s, id_path_library_change, 0, 8 + padded_pstring_size(record));
        put_pstring(record, [s](const void* d, uint16_t n, int16_t t) { session_put_bytes(s, d, n, t); });
        return true;
    }
    case op_print:
    case op_play: {
        unsigned char name[256], file[256];
        if (!h || h->length < 10 || session_get_pstring(s, name)) return false;
        library_file_name(name, file);
        if (op == op_print) {
            const std::string line = "path_library_change \"" + text_of(file) + "\"\n";
            write_script_text_line(line.c_str());
            return true;
        }
        selection_setup_state& lib = selection_setup();
        if (lib.path_library > 0 && same_name(file, lib.path_library_name)) return true;
        if (!plain_file_name(file)) return true;  // a script names a library by its file name only
        // Looked for on the open library's volume, else on the home one. A failed opening is no
        // error for the script: the result is true either way.
        if (open_path_library(file, lib.path_library > 0 ? lib.path_library_volume : int16_t(kHomeVRefNum))) {
            reopen_path_drawer();
            record_path_library_change();
        }
        return true;
    }
    case op_describe: {
        const uint32_t first = session_get_address(s);
        unsigned char text[256];
        if (session_get_pstring(s, text)) return false;
        return describe_param_string(233, first, session_get_address(s) - first);
    }
    default:
        return true;
    }
}

bool place_path_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("place_path", place_path_handler);
        register_command(id_place_path, place_path_handler, 514);
        return true;
    case op_parse: {
        unsigned char name[256];
        double x = 0, y = 0;
        char** c = handler_cursor(arg);
        if (!read_string_arg(c, name) || !read_double_arg(c, "x", &x, 1, 0) || !read_double_arg(c, "y", &y, 1, 0) ||
            !expect_end_of_line(c))
            return false;
        emit_header(s, id_place_path, 0, 16 + padded_pstring_size(name));
        // Numbers in the text become 16.16: 12.5 is stored as 819200.
        const Fixed xy[2] = {Fixed(x * 65536.0), Fixed(y * 65536.0)};
        session_put_bytes(s, xy, 8, bo_fixed);
        put_pstring(name, [s](const void* d, uint16_t n, int16_t t) { session_put_bytes(s, d, n, t); });
        return true;
    }
    case op_print:
    case op_play: {
        Fixed xy[2] = {};
        unsigned char name[256];
        // 18 is 8 bytes of header, 8 of coordinates and 2 for the shortest name.
        if (!h || h->length < 18 || session_get_bytes(s, xy, 8, bo_fixed) || session_get_pstring(s, name)) return false;
        if (op == op_print) {
            char line[320];
            std::snprintf(line, sizeof line, "place_path \"%s\" x %8.3f y %8.3f\n", text_of(name).c_str(),
                          xy[0] / 65536.0, xy[1] / 65536.0);
            write_script_text_line(line);
            return true;
        }
        // Mapped before placing, so that the picture and the newly written record get the same
        // point.
        if (const playback_record* pb = handler_playback(arg)) map_point_fixed(pb, &xy[0], &xy[1]);
        Handle path = selection_setup().path_library > 0 ? named_path(name) : nullptr;
        if (!path) return true;  // the library lacks it: nothing placed, playback goes on
        int16_t id = 0;
        GetResInfo(path, &id, nullptr, nullptr);
        const FixedPoint v{xy[0], xy[1]};
        place_path_by_id(v, id);
        show_frisket_paths();
        refresh_selection_readouts(0);
        record_place_path(v, name);
        return true;
    }
    case op_describe: {
        // The order of the terms matters: 4 bytes are read after each coordinate is described, so
        // the next address is that of the following field.
        if (!describe_param_fixed_range(234, session_get_address(s), 0, -0x7FFFFFFF, 0x7FFFFFFF) ||
            session_get_bytes(s, nullptr, 4, bo_fixed) ||
            !describe_param_fixed_range(235, session_get_address(s), 0, -0x7FFFFFFF, 0x7FFFFFFF) ||
            session_get_bytes(s, nullptr, 4, bo_fixed))
            return false;
        const uint32_t first = session_get_address(s);
        unsigned char text[256];
        if (session_get_pstring(s, text)) return false;
        return describe_param_string(236, first, session_get_address(s) - first);
    }
    default:
        return true;
    }
}

bool path_body_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("path_body", path_body_handler);
        register_command(id_path_body, path_body_handler, 1);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        unsigned char library[256], record[256], path[256];
        int32_t size = 0;
        if (!read_string_arg(c, library) || !read_string_arg(c, path) ||
            !read_long_arg(c, "size", &size, 0, int32_t(most_body)) || !expect_end_of_line(c))
            return false;
        // read_body turns down longer names when the record is played, so they are stopped at
        // parsing.
        if (path[0] > 31) {
            set_parse_error(parse_above_maximum);
            return false;
        }
        std::vector<uint8_t> data;
        try {
            data.assign(size_t(size), 0);
        } catch (const std::bad_alloc&) {
            message_alert(11);
            return false;
        }
        if (!read_hex_data_lines(c, data.data(), size)) return false;
        library_record_name(library, record);
        // The text carries the stored, big-endian bytes: the record takes them as they stand.
        const std::vector<uint8_t> body = body_bytes(record, path, data.data(), data.size(), false);
        put_body(body, [s](uint32_t length) { emit_header(s, id_path_body, 0, length); },
                 [s](const void* d, uint16_t n, int16_t t) { session_put_bytes(s, d, n, t); });
        return true;
    }
    case op_print:
    case op_play: {
        unsigned char library[256], path[256], file[256];
        std::vector<uint8_t> data;
        if (!read_body(s, h, library, path, data)) {
            // A record too short to hold even the names length fails without an alert.
            if (h && h->length >= 10) message_alert(11);
            return false;
        }
        library_file_name(library, file);
        if (op == op_print) {
            char line[400];
            std::snprintf(line, sizeof line, "path_body \"%s\" \"%s\" size %ld\n", text_of(file).c_str(),
                          text_of(path).c_str(), long(data.size()));
            write_script_text_line(line);
            // Printed before the words are turned round, so the text has the big-endian bytes
            // op_parse expects.
            print_hex_data_lines(data.data(), data.size());
            return true;
        }
        words_from_big_endian(data.data(), data.size());
        const selection_setup_state& lib = selection_setup();
        // The record's library name is passed on, as the file name is made from it there. The
        // result is ignored, so a failure does not stop playback.
        store_path_in_library(false, library, lib.path_library > 0 ? lib.path_library_volume : int16_t(kHomeVRefNum), path,
                              data.data(), data.size());
        return true;
    }
    case op_describe: {
        uint32_t first = session_get_address(s);
        // The names length is stepped over and gets no description of its own.
        if (session_get_bytes(s, nullptr, 2, bo_short)) return false;
        unsigned char text[256];
        first = session_get_address(s);
        if (session_get_pstring(s, text) || !describe_param_string(225, first, session_get_address(s) - first))
            return false;
        first = session_get_address(s);
        if (session_get_pstring(s, text)) return false;
        return describe_param_string(375, first, session_get_address(s) - first);
    }
    default:
        return true;
    }
}
