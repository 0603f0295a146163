/*
 * Lists, finds, copies, deletes and renames named items in resource-file libraries, and replaces a
 * named picture after a dialog. An item is found by its exact name, and parts_of tells which
 * companion resources its kind carries, so that they are copied, deleted and renamed along with
 * it. The small helpers work on whatever resource file is current, so the public functions select
 * the file before calling them. Copying reads the source into memory first, then clears an item of
 * the same name through delete_resource_item, and adds the copies last.
 */
#include "materials/library_resource_items.h"

#include <algorithm>
#include <cstring>

#include "materials/library_files.h"
#include "materials/library_kinds.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/script_setup.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"

namespace {

constexpr int16_t kCannotOpen = 19, kSameLibrary = 148, kNoMemory = 11, kDefaultGradation = 339;
constexpr int16_t kDeleteBrushAlert = 49, kRenameBrushAlert = 50, kIconDialog = 48;
constexpr int16_t kFirstUserBrushId = 32;
constexpr size_t kMostVariantsCopied = 32;
constexpr OSType kPict = four_cc("PICT"), kVariant = four_cc("QVVG"), kVariantPreview = four_cc("PPIC"),
                 kDrawerIcon = four_cc("QVBI"), kLookSample = four_cc("BSDP");

// What an item of each kind carries beside itself.
struct item_parts {
    OSType item = 0;
    OSType continuation = 0;  // chunks at the ids after the item's
    OSType preview = 0;       // kinds 5, 7-9: at the item's id (and of its name)
    // The id a copied item gets when no other items or chunks are in the destination: 1 for kind
    // 4, 0 for kind 5.
    int16_t first_chunked_id = 0;
};

// The item type comes from the kinds table and the companions from the switch. A kind without a
// resource-file row keeps item type 0, which makes copy, delete and rename return false.
item_parts parts_of(int16_t kind) {
    item_parts p;
    int count = 0;
    const library_kind* rows = library_kinds(&count);
    for (int i = 0; i < count; ++i)
        if (rows[i].kind == kind && rows[i].storage == library_storage::resource_file) p.item = rows[i].item_type;
    switch (kind) {
    case 4: p.continuation = four_cc("BLKC"); p.first_chunked_id = 1; break;
    case 5: p.continuation = four_cc("RECC"); p.preview = four_cc("SESP"); break;
    case 7: p.preview = four_cc("QVRI"); break;
    case 8: p.preview = four_cc("QVWI"); break;
    case 9: p.preview = four_cc("LITP"); break;
    default: break;
    }
    return p;
}

// Compares length and bytes, so upper and lower case differ.
bool same_name(ConstStr255Param a, ConstStr255Param b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

// The resources of `type` in the current file as (id, name), in file order, unloaded.
struct listed {
    int16_t id;
    Str255 name;
};
// The result is a snapshot. Callers remove and rename resources while walking it, which would
// upset a walk by Get1IndResource, since its indexes shift when a resource goes.
std::vector<listed> list_of(OSType type) {
    std::vector<listed> out;
    SetResLoad(false);
    const int16_t count = Count1Resources(type);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = Get1IndResource(type, i);
        if (!h) continue;
        listed l{};
        GetResInfo(h, &l.id, nullptr, l.name);
        out.push_back(l);
    }
    // Loading is a switch for the whole Resource Manager; left off, later Get1Resource calls would
    // give handles without data.
    SetResLoad(true);
    return out;
}

// When several resources share the name, the first in file order is taken.
bool id_by_name(OSType type, ConstStr255Param name, int16_t* id) {
    for (const listed& l : list_of(type))
        if (same_name(l.name, name)) {
            *id = l.id;
            return true;
        }
    return false;
}

std::vector<int16_t> ids_by_name(OSType type, ConstStr255Param name) {
    std::vector<int16_t> out;
    for (const listed& l : list_of(type))
        if (same_name(l.name, name)) out.push_back(l.id);
    return out;
}

bool exists(OSType type, int16_t id) {
    SetResLoad(false);
    Handle h = Get1Resource(type, id);
    SetResLoad(true);
    // With loading off the handle may be empty, so the test is on the handle itself and not on
    // what it points to.
    return h != nullptr;
}

// A copy of the resource's bytes (the caller's), or null.
Handle take(OSType type, int16_t id) {
    Handle h = Get1Resource(type, id);
    if (!h || !*h) return nullptr;
    // AddResource does not accept a handle that already is a resource, so a separate copy is
    // needed to put the data into another file. The copy also outlives removal of the original.
    Handle copy = NewHandle(GetHandleSize(h));
    if (copy) std::memcpy(*copy, *h, size_t(GetHandleSize(h)));
    return copy;
}

void remove(OSType type, int16_t id) {
    SetResLoad(false);
    Handle h = Get1Resource(type, id);
    SetResLoad(true);
    if (!h) return;
    RemoveResource(h);
    // RemoveResource detaches the handle without freeing it. If it fails, the handle still belongs
    // to the file and must not be disposed of.
    if (ResError() == noErr) DisposeHandle(h);
}

void remove_named(OSType type, ConstStr255Param name) {
    for (int16_t id : ids_by_name(type, name)) remove(type, id);
}

// Adds and writes a resource to the current file; the handle is the file's afterwards, or freed.
bool add(Handle h, OSType type, int16_t id, ConstStr255Param name) {
    if (!h) return false;
    AddResource(h, type, id, name);
    if (ResError() != noErr) {
        DisposeHandle(h);
        return false;
    }
    WriteResource(h);
    // After a failed write the result is false, but the handle stays the file's, as AddResource
    // has already taken it.
    return ResError() == noErr;
}

void rename_one(OSType type, int16_t id, ConstStr255Param name) {
    SetResLoad(false);
    Handle h = Get1Resource(type, id);
    SetResLoad(true);
    // The outcome is left in ResError, where rename_resource_item looks for it after renaming the
    // item.
    if (h) SetResInfo(h, id, name);
}

// The continuation chunks directly after `id`, as long as they exist.
std::vector<int16_t> chunk_ids(OSType type, int16_t id) {
    std::vector<int16_t> out;
    // The counter is 32-bit so that it can pass 32767 without wrapping. The first gap ends the
    // run: for item 5 with chunks at 6, 7 and 9 the result is 6 and 7.
    for (int32_t next = int32_t(id) + 1; next <= 32767 && exists(type, int16_t(next)); ++next)
        out.push_back(int16_t(next));
    return out;
}

// A companion of the item's id, else of its name.
bool companion_id(OSType type, int16_t id, ConstStr255Param name, int16_t* out) {
    if (exists(type, id)) {
        *out = id;
        return true;
    }
    return id_by_name(type, name, out);
}

bool asks_for_brush(int16_t kind, int16_t id, ConstStr255Param name, int16_t alert) {
    // Only brushes with ids below 32 need the user's consent; everything else passes without an
    // alert. Any answer but button 1 counts as a refusal.
    if (kind != 1 || id >= kFirstUserBrushId) return true;
    ParamText(name, nullptr, nullptr, nullptr);
    return caution_alert_centered(alert) == 1;
}

bool is_default_gradation(int16_t kind, int16_t file, ConstStr255Param name) {
    // The protection covers one name in one file: string 1 of list 339, in the main support file.
    // The same gradation in another library can be deleted.
    if (kind != 7 || file <= 0 || file != script_setup().main_support_file) return false;
    Str255 kept{};
    GetIndString(kept, 1, kDefaultGradation);
    return kept[0] && same_name(kept, name);
}

}  // namespace

int16_t open_library_resource_file(ConstStr255Param name, int16_t volume, int16_t other_reference) {
    saved_res_file saved;
    const int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    if (ref <= 0) {
        ParamText(nullptr, nullptr, nullptr, name);
        message_alert(kCannotOpen);
        return -1;
    }
    // An already open file can come back under its existing reference. It is not closed here,
    // because the other side is using that reference.
    if (ref == other_reference) {
        message_alert(kSameLibrary);
        return -1;
    }
    return ref;
}

std::vector<std::string> build_resource_item_list(int16_t kind, int16_t file) {
    std::vector<std::string> out;
    if (file <= 0) return out;
    saved_res_file saved;
    UseResFile(file);
    // UseResFile leaves the current file as it was when the reference is not open, so this check
    // keeps the list from being built from some other file.
    if (CurResFile() != file) return out;
    std::vector<listed> items = list_of(parts_of(kind).item);
    // Brushes are listed by ascending id; the other kinds keep file order.
    if (kind == 1) std::stable_sort(items.begin(), items.end(), [](const listed& a, const listed& b) { return a.id < b.id; });
    for (const listed& l : items) out.emplace_back(reinterpret_cast<const char*>(l.name + 1), std::min<int>(l.name[0], 63));
    return out;
}

bool find_resource_item(int16_t kind, int16_t file, ConstStr255Param name, int16_t* id) {
    if (file <= 0) return false;
    saved_res_file saved;
    UseResFile(file);
    int16_t found = 0;
    if (CurResFile() != file || !id_by_name(parts_of(kind).item, name, &found)) return false;
    if (id) *id = found;
    return true;
}

// Both references must be open and different. The work runs in three steps: read the item and its
// companions into memory, settle whether and where they fit, then replace and add. False before
// the replacing step means the destination is unchanged; false after it can mean a partly written
// item.
bool copy_resource_item(int16_t kind, int16_t source, int16_t destination, ConstStr255Param name) {
    if (source <= 0 || destination <= 0 || source == destination) return false;
    const item_parts parts = parts_of(kind);
    if (!parts.item) return false;
    saved_res_file saved;

    // Everything is read from the source, and the new ids found, before the destination changes:
    // a copy that fails leaves the destination's item of the name where it was.
    UseResFile(source);
    int16_t id = 0;
    if (!id_by_name(parts.item, name, &id)) return false;
    struct piece {
        OSType type;
        int16_t source_id;
        Handle data;
    };
    std::vector<piece> chunks, variants, variant_previews;
    Handle item = take(parts.item, id), look_picture = nullptr, sample = nullptr, preview = nullptr;
    bool complete = item != nullptr;
    if (parts.continuation)
        for (int16_t c : chunk_ids(parts.continuation, id)) {
            chunks.push_back({parts.continuation, c, take(parts.continuation, c)});
            // A chunk that cannot be read makes the whole copy fail, since the item would be cut
            // short.
            complete = complete && chunks.back().data;
        }
    int16_t other = 0;
    if (kind == 1) {
        for (int16_t v : ids_by_name(kVariant, name)) {
            // At most 32 variants go with a brush; further ones in file order stay behind.
            if (variants.size() == kMostVariantsCopied) break;
            variants.push_back({kVariant, v, take(kVariant, v)});
            // Each variant gets an entry here, null when it has no preview, so that both lists can
            // be walked with one index. A missing preview does not stop the copy.
            variant_previews.push_back({kVariantPreview, v, exists(kVariantPreview, v) ? take(kVariantPreview, v) : nullptr});
            complete = complete && variants.back().data;
        }
    } else if (kind == 4) {
        if (id_by_name(kPict, name, &other)) look_picture = take(kPict, other);
        if (companion_id(kLookSample, id, name, &other)) sample = take(kLookSample, other);
    } else if (parts.preview && companion_id(parts.preview, id, name, &other)) {
        preview = take(parts.preview, other);
    }
    // Only for use before the first add: from then on a handle belongs to the file or has been
    // freed.
    auto free_all = [&] {
        for (auto* list : {&chunks, &variants, &variant_previews})
            for (piece& p : *list)
                if (p.data) DisposeHandle(p.data);
        for (Handle h : {item, look_picture, sample, preview})
            if (h) DisposeHandle(h);
    };
    if (!complete) {
        free_all();
        message_alert(kNoMemory);
        return false;
    }

    UseResFile(destination);
    int16_t replaced = 0;
    const bool replacing = find_resource_item(kind, destination, name, &replaced);
    int16_t new_id = 0;
    if (parts.continuation) {
        // The ids after the highest left once the replaced item and its chunks are gone.
        const std::vector<int16_t> replaced_chunks =
            replacing ? chunk_ids(parts.continuation, replaced) : std::vector<int16_t>{};
        // Item and chunks need a free run of consecutive ids. Say kind 4 has items 1 and 5 with
        // chunks 2, 3 and 6, and item 5 is being replaced: 5 and 6 are skipped, the highest left
        // is 3, and the new item gets id 4 with its chunks from 5 on.
        int32_t highest = parts.first_chunked_id - 1;
        for (const listed& l : list_of(parts.item))
            if (!replacing || l.id != replaced) highest = std::max<int32_t>(highest, l.id);
        for (const listed& l : list_of(parts.continuation))
            if (std::find(replaced_chunks.begin(), replaced_chunks.end(), l.id) == replaced_chunks.end())
                highest = std::max<int32_t>(highest, l.id);
        // The last chunk must still fit a signed 16-bit id. With 32765 as the highest, an item
        // with one chunk ends at 32767 and fits; with two it is refused, before anything is
        // deleted.
        if (highest + 1 + int32_t(chunks.size()) > 32767) {
            free_all();
            return false;
        }
        new_id = int16_t(highest + 1);
    }
    // The deletion can be refused, by the user for a low-numbered brush or because the item is the
    // protected gradation. The copies are then dropped and the existing item stays.
    if (replacing && !delete_resource_item(kind, destination, name)) {
        free_all();
        return false;
    }
    UseResFile(destination);
    // Picked after the deletion, and with the destination current, because Unique1ID looks for a
    // free id in the current file only.
    if (!parts.continuation) new_id = Unique1ID(parts.item);
    bool ok = add(item, parts.item, new_id, name);
    item = nullptr;
    for (size_t i = 0; i < variants.size(); ++i) {
        const int16_t vid = Unique1ID(kVariant);
        // add stands before the && so that it runs even after an earlier failure. The other way
        // round, the remaining handles would be neither added nor freed.
        ok = add(variants[i].data, kVariant, vid, name) && ok;
        variants[i].data = nullptr;
        if (variant_previews[i].data) {
            // The id is unused among variants, but a preview without a variant may still sit there
            // and would collide with the new one.
            remove(kVariantPreview, vid);
            ok = add(variant_previews[i].data, kVariantPreview, vid, nullptr) && ok;
            variant_previews[i].data = nullptr;
        }
    }
    if (look_picture) ok = add(look_picture, kPict, Unique1ID(kPict), name) && ok;
    if (sample) ok = add(sample, kLookSample, new_id, name) && ok;
    if (preview) ok = add(preview, parts.preview, new_id, name) && ok;
    look_picture = sample = preview = nullptr;
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Chunks are renumbered without gaps directly after the item, as chunk_ids expects. With
        // the item going to 4, source chunks 10, 11 and 12 become 5, 6 and 7.
        ok = add(chunks[i].data, parts.continuation, int16_t(new_id + 1 + int16_t(i)), nullptr) && ok;
        chunks[i].data = nullptr;
    }
    UpdateResFile(destination);
    return ok && ResError() == noErr;
}

// All refusals come before the first removal, so false means nothing was deleted.
// copy_resource_item relies on this when it replaces an item.
bool delete_resource_item(int16_t kind, int16_t file, ConstStr255Param name) {
    const item_parts parts = parts_of(kind);
    if (file <= 0 || !parts.item) return false;
    saved_res_file saved;
    UseResFile(file);
    int16_t id = 0;
    if (CurResFile() != file || !id_by_name(parts.item, name, &id)) return false;
    if (is_default_gradation(kind, file, name)) return false;
    if (!asks_for_brush(kind, id, name, kDeleteBrushAlert)) return false;
    // Selected again after the possible alert, since the removals below act on whatever file is
    // current.
    UseResFile(file);
    remove(parts.item, id);
    if (kind == 1) {
        for (int16_t v : ids_by_name(kVariant, name)) {
            remove(kVariant, v);
            // A variant's preview is tied to it by id; copied previews are added without a name,
            // so a search by name would miss them.
            remove(kVariantPreview, v);
        }
        remove_named(kDrawerIcon, name);
    } else if (kind == 4) {
        remove_named(kPict, name);
        remove_named(kLookSample, name);
    } else if (kind == 5) {
        remove(parts.preview, id);
    } else if (parts.preview) {
        remove_named(parts.preview, name);
    }
    if (parts.continuation)
        for (int16_t c : chunk_ids(parts.continuation, id)) remove(parts.continuation, c);
    UpdateResFile(file);
    return true;
}

bool rename_resource_item(int16_t kind, int16_t file, ConstStr255Param old_name, ConstStr255Param new_name) {
    const item_parts parts = parts_of(kind);
    if (file <= 0 || !parts.item) return false;
    saved_res_file saved;
    UseResFile(file);
    int16_t id = 0;
    if (CurResFile() != file || !id_by_name(parts.item, old_name, &id)) return false;
    if (!asks_for_brush(kind, id, old_name, kRenameBrushAlert)) return false;
    UseResFile(file);
    rename_one(parts.item, id, new_name);
    // Checked before the companions are touched: if the item keeps its old name, they must keep it
    // too, or searches by name would no longer find them.
    if (ResError() != noErr) return false;
    int16_t other = 0;
    if (kind == 1) {
        if (id_by_name(kDrawerIcon, old_name, &other)) rename_one(kDrawerIcon, other, new_name);
        // The ids are gathered under the old name before the first variant is renamed.
        for (int16_t v : ids_by_name(kVariant, old_name)) {
            rename_one(kVariant, v, new_name);
            if (exists(kVariantPreview, v)) rename_one(kVariantPreview, v, new_name);
        }
    } else if (kind == 4) {
        if (id_by_name(kPict, old_name, &other)) rename_one(kPict, other, new_name);
        if (exists(kLookSample, id)) rename_one(kLookSample, id, new_name);
    } else if (kind == 5) {
        if (exists(parts.preview, id)) rename_one(parts.preview, id, new_name);
    } else if (parts.preview && id_by_name(parts.preview, old_name, &other)) {
        rename_one(parts.preview, other, new_name);
    }
    UpdateResFile(file);
    return ResError() == noErr;
}

namespace {

// Kept outside the dialog function because the drawing procedure is given only the dialog and the
// item number. Index 0 is the present picture, index 1 the proposed one.
PicHandle icon_pictures[2] = {nullptr, nullptr};  // dialog 48's items 3 and 4

void draw_icon_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    FrameRect(&box);
    // One pixel in, so that erasing and drawing leave the frame intact.
    InsetRect(&box, 1, 1);
    EraseRect(&box);
    if (PicHandle pic = icon_pictures[item - 3]) DrawPicture(pic, &box);
}

}  // namespace

// Takes over the picture handle on every path: it is disposed of on an early return or a cancel,
// and otherwise passed to add, which gives it to the file or frees it.
void replace_brush_icon_dialog(int16_t file, ConstStr255Param name, Handle picture) {
    saved_res_file saved;
    UseResFile(file);
    int16_t id = 0;
    if (file <= 0 || CurResFile() != file || !id_by_name(kPict, name, &id)) {
        if (picture) DisposeHandle(picture);
        return;
    }
    DialogPtr d = show_new_dialog(kIconDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        if (picture) DisposeHandle(picture);
        message_alert(kNoMemory);
        return;
    }
    // A copy of the present picture, so that it can be disposed of after the dialog without
    // touching the file's resource.
    icon_pictures[0] = take(kPict, id);
    icon_pictures[1] = picture;
    for (int16_t item : {int16_t(3), int16_t(4)}) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(&draw_icon_item), &box);
    }
    int16_t hit = 0;
    // Clicks on other items keep the dialog running; a hit of zero or below ends it and counts as
    // a cancel.
    do ModalDialog(nullptr, &hit);
    while (hit != ok && hit != cancel && hit > 0);
    DisposeDialog(d);
    if (icon_pictures[0]) DisposeHandle(icon_pictures[0]);
    icon_pictures[0] = nullptr;
    Handle chosen = icon_pictures[1];
    // Both slots are emptied so that no pointer to a disposed or handed-over picture outlives the
    // dialog.
    icon_pictures[1] = nullptr;
    if (hit != ok) {
        if (chosen) DisposeHandle(chosen);
        return;
    }
    UseResFile(file);
    // The old picture goes first because the new one takes over its id and name.
    remove(kPict, id);
    add(chosen, kPict, id, name);
    remove(kDrawerIcon, id);
    UpdateResFile(file);
}
