/*
 * Converts strokes to script records and back. Points from live painting and from compiled text
 * gather in one shared buffer, which is written out when it fills and again when the stroke ends.
 * On playback the handlers decode those records, clamp and shift each point, and pass it to the
 * stroke engine. The start handler has to come before the points, because it arms the first-point
 * flag and decides whether the stroke is skipped. Point and end handlers then obey that decision
 * through the playback record.
 */
#include "brush/stroke/stroke_records.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "materials/image_hose.h"
#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/recording_sessions.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"
#include "shell/windows/brush_press_checks.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t kStrokeRequirements = 258;

// The point buffer shared by the live recorder and the text compiler.
struct point_buffer {
    stroke_point points[kPointRunMax];
    int16_t count = 0;
};
// Both the start and the end of a stroke empty it, so points of an unfinished stroke do not leak
// into the next. Live recording and text compiling must not interleave, as their points would mix
// here.
point_buffer buffer;

// Writes an encoded record to a script, or to the live recorder when script is null. The header is
// turned into native fields and written as a header, while the body is already big-endian and goes
// out raw. A record shorter than a header, such as the empty one for zero points, is dropped.
void write_record(script_session* script, const std::vector<uint8_t>& record) {
    if (record.size() < size_t(script_header_size)) return;
    script_record_header h;
    h.id = be::get16(record.data());
    h.sub = be::get16(record.data() + 2);
    h.length = be::get32(record.data() + 4);
    uint16_t body = uint16_t(record.size() - script_header_size);
    if (script) {
        session_put_bytes(script, &h, sizeof h, bo_header);
        if (body) session_put_bytes(script, record.data() + script_header_size, body, bo_raw);
    } else {
        record_header(h.id, h.sub, h.length);
        if (body) record_bytes(record.data() + script_header_size, body, bo_raw);
    }
}

// Writes what is left but does not reset the count; the callers do that, or the same points would
// be written again.
void flush_buffer(script_session* script) {
    if (buffer.count > 0) write_record(script, encode_point_run(buffer.points, buffer.count));
}

// Writes a run as soon as the buffer is full. A stroke of 45 points gives two runs of 20 here and
// leaves 5 for flush_buffer.
void append_point(script_session* script, const stroke_point& p) {
    if (buffer.count < 0 || buffer.count >= kPointRunMax) buffer.count = 0;
    buffer.points[buffer.count++] = p;
    if (buffer.count == kPointRunMax) {
        write_record(script, encode_point_run(buffer.points, buffer.count));
        buffer.count = 0;
    }
}

void print_point(const stroke_point& p) {
    char line[200];
    double x = double(p.x) / 65536.0, y = double(p.y) / 65536.0;
    // Time is unsigned but printed as signed, to suit the signed range the parser reads:
    // 0xFFFFFFFF prints as -1 and parses back to the same bits.
    long t = long(int32_t(p.time));
    if (p.pressure == 0x10000)
        std::snprintf(line, sizeof line, "pnt x %7.2f y %7.2f time %ld\n", x, y, t);
    else if (p.tilt != 0)
        std::snprintf(line, sizeof line, "pnt x %7.2f y %7.2f time %ld prs %4.2f tlt %4.2f brg %4.2f\n", x, y, t,
                      double(p.pressure) / 65536.0, double(p.tilt) / 65536.0, double(p.bearing) / 65536.0);
    else
        std::snprintf(line, sizeof line, "pnt x %7.2f y %7.2f time %ld prs %4.2f\n", x, y, t,
                      double(p.pressure) / 65536.0);
    write_script_text_line(line);
}

// Accepts three line lengths: up to time, up to prs, or everything. Tilt and bearing come as a
// pair, so a line with tlt but no brg fails.
bool parse_pnt_line(char** cursor, stroke_point* p) {
    *p = stroke_point{};
    // A line that stops after the time means full pressure, which is the short form print_point
    // writes.
    p->pressure = 0x10000;
    int32_t time = 0;
    if (!read_fixed_arg(cursor, "x", &p->x, 1, 0) || !read_fixed_arg(cursor, "y", &p->y, 1, 0) ||
        !read_long_arg(cursor, "time", &time, INT32_MIN, INT32_MAX))
        return false;
    p->time = uint32_t(time);
    skip_blanks(cursor);
    if (at_end_of_line(cursor)) return true;
    if (!read_fixed_arg(cursor, "prs", &p->pressure, 0.0, 1.0)) return false;
    skip_blanks(cursor);
    if (at_end_of_line(cursor)) return true;
    if (!read_fixed_arg(cursor, "tlt", &p->tilt, 0.0, 1.0) || !read_fixed_arg(cursor, "brg", &p->bearing, 0.0, 1.0))
        return false;
    return expect_end_of_line(cursor);
}

// A point reaches the stroke engine as a live stroke's would.
void play_point(playback_record* r, stroke_point p) {
    // Takes the point by value, since it is changed here and the engine receives it by reference.
    if (!r || r->stroke_skipped) return;
    // Recorded values outside 0 .. 1.0 would overflow the interpolation.
    p.pressure = std::clamp(p.pressure, 0, 0x10000);
    p.tilt = std::clamp(p.tilt, 0, 0x10000);
    p.bearing = std::clamp(p.bearing, 0, 0x10000);
    if (r->map) map_point_fixed(r, &p.x, &p.y);
    // On a current floater the point is the document's: the stroke engine takes the
    // selection's corner off again.
    picture* doc = current_picture;
    if (doc && doc->current_cruiser && doc->current_cruiser->type == cruiser_picture && doc->current_cruiser != &doc->node) {
        // Adds the floater's corner in 16.16: a left edge of -3 adds -196608. The sum is made in
        // 64 bits so that it cannot overflow before the cast.
        p.x = Fixed(int64_t(p.x) + int64_t(doc->node.bounds.left) * 65536);
        p.y = Fixed(int64_t(p.y) + int64_t(doc->node.bounds.top) * 65536);
    }
    // The flag set by stroke_start is used up by the first point, so the points after it continue
    // the same stroke.
    if (r->first_point_pending) {
        r->first_point_pending = 0;
        stroke_first_point(p);
    } else {
        stroke_next_point(p);
    }
}

// Reads the bytes after the header. The length counts the header too, so it is checked before the
// unsigned subtraction, which would otherwise wrap. A body over 338 bytes is refused before
// anything is allocated.
bool read_body(script_session* s, const script_record_header* h, std::vector<uint8_t>* body) {
    if (h->length < uint32_t(script_header_size)) return false;
    uint32_t n = h->length - script_header_size;
    if (n > 34u + 19u * 16u) return false;
    body->resize(n);
    return n == 0 || session_get_bytes(s, body->data(), uint16_t(n), bo_raw) == 0;
}

}  // namespace

void record_stroke_start() {
    buffer.count = 0;
    record_command(id_stroke_start);
}

void record_stroke_point(const stroke_point& p) { append_point(nullptr, p); }

// The remaining points must go out before the end command, or they would fall outside their
// stroke.
void record_stroke_end() {
    flush_buffer(nullptr);
    buffer.count = 0;
    record_command(id_stroke_end);
    // The stroke is on disk in the background recording before the next one starts.
    background_write_point();
}

// Playing can refuse in two ways. Returning true with stroke_skipped set drops just this stroke,
// whose points and end are then ignored; returning false reports failure to the caller.
bool stroke_start(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("stroke_start", stroke_start);
        register_command(id_stroke_start, stroke_start, kStrokeRequirements);
        return true;
    case op_parse:
        buffer.count = 0;
        emit_command(s, id_stroke_start);
        return true;
    case op_print:
        write_script_text_line("stroke_start\n");
        return true;
    case op_play: {
        playback_record* r = handler_playback(arg);
        if (!r) return false;
        r->first_point_pending = 1;
        r->stroke_skipped = 0;
        if (brush_needs_rebuild()) build_brush_dabs(current_pen());
        // Asked again because the build may not have succeeded; without usable dabs the stroke is
        // skipped.
        if (brush_needs_rebuild()) {
            r->stroke_skipped = 1;
            return true;
        }
        dab_store store = kernel_selection().current_dab_store;
        // A brush that clones needs a source. Answer 2 aborts the playback, and another answer
        // skips the stroke.
        if ((store == dab_store::pen_store_clone || current_method().use_clone_color) && !clone_state().clone_source) {
            if (stop_alert_centered(110) == 2) {
                set_user_abort(1);
                return false;
            }
            r->stroke_skipped = 1;
            return true;
        }
        if ((current_pen().pen_flags & pen_nozzle) && !current_nozzle()) {
            if (caution_alert_centered(136) != 1) return false;
            prepare_image_hose();
            // The nozzle is looked up again, since preparing the hose may still leave none loaded.
            if (!current_nozzle()) return false;
        }
        if (store == dab_store::pen_store_wet && current_picture && !current_picture->wet_paint_on) {
            if (stop_alert_centered(111) == 2) {
                set_user_abort(1);
                return false;
            }
            r->stroke_skipped = 1;
        }
        // The layer as a live press leaves it: a shape becomes the floater the stroke lands
        // on, recorded so that a replay of this playback meets the same floater.
        if (!r->stroke_skipped && !prepare_stroke_layer(current_picture, false, true)) r->stroke_skipped = 1;
        return true;
    }
    default:
        return true;
    }
}

bool pnt(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("pnt", pnt);
        register_command(id_pnt, pnt, kStrokeRequirements);
        return true;
    // The point is buffered instead of written at once, so consecutive pnt lines compile into
    // packed runs.
    case op_parse: {
        stroke_point p;
        if (!parse_pnt_line(handler_cursor(arg), &p)) return false;
        append_point(s, p);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        uint8_t bytes[24];
        if (session_get_bytes(s, bytes, sizeof bytes, bo_raw)) return false;
        stroke_point p = get_stroke_point(bytes);
        if (op == op_print) print_point(p);
        if (op == op_play) play_point(handler_playback(arg), p);
        return true;
    }
    default:
        return true;
    }
}

bool stroke_end(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("stroke_end", stroke_end);
        register_command(id_stroke_end, stroke_end, 2);
        return true;
    case op_parse:
        flush_buffer(s);
        buffer.count = 0;
        emit_command(s, id_stroke_end);
        return true;
    case op_print:
        write_script_text_line("stroke_end\n");
        return true;
    case op_play: {
        playback_record* r = handler_playback(arg);
        // A skipped stroke passed no points to the engine, so there is nothing to end.
        if (r && !r->stroke_skipped) end_stroke();
        return true;
    }
    default:
        return true;
    }
}

// Has no text keyword and no parse step: a run prints as separate pnt lines, and compiling those
// lines packs them again. The whole run is decoded before the first point is used, so a malformed
// record lays no dabs.
bool point_run_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_command(id_point_run, point_run_handler, kStrokeRequirements);
        return true;
    case op_print:
    case op_play:
    case op_describe: {
        std::vector<uint8_t> body;
        std::vector<stroke_point> points;
        if (!h || !read_body(s, h, &body) || !decode_point_run(body.data(), body.size(), h->sub, &points))
            return false;
        for (const stroke_point& p : points) {
            if (op == op_print) print_point(p);
            if (op == op_play) play_point(handler_playback(arg), p);
        }
        return true;
    }
    default:
        return true;
    }
}
