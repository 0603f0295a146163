/*
 * Saves, lists and applies brush looks kept in a resource file. One name ties a look's parts
 * together: the 'BLKS' chunks that set the brush, the 'PICT' thumbnail and the 'BSDP' sample
 * stroke. The list is built from the thumbnails; applying goes from an item's PICT to its name,
 * then to the chunks of that name, which are played. Saving runs the other way, records first,
 * then thumbnail and sample. The open file's reference lives in the script library's state, its
 * name and volume in this file's own.
 */
#include "script/brush_looks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "brush/library/brush_icons.h"
#include "materials/library_files.h"
#include "brush/brush_sample.h"
#include "brush/stroke/dab_laying.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/bytes.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/chunks.h"
#include "script/library.h"
#include "script/neighbours.h"
#include "script/palette_calls.h"
#include "script/playback.h"
#include "script/recording_sessions.h"
#include "script/script_setup.h"
#include "script/session.h"
#include "ui/resource_updates.h"
#include "ui/alerts.h"
#include "ui/name_dialog.h"
#include "picture/display/pixel_maps.h"
#include "ui/scratch_port.h"
#include "ui/text_files.h"

namespace {

constexpr int16_t looks_drawer = 13;
constexpr int16_t look_name_dialog = 94;
constexpr int16_t replace_look_alert = 95;
constexpr int16_t thumbnail_width = 65, thumbnail_height = 64;
constexpr int16_t icon_side = 30;
constexpr int16_t look_sample_height = 192, look_sample_width = 195;

brush_looks_state state;

// A reference, so that assigning to look_file() changes the library's own record.
int16_t& look_file() { return script_library().brush_look_file; }

// The item owns its icon handle; the look_icon_object that shows it only borrows it.
void free_item(look_item* item) {
    if (item->icon) DisposeHandle(item->icon);
    delete item;
}

}  // namespace

brush_looks_state& brush_looks() { return state; }

void reset_brush_looks() { state = brush_looks_state{}; }

int16_t settings_res_file() { return script_setup().main_support_file; }

bool open_brush_look_file(ConstStr255Param name, int16_t volume) {
    int16_t saved = CurResFile();
    int16_t old = look_file();
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    // A file that can't be opened for writing is still tried for reading, so that its looks can be
    // applied.
    if (ref <= 0) ref = OpenRFPerm(name, volume, fsRdPerm);
    if (ref <= 0) {
        UseResFile(saved);
        message_alert(117);
        return false;
    }
    // The old file is closed only once the new one is open, so a failed open leaves it in use. The
    // settings file stays open for its other users, and an equal reference means that the same
    // file was opened again.
    if (old > 0 && old != settings_res_file() && old != ref) CloseResFile(old);
    look_file() = ref;
    UseResFile(saved);
    std::memcpy(state.file_name, name, size_t(name[0]) + 1);
    state.file_volume = volume;
    return true;
}

void do_choose_look_library() {
    text_files_state& tf = text_files();
    tf.types[0] = four_cc("QVST");
    tf.types[1] = library_file_type(library_kind_brush_looks);
    tf.creator = 0;
    Str255 prompt;
    GetIndString(prompt, 1, 202);
    file_reply reply{};
    if (state.dialog_volume) SetVol(nullptr, state.dialog_volume);
    const bool asked = ask_open_file(prompt, &reply);
    if (asked) state.dialog_volume = reply.volume;
    bool chosen = asked && check_library_file_type(reply.name, reply.volume, library_kind_brush_looks, four_cc("QVST"));
    if (chosen) {
        int16_t old = look_file();
        Str255 old_name;
        // A copy, since a successful reopening writes state.file_name from the name it is passed.
        std::memcpy(old_name, state.file_name, size_t(state.file_name[0]) + 1);
        int16_t old_volume = state.file_volume;
        // open_brush_look_file puts the current resource file back at its end; with the
        // application's file current, that can't be the look file it has just closed.
        UseResFile(app_res_file());
        if (!open_brush_look_file(reply.name, reply.volume)) {
            // After a failed open the old file is tried again by name; failing that, the settings
            // file becomes the look file, with an empty name.
            if (old != settings_res_file() && old_name[0] && open_brush_look_file(old_name, old_volume)) {
                // the old look file is back
            } else {
                look_file() = settings_res_file();
                state.file_name[0] = 0;
                state.file_volume = 0;
            }
        }
    }
    open_script_drawer(looks_drawer);
    // The type filter is shared through text_files(), so it is not left set for the next dialog.
    tf.types[0] = tf.types[1] = 0;
}

Handle make_look_thumbnail() {
    picture* sp = brush_sample_picture();
    if (!sp || sp->width <= 0 || sp->height <= 0) return nullptr;
    Ptr pixels = NewPtr(thumbnail_width * thumbnail_height * 4);
    if (!pixels) return nullptr;
    auto* px = reinterpret_cast<uint32_t*>(pixels);
    // Steps in 16.16 fixed point. A sample at the look size, 195 by 192, gives 195 / 65 = 3.0 and
    // 192 / 64 = 3.0, so the last column is read at 64 * 3 = 192, inside the picture.
    const Fixed h_step = FixRatio(sp->width, thumbnail_width), v_step = FixRatio(sp->height, thumbnail_height);
    const Fixed size = v_step / 3;
    Fixed v = 0;
    for (int16_t row = 0; row < thumbnail_height; ++row, v += v_step) {
        Fixed h = 0;
        for (int16_t column = 0; column < thumbnail_width; ++column, h += h_step)
            px[row * thumbnail_width + column] = sample_color_at(sp, int16_t(h >> 16), int16_t(v >> 16), size) & 0xFFFFFF;
    }
    PixMapHandle map = new_pixmap_32_empty();
    Handle pic = nullptr;
    if (map && set_pixmap_size_and_base(map, thumbnail_height, thumbnail_width, pixels)) {
        if (CGrafPtr port = open_scratch_port()) {
            Rect r{0, 0, thumbnail_height, thumbnail_width};
            ClipRect(&r);
            pic = OpenPicture(&r);
            if (pic) {
                // Copied while the picture is open, so the pixels are recorded in it; they must
                // stay allocated until ClosePicture.
                CopyBits(reinterpret_cast<const BitMap*>(*map), GetPortBitMapForCopyBits(port), &r, &r, 64, nullptr);
                ClosePicture();
            }
            close_scratch_port(port);
        }
    }
    // The map only borrows the pixels. Its address is cleared before it is disposed of, and
    // DisposePtr below frees them once.
    if (map) {
        (*map)->baseAddr = nullptr;
        DisposePixMap(map);
    }
    DisposePtr(pixels);
    return pic;
}

void save_look_thumbnail(ConstStr255Param name) {
    Handle pic = make_look_thumbnail();
    if (!pic) return;
    int16_t file = look_file();
    if (file <= 0) {
        DisposeHandle(pic);
        return;
    }
    {
        res_file_scope use(file, true);
        // A thumbnail already under this name is taken out first, so that a name leads to one
        // PICT.
        if (Handle old = Get1NamedResource(four_cc("PICT"), name)) {
            RemoveResource(old);
            DisposeHandle(old);
        }
        AddResource(pic, four_cc("PICT"), Unique1ID(four_cc("PICT")), name);
        // Once added, the handle belongs to the resource file and is released; if adding failed it
        // is still ours to dispose of.
        if (ResError() == noErr) {
            WriteResource(pic);
            ReleaseResource(pic);
        } else {
            DisposeHandle(pic);
        }
        UpdateResFile(file);
    }
    open_script_drawer(looks_drawer);
}

void free_look_list(look_list* list) {
    if (!list) return;
    for (look_item* item : list->items) free_item(item);
    list->items.clear();
    list->current = -1;
}

void build_look_list(look_list* list, const std::vector<look_arrangement_entry>* arrangement, int16_t) {
    if (!list) return;
    free_look_list(list);
    // The icon objects still hold handles that free_look_list has just disposed of, so they are
    // blanked even when no file is open.
    for (look_icon_object& o : list->icons) o = look_icon_object{};
    int16_t file = look_file();
    if (file <= 0) return;
    res_file_scope use(file, true);
    int16_t n = std::max<int16_t>(Count1Resources(four_cc("PICT")), 0);
    // An arrangement holds only when it names every item once, each in 1..n.
    bool arranged = arrangement && !arrangement->empty();
    if (arranged) {
        std::vector<bool> seen(size_t(n) + 1, false);
        for (const look_arrangement_entry& e : *arrangement) {
            // The range is tested before the index into seen. One bad or repeated entry drops the
            // whole arrangement: with n = 3, entries 2, 2, 1 fail at the second.
            if (e.item < 1 || e.item > n || seen[e.item]) {
                arranged = false;
                break;
            }
            seen[e.item] = true;
        }
    }
    for (int16_t i = 1; i <= n; ++i) {
        restore_memory_reserve();
        Handle pic = Get1IndResource(four_cc("PICT"), i);
        if (!pic) break;
        int16_t id = 0;
        OSType type = 0;
        Str255 name;
        GetResInfo(pic, &id, &type, name);
        Handle icon = make_look_icon(pic);
        // The name, ID and icon have been taken by now, so the thumbnail need not stay in memory
        // while the rest are read.
        ReleaseResource(pic);
        auto* item = new (std::nothrow) look_item;
        if (!item) {
            if (icon) DisposeHandle(icon);
            break;
        }
        item->palette = list->palette;
        // The position in the file, from 1, is what an arrangement refers to; apply_brush_look
        // finds the look by resource_id instead.
        item->item = uint16_t(i);
        item->icon = icon;
        item->resource_id = id;
        std::memcpy(item->name, name, size_t(name[0]) + 1);
        item->owner = list;
        int16_t slot = -1;
        if (!arranged) {
            // Without an arrangement, item i takes slot i - 1 while slots last.
            if (i <= list->slot_count) slot = int16_t(i - 1);
        } else {
            // The entry's position is the slot: entries 3, 1 put item 3 in slot 0 and item 1 in
            // slot 1. An item not named keeps slot -1.
            for (size_t k = 0; k < arrangement->size(); ++k) {
                if ((*arrangement)[k].item != i) continue;
                slot = int16_t(k);
                item->marked = (*arrangement)[k].marked ? 1 : 0;
            }
        }
        // An item without a usable slot gets no icon object but still joins the list below.
        if (slot >= 0 && size_t(slot) < list->icons.size()) {
            look_icon_object& o = list->icons[size_t(slot)];
            item->placed = 1;
            item->slot = slot;
            item->object = &o;
            o.icon = item->icon;
            o.slot = slot;
            o.shown = true;
            o.marked = item->marked != 0;
            item->rect = o.rect;
            if (!arranged && list->current_object == slot) ++list->redraws;
        }
        list->items.push_back(item);
    }
}

void clear_current_look() {
    // Held off while a look is applied, so that a call made during its playback does not clear the
    // highlight.
    if (state.applying || state.change_hold) return;
    look_list* list = state.looks;
    if (!list || list->current < 0) return;
    // An index past the items has no object to unmark, but is still reset below.
    if (size_t(list->current) < list->items.size()) {
        look_item* item = list->items[size_t(list->current)];
        if (item->object) {
            item->object->marked = false;
            ++list->redraws;
        }
    }
    list->current = -1;
    if (list->unhighlight) list->unhighlight();
}

namespace {

// The look's sample stroke by name, at the look size.
void load_brush_sample(ConstStr255Param name) {
    // The size is set even when the file has no sample of this name; the pixels are then left
    // alone.
    brush_sample().height = look_sample_height;
    brush_sample().width = look_sample_width;
    res_file_scope use(look_file(), true);
    if (Handle h = Get1NamedResource(four_cc("BSDP"), name)) {
        load_brush_sample_resource(h);
        ReleaseResource(h);
    }
}

}  // namespace

void apply_brush_look(look_list* list, look_item* item) {
    int16_t file = look_file();
    Str255 name = {0};
    int16_t first = -1;
    if (file > 0 && item) {
        res_file_scope use(file, false);
        if (Handle pic = Get1Resource(four_cc("PICT"), item->resource_id)) {
            int16_t id = 0;
            OSType type = 0;
            GetResInfo(pic, &id, &type, name);
            // The thumbnail's name is the only link to the records. Without a PICT or chunks of
            // that name, first stays -1 and no look is current afterwards.
            first = find_named_chunk(file, four_cc("BLKS"), name);
        }
    }
    if (first >= 0) {
        library_state& lib = script_library();
        // Playback takes its file and kind from the library's state, so these are lent to the look
        // file and put back whether or not the playing succeeds.
        const int16_t saved_file = lib.file, saved_kind = lib.kind;
        const uint8_t saved_frames = playback().to_frames;
        lib.file = file;
        lib.kind = 0;
        state.applying = true;
        playback().to_frames = 0;
        if (play_session_to_end(first, playback_from_looks)) {
            load_brush_sample(name);
            redraw_brush_sample();
        }
        lib.file = saved_file;
        lib.kind = saved_kind;
        playback().to_frames = saved_frames;
        state.applying = false;
        if (list && item) {
            // The item is searched for by address, and current changes only if it is still in the
            // list.
            auto at = std::find(list->items.begin(), list->items.end(), item);
            if (at != list->items.end()) list->current = int16_t(at - list->items.begin());
        }
    } else {
        clear_current_look();
    }
    record_brush_state();
}

bool save_brush_look(int16_t* id, unsigned char* name) {
    int16_t file = look_file();
    if (file <= 0) return false;
    script_session* s = new_script_session(session_kind_chunks, 2);
    if (!s) {
        message_alert(11);
        return false;
    }
    // The records are written before the name is asked for, which is why a cancelled dialog has to
    // delete the chunks as well as the session.
    write_brush_state(s);
    session_finish(s);
    Str255 initial;
    GetIndString(initial, 1, 6);
    for (;;) {
        if (!ask_short_name(look_name_dialog, initial, name)) {
            delete_session_chunks(s);
            dispose_script_session(s);
            return false;
        }
        int16_t old = find_named_chunk(file, four_cc("BLKS"), name);
        // The name is free, or already belongs to the chunks just written.
        if (old < 0 || old == s->first_chunk_id) break;
        ParamText(name, nullptr, nullptr, nullptr);
        if (stop_alert_centered(replace_look_alert) == 1) {
            // The old look is deleted before the new chunks take its name, since find_named_chunk
            // looks looks up by name alone.
            delete_look_item(name);
            break;
        }
        // Not replacing asks again, starting from the name just typed.
        std::memcpy(initial, name, size_t(name[0]) + 1);
    }
    *id = s->first_chunk_id;
    // Named last, so until the user has settled on a name the new chunks can't be found as a look.
    // The session is still needed here for its first chunk's ID.
    bool named = set_chunk_name(file, four_cc("BLKS"), s->first_chunk_id, name);
    flush_chunk_file(file);
    dispose_script_session(s);
    return named;
}

bool save_sample_as_look() {
    // The look's records, its name, thumbnail and sample reach the file in one update.
    const int16_t file = look_file();
    resource_change change(file);
    int16_t id = 0;
    Str255 name;
    // Comes first because it supplies the ID and name that the thumbnail and the sample are stored
    // under.
    if (!save_brush_look(&id, name)) return false;
    save_look_thumbnail(name);
    {
        res_file_scope use(file, true);
        save_brush_sample(id, name);
    }
    const bool written = change.commit();
    // Flushed after the commit, so that what it wrote is included; the result returned is the
    // commit's.
    FlushVol(nullptr, state.file_volume);
    return written;
}
