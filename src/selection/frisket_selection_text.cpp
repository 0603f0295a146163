/*
 * Converts frisket_selection records between their binary and text forms and checks records for
 * the describe operation. Parsing builds a list of friskets from nested blocks, packs it into one
 * chunk and passes that to the record writer. Printing and describing run the other way:
 * rectangle, feather, chunk, unpacked list. The session is read in sequence, so the rectangle and
 * feather have to be taken before the chunk. Outlines nest, so the item parser and printer call
 * themselves for holes, which both number from 0. Lists of friskets sit in owning objects, so an
 * early return frees them.
 */
#include "selection/frisket_selection_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/frisket_selection_command.h"
#include "shape/frisket_chunk.h"

namespace {

// A piece length travels as a uint16_t, so a chunk has to be cut up; 32000 is a multiple of 4, so
// no long is split between pieces. A 70000-byte chunk goes as 32000, 32000 and 6000.
constexpr uint32_t piece_bytes = 32000;
constexpr uint32_t record_length_limit = 0x01000000;  // the readers refuse a record this long
constexpr int16_t feather_label = 120;
constexpr int32_t feather_maximum = 0x3E80000;  // 1000.0
constexpr int32_t max_item_points = 32001;       // what a frisket holds, with the closing point
constexpr uint16_t parse_no_buffer = 21;
// Failures are negative so they can't be taken for a packed size, which is what success returns;
// the command parser negates them into error numbers 1 and 12.
constexpr int32_t item_failed = -1, hole_out_of_turn = -12;

const char* const rect_names[4] = {"top", "left", "bottom", "right"};

// Room for `size` bytes, asking the tile pool for memory first.
bool room_for(size_t size) {
    // Keeps 128000 bytes free beyond the request. With 300000 free, a request for 200000 gives
    // 28000 to ask for; with 400000 free it gives -72000 and nothing is asked. The sum is signed
    // and 64 bits wide so that it can go below zero.
    const int64_t need = int64_t(size) - int64_t(FreeMem()) + 128000;
    if (need <= 0) return true;
    if (need > 0x7FFFFFFF) return false;
    return make_memory_available(int32_t(need));
}

}  // namespace

void frisket_chunk_buffer::reset() {
    if (h) DisposeHandle(h);
    h = nullptr;
    size = 0;
}

owned_frisket_list::~owned_frisket_list() { dispose_frisket_list(&head); }

bool read_frisket_selection_rect(script_session* s, Rect* r, Fixed* feather) {
    int16_t v[4];
    if (session_get_bytes(s, v, sizeof v, bo_short)) return false;
    *r = Rect{v[0], v[1], v[2], v[3]};
    return session_get_bytes(s, feather, 4, bo_fixed) == 0;
}

chunk_read read_frisket_selection_chunk(script_session* s, const script_record_header& h, frisket_chunk_buffer* out) {
    // Tested before the subtraction below, which would wrap round to a huge size for a length
    // under 20. The shortest record let through is 28 bytes, with a chunk of 8.
    if (h.length < frisket_selection_fixed_bytes + 8) return chunk_read::bad;
    const size_t size = h.length - frisket_selection_fixed_bytes;
    if (size % 4) return chunk_read::bad;
    if (!room_for(size)) return chunk_read::memory;
    out->h = NewHandle(Size(size));
    if (!out->h) return chunk_read::memory;
    out->size = size;
    for (size_t at = 0; at < size;) {
        const uint16_t piece = uint16_t(std::min<size_t>(piece_bytes, size - at));
        if (session_get_bytes(s, *out->h + at, piece, bo_long)) {
            out->reset();
            return chunk_read::bad;
        }
        at += piece;
    }
    return chunk_read::ok;
}

bool unpack_frisket_selection(list_node* list, const frisket_chunk_buffer& c, bool select) {
    return unpack_frisket_chunk(list, c.bytes(), c.size, select, nullptr);
}

namespace {

// Counts the direct entries only, not holes or members. The list is a ring through its head, so an
// empty one points back at itself and gives 0; a null next isn't allowed here.
int count_list(const list_node* list) {
    int n = 0;
    for (const list_node* e = list->next; e != list; e = e->next) ++n;
    return n;
}

void print_command_line(bool create_undo, const Rect& r, int count, Fixed feather) {
    char line[256];
    std::snprintf(line, sizeof line, "%s top %d left %d bottom %d right %d count %d feather %7.2f\n",
                  create_undo ? "frisket_selection create_undo" : "frisket_selection", r.top, r.left, r.bottom,
                  r.right, count, feather / 65536.0);
    write_script_text_line(line);
}

void print_line(const char* text) { write_script_text_line(text); }

// --- parsing ---

bool next_line(char** c, char* line, const char* keyword) { return expect_keyword_line(c, line, keyword); }

bool read_px(char** c, const char* name, Fixed* out) {
    return read_fixed_arg(c, name, out, -32767.0, 32767.0);
}

// Appends one point to `into` in the layout the frisket's handle uses, so the caller can copy the
// whole vector in one go: 8 bytes for fpnt (x, y), 28 for cpt (fl, then three x, y pairs). A line
// that fails appends nothing.
bool read_point_line(char** c, char* line, bool control, std::vector<uint8_t>& into) {
    if (!control) {
        if (!next_line(c, line, "fpnt")) return false;
        FixedPoint p;
        if (!read_px(c, "x", &p.x) || !read_px(c, "y", &p.y) || !expect_end_of_line(c)) return false;
        const auto* b = reinterpret_cast<const uint8_t*>(&p);
        into.insert(into.end(), b, b + sizeof p);
        return true;
    }
    if (!next_line(c, line, "cpt")) return false;
    int32_t v[7];
    if (!read_long_arg(c, "fl", &v[0], INT32_MIN, INT32_MAX)) return false;
    const char* const names[6] = {"x", "y", "c1x", "c1y", "c2x", "c2y"};
    for (int i = 0; i < 6; ++i)
        if (!read_px(c, names[i], &v[i + 1])) return false;
    if (!expect_end_of_line(c)) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(v);
    into.insert(into.end(), b, b + sizeof v);
    return true;
}

// Sets *out_of_turn only when a number was read and isn't k, so the caller can tell a misnumbered
// hole from a malformed line. It isn't cleared here; the caller starts it at false.
bool read_numbered_line(char** c, char* line, const char* keyword, int k, bool* out_of_turn) {
    if (!next_line(c, line, keyword)) return false;
    int16_t n;
    if (!parse_short(c, &n)) {
        set_parse_error(parse_not_a_number);
        return false;
    }
    if (n != k) {
        *out_of_turn = true;
        return false;
    }
    return expect_end_of_line(c);
}

}  // namespace

// Reads the header line, then the points, then each hole by recursion, then the end line. The
// points collect in a vector before a frisket is made, so a fault in them needs no clean-up.
int32_t parse_frisket_item(char** c, frisket** out, int depth) {
    *out = nullptr;
    // Bounds the recursion, since each level puts another line buffer on the stack.
    if (depth > frisket_chunk_max_depth) return item_failed;
    char line[text_line_max];
    bool control;
    if (match_keyword(c, "points")) {
        control = false;
    } else if (match_keyword(c, "cpoints")) {
        control = true;
    } else {
        return item_failed;
    }
    int32_t count;
    int32_t holes;
    // The polygon count includes the closing point, so its limit is one higher; either way the
    // count stored below, cast to int16_t, is at most 32000.
    if (!read_long_arg(c, nullptr, &count, 3, control ? max_item_points - 1 : max_item_points) ||
        !read_long_arg(c, "holes", &holes, 0, 32767))
        return item_failed;
    unsigned char name[256] = {};
    if (match_keyword(c, "name")) {
        // A frisket's name is a Str63.
        if (!read_string_arg(c, name) || name[0] > 63) return item_failed;
    }
    const bool inverted = match_keyword(c, "inverted");
    if (!expect_end_of_line(c)) return item_failed;
    if (!next_line(c, line, "frisket_start_points") || !expect_end_of_line(c)) return item_failed;

    std::vector<uint8_t> data;
    for (int32_t i = 0; i < count; ++i)
        if (!read_point_line(c, line, control, data)) return item_failed;
    if (!next_line(c, line, "frisket_end_points") || !expect_end_of_line(c)) return item_failed;

    frisket* f = new_frisket();
    if (!f) return item_failed;
    auto fail = [&](int32_t code) {
        dispose_frisket(f);
        return code;
    };
    if (control) {
        f->curve = NewHandle(Size(data.size()));
        if (!f->curve) return fail(item_failed);
        std::memcpy(*f->curve, data.data(), data.size());
        f->curve_count = int16_t(count);
    } else {
        f->points = NewHandle(Size(data.size()));
        if (!f->points) return fail(item_failed);
        std::memcpy(*f->points, data.data(), data.size());
        // The closing point is stored but not counted: a rectangle given as five fpnt lines gets a
        // point_count of 4, with valid indexes 0 to 4.
        f->point_count = int16_t(count - 1);
    }
    if (inverted) f->flags |= frisket_inverted;
    std::memcpy(f->name, name, size_t(name[0]) + 1);
    for (int32_t k = 0; k < holes; ++k) {
        bool out_of_turn = false;
        if (!read_numbered_line(c, line, "frisket_hole", k, &out_of_turn))
            return fail(out_of_turn ? hole_out_of_turn : item_failed);
        if (!next_line(c, line, "frisket")) return fail(item_failed);
        frisket* hole = nullptr;
        const int32_t r = parse_frisket_item(c, &hole, depth + 1);
        if (r < 0) return fail(r);
        // Linked before the closing line is read, so that if that line fails the hole already
        // belongs to f and isn't left loose.
        list_insert(f->children.prev, &hole->links);
        if (!read_numbered_line(c, line, "frisket_end_hole", k, &out_of_turn))
            return fail(out_of_turn ? hole_out_of_turn : item_failed);
    }
    if (!next_line(c, line, "end_frisket") || !expect_end_of_line(c)) return fail(item_failed);
    compute_frisket_bounds(f);
    *out = f;
    // Capped so that a very large size can't turn negative and pass for a failure.
    return int32_t(std::min<size_t>(frisket_item_size(f, false), INT32_MAX));
}

void print_frisket_item(const frisket* f) {
    int children = 0;
    if (f->children.next) children = count_list(&f->children);
    // The polygon form when one is stored, else the control points (none for a group, or for
    // an outline with neither).
    const bool curve = !f->is_group && f->curve && *f->curve && f->curve_count > 0;
    // The control points are tested first and win when both forms are stored. A group with three
    // members fails both tests and prints as "cpoints 0 holes 3".
    const bool polygon = !f->is_group && !curve && frisket_points(f) && f->point_count >= 1;
    const bool control = !polygon;
    const int count = polygon ? f->point_count + 1 : curve ? f->curve_count : 0;
    char line[512];
    int at = std::snprintf(line, sizeof line, "frisket %s %d holes %d", control ? "cpoints" : "points", count, children);
    if (f->name[0]) {
        char name[64];
        std::memcpy(name, f->name + 1, f->name[0]);
        name[f->name[0]] = 0;
        at += std::snprintf(line + at, sizeof line - size_t(at), " name \"%s\"", name);
    }
    if (f->flags & frisket_inverted) at += std::snprintf(line + at, sizeof line - size_t(at), " inverted");
    std::snprintf(line + at, sizeof line - size_t(at), "\n");
    print_line(line);
    print_line("frisket_start_points\n");
    if (curve) {
        const auto* cp = reinterpret_cast<const int32_t*>(*f->curve);
        for (int i = 0; i < f->curve_count; ++i, cp += 7) {
            std::snprintf(line, sizeof line, "cpt fl %ld x %8.3f y %8.3f c1x %8.3f c1y %8.3f c2x %8.3f c2y %8.3f\n",
                          long(cp[0]), cp[1] / 65536.0, cp[2] / 65536.0, cp[3] / 65536.0, cp[4] / 65536.0,
                          cp[5] / 65536.0, cp[6] / 65536.0);
            print_line(line);
        }
    } else if (polygon) {
        const FixedPoint* p = frisket_points(f);
        for (int i = 0; i <= f->point_count; ++i) {
            std::snprintf(line, sizeof line, "  fpnt x %7.2f y %7.2f\n", p[i].x / 65536.0, p[i].y / 65536.0);
            print_line(line);
        }
    }
    print_line("frisket_end_points\n");
    if (f->children.next) {
        int k = 0;
        for (const list_node* n = f->children.next; n != &f->children; n = n->next, ++k) {
            std::snprintf(line, sizeof line, "frisket_hole %d\n", k);
            print_line(line);
            print_frisket_item(as_frisket(n));
            std::snprintf(line, sizeof line, "frisket_end_hole %d\n", k);
            print_line(line);
        }
    }
    print_line("end_frisket\n");
}

bool record_frisket_selection(const uint8_t* chunk, size_t size, const Rect& rect, script_session* session,
                              bool create_undo, bool feathered, Fixed feather) {
    // The limit is on the whole record, so the 20 fixed bytes come off first: the largest chunk
    // taken is 0xFFFFE8 bytes, giving a length of 0xFFFFFC. A size that isn't a multiple of 4 is
    // refused here as it is on reading.
    if (!chunk || size % 4 || size >= record_length_limit - frisket_selection_fixed_bytes) return false;
    const uint16_t flags = create_undo ? frisket_selection_create_undo : 0;
    const uint32_t length = uint32_t(size) + frisket_selection_fixed_bytes;
    const int16_t v[4] = {rect.top, rect.left, rect.bottom, rect.right};
    // The feather field is written even when unused, as 0, because the reader counts on a fixed 20
    // bytes before the chunk.
    const Fixed f = feathered ? feather : 0;
    auto put = [session](const void* data, uint16_t n, int16_t type) {
        if (session)
            session_put_bytes(session, data, n, type);
        else
            record_bytes(data, n, type);
    };
    if (session)
        emit_header(session, id_frisket_selection, flags, length);
    else
        record_header(id_frisket_selection, flags, length);
    put(v, sizeof v, bo_short);
    put(&f, 4, bo_fixed);
    for (size_t at = 0; at < size;) {
        const uint16_t piece = uint16_t(std::min<size_t>(piece_bytes, size - at));
        put(chunk + at, piece, bo_long);
        at += piece;
    }
    return true;
}

bool parse_frisket_selection(script_session* s, char** c) {
    const bool create_undo = match_keyword(c, "create_undo");
    int16_t v[4];
    for (int i = 0; i < 4; ++i)
        if (!read_short_arg(c, rect_names[i], &v[i], -32767, 32767)) return false;
    int32_t count;
    Fixed feather;
    if (!read_long_arg(c, "count", &count, 0, 32767) || !read_fixed_arg(c, "feather", &feather, 0.0, 50.0) ||
        !expect_end_of_line(c))
        return false;
    // Disposes the friskets parsed so far on each return below, whether it succeeds or fails.
    owned_frisket_list items;
    char line[text_line_max];
    for (int32_t i = 0; i < count; ++i) {
        if (!next_line(c, line, "frisket")) return false;
        frisket* f = nullptr;
        const int32_t r = parse_frisket_item(c, &f, 0);
        if (r < 0) {
            // An error number already set by a lower reader stays; otherwise -r gives 1 or 12.
            if (!parse_error()) set_parse_error(uint16_t(-r));
            return false;
        }
        list_insert(items.head.prev, &f->links);
    }
    if (!next_line(c, line, "frisket_selection_end") || !expect_end_of_line(c)) return false;
    // The offset table and the items are sized by the packer.
    Handle chunk = pack_frisket_chunk(&items.head, 0, false);
    if (!chunk) {
        set_parse_error(parse_no_buffer);
        return false;
    }
    const bool ok = record_frisket_selection(reinterpret_cast<const uint8_t*>(*chunk), size_t(GetHandleSize(chunk)),
                                             Rect{v[0], v[1], v[2], v[3]}, s, create_undo, true, feather);
    DisposeHandle(chunk);
    if (!ok) set_parse_error(parse_no_buffer);
    return ok;
}

bool print_frisket_selection(script_session* s, const script_record_header& h) {
    Rect r;
    Fixed feather;
    if (!read_frisket_selection_rect(s, &r, &feather)) return false;
    frisket_chunk_buffer chunk;
    if (read_frisket_selection_chunk(s, h, &chunk) != chunk_read::ok) return false;
    owned_frisket_list items;
    // Everything is unpacked before the first line is written, so a damaged chunk produces no text
    // at all.
    if (!unpack_frisket_selection(&items.head, chunk, false)) return false;
    print_command_line((h.sub & frisket_selection_create_undo) != 0, r, count_list(&items.head), feather);
    for (const list_node* n = items.head.next; n != &items.head; n = n->next) print_frisket_item(as_frisket(n));
    print_line("frisket_selection_end\n");
    return true;
}

bool describe_frisket_selection(script_session* s, const script_record_header& h) {
    int16_t v[4];
    if (session_get_bytes(s, v, sizeof v, bo_short)) return false;
    // The address has to be taken before the feather is read, while the session still stands at
    // that field.
    if (!describe_param_fixed_range(feather_label, session_get_address(s), 2, 0, feather_maximum)) return false;
    Fixed feather;
    if (session_get_bytes(s, &feather, 4, bo_fixed)) return false;
    frisket_chunk_buffer chunk;
    if (read_frisket_selection_chunk(s, h, &chunk) != chunk_read::ok) return false;
    owned_frisket_list items;
    // The list is built only to learn whether the chunk unpacks, and is disposed on return.
    return unpack_frisket_selection(&items.head, chunk, false);
}

