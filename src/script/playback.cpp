/*
 * Runs scripts as a stack of playback records, the innermost at the head of the list. A start
 * function pushes a record that owns its session, play_next_token reads one script record, checks
 * what its command requires and calls the handler, and stop_playback pops. The event loop advances
 * through playback_idle_step, while the two run-to-end functions loop by themselves. The user
 * abort flag links the levels: when it is set, stop_playback unwinds the enclosing playbacks too.
 * The mapping functions carry recorded coordinates into the current selection.
 */
#include "script/playback.h"
#include "script/playback_controls.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>

#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "script/command_list.h"
#include "script/header_commands.h"
#include "script/library.h"
#include "script/neighbours.h"
#include "script/records.h"
#include "script/recording_sessions.h"
#include "script/script_file.h"
#include "script/registry.h"
#include "script/session.h"
#include "selection/selection_state.h"

playback_state& playback() {
    static playback_state s;
    return s;
}

void reset_playback() {
    playback_state& p = playback();
    while (p.list) {
        playback_record* r = p.list;
        p.list = r->next;
        if (r->session) {
            session_close(r->session);
            dispose_script_session(r->session);
        }
        delete r;
    }
    p = playback_state{};
}

int playback_depth() {
    int n = 0;
    for (playback_record* r = playback().list; r; r = r->next) ++n;
    return n;
}

namespace {

bool plain_selection(picture* p) {
    bool first = false, second = false;
    return get_selection_kind(p, &first, &second) && first && !second;
}

// A played script of the paged library whose thumbnail is blank (an imported one) takes the
// current picture as its thumbnail.
void give_blank_thumbnail_a_picture(script_session* s) {
    if (!current_picture || !s || s->kind != session_kind_paged || !s->paged_file) return;
    auto* f = static_cast<script_file*>(s->paged_file);
    Handle block = NewHandle(Size(script_block_size));
    if (!block) return;
    if (read_script_block(f, s->script_number, block)) {
        const auto* b = reinterpret_cast<const script_picture_block*>(*block);
        bool blank = std::all_of(std::begin(b->pixels), std::end(b->pixels), [](uint32_t px) { return px == 0xFFFFFFFF; });
        if (blank) {
            store_session_thumbnail(s, nullptr);
            write_script_file_header(f);
        }
    }
    DisposeHandle(block);
}

// Closes the top session, gives in_playback back the value it had before this record, and unlinks
// the record. The abort flag is cleared only when the last record goes, so a cancel inside a
// nested playback still reaches the levels around it.
void pop_top() {
    playback_state& p = playback();
    playback_record* r = p.list;
    if (!r) return;
    if (r->session) {
        session_close(r->session);
        dispose_script_session(r->session);
        r->session = nullptr;
    }
    p.in_playback = r->saved_in_playback;
    if (p.to_frames) frame_stack_next_frame(0);
    p.list = r->next;
    if (!p.list) {
        set_user_abort(0);
        p.active = 0;
    }
    delete r;
}

// The true result tells the caller to go on, so a record that cannot run now is passed over
// without ending the script.
bool skip(script_session* s, const script_record_header& h) {
    session_skip_record(s, h);
    return true;
}

// Setting the abort flag makes the stop that follows the false result unwind the enclosing
// playbacks too and report a cancel.
bool fail_with_message(int16_t message) {
    message_alert(message);
    set_user_abort(1);
    return false;
}

}  // namespace

// Takes the session over even when it fails, so a caller must not close it after a false result.
// The record is linked before the frame checks, which lets their failure go through
// stop_playback(true), and that ends the enclosing playbacks too.
bool start_playback_session(script_session* session, uint16_t source, const unsigned char* name) {
    if (!session) return false;
    auto* r = new (std::nothrow) playback_record;
    if (!r) {
        session_close(session);
        dispose_script_session(session);
        return false;
    }
    playback_state& p = playback();
    r->map = 0;
    r->target = current_picture;
    r->source = source;
    r->session = session;
    r->next = p.list;
    p.list = r;
    set_user_abort(0);
    p.active = 1;
    if (name) record_playback_session(name);
    r->saved_in_playback = p.in_playback;
    p.in_playback = 1;
    r->tick_stamp = TickCount();
    if (p.to_frames) {
        if (!r->target) {
            message_alert(173);
            stop_playback(true);
            return false;
        }
        if (plain_selection(r->target)) r->map = 1;
        if (!new_frame_stack_from_picture(1)) {
            stop_playback(true);
            return false;
        }
    }
    return true;
}

bool start_playback(int16_t script_number, uint16_t source) {
    unsigned char name[256] = {0};
    script_session* s = open_script_session(uint16_t(script_library().kind), script_number, int16_t(source), name);
    if (!s) return false;
    return start_playback_session(s, source, name);
}

// True asks for another call, and skipped records return it too; false makes the caller stop. A
// nested script that ends pops itself here and, unless cancelled, returns true. Its record is then
// freed, so the next call has to pass the new p.list.
bool play_next_token(playback_record* record, bool synchronous) {
    if (!record) return false;
    playback_state& p = playback();
    if (p.to_frames && TickCount() >= record->tick_stamp + p.frame_interval_ticks) {
        frame_stack_next_frame(0);
        if (record->map && record->target) {
            picture* t = record->target;
            t->node.bounds = Rect{0, 0, t->height, t->width};
            t->node.selected = 1;
            update_selection_window_rect(t);
        }
        record->tick_stamp = TickCount();
    }
    int64_t reserve = tile_pool_state().reserve;
    int64_t free_bytes = FreeMem();
    // No call is made inside this band: with a reserve of 1,000,000 bytes, free memory from
    // 900,000 to 1,300,000 is left as it is.
    if (free_bytes > reserve + 300000 || free_bytes < reserve - 100000) restore_memory_reserve();
    // A synchronous run does not return to the event loop between records, so windows are redrawn
    // and command-period is checked here.
    if (synchronous) {
        redraw_pending_windows(record->target);
        if (check_command_period()) return false;
    }

    script_session* s = record->session;
    script_record_header h;
    if (session_get_header(s, &h)) {
        if (record == p.list && record->next) return stop_playback(false);
        return false;
    }

    const bool setting = h.id == 5 || h.id == 6;
    const command_slot* slot = command_slot_of(h.id);
    uint16_t req = slot ? slot->requirements : 1;
    picture* t = record->target;
    bool first = false, second = false;
    bool has_selection = t && get_selection_kind(t, &first, &second);
    // A missing picture aborts the playback with an alert, while the other unmet requirements
    // below only skip the record.
    if ((req & requires_picture) && !t) return fail_with_message(173);
    if ((req & requires_floating_selection) && (!has_selection || !second)) return skip(s, h);
    if ((req & requires_selection) && !has_selection) return skip(s, h);
    if ((req & requires_plain_selection) && (!has_selection || first)) return skip(s, h);
    if ((req & requires_clipboard) && !clipboard_holds_picture()) return skip(s, h);
    if ((req & requires_undo) && (!t || list_is_empty(&t->undo_list))) return skip(s, h);
    if ((req & requires_wet_paint) && (!t || !t->wet_holds_paint)) return skip(s, h);
    // Set before the handler runs; playback_idle_step reads it afterwards to decide whether a
    // single step pauses after this record.
    p.step_continues = (!setting && (req & requires_step_continues)) ? 1 : 0;

    bool kind_mismatch = false;
    script_handler handler = handler_for_record(h, &kind_mismatch);
    if (kind_mismatch) return false;
    if (!handler) {
        char text[64];
        std::snprintf(text, sizeof text, "unknown/unregistered token %d", int(h.id));
        text_alert(text);
        session_skip_record(s, h);
        return false;
    }
    if (setting) {
        bool ok = handler(op_play, s, &h, record, 0);
        if (ok) session_end_record(s);
        return ok;
    }
    uint16_t flags = slot->flags;
    if ((flags & command_needs_fpu) && !script_fpu_present()) return skip(s, h);
    if (flags & command_opens_document) {
        if (record->source == playback_from_frames) return fail_with_message(307);
        if (p.to_frames) return fail_with_message(404);
    }
    if (!handler(op_play, s, &h, record, 0)) return false;
    // The record may have ended the playback it ran in (a nested playback started on top
    // leaves `record` in place; only stop_playback frees it).
    if (s == record->session) session_end_record(s);
    if ((flags & command_opens_document) && (flags & command_clears_mapping)) record->map = 0;
    record->target = current_picture;
    return true;
}

bool stop_playback(bool all) {
    playback_state& p = playback();
    const ring_state& ring_now = ring();
    // A stop called while another is under way returns at once, so the list is not popped from two
    // places. A playback of the incoming ring script is not ended here, neither as the top one nor
    // while unwinding.
    if (p.stop_guard || !p.list) return true;
    if (ring_now.net_incoming_script && p.list->session == ring_now.net_incoming_script) return true;
    p.stop_guard = 1;
    // Read before popping, because pop_top clears the abort flag with the last record.
    bool result = !user_abort();
    give_blank_thumbnail_a_picture(p.list->session);
    do {
        pop_top();
    } while ((all || user_abort()) && p.list &&
             !(ring_now.net_incoming_script && p.list->session == ring_now.net_incoming_script));
    p.stop_guard = 0;
    return result;
}

namespace {

bool run_hidden(bool started) {
    (void)started;
    playback_state& p = playback();
    // p.list is read anew on every pass, since a handler may start a nested playback on top and
    // its end uncovers the record below.
    while (play_next_token(p.list, true)) {
    }
    return stop_playback(true);
}

}  // namespace

bool play_session_to_end(int16_t script_number, uint16_t source) {
    playback_state& p = playback();
    playback_record* saved = p.list;
    uint8_t saved_active = p.active;
    // The running playbacks are set aside so that the stop_playback(true) in run_hidden ends this
    // script alone. The active flag is restored with them because popping the last record clears
    // it.
    p.list = nullptr;
    if (!start_playback(script_number, source)) {
        p.list = saved;
        p.active = saved_active;
        return false;
    }
    bool result = run_hidden(true);
    p.list = saved;
    p.active = saved_active;
    return result;
}

bool play_open_session_to_end(script_session* session, uint16_t source) {
    playback_state& p = playback();
    playback_record* saved = p.list;
    uint8_t saved_active = p.active;
    // The enclosing playbacks are set aside for the same reason as in play_session_to_end.
    p.list = nullptr;
    if (!start_playback_session(session, source, nullptr)) {
        p.list = saved;
        p.active = saved_active;
        return false;
    }
    bool result = run_hidden(true);
    p.list = saved;
    p.active = saved_active;
    return result;
}

void playback_idle_step() {
    playback_state& p = playback();
    if (!p.active || !p.list) return;
    playback_record* top = p.list;
    // Read before the step, which can free the record. A record with its ring flag set is neither
    // stopped nor paused here.
    bool from_ring = top->ring != 0;
    bool go_on = play_next_token(top, false);
    if (from_ring) return;
    if (!go_on) stop_playback(true);
    if (!p.list)
        reset_playback_controls();
    else if (p.single_step && !p.step_continues)
        pause_after_step();
}

void playback_command_period() {
    playback_state& p = playback();
    if (!p.list || p.list->ring) return;
    set_user_abort(1);
    stop_playback(true);
    if (!p.list) reset_playback_controls();
}

void map_point_fixed(const playback_record* r, Fixed* x, Fixed* y) {
    // With source 10, scale 2.0 and destination 100, a recorded 15 becomes (15 - 10) * 2 + 100 =
    // 110. The mapping functions do not look at r->map, so the caller decides whether to map.
    const point_mapping& m = r->mapping;
    // 32-bit arithmetic that wraps: recorded points are untrusted and may sit far out.
    *x = Fixed(uint32_t(FixMul(Fixed(uint32_t(*x) - uint32_t(m.source_x)), m.scale_x)) + uint32_t(m.dest_x));
    *y = Fixed(uint32_t(FixMul(Fixed(uint32_t(*y) - uint32_t(m.source_y)), m.scale_y)) + uint32_t(m.dest_y));
}

namespace {

int16_t map_coordinate(int16_t v, Fixed source, Fixed scale, Fixed dest) {
    // The difference can leave 32 bits, so it is held to that range before FixMul. Adding 0x8000
    // rounds to the nearest whole number, so 4.5 gives 5, and results below 0 become 0.
    int64_t shifted = int64_t(v) * 65536 - source;
    Fixed moved = FixMul(Fixed(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, shifted))), scale);
    int64_t r = (int64_t(moved) + dest + 0x8000) >> 16;
    if (r < 0) r = 0;
    if (r > INT16_MAX) r = INT16_MAX;
    return int16_t(r);
}

// x * 65536 + 0.5 truncated, within the 32-bit range.
Fixed to_fixed_truncated(double v) {
    double f = v * 65536.0 + 0.5;
    // Only a NaN differs from itself; it becomes 0. The range checks come before the cast, which
    // is undefined for values that do not fit.
    if (!(f == f)) return 0;
    if (f >= 2147483647.0) return INT32_MAX;
    if (f <= -2147483648.0) return INT32_MIN;
    return Fixed(f);
}

}  // namespace

void map_point(const playback_record* r, int16_t* x, int16_t* y) {
    const point_mapping& m = r->mapping;
    *x = map_coordinate(*x, m.source_x, m.scale_x, m.dest_x);
    *y = map_coordinate(*y, m.source_y, m.scale_y, m.dest_y);
}

void map_rect(const playback_record* r, Rect* rect) {
    map_point(r, &rect->left, &rect->top);
    map_point(r, &rect->right, &rect->bottom);
}

void map_point_float(const playback_record* r, double* x, double* y) {
    Fixed fx = to_fixed_truncated(*x), fy = to_fixed_truncated(*y);
    map_point_fixed(r, &fx, &fy);
    *x = fx / 65536.0;
    *y = fy / 65536.0;
}

namespace {

int16_t scaled_delta(int16_t d, Fixed scale) {
    // Unlike a coordinate, a distance keeps its sign: at scale 0.5, 3 gives 2 and -3 gives -1.
    int64_t v = (int64_t(FixMul(Fixed(d) * 65536, scale)) + 0x8000) >> 16;
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

void map_delta_h(const playback_record* r, int16_t* d) { *d = scaled_delta(*d, r->mapping.scale_x); }
void map_delta_v(const playback_record* r, int16_t* d) { *d = scaled_delta(*d, r->mapping.scale_y); }

void set_point_mapping(playback_record* r, const Rect& recorded, const Rect& selection) {
    point_mapping& m = r->mapping;
    // For a recorded span of 0 to 100 and a selection of 50 to 250, the scale is 2.0 and the
    // destination 50, so a recorded 25 lands on 100.
    m.source_x = Fixed(recorded.left) * 65536;
    m.source_y = Fixed(recorded.top) * 65536;
    m.scale_x = FixRatio(int16_t(selection.right - selection.left), int16_t(recorded.right - recorded.left));
    m.scale_y = FixRatio(int16_t(selection.bottom - selection.top), int16_t(recorded.bottom - recorded.top));
    m.dest_x = Fixed(selection.left) * 65536;
    m.dest_y = Fixed(selection.top) * 65536;
    r->map = 1;
}
