/*
 * Starts, feeds and stores recordings, both the user's and the background one.
 * start_recording_session writes the opening records straight into a new session and flags it to
 * receive commands; end_recording_session closes it, settles its name, stores name and thumbnail,
 * and frees the record. Much of the code splits on where the session lives: in a paged script file
 * or in chunks of a resource file. The background recording also has write points, which
 * record_bytes asks for through note_background_recorded and which idle time carries out.
 */
#include "script/recording_sessions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/random.h"
#include "platform/core/bytes.h"
#include "brush/commands/brush_snapshot.h"
#include "brush/commands/variant_commands.h"
#include "brush/library/variant_library.h"
#include "brush/stroke/stroke_engine.h"
#include "colour/current_colors.h"
#include "document/commands/reduced_document.h"
#include "materials/material_libraries.h"
#include "materials/nozzle_commands.h"
#include "materials/portfolio.h"
#include "materials/paper_commands.h"
#include "materials/pattern_commands.h"
#include "platform/core/fixmath.h"
#include "platform/draw/devices.h"
#include "platform/core/memory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/time/date_time.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/text/strings.h"
#include "script/chunks.h"
#include "script/color_command.h"
#include "script/header_commands.h"
#include "script/library.h"
#include "script/paged_session.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/script_file.h"
#include "script/script_setup.h"
#include "script/session.h"
#include "selection/path_library.h"
#include "selection/selection_state.h"
#include "ui/tool_state.h"
#include "ui/preferences.h"
#include "ui/resource_updates.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/name_dialog.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t name_dialog_id = 58;
constexpr int16_t replace_alert_id = 83;
constexpr uint32_t seconds_per_day = 86400;
constexpr uint32_t white = 0xFFFFFFFF;

recording_sessions_state state;

// True when the command has a slot with a handler. write_brush_state asks this first, so that a
// session gets no record of these kinds that nothing here could play.
bool handled(int id) {
    const command_slot* slot = command_slot_of(id);
    return slot && slot->handler;
}

// Null for a null session and for one of another kind, so a test of the result also chooses
// between the paged and the resource branch.
script_file* paged_of(const script_session* s) {
    return s && s->kind == session_kind_paged ? static_cast<script_file*>(s->paged_file) : nullptr;
}

// Dialog 58: the name of a finished recording, at most 31 characters. False on Cancel.
bool ask_session_name(unsigned char* name) {
    Str255 text;
    GetIndString(text, 1, 6);
    return ask_short_name(name_dialog_id, text, name);
}

// Another stored session of the name in the session's own library, or -1.
int16_t stored_session_named(const script_session* s, const unsigned char* name, int16_t self) {
    int16_t found = find_script_in(script_store_of(s), name);
    // The session being ended may itself be in the store under this name, so a hit on its own
    // number is no clash.
    return found == self ? -1 : found;
}

int16_t session_number(const script_session* s) {
    return s->kind == session_kind_paged ? s->script_number : s->first_chunk_id;
}

// The background pointer is cleared before the record goes, or record_bytes and background_idle
// would be left with a dangling one. state.user_session is not touched here; whoever ends the
// user's session clears it.
void free_session(script_session* s) {
    if (s == sessions().background_session) sessions().background_session = nullptr;
    dispose_script_session(s);
}

}  // namespace

recording_sessions_state& recording_sessions() { return state; }

void reset_recording_sessions() { state = recording_sessions_state{}; }

script_session* start_recording_session(bool with_state) {
    script_session* s = new_script_session(uint16_t(script_library().kind), 1);
    if (!s) return nullptr;
    s->flags |= session_recording;
    write_is_tessaro_3(s);
    write_artist_name(s, state.current_artist_name);
    write_start_time(s);
    // The rectangle is written only when there is a picture whose selection is a rectangle or
    // region and not floating; otherwise the script simply has no such record.
    if (current_picture) {
        bool rect_or_region = false, floating = false;
        if (get_selection_kind(current_picture, &rect_or_region, &floating) && rect_or_region && !floating)
            write_reference_rectangle(s, current_picture->node.bounds);
    }
    if (with_state) {
        random_get_seed();
        write_start_random(s);
        write_brush_state(s);
        record_color(s, 1, current_colors().current_color);
        record_color(s, 0, current_colors().current_background_color);
    }
    return s;
}

void write_brush_state(script_session* s) {
    if (!s) return;
    if (handled(4)) record_current_variant_to_session(s);  // the variant command plays it
    write_changed_brush_settings(s);
    // The tail of records owned by the paper, portfolio, colour, pattern, path and nozzle
    // libraries is written through their owners.
    if (const setting_slot* inverted = setting_slot_of(4); inverted && inverted->handler) write_paper_settings(s);
    if (library_store* portfolio = current_portfolio(); portfolio && handled(102))
        write_portfolio_change(s, portfolio->name);
    if (handled(163)) write_pattern_change(s);
    if (handled(238)) write_path_library_change(s);
    if (handled(253)) write_pattern_options(s);  // after the choice, which brings its own repeat
    if (handled(162)) write_nozzle_change(s);
    if (handled(114)) write_nozzle_settings(s);
    if (handled(42)) record_new_tool_to_session(s, current_tool());
}

void record_new_tool_to_session(script_session* session, int16_t n) {
    // Length 10 is the 8-byte header plus the 2-byte tool number; the two must agree, because a
    // reader finds the next record by this length.
    emit_header(session, id_new_tool, 0, 10);
    session_put_bytes(session, &n, 2, bo_short);
}

void record_brush_state() {
    // Walks the sessions itself instead of going through record_bytes, so the suppression flag and
    // the ring rules are not consulted here.
    for (script_session* s = first_listed_session(); s; s = next_listed_session(s))
        if ((s->flags & (session_writable | session_recording)) == (session_writable | session_recording))
            write_brush_state(s);
}

// The block must already have its full size, 8 bytes of rectangle and 4096 pixels of 4 bytes,
// 16,392 in all. Without a picture, or when no pixel map can be made, it stays a valid all-white
// thumbnail.
void make_session_thumbnail(Handle block) {
    auto* b = reinterpret_cast<script_picture_block*>(*block);
    b->top = 0;
    b->left = 0;
    b->bottom = 64;
    b->right = 64;
    for (uint32_t& p : b->pixels) p = white;
    picture* p = current_picture;
    if (!p || p->width <= 0 || p->height <= 0) return;
    // The document reduced to fit 64 pixels, centred on the white block.
    PixMapHandle map = NewPixMap();
    if (!map) return;
    (*map)->baseAddr = reinterpret_cast<Ptr>(b->pixels);
    (*map)->rowBytes = int16_t(uint16_t(64 * 4) | kPixMapFlag);
    (*map)->bounds = Rect{0, 0, 64, 64};
    const Rect block_rect{0, 0, 64, 64};
    // The longer side decides the scale, so the whole picture fits: 640 x 320 gives 64/640, about
    // 0.1 as a Fixed.
    const Fixed scale = FixRatio(64, std::max(p->width, p->height));
    draw_reduced_document(p, block_rect, 0, *map, scale);
    // The map only borrows the block's pixels through baseAddr; disposing of it leaves them in
    // place for the loop below.
    DisposePixMap(map);
    // The drawn pixels keep their colour alone.
    const Rect drawn = reduced_placement(p, block_rect, reduction_factor(scale));
    // The placement is clipped to 0..64 so that the index stays inside the block. Clearing the top
    // byte here sets picture pixels apart from the margin, which keeps 0xFFFFFFFF.
    for (int32_t y = std::max<int16_t>(drawn.top, 0); y < std::min<int16_t>(drawn.bottom, 64); ++y)
        for (int32_t x = std::max<int16_t>(drawn.left, 0); x < std::min<int16_t>(drawn.right, 64); ++x)
            b->pixels[y * 64 + x] &= 0xFFFFFF;
}

namespace {

// Without memory for the block the session is stored with no thumbnail and nobody is told. The
// handle is disposed of here after either branch.
void store_thumbnail_block(script_session* s, const unsigned char* name, bool blank) {
    Handle block = NewHandle(Size(script_block_size));
    if (!block) return;
    make_session_thumbnail(block);
    // The picture is drawn even for a blank thumbnail, because the same call sets the rectangle;
    // its pixels are then painted over.
    if (blank)
        for (uint32_t& p : reinterpret_cast<script_picture_block*>(*block)->pixels) p = white;
    if (script_file* f = paged_of(s)) {
        alloc_script_block(f, s->script_number, block);
    } else if (s->kind == session_kind_chunks) {
        const int16_t file = s->res_file;
        // The old picture goes first, as the new one takes the same type and number as the
        // session's first chunk.
        remove_chunk(file, four_cc("SESP"), s->first_chunk_id);
        // In file order: the rectangle, then the pixels big-endian.
        std::vector<uint8_t> bytes(script_block_size);
        const auto* b = reinterpret_cast<const script_picture_block*>(*block);
        be::put16(&bytes[0], uint16_t(b->top));
        be::put16(&bytes[2], uint16_t(b->left));
        be::put16(&bytes[4], uint16_t(b->bottom));
        be::put16(&bytes[6], uint16_t(b->right));
        // Pixels follow the 8 rectangle bytes: pixel 0 at offset 8, pixel 4095 at 16,388, ending
        // exactly at 16,392.
        for (int i = 0; i < 4096; ++i) be::put32(&bytes[8 + 4 * i], b->pixels[i]);
        if (store_chunk(file, four_cc("SESP"), s->first_chunk_id, bytes.data(), script_block_size) && name)
            set_chunk_name(file, four_cc("SESP"), s->first_chunk_id, name);
    }
    DisposeHandle(block);
}

}  // namespace

void store_session_thumbnail(script_session* s, const unsigned char* name) { store_thumbnail_block(s, name, false); }
void store_blank_thumbnail(script_session* s, const unsigned char* name) { store_thumbnail_block(s, name, true); }

bool end_recording_session(script_session* s) {
    if (!s) return false;
    // A session kept in a resource file reaches it with one update: whole, or not at all.
    const bool in_resources = s->kind == session_kind_chunks;
    // Only the last return path commits; after a refused first chunk or a Cancel the change goes
    // out of scope uncommitted.
    resource_change change(in_resources ? s->res_file : 0);
    bool background = s->flags & session_background;
    write_end_time(s);
    session_finish(s);
    // Fetched while the session still exists, because the store is released after free_session.
    // Each return from here on must release it.
    const script_store store = script_store_of(s);
    // A recording whose first chunk its library refused has nothing to name (the user was told).
    if (s->kind == session_kind_chunks && (s->flags & session_first_unstored)) {
        free_session(s);
        release_script_store(store);
        return false;
    }
    Str255 name = {0};
    // A background recording is never asked about. In a paged file it was named at its start and
    // the name is read back; in a resource file the name has waited in state.background_name until
    // now.
    if (background) {
        if (script_file* f = paged_of(s))
            get_script_name(f, s->script_number, name);
        else
            std::memcpy(name, state.background_name, size_t(state.background_name[0]) + 1);
    } else {
        // Asks until the name is unused or the user agrees to replace its holder; any alert answer
        // but 1 brings the name dialog back.
        for (;;) {
            if (!ask_session_name(name)) {
                delete_session_chunks(s);
                free_session(s);
                release_script_store(store);
                return false;
            }
            int16_t old = stored_session_named(s, name, session_number(s));
            if (old < 0) break;
            ParamText(name, nullptr, nullptr, nullptr);
            if (stop_alert_centered(replace_alert_id) == 1) {
                delete_script_in(store, old);
                break;
            }
        }
    }
    if (script_file* f = paged_of(s)) {
        set_script_name(f, s->script_number, name);
        // A session with store_mode 2 gets its name but no picture.
        if (s->store_mode != 2) store_session_thumbnail(s, name);
        write_script_file_header(f);
    } else if (s->kind == session_kind_chunks) {
        set_chunk_name(s->res_file, s->first_type, s->first_chunk_id, name);
        if (s->first_type == four_cc("RECS")) store_session_thumbnail(s, name);
        flush_chunk_file(s->res_file);
    }
    // A paged session counts as stored once it gets here; for a resource file the answer is that
    // of the commit.
    const bool written = !in_resources || change.commit();
    FlushVol(nullptr, script_library().volume);
    free_session(s);
    release_script_store(store);
    return written;
}

// Writes at most 31 characters, so out needs 32 bytes. The date is cut at 30 and the time gets
// what is left: an 8-character date and a 5-character time make 8 + 1 + 5 = 14.
void background_session_name(uint32_t seconds, unsigned char* out) {
    Str255 date, time;
    DateString(seconds, shortDate, date);
    TimeString(seconds, false, time);
    size_t n = std::min<size_t>(date[0], 30);
    std::memcpy(out + 1, date + 1, n);
    out[1 + n] = ' ';
    size_t m = std::min<size_t>(time[0], 30 - n);
    std::memcpy(out + 2 + n, time + 1, m);
    out[0] = uint8_t(n + 1 + m);
}

void start_background_recording() {
    // Old background recordings go, scanning from the last script to the first.
    if (script_file* f = paged_script_library()) {
        uint32_t now = 0;
        GetDateTime(&now);
        // A negative setting counts as 0 days. Seven days give 604,800 seconds, and even 32,767
        // days stay within 32 bits.
        uint32_t keep = uint32_t(std::max<int16_t>(prefs().session_keep_days, 0)) * seconds_per_day;
        // Runs downwards so that, if a deletion closes up the numbers, those still to be visited
        // keep theirs.
        for (int n = int(script_count(f)) - 1; n >= 0; --n) {
            uint32_t created = get_script_time(f, int16_t(n));
            // Scripts without a creation time are kept, and so are those lacking the background
            // flag. Taking the smaller of now and keep stops the subtraction from wrapping: with a
            // clock that reads less than the keep time the limit is 0 and nothing is deleted.
            if (created != 0 && (get_script_flags(f, int16_t(n)) & script_flag_background) &&
                created < now - std::min(now, keep))
                delete_script(f, int16_t(n));
        }
        write_script_file_header(f);
    }
    uint32_t started = 0;
    GetDateTime(&started);
    script_session* s = start_recording_session(true);
    if (!s) {
        message_alert(11);
        return;
    }
    // Set once the opening records are written; it is what later makes end_recording_session skip
    // the name dialog.
    s->flags |= session_background;
    sessions().background_session = s;
    script_setup().background_recording = true;
    Str255 name;
    background_session_name(started, name);
    if (script_file* f = paged_of(s)) {
        set_script_name(f, s->script_number, name);
        set_script_flags(f, s->script_number, script_flag_background);
    } else {
        std::memcpy(state.background_name, name, size_t(name[0]) + 1);
    }
    // Puts the opening records of a paged session on disk at once instead of at the first idle.
    background_write_point();
}

// Both recordings must end before close_all_script_files, since storing them still writes to those
// files. The user's comes first and may ask for a name.
void end_background_recording() {
    if (state.recording_in_progress && state.user_session) {
        end_recording_session(state.user_session);
        state.user_session = nullptr;
        state.recording_in_progress = false;
    }
    if (script_session* s = sessions().background_session) end_recording_session(s);
    sessions().background_session = nullptr;
    script_setup().background_recording = false;
    library_state& lib = script_library();
    if (auto* f = static_cast<script_file*>(lib.session_library)) {
        if (f->user_count > 0) --f->user_count;
    }
    close_all_script_files();
    // Cleared after the closing, so that the library state does not keep a pointer to a closed
    // file.
    if (lib.kind == 1) lib.session_library = nullptr;
}

void background_write_point() {
    // Cleared even when there is no paged session to write, or idle time would come back here
    // again and again.
    state.write_point_due = false;
    script_session* s = sessions().background_session;
    if (s && s->kind == session_kind_paged) script_session_write_point(s);
}

// During a stroke the flag stays set, so the write point is put off and not lost.
void background_idle() {
    // Not in the middle of a stroke: its end is the write point.
    if (state.write_point_due && !stroke_engine().started) background_write_point();
}

void note_background_recorded() { state.write_point_due = true; }
