/*
 * Moves the pixels of a whole picture cyclically, so that what leaves at one edge comes back at
 * the opposite one. The mouse drag and the playback of a script command both save the picture for
 * undo first, then call offset_pattern, which folds the distances and rotates the canvas in place,
 * line by line. The drag calls it repeatedly under one undo record and records the summed
 * distance; playback calls it once and records the distance reduced to the picture's size. In the
 * script record dx and dy travel as two shorts, in that order.
 */
#include "selection/pattern_shift.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

enum : uint16_t { id_shift_pattern = 144 };
constexpr uint32_t record_length = 12;
constexpr int16_t dx_label = 106, dy_label = 107;

// Takes the shorter way round: with n = 100, 90 becomes -10, while 50 and -50 both stay. n must be
// positive, since with n = 0 a nonzero v would loop forever.
int32_t into_half(int32_t v, int32_t n) {
    const int32_t half = n / 2;
    while (v > half) v -= n;
    while (v < -half) v += n;
    return v;
}

// new pixel i = old pixel (i - a) modulo n
void rotate(std::vector<uint32_t>& line, std::vector<uint32_t>& spare, int32_t n, int32_t a) {
    // The remainder keeps the sign of a, so a negative one is lifted into 0..n-1: with n = 5, a =
    // -2 becomes 3 and old pixel 0 lands at 3. Both buffers must hold at least n entries.
    a %= n;
    if (a < 0) a += n;
    if (a == 0) return;
    for (int32_t i = 0; i < n; ++i) spare[size_t((i + a) % n)] = line[size_t(i)];
    std::copy(spare.begin(), spare.begin() + n, line.begin());
}

void rotate_row(picture* p, int16_t y, int32_t a, std::vector<uint32_t>& line, std::vector<uint32_t>& spare) {
    // Whole turns leave the row as it is, so its tiles are neither read nor written.
    if (a % p->width == 0) return;
    read_tile_row(&p->canvas, y, 0, p->width, line.data());
    rotate(line, spare, p->width, a);
    write_tile_row(&p->canvas, y, 0, p->width, line.data());
}

void rotate_column(picture* p, int16_t x, int32_t a, std::vector<uint32_t>& line, std::vector<uint32_t>& spare) {
    if (a % p->height == 0) return;
    read_tile_column(&p->canvas, 0, x, p->height, line.data());
    rotate(line, spare, p->height, a);
    write_tile_column(&p->canvas, 0, x, p->height, line.data());
}

// The whole picture kept for undo, mask bytes with their pixels (a shift moves both).
bool begin_shift_undo(picture* p) {
    const Rect whole{0, 0, p->height, p->width};
    if (!begin_undo(p, 10, id_shift_pattern) || user_abort()) {
        set_user_abort(0);
        return false;
    }
    undo_save_rect_tiles(p, &whole);
    if (user_abort()) {
        // The abort flag is cleared once it has been acted on, so that it does not also stop
        // whatever polls it next.
        set_user_abort(0);
        // The undo record has been begun by this point, so it is applied before giving up.
        apply_undo(true);
        return false;
    }
    return true;
}

void record_shift(int16_t dx, int16_t dy) {
    record_header(id_shift_pattern, 0, record_length);
    int16_t fields[2] = {dx, dy};
    record_bytes(fields, 4, bo_short);
}

}  // namespace

// Writes the canvas without saving it, so callers begin the undo first. Both failure returns come
// before the first write.
bool offset_pattern(picture* p, int32_t dx, int32_t dy) {
    if (!p || p->width <= 0 || p->height <= 0) return false;
    const int32_t w = p->width, h = p->height, offset = p->wrap_offset;
    dx = into_half(dx, w);
    dy = into_half(dy, h);
    std::vector<uint32_t> line, spare;
    try {
        // Sized by the longer side, so one pair of buffers serves rows and columns alike.
        line.resize(size_t(std::max(w, h)));
        spare.resize(size_t(std::max(w, h)));
    } catch (...) {
        return false;
    }
    if (p->wrap_mode == 3) {
        // Columns about to cross the side edge get the extra offset first, while x still tells
        // which they are; rotating the rows first would move them elsewhere. With w = 100, h = 80,
        // dx = 10, dy = 5 and offset 40, columns 90 to 99 move by -35 and then land at 0 to 9, the
        // others by 5. Folding dx to half the width means a column crosses at most once.
        for (int32_t x = 0; x < w; ++x) {
            int32_t a = dy;
            if (dx > 0 && x >= w - dx) {
                a = dy - offset;
                // Adding h changes nothing in the result, as rotate works modulo h.
                if (a < -h) a += h;
            } else if (dx < 0 && x < -dx) {
                a = dy + offset;
                if (a >= h) a -= h;
            }
            rotate_column(p, int16_t(x), a, line, spare);
        }
        if (dx != 0)
            for (int32_t y = 0; y < h; ++y) rotate_row(p, int16_t(y), dx, line, spare);
    } else if (p->wrap_mode == 2) {
        // The same with the axes exchanged: for h = 100 and dy = -10, rows 0 to 9 come back at 90
        // to 99 and are moved sideways by dx + offset beforehand.
        for (int32_t y = 0; y < h; ++y) {
            int32_t a = dx;
            if (dy > 0 && y >= h - dy) {
                a = dx - offset;
                if (a < -w) a += w;
            } else if (dy < 0 && y < -dy) {
                a = dx + offset;
                if (a >= w) a -= w;
            }
            rotate_row(p, int16_t(y), a, line, spare);
        }
        if (dy != 0)
            for (int32_t x = 0; x < w; ++x) rotate_column(p, int16_t(x), dy, line, spare);
    } else {
        // Without an offset all lines move alike, so the order of the two passes does not matter.
        if (dx != 0)
            for (int32_t y = 0; y < h; ++y) rotate_row(p, int16_t(y), dx, line, spare);
        if (dy != 0)
            for (int32_t x = 0; x < w; ++x) rotate_column(p, int16_t(x), dy, line, spare);
    }
    return true;
}

void shift_pattern_drag(picture* p, Point window_point) {
    if (!p) return;
    // GetMouse answers in the coordinates of the current port, so the picture's port must be set
    // before the loop.
    if (p->port) SetPort(p->port);
    if (!begin_shift_undo(p)) return;
    int32_t total_x = 0, total_y = 0;
    Point last = window_point;
    do {
        Point m;
        GetMouse(&m);
        // In a do loop, continue goes on to the StillDown test, so a resting mouse still ends the
        // drag on release.
        if (m == last) continue;
        Point from{}, to{};
        window_to_image_pt(p, last, &from);
        window_to_image_pt(p, m, &to);
        // Whole picture pixels under the mouse: the difference is not scaled by the view again.
        const int32_t dx = to.h - from.h, dy = to.v - from.v;
        // Moved on even when the picture pixel is the same: the steps are differences of whole
        // positions, so small movements still add up to end minus start.
        last = m;
        if (dx == 0 && dy == 0) continue;
        if (!offset_pattern(p, dx, dy)) break;
        draw_picture(p, nullptr, nullptr);
        total_x += dx;
        total_y += dy;
    } while (StillDown());
    p->modified = 1;
    // The record holds shorts, and the clamp matches the range that op_parse accepts.
    record_shift(int16_t(std::clamp(total_x, -32767, 32767)), int16_t(std::clamp(total_y, -32767, 32767)));
    invalidate_image_rect(p, nullptr);
}

bool shift_pattern(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("shift_pattern", shift_pattern);
        register_command(id_shift_pattern, shift_pattern, requires_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t fields[2] = {0, 0};
        // The header is emitted after the whole line has been read, so a bad line leaves no
        // partial record.
        if (!read_short_arg(c, "dx", &fields[0], -32767, 32767) || !read_short_arg(c, "dy", &fields[1], -32767, 32767) ||
            !expect_end_of_line(c))
            return false;
        emit_header(s, id_shift_pattern, 0, record_length);
        session_put_bytes(s, fields, 4, bo_short);
        return true;
    }
    case op_print: {
        int16_t fields[2];
        if (session_get_bytes(s, fields, 4, bo_short)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "shift_pattern dx %d dy %d\n", int(fields[0]), int(fields[1]));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int16_t fields[2];
        if (session_get_bytes(s, fields, 4, bo_short)) return false;
        picture* p = current_picture;
        // An empty picture must be turned away before the remainders below, which would divide by
        // zero.
        if (!p || p->width <= 0 || p->height <= 0) return true;
        // Brought into 0..side-1 for the record: at width 100, -130 gives -30, then 70, which
        // offset_pattern folds back to -30.
        int32_t dx = fields[0] % p->width, dy = fields[1] % p->height;
        if (dx < 0) dx += p->width;
        if (dy < 0) dy += p->height;
        // Undo as the drag does, so that undoing an earlier command finds the picture it left.
        if (!begin_shift_undo(p)) return true;
        // On failure the picture is unchanged, so it is neither marked modified nor recorded.
        if (!offset_pattern(p, dx, dy)) return true;
        if (p->port) SetPort(p->port);
        invalidate_image_rect(p, nullptr);
        p->modified = 1;
        record_shift(int16_t(dx), int16_t(dy));
        return true;
    }
    case op_describe:
        // Both values are described where they lie in the session, dy two bytes after dx, before
        // the 4 bytes are read without a destination.
        return describe_param_sint16_range(dx_label, session_get_address(s), 0, -32767, 32767) &&
               describe_param_sint16_range(dy_label, session_get_address(s) + 2, 0, -32767, 32767) &&
               session_get_bytes(s, nullptr, 4, bo_short) == 0;
    default:
        return true;
    }
}
