/*
 * Mirrors the current selection left to right or top to bottom. Both commands and both script
 * handlers end in flip_command, which sends a rectangle to the flip_rect functions, a floating
 * image to flip_floater and shapes to flip_selected_shapes, floating a frisket selection first.
 * Pixel rows go through run_rows, which answers a cancel by applying the undo record, so that
 * record must be open before the first row is written. A flip that is cancelled or refused returns
 * before the script record at the end of flip_command.
 */
#include "selection/flip_commands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/lists.h"
#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "selection/floating.h"
#include "selection/frisket.h"
#include "selection/selection_script.h"
#include "selection/selection_state.h"
#include "shape/shape_transforms.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

enum : uint16_t { id_flip_vertical = 45, id_flip_horizontal = 46 };

constexpr int16_t no_memory_message = 11;
constexpr int16_t horizontal_progress = 48, vertical_progress = 49;

// Joins the low 24 bits of one pixel to the top byte of another: colour 0x11AABBCC with keep_mask
// 0xFF001122 gives 0xFFAABBCC.
inline uint32_t colour_of(uint32_t colour, uint32_t keep_mask) {
    return (colour & 0x00FFFFFFu) | (keep_mask & 0xFF000000u);
}

// Rows of the rectangle through `change` with progress; a cancel undoes the change so far.
template <typename Change>
int run_rows(int16_t progress_string, int32_t steps, Change&& change) {
    // Needs an undo record already begun by the caller, because a cancel calls apply_undo. Returns
    // 0 when the steps ran through, 1 after a cancel; with no steps `change` is not called and the
    // result is 0.
    Str255 text;
    GetIndString(text, 1, progress_string);
    progress_start(text);
    bool cancelled = false;
    for (int32_t i = 0; i < steps && !cancelled; ++i) {
        change(i);
        // Progress runs up to 65535: with 4 steps the first reports 16383 and the last 65535. The
        // product is 64-bit because it passes the 32-bit range from step 32769 on.
        cancelled = progress_update(uint16_t(int64_t(i + 1) * 65535 / std::max(steps, 1)));
    }
    progress_end();
    if (!cancelled) return 0;
    apply_undo(true);
    return 1;
}

// `centre2` is twice the middle line, that is the sum of the two edges, so no half pixel is lost:
// edges 10 and 30 give 40, and a point at 12 lands on 28. Children are mirrored before the bounds
// are computed again from the new points.
void mirror_frisket(frisket* f, Fixed centre2, bool horizontal) {
    if (f->is_group) {
        for_frisket_children(f, [&](frisket* c) { mirror_frisket(c, centre2, horizontal); });
        compute_frisket_bounds(f);
        return;
    }
    FixedPoint* pts = frisket_points(f);
    if (!pts) return;
    // Index point_count is included, so the array has to hold point_count + 1 points.
    for (int16_t i = 0; i <= f->point_count; ++i) {
        if (horizontal) pts[i].x = centre2 - pts[i].x;
        else pts[i].y = centre2 - pts[i].y;
    }
    for_frisket_children(f, [&](frisket* c) { mirror_frisket(c, centre2, horizontal); });
    compute_frisket_bounds(f);
}

// A floating image mirrored whole, mask bytes with their pixels; false after an abort (the
// flag left set) or without a row buffer.
bool flip_floater(picture* document, picture* f, bool horizontal) {
    if (!begin_floater_undo_all(document, horizontal ? id_flip_horizontal : id_flip_vertical) || user_abort())
        return false;
    // flip_command mirrors the floater's friskets after the pixels, so the list is saved while it
    // is still unchanged.
    undo_save_frisket_list(document);
    const int16_t w = f->width, h = f->height;
    std::vector<uint32_t> a, b;
    try {
        // At least one element, so that a zero width still leaves a real buffer behind data().
        a.resize(size_t(std::max<int16_t>(w, 1)));
        b.resize(size_t(std::max<int16_t>(w, 1)));
    } catch (...) {
        message_alert(no_memory_message);
        return false;
    }
    int cancelled;
    if (horizontal) {
        cancelled = run_rows(horizontal_progress, h, [&](int32_t y) {
            read_tile_row(&f->canvas, int16_t(y), 0, w, a.data());
            // Whole 32-bit pixels change places here, so no colour_of is needed: the mask byte
            // travels with its colour.
            std::reverse(a.begin(), a.begin() + w);
            write_tile_row(&f->canvas, int16_t(y), 0, w, a.data());
        });
    } else {
        // Half the height is enough, as each step swaps two rows: height 5 swaps 0 with 4 and 1
        // with 3, and row 2 stays.
        cancelled = run_rows(vertical_progress, h / 2, [&](int32_t i) {
            const int16_t top = int16_t(i), bottom = int16_t(h - 1 - i);
            read_tile_row(&f->canvas, top, 0, w, a.data());
            read_tile_row(&f->canvas, bottom, 0, w, b.data());
            write_tile_row(&f->canvas, top, 0, w, b.data());
            write_tile_row(&f->canvas, bottom, 0, w, a.data());
        });
    }
    if (cancelled) {
        set_user_abort(1);
        return false;
    }
    return true;
}

void flip_command(bool horizontal) {
    picture* p = current_picture;
    if (!p) return;
    bool is_rect = false, is_floating = false;
    if (!get_selection_kind_or_all(p, &is_rect, &is_floating)) return;
    const uint16_t id = horizontal ? id_flip_horizontal : id_flip_vertical;
    if (!is_rect && !is_floating) {
        // The friskets' pixels float first, without a record of their own.
        const uint8_t suppressed = recording().recording_suppressed;
        // The earlier value is put back afterwards, not 0, so a caller that had already suppressed
        // recording keeps it suppressed.
        recording().recording_suppressed = 1;
        const bool floated = float_selection_pixels(p, false, false);
        recording().recording_suppressed = suppressed;
        if (!floated) return;
        p->selection_floating = 1;
        // Sends the new floater down the floating branch below, while is_rect stays false so that
        // its friskets are mirrored too.
        is_floating = true;
    }
    if (!is_floating) {
        const Rect r = p->node.bounds;
        // The undo record must hold the old pixels before flip_rect writes the first row.
        if (!begin_canvas_undo_rect(p, &r, id) || user_abort()) {
            set_user_abort(0);
            return;
        }
        // A nonzero result is a cancel whose rows run_rows has already put back, so only the abort
        // flag is left to clear.
        if ((horizontal ? flip_rect_horizontal(p, r) : flip_rect_vertical(p, r)) != 0) {
            set_user_abort(0);
            return;
        }
        if (p->port) SetPort(p->port);
        invalidate_image_rect(p, &r);
        p->modified = 1;
    } else {
        cruiser* c = p->current_cruiser;
        // A group qualifies only if it holds nothing but shapes; other groups fall through to the
        // plain return below.
        if (c && (c->type == cruiser_shape || (c->type == cruiser_group && group_holds_only_shapes(c)))) {
            if (!flip_selected_shapes(horizontal, id)) return;
        } else if (c && c->type == cruiser_picture) {
            picture* f = as_picture(c);
            if (!flip_floater(p, f, horizontal)) {
                set_user_abort(0);
                return;
            }
            if (p->port) SetPort(p->port);
            invalidate_floater_area(p, c);
            p->modified = 1;
            // The friskets are in the floater's own coordinates, hence a rectangle from 0: in a
            // width of 40, x = 5 moves to 35.
            if (!is_rect) mirror_frisket_list(&f->frisket_list, Rect{0, 0, f->height, f->width}, horizontal);
        } else if (c) {
            return;
        }
    }
    adjust_menus();
    // The command has no arguments, so the record is the header alone.
    record_header(id, 0, script_header_size);
}

bool flip_handler(int16_t op, script_session* s, void* arg, uint16_t id, const char* keyword,
                  script_handler self, bool horizontal) {
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, requires_picture);
        return true;
    case op_play:
        flip_command(horizontal);
        return true;
    // Operations other than registering and playing need just the keyword line and the id.
    default: {
        char line[32];
        std::snprintf(line, sizeof line, "%s\n", keyword);
        return bare_script_command(op, s, arg, id, line);
    }
    }
}

}  // namespace

void flip_horizontal_command() { flip_command(true); }
void flip_vertical_command() { flip_command(false); }

int flip_rect_horizontal(picture* p, const Rect& r) {
    const int16_t n = int16_t(r.right - r.left);
    if (n <= 0 || r.bottom <= r.top) return 0;
    std::vector<uint32_t> row;
    try {
        row.resize(size_t(n));
    } catch (...) {
        return 0;
    }
    return run_rows(horizontal_progress, r.bottom - r.top, [&](int32_t i) {
        const int16_t y = int16_t(r.top + i);
        read_tile_row(&p->canvas, y, r.left, n, row.data());
        // Works inwards from both ends; with n = 5 it swaps 0 with 4 and 1 with 3, and the middle
        // pixel stays.
        for (int16_t a = 0, b = int16_t(n - 1); a < b; ++a, --b) {
            // Both pixels are copied before either is written, since each new value needs the
            // colour of one and the old mask byte of the other.
            const uint32_t left = row[size_t(a)], right = row[size_t(b)];
            row[size_t(a)] = colour_of(right, left);
            row[size_t(b)] = colour_of(left, right);
        }
        write_tile_row(&p->canvas, y, r.left, n, row.data());
    });
}

int flip_rect_vertical(picture* p, const Rect& r) {
    const int16_t n = int16_t(r.right - r.left);
    if (n <= 0 || r.bottom <= r.top) return 0;
    std::vector<uint32_t> a, b;
    try {
        a.resize(size_t(n));
        b.resize(size_t(n));
    } catch (...) {
        return 0;
    }
    // Each step handles a row from the top and its partner from the bottom, so an odd middle row
    // is left alone.
    return run_rows(vertical_progress, (r.bottom - r.top) / 2, [&](int32_t i) {
        const int16_t top = int16_t(r.top + i), bottom = int16_t(r.bottom - 1 - i);
        read_tile_row(&p->canvas, top, r.left, n, a.data());
        read_tile_row(&p->canvas, bottom, r.left, n, b.data());
        for (int16_t x = 0; x < n; ++x) {
            const uint32_t u = a[size_t(x)], v = b[size_t(x)];
            a[size_t(x)] = colour_of(v, u);
            b[size_t(x)] = colour_of(u, v);
        }
        write_tile_row(&p->canvas, top, r.left, n, a.data());
        write_tile_row(&p->canvas, bottom, r.left, n, b.data());
    });
}

void mirror_frisket_list(list_node* list, const Rect& r, bool horizontal) {
    // The list is circular with `list` itself as its end mark; a null `next` means it was not set
    // up, and the loop below could not end on it.
    if (!list || !list->next) return;
    // The sum of the edges in 16.16 form, not halved, as mirror_frisket expects: top 10 and bottom
    // 30 give 40 x 65536.
    const Fixed centre2 = horizontal ? Fixed((r.left + r.right) * 65536) : Fixed((r.top + r.bottom) * 65536);
    for (list_node* n = list->next; n != list; n = n->next) mirror_frisket(as_frisket(n), centre2, horizontal);
}

bool flip_horizontal(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return flip_handler(op, s, arg, id_flip_horizontal, "flip_horizontal", flip_horizontal, true);
}
bool flip_vertical(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return flip_handler(op, s, arg, id_flip_vertical, "flip_vertical", flip_vertical, false);
}
