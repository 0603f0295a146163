/*
 * Flattens a palette record into one block of bytes and stores it as a 'T3PA' resource under the
 * palette's number. Pictures become resources of their own through write_picture, the callback
 * given to the field writer, which numbers them from two shared counters. set_picture_counters
 * therefore has to run before a palette is packed. The block's size is worked out beforehand and
 * compared with what was written, and a block that differs is thrown away.
 */
#include "palette/compiler/palette_packing.h"

#include <cstdio>
#include <cstring>

#include "palette/model/palette_bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"
#include "shell/startup/startup.h"
#include "ui/volumes.h"

namespace {

picture_id_counters counters;


// Stores a picture and returns the id it got. An id of -1 asks for the next number of its type's
// counter; another id is kept, and the resource that had it is replaced.
int16_t write_picture(Handle h, int16_t id, picture_type type, const unsigned char* name, void*) {
    const ResType rtype = type == picture_type::colour ? four_cc("T3PC") : four_cc("T3P8");
    if (id == -1) {
        int16_t& counter = type == picture_type::colour ? counters.colour : counters.eight_bit;
        id = counter++;
    }
    unsigned char empty[1] = {0};
    replace_resource(h, rtype, id, name ? name : empty, false);
    int16_t attrs = GetResAttrs(h);
    // The existing attributes are kept beside resPurgeable because they include the changed mark
    // set by AddResource, which WriteResource depends on.
    SetResAttrs(h, int16_t((ResError() == noErr ? attrs : 0) | resPurgeable));
    WriteResource(h);
    DetachResource(h);
    return id;
}

palette_field_writer writer_for(std::vector<uint8_t>& out) {
    palette_field_writer w{out};
    w.write_picture = write_picture;
    return w;
}

size_t object_list_size(const std::vector<palette_object*>& objects) {
    size_t n = 0;
    for (const palette_object* o : objects) n += size_t(palette_object_size(o));
    return n;
}

// Objects of an unknown kind are neither written nor counted.
int16_t known_objects(const std::vector<palette_object*>& objects) {
    int16_t n = 0;
    for (const palette_object* o : objects) n = int16_t(n + (o && kind_stored_size(o->kind) ? 1 : 0));
    return n;
}

size_t drawer_size(const drawer_record* d) {
    return d ? stored_drawer_size + stored_item_size * d->items.size() : 0;
}

// Appends the part that a palette and a state have in common, in a fixed order: groups, then the
// drawer with its items, then objects. The counts written in the record before it must match these
// lists.
void pack_groups_drawer_objects(std::vector<uint8_t>& out, const std::vector<radio_group*>& groups,
                                const drawer_record* drawer, const std::vector<palette_object*>& objects) {
    palette_field_writer w = writer_for(out);
    for (const radio_group* g : groups) write_radio_group(w, *g);
    if (drawer) {
        write_drawer_record(w, *drawer, int16_t(drawer->items.size()));
        for (const drawer_item* i : drawer->items) write_drawer_item(w, *i);
    }
    for (const palette_object* o : objects) pack_palette_obj(out, o);
}

}  // namespace

// Puts h in place of the resource with this type and id. current_file_only limits the search for
// the old one to the current file. The old one is looked up with loading off, as it is only going
// to be removed.
void replace_resource(Handle h, ResType type, int16_t id, ConstStr255Param name, bool current_file_only) {
    SetResLoad(false);
    Handle old = current_file_only ? Get1Resource(type, id) : GetResource(type, id);
    SetResLoad(true);
    // A handle that is already a resource cannot be added again, so it is loaded, to have its data
    // in memory, and then removed, which makes it a plain handle.
    if (h && HomeResFile(h) != -1) {
        LoadResource(h);
        RemoveResource(h);
    }
    // When h was itself the old resource, it has just been removed and is about to be added again,
    // so it must not be disposed of.
    if (old && old != h) {
        RemoveResource(old);
        DisposeHandle(old);
    }
    add_resource_checked(h, type, id, name);
}


// If adding fails with the name, it is tried once more with an empty one, so a resource may end up
// unnamed. Only the second failure is told and returned.
OSErr add_resource_checked(Handle h, ResType type, int16_t id, ConstStr255Param name) {
    AddResource(h, type, id, name);
    if (ResError() == noErr) return noErr;
    unsigned char empty[1] = {0};
    AddResource(h, type, id, empty);
    OSErr err = ResError();
    if (err == noErr) return noErr;
    char text[96];
    std::snprintf(text, sizeof text, "AddResource error %d\n type '%c%c%c%c', id %d", err,
                  char(type >> 24), char(type >> 16), char(type >> 8), char(type), id);
    text_alert(text);
    return err;
}

int16_t palette_object_size(const palette_object* object) {
    int16_t size = object ? kind_stored_size(object->kind) : 0;
    if (size == 0) text_alert("palette_object_size: unknown object type");
    return size;
}

picture_id_counters& picture_counters() { return counters; }

// Gives each palette a block of 100 ids per picture type: palette 3 counts colour pictures from
// 300 and eight-bit ones from 1300. More than 100 of one type would run into the next palette's
// block.
void set_picture_counters(int16_t palette_number) {
    counters.colour = int16_t(palette_number * 100);
    counters.eight_bit = int16_t((palette_number + 10) * 100);
}

size_t pack_palette_obj(std::vector<uint8_t>& out, const palette_object* object) {
    if (!object || kind_stored_size(object->kind) == 0) {
        text_alert("pack_palette_obj: unknown object type");
        return out.size();
    }
    palette_field_writer w = writer_for(out);
    write_palette_object(w, *object);
    return out.size();
}

// Writes the palette record and its parts, then each state followed by its own parts. Picture
// resources are written along the way, so the call does more than return bytes. An empty result
// means a null palette or a size mismatch.
std::vector<uint8_t> pack_palette_bytes(palette_record* p) {
    std::vector<uint8_t> out;
    if (!p) return out;
    stored_counts counts;
    counts.objects = known_objects(p->objects);
    counts.states = int16_t(p->states.size());
    counts.groups = int16_t(p->groups.size());
    counts.has_drawer = p->drawer ? 1 : 0;
    size_t size = stored_palette_size + stored_group_size * p->groups.size() + drawer_size(p->drawer) +
                  object_list_size(p->objects);
    for (const palette_state* s : p->states)
        size += stored_state_size + stored_group_size * s->groups.size() + drawer_size(s->drawer) +
                object_list_size(s->objects);
    out.reserve(size);
    palette_field_writer w = writer_for(out);
    write_palette_record(w, *p, counts);
    pack_groups_drawer_objects(out, p->groups, p->drawer, p->objects);
    for (const palette_state* s : p->states) {
        stored_counts sc;
        sc.groups = int16_t(s->groups.size());
        sc.objects = known_objects(s->objects);
        sc.has_drawer = s->drawer ? 1 : 0;
        write_palette_state(w, *s, sc);
        pack_groups_drawer_objects(out, s->groups, s->drawer, s->objects);
    }
    // The size is summed from the stored sizes of the parts, so a difference means that a writer
    // and its size constant disagree, and the block could not be read back reliably.
    if (out.size() != size) {
        text_alert("ppack_palette mismatch");
        out.clear();
    }
    return out;
}

bool ppack_palette(palette_record* p) {
    if (!p) return false;
    std::vector<uint8_t> bytes = pack_palette_bytes(p);
    if (bytes.empty()) return false;
    Handle h = NewHandle(Size(bytes.size()));
    if (!h) return false;
    std::memcpy(*h, bytes.data(), bytes.size());
    replace_resource(h, four_cc("T3PA"), p->id, p->title, true);
    // ResError is asked first because HomeResFile sets it anew. A home file other than -1 confirms
    // that the handle really became a resource.
    const bool added = ResError() == noErr && HomeResFile(h) != -1;
    WriteResource(h);
    DetachResource(h);
    DisposeHandle(h);
    return added;
}
