/*
 * Builds a new picture for an item and only then swaps it into the layer tree, so a failed
 * allocation leaves the tree as it was. Trim walks down to the image floaters, finds the covered
 * rectangle of each by scanning inwards from its edges, and swaps the copy in through the newest
 * undo record, which do_trim must have opened beforehand. Collapse counts steps first, because the
 * count also sets the bounds that size the new picture, then composites the members in list order
 * and opens its undo step last. The progress counters are shared by the counting, rendering and
 * compositing code.
 */
#include "floater/trim_collapse.h"

#include <algorithm>
#include <cstring>

#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "floater/row_buffer.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/scale_floaters.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/registry.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "selection/mask_tracer.h"
#include "floater/floater_commands.h"
#include "shape/shape_conversion.h"
#include "shape/shape_node.h"
#include "ui/menu_requests.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// Coverage 0 with black colour; the colour is replaced outright when something is drawn over it.
constexpr uint32_t empty_pixel = 0xFF000000u;
constexpr int16_t messages_list = 1, collapsing_message = 479;

// Callers set total before render_group, which resets done; composite_picture then advances done.
// A total of zero or less turns the progress updates off.
struct collapse_progress {
    int16_t done = 0;
    int16_t total = 0;
};
collapse_progress& progress() {
    static collapse_progress p;
    return p;
}

// The cast holds only while the list links are the first member of cruiser. It must not be applied
// to a list's head, which is the children field of the group and not a node.
cruiser* as_node(list_node* n) { return reinterpret_cast<cruiser*>(n); }

// The slightest coverage counts: a fourth byte of 254 is coverage 1 and keeps its row or column
// from being trimmed.
bool covers(uint32_t pixel) { return (pixel >> 24) != 255; }

void invalidate_node(cruiser* node) {
    if (current_picture && current_picture->port) invalidate_floater_area(current_picture, node);
}

// Empty rectangles get no special treatment. A zeroed Rect would pull the union to the origin, so
// a caller must start from a real member.
Rect united(const Rect& a, const Rect& b) {
    return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                std::max(a.right, b.right)};
}

// The group is current: the working rectangle follows its bounds.
void follow_current(picture* doc, cruiser* node) {
    if (!doc || doc->current_cruiser != node) return;
    // The window rectangle is computed from doc->node.bounds, so the bounds have to be assigned
    // first.
    doc->node.bounds = node->bounds;
    image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    invalidate_node(node);
}

// ---- Trim -----------------------------------------------------------------------------------

// The first row (or column) from `from` towards `to` holding a covered pixel, or -1.
int32_t first_covered(tile_map* map, bool rows, int32_t from, int32_t to, int16_t length, uint32_t* buffer) {
    const int32_t step = from <= to ? 1 : -1;
    // The range includes both ends and runs either way: from 9 to 4 visits 9 down to 4 and stops
    // when i reaches 3. Equal ends visit one line.
    for (int32_t i = from; i != to + step; i += step) {
        if (rows)
            read_tile_row(map, int16_t(i), 0, length, buffer);
        else
            read_tile_column(map, 0, int16_t(i), length, buffer);
        for (int16_t k = 0; k < length; ++k)
            if (covers(buffer[k])) return i;
    }
    return -1;
}

}  // namespace

// Each early return hands back the original item, still in the tree. On success the returned node
// has taken its place, so a caller must not go on using the old pointer as a tree member.
cruiser* trim_floater(cruiser* item) {
    if (!item || item->type != cruiser_picture) return item;
    picture* f = as_picture(item);
    if (f->height < 1 || f->width < 1) return item;
    invalidate_node(item);
    const int16_t h = f->height, w = f->width;
    // One buffer serves both row and column reads, hence the larger of the two dimensions.
    row_buffer buffer(std::max(h, w));
    if (!buffer) return item;
    const int32_t top = first_covered(&f->canvas, true, 0, h - 1, w, buffer.data());
    // A negative top means that no pixel is covered. Past this test at least one is, so the three
    // scans below must find a line and need no test of their own.
    if (top < 0) return item;
    const int32_t bottom = first_covered(&f->canvas, true, h - 1, top, w, buffer.data());
    const int32_t left = first_covered(&f->canvas, false, 0, w - 1, h, buffer.data());
    const int32_t right = first_covered(&f->canvas, false, w - 1, left, h, buffer.data());
    picture* doc = current_picture;
    undo_record* r = doc ? newest_undo_record(doc) : nullptr;
    if (!r) return item;
    const int16_t nh = int16_t(bottom + 1 - top), nw = int16_t(right + 1 - left);
    // The record is marked busy just for the allocation, and the mark is cleared before the result
    // is tested so that the failure return does not leave it set.
    r->busy = 1;
    picture* fresh = new_picture(nh, nw);
    r->busy = 0;
    if (!fresh) return item;
    // Source row top becomes row 0 and source column left becomes column 0. With top 3 and bottom
    // 10, eight rows are copied to rows 0 to 7.
    for (int32_t y = top; y <= bottom; ++y) {
        read_tile_row(&f->canvas, int16_t(y), int16_t(left), nw, buffer.data());
        write_tile_row(&fresh->canvas, int16_t(y - top), 0, nw, buffer.data());
    }
    // The friskets are a copy, so that the floater put back by undo keeps its own.
    if (!copy_frisket_list(&fresh->frisket_list, &f->frisket_list) || !swap_in_floater(f, fresh, r)) {
        release_picture(fresh);
        return item;
    }
    take_over_floater(fresh, f);
    fresh->feather = f->feather;
    fresh->feather_applied = f->feather_applied;
    fresh->mask_changed = f->mask_changed;
    // Mask bounds are relative to the picture's own corner, so they move by the trimmed margins:
    // with top 3 and left 5, a mask corner at (3, 5) becomes (0, 0).
    fresh->mask_bounds = Rect{int16_t(f->mask_bounds.top - top), int16_t(f->mask_bounds.left - left),
                              int16_t(f->mask_bounds.bottom - top), int16_t(f->mask_bounds.right - left)};
    // Frisket offsets are 16.16 fixed point, so a left margin of 5 gives -327680. The list bounds
    // are recomputed afterwards because they depend on the moved friskets.
    offset_marked_friskets(&fresh->frisket_list, FixedPoint{Fixed(-left * 65536), Fixed(-top * 65536)});
    compute_frisket_list_bounds(&fresh->frisket_list);
    // The kept pixels stay where they were in the document: an old top of 100 with rows 3 to 10
    // kept gives bounds 103 to 111, the bottom being exclusive.
    const Rect& o = f->node.bounds;
    fresh->node.bounds = Rect{int16_t(o.top + top), int16_t(o.left + left), int16_t(o.top + bottom + 1),
                              int16_t(o.left + right + 1)};
    // Comes after the new bounds are set, so that the current floater is handed over with its
    // final position.
    hand_over_current_floater(doc, f, fresh);
    adjust_menus();
    invalidate_node(&fresh->node);
    refresh_floater_controls(1);
    return &fresh->node;
}

// Recursion finishes the members before the group's own bounds are updated, so inner groups are
// already right when an outer one is measured. Shapes go to trim_floater too, which returns them
// untouched.
void trim_item(cruiser* item) {
    if (!item) return;
    if (item->type != cruiser_group) {
        trim_floater(item);
        return;
    }
    for (list_node* n = item->children.next; n != &item->children;) {
        list_node* next = n->next;  // the member may be replaced
        trim_item(as_node(n));
        n = next;
    }
    update_group_bounds(item);
    follow_current(current_picture, item);
}

void do_trim() {
    picture* doc = current_picture;
    if (!doc || !doc->selection_floating || !doc->current_cruiser) return;
    cruiser* item = doc->current_cruiser;
    if (item->type == cruiser_shape) return;
    if (!begin_undo(doc, 11, trim_command)) {
        message_alert(249);
        return;
    }
    // Filled in before trimming starts, while item and the working rectangle still describe the
    // old state. trim_floater fetches this same record as the newest one.
    undo_record* r = newest_undo_record(doc);
    r->node_link = item;
    r->saved_work_rect = doc->node.bounds;
    trim_item(item);
    doc->modified = 1;
    record_command(trim_command);
    resync_current_floater();
}

// ---- Collapse -------------------------------------------------------------------------------

void composite_coverage_row(const uint32_t* source, uint32_t* target, int32_t count, bool use_mask,
                            bool mask_sense, uint16_t opacity) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t s = source[i], d = target[i];
        const uint32_t ms = s >> 24;
        // Without a mask the source is fully covered. Otherwise mask_sense chooses between the
        // stored byte itself and its complement, the complement being the normal coverage.
        const uint32_t a0 = !use_mask ? 255 : mask_sense ? ms : 255 - ms;
        // Scales coverage by the 16-bit opacity with rounding: 255 at 0xFFFF stays 255, and 255 at
        // 0x8000 becomes 128.
        const uint32_t a = (a0 * opacity + 0x8000) >> 16;
        const uint32_t cd = 255 - (d >> 24);
        if (a == 0) continue;
        // An opaque source hides the target, and an empty target has no colour worth mixing, so
        // the source colour is taken unblended and without noise. Only the coverage byte is
        // rebuilt, from a.
        if (a == 255 || cd == 0) {
            target[i] = (s & 0x00FFFFFFu) | ((255 - a) << 24);
            continue;
        }
        uint32_t c, t;
        // Over an opaque target the result stays opaque and the source's share t is a/255 in
        // 16-bit fixed point, so a = 128 gives 32896.
        if (cd == 255) {
            c = 255;
            t = a * 257;
        } else {
            // Combined coverage is a plus what shows of the target through it; multiplying by 257
            // and shifting by 16 stands in for dividing by 255. Since colours are not
            // premultiplied, t is the source's share of that total. With cd = 128 and a = 128, c
            // is 63 + 128 = 191 and t is 43919, about 0.67. c is at least a, which is not zero
            // here, so the division is defined.
            c = ((cd * (255 - a) * 257) >> 16) + a;
            t = (a << 16) / c;
        }
        // One noise value serves all three channels, so the dither moves them together. It is
        // added before the shift and can push a result past either end, hence the clamp.
        const int32_t n = int32_t(next_blend_noise());
        uint32_t out = (255 - c) << 24;
        for (int shift : {16, 8, 0}) {
            const int32_t sc = int32_t((s >> shift) & 0xFF), dc = int32_t((d >> shift) & 0xFF);
            const int32_t v = dc + (((sc - dc) * int32_t(t) + n) >> 16);
            out |= uint32_t(std::clamp(v, 0, 255)) << shift;
        }
        target[i] = out;
    }
}

namespace {

// One image floater (or a rasterised shape picture) over the target, row by row.
bool composite_picture(picture* source, picture* target) {
    const int16_t w = source->width;
    row_buffer from(w), to(w);
    if (!from || !to) return false;  // skipped
    const Rect& sb = source->node.bounds;
    const Rect& tb = target->node.bounds;
    // The part of the source row that falls inside the target.
    const int32_t dx = sb.left - tb.left;
    // x0 and x1 are source columns. A source 100 wide at left 10 over a target 50 wide at left 30
    // has dx = -20, so columns 20 to 69 are used and land on target columns 0 to 49. With no
    // overlap x1 <= x0 and the loop does not run.
    const int32_t x0 = std::max<int32_t>(0, -dx), x1 = std::min<int32_t>(w, target->width - dx);
    for (int16_t y = 0; y < source->height && x1 > x0; ++y) {
        const int32_t ty = y + sb.top - tb.top;
        if (ty < 0 || ty >= target->height) continue;
        const int16_t n = int16_t(x1 - x0);
        read_tile_row(&source->canvas, y, int16_t(x0), n, from.data());
        read_tile_row(&target->canvas, int16_t(ty), int16_t(x0 + dx), n, to.data());
        composite_coverage_row(from.data(), to.data(), n, source->item_masking_on != 0,
                               source->item_masking_sense != 0, source->opacity);
        write_tile_row(&target->canvas, int16_t(ty), int16_t(x0 + dx), n, to.data());
    }
    // A picture that misses the target still counts as a step. The test of total also guards the
    // division, and the largest done, 32767, times 65535 still fits in 32 bits. One step of four
    // reports 16383.
    collapse_progress& p = progress();
    ++p.done;
    if (p.total > 0) progress_update(uint16_t(std::min<int32_t>(65535, int32_t(p.done) * 65535 / p.total)));
    return true;
}

// A new all-empty picture over the group's bounds; message 11 when it cannot be made.
picture* empty_picture_over(cruiser* group) {
    const Rect& b = group->bounds;
    // Inverted bounds are treated as zero size instead of reaching new_picture as negative
    // numbers.
    const int16_t h = int16_t(std::max(0, b.bottom - b.top)), w = int16_t(std::max(0, b.right - b.left));
    picture* fresh = new_picture(h, w);
    if (!fresh) {
        message_alert(11);
        return nullptr;
    }
    row_buffer row(w);
    if (!row) {
        release_picture(fresh);
        message_alert(11);
        return nullptr;
    }
    std::fill(row.data(), row.data() + std::max<int16_t>(w, 1), empty_pixel);
    // Compositing reads the target before writing it, so the rows must hold empty pixels before
    // the first item is drawn.
    for (int16_t y = 0; y < h; ++y) write_tile_row(&fresh->canvas, y, 0, w, row.data());
    fresh->node.bounds = b;
    fresh->mask_changed = 1;
    fresh->item_masking_on = 1;
    return fresh;
}

// The fields a collapsed picture takes from its group.
void take_group_fields(picture* fresh, const cruiser* group) {
    fresh->node.selected = group->selected;
    std::memcpy(fresh->node.name, group->name, sizeof fresh->node.name);
    // The members' opacity and mask sense are already worked into the pixels by compositing. The
    // new picture therefore starts at full opacity and normal sense, or they would be applied
    // twice.
    fresh->opacity = 0xFFFF;
    fresh->feather = 0;
    fresh->node.depth = group->depth;
    fresh->node.open = group->open;
    fresh->node.visible = group->visible;
    fresh->item_masking_sense = 0;
    fresh->item_masking_on = 1;
    fresh->mask_changed = 1;
    fresh->mask_traced = 0;
    // These rectangles are in the picture's own coordinates, starting at 0, unlike node.bounds,
    // which are in the document's.
    fresh->mask_bounds = Rect{0, 0, fresh->height, fresh->width};
    fresh->whole_rect = Rect{0, 0, fresh->height, fresh->width};
}

// Renders with the cancel test off, as the progress runs; false when a shape's pixels could
// not be made.
bool render_group(cruiser* group, picture* fresh, bool with_progress) {
    collapse_progress& p = progress();
    p.done = 0;
    if (with_progress) {
        Str255 text;
        GetIndString(text, messages_list, collapsing_message);
        progress_start(text);
    }
    // The earlier setting is put back rather than cleared, so a caller that had already turned the
    // test off keeps it off.
    const uint8_t was = cancel_disabled();
    set_cancel_disabled(1);
    const bool ok = composite_item_into_picture(group, fresh);
    set_cancel_disabled(was);
    if (with_progress) progress_end();
    return ok;
}

}  // namespace

// An empty group returns 0 with its bounds untouched. Callers rely on the bounds as much as on the
// count: flatten_group ignores the result.
int16_t count_collapse_steps(cruiser* group) {
    if (!group || group->type != cruiser_group || list_is_empty(&group->children)) return 0;
    // Rounds the 16.16 margin to whole pixels: 0x28000, which is 2.5, becomes 3.
    const int16_t margin = int16_t((prefs().floater_margin + 0x8000) >> 16);
    int32_t steps = 0;
    bool any = false;
    Rect u{};
    for (list_node* n = group->children.next; n != &group->children; n = n->next) {
        cruiser* c = as_node(n);
        Rect b = c->bounds;
        if (c->type == cruiser_group) {
            steps += count_collapse_steps(c);
            // The recursive call has just changed the subgroup's bounds, so the copy taken above
            // is out of date.
            b = c->bounds;
        } else if (c->type == cruiser_shape) {
            compute_shape_bounds(as_shape(c));
            b = c->bounds;
            if (shape_paints(as_shape(c))) {
                // Two is the most a shape can use. composite_picture advances once for each of
                // fill and stroke that exists, so progress may end short of the total. A shape
                // that does not paint adds no step but still joins the union.
                steps += 2;
                b = Rect{int16_t(b.top - margin), int16_t(b.left - margin), int16_t(b.bottom + margin),
                         int16_t(b.right + margin)};
            }
        } else {
            steps += 1;
        }
        // The first member replaces the zeroed rectangle instead of being united with it.
        u = any ? united(u, b) : b;
        any = true;
    }
    group->bounds = u;
    return int16_t(std::min<int32_t>(steps, 32767));
}

bool composite_item_into_picture(cruiser* item, picture* target) {
    if (!item || !target) return false;
    if (item->type == cruiser_group) {
        bool ok = true;
        // Later members are drawn over earlier ones, and the first failure ends the walk.
        for (list_node* n = item->children.next; n != &item->children && ok; n = n->next)
            ok = composite_item_into_picture(as_node(n), target);
        // May change the group's bounds during the render. The target keeps its place because it
        // holds its own copy, made in empty_picture_over.
        update_group_bounds(item);
        follow_current(current_picture, item);
        return ok;
    }
    if (item->type == cruiser_shape) {
        if (!shape_paints(as_shape(item))) return true;
        invalidate_node(item);
        picture *fill = nullptr, *stroke = nullptr;
        if (!rasterize_shape(as_shape(item), &fill, &stroke)) {
            message_alert(11);
            return false;
        }
        bool ok = true;
        // The stroke goes on after the fill and so lies on top. Both pictures are released even if
        // the first could not be composited.
        for (picture* f : {fill, stroke}) {
            if (!f) continue;
            ok = ok && composite_picture(f, target);
            release_picture(f);
        }
        // The alert is given here, at the item that failed; groups above it just pass false up, so
        // the user sees one message.
        if (!ok) message_alert(11);
        return ok;
    }
    // An item whose rows cannot be buffered would leave a hole: the whole render fails.
    if (composite_picture(as_picture(item), target)) return true;
    message_alert(11);
    return false;
}

bool collapse_group(cruiser* group) {
    picture* doc = current_picture;
    if (!doc || !group || group->type != cruiser_group) return false;
    // Must run before empty_picture_over, which takes its size from the bounds set here.
    progress().total = count_collapse_steps(group);
    picture* fresh = empty_picture_over(group);
    if (!fresh) return false;
    // Rendered before the undo step begins, so that a failure leaves no empty step behind.
    if (!render_group(group, fresh, true)) {
        release_picture(fresh);
        return false;
    }
    if (!begin_undo(doc, 8, collapse_command)) {
        release_picture(fresh);
        message_alert(249);
        return false;
    }
    undo_record* r = newest_undo_record(doc);
    // The new node is linked in while the group still marks the place; removing the group first
    // would lose it. The group is not released, since the undo record keeps it.
    list_insert(&group->links, &fresh->node.links);
    list_remove(&group->links);
    take_group_fields(fresh, group);
    // Undo puts the group back in the picture's place.
    r->node_link = &fresh->node;
    r->saved_node = group;
    if (group->selected && doc->current_cruiser == group) {
        set_current_cruiser(doc, &fresh->node);
        doc->node.bounds = fresh->node.bounds;
        image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    }
    // A top-level result needs no update, but inside another group the outermost ancestor has to
    // be measured again.
    if (cruiser* top = top_level_ancestor(doc, &fresh->node); top && top != &fresh->node) update_group_bounds(top);
    if (floater_commands().show_selection_marquee) trace_mask_outline(fresh, fresh->mask_bounds);
    refresh_floater_controls(1);
    adjust_menus();
    invalidate_node(&fresh->node);
    doc->modified = 1;
    return true;
}

picture* flatten_group(cruiser* group) {
    if (!group || group->type != cruiser_group) return nullptr;
    count_collapse_steps(group);
    // The undo record is optional here, unlike in trim_floater: without one the flattening simply
    // goes ahead.
    undo_record* r = current_picture ? newest_undo_record(current_picture) : nullptr;
    if (r) r->busy = 1;
    picture* fresh = empty_picture_over(group);
    if (r) r->busy = 0;
    if (!fresh) return nullptr;
    // Turns off the progress updates, since no progress display is started for this render.
    progress().total = -1;
    if (!render_group(group, fresh, false)) {
        release_picture(fresh);
        return nullptr;
    }
    take_group_fields(fresh, group);
    return fresh;
}

void do_collapse() {
    picture* doc = current_picture;
    if (!doc || !doc->selection_floating || !doc->current_cruiser) return;
    // collapse_group refuses anything but a group, and a refused or failed collapse is not
    // recorded.
    if (!collapse_group(doc->current_cruiser)) return;
    record_command(collapse_command);
    resync_current_floater();
}

namespace {
// Script playback enters through the same functions as the buttons, so the same guards and undo
// steps apply.
void play_trim() { do_trim(); }
void play_collapse() { do_collapse(); }
}  // namespace

bool trim_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "trim", trim_command, requires_picture | requires_floating_selection,
                        trim_handler, "trim\n", play_trim);
}

bool collapse_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "collapse", collapse_command, requires_picture | requires_floating_selection,
                        collapse_handler, "collapse\n", play_collapse);
}
