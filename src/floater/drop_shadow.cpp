/*
 * Makes a soft shadow for a floater: its mask bytes are copied into a larger picture, averaged
 * over an elliptical kernel, and grouped or merged with the floater. The dialog and a played
 * script record both fill the shared settings, then call create_drop_shadow_floaters, which walks
 * groups, turns shapes into floaters and hands single floaters to make_drop_shadow. That sizes the
 * shadow from build_shadow_kernel's result and has blur_shadow work on it in place. The settings
 * must be filled before the shadow is made and kept until record_drop_shadow has written them. In
 * the mask bytes 0 is full and 255 is empty.
 */
#include "floater/drop_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "floater/row_buffer.h"
#include "floater/transform_commit.h"
#include "floater/trim_collapse.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/mask_tracer.h"
#include "shape/shape_conversion.h"
#include "shape/shape_node.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/number_fields.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 161;
constexpr int16_t strings_list = 1, blurring_message = 188, group_name_format = 258, shadow_name = 259;
constexpr uint32_t record_length = 28;
constexpr double degrees_per_radian = 57.29578;
constexpr double radians_per_degree = 0.017453292519943295;

// Dialog 161's items.
enum : int16_t {
    item_ok = 1,
    item_cancel = 2,
    item_x_offset = 3,
    item_y_offset = 4,
    item_opacity = 5,
    item_radius = 6,
    item_angle = 7,
    item_thinness = 8,
    item_collapse = 9,
};

drop_shadow_settings settings;

// Works only for a link that sits at the very start of a cruiser, so a list head such as
// &node->children must not be passed.
cruiser* as_node(list_node* n) { return reinterpret_cast<cruiser*>(n); }

// An empty rectangle gets no special treatment: its corners widen the result like those of a full
// one.
Rect united(const Rect& a, const Rect& b) {
    return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                std::max(a.right, b.right)};
}

// ---- Blur -----------------------------------------------------------------------------------

// The fourth bytes of row y of the picture (clamped to its rows) into a padded row whose
// pads read as empty (255).
void read_mask_row(picture* s, int32_t y, uint32_t* pixels, uint8_t* out, int32_t pad_left, int32_t pad_right) {
    // pixels must hold the picture's width, and out that width plus both pads. For a shadow the
    // repeated edge row is itself empty, because make_drop_shadow leaves a margin wherever the
    // kernel reaches past the top or bottom.
    const int32_t w = s->width;
    y = std::clamp<int32_t>(y, 0, s->height - 1);
    read_tile_row(&s->canvas, int16_t(y), 0, int16_t(w), pixels);
    std::memset(out, 255, size_t(pad_left));
    for (int32_t x = 0; x < w; ++x) out[pad_left + x] = uint8_t(pixels[x] >> 24);
    std::memset(out + pad_left + w, 255, size_t(pad_right));
}

}  // namespace

// Each output pixel's fourth byte becomes the rounded mean of the kernel's offsets round it.
// Every kernel row keeps a running sum that slides one pixel at a time, so a pixel costs one
// subtraction and one addition per kernel row, and the mean is only worked out again when a
// sum changed.
bool blur_shadow(picture* s, const shadow_kernel& k) {
    const int32_t h = s->height, w = s->width;
    const int32_t rows = k.last_row - k.first_row + 1;
    // With nothing to average the bytes stay as they are, and the caller sees success.
    if (rows < 1 || k.count < 1 || h < 1 || w < 1) return true;
    // The pads let the kernel's offsets run past either side of a row without a bounds test. With
    // offsets from -2 to 2, a row of 100 pixels gets 2 bytes on the left and 3 on the right, 105
    // in all.
    const int32_t pad_left = std::max<int32_t>(0, -k.leftmost), pad_right = std::max<int32_t>(0, k.rightmost + 1);
    const int32_t padded = w + pad_left + pad_right;
    // The ring and the row buffers at once, with room to spare for the tile pool.
    const int32_t need = ((rows + 3) * rows + w) * 4 + 1024;
    make_memory_available(need + 128000);
    row_buffer pixels(w);
    Ptr ring_block = NewPtr(Size(rows) * padded);
    if (!pixels || !ring_block) {
        if (ring_block) DisposePtr(ring_block);
        return false;
    }
    auto* ring = reinterpret_cast<uint8_t*>(ring_block);
    // With 5 kernel rows, output row 7 finds kernel row 0 in slot 2 and kernel row 4 in slot 1.
    // Moving down a row therefore reloads one slot and shifts none.
    auto slot = [&](int32_t r) { return ring + size_t(r) * padded; };
    // Ring slot of kernel row j for output row y: (y + j) mod rows.
    for (int32_t j = 0; j < rows; ++j)
        read_mask_row(s, k.first_row + j, pixels.data(), slot(j % rows), pad_left, pad_right);
    std::vector<int64_t> sums(static_cast<size_t>(rows), 0);
    if (CursHandle watch = GetCursor(watchCursor)) {
        SetCursor(*watch);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(watch));
    }
    Str255 text;
    GetIndString(text, strings_list, blurring_message);
    progress_start(text);
    bool ok = true;
    // Half the count, added before the division, rounds the mean to the nearest value. With 15
    // offsets, 5 on full bytes (0) and 10 on empty ones (255), (2550 + 7) / 15 gives 170.
    const int64_t half = k.count / 2;
    for (int32_t y = 0; y < h && ok; ++y) {
        bool changed = true;
        // The sums are taken afresh for column 0, since sliding left them at the right edge of the
        // row before. A kernel row whose end lies below its start sums to 0.
        for (int32_t j = 0; j < rows; ++j) {
            const uint8_t* row = slot((y + j) % rows);
            int64_t sum = 0;
            for (int32_t dx = k.start[size_t(j)]; dx <= k.end[size_t(j)]; ++dx) sum += row[pad_left + dx];
            sums[size_t(j)] = sum;
        }
        uint32_t mean = 0;
        uint32_t* out = pixels.data();
        for (int32_t x = 0; x < w; ++x) {
            if (changed) {
                int64_t total = 0;
                for (int64_t v : sums) total += v;
                mean = uint32_t((total + half) / k.count);
                changed = false;
            }
            // The mean goes into the mask byte and the colour bytes stay 0, so the shadow has one
            // colour and its shape lies wholly in the mask.
            out[x] = mean << 24;
            if (x + 1 == w) break;
            for (int32_t j = 0; j < rows; ++j) {
                const int32_t a = k.start[size_t(j)], b = k.end[size_t(j)];
                if (b < a) continue;
                const uint8_t* row = slot((y + j) % rows) + pad_left;
                // Going from x to x + 1 moves the window from [x + a, x + b] to [x + a + 1, x + b
                // + 1]: the byte at x + a drops out and the one at x + b + 1 comes in.
                const uint8_t leaving = row[x + a], entering = row[x + b + 1];
                if (leaving != entering) {
                    sums[size_t(j)] += int64_t(entering) - leaving;
                    changed = true;
                }
            }
        }
        // Writing over the source is possible because the ring already holds the unblurred rows
        // still needed, and with last_row at 0 or more the next read lies below row y. The write
        // must come before that read, which reuses the same pixel buffer.
        write_tile_row(&s->canvas, int16_t(y), 0, int16_t(w), out);
        // The slot of kernel row 0 is done with: it takes the row the last kernel row needs next.
        read_mask_row(s, y + 1 + k.last_row, pixels.data(), slot(y % rows), pad_left, pad_right);
        // A nonzero answer ends the loop and makes the result false. The picture is then blurred
        // only down to row y, so the caller has to discard it.
        if (progress_update(uint16_t(int64_t(y + 1) * 65535 / h))) ok = false;
    }
    progress_end();
    SetCursor(&kArrowCursor);
    DisposePtr(ring_block);
    return ok;
}

namespace {

// The group's name: string 258 as a format with the floater's name for "%s".
void shadow_group_name(const unsigned char* floater_name, unsigned char* out) {
    Str255 format;
    GetIndString(format, strings_list, group_name_format);
    const std::string f(reinterpret_cast<const char*>(format + 1), format[0]);
    const std::string name(reinterpret_cast<const char*>(floater_name + 1), floater_name[0]);
    std::string text = f;
    // Only the first "%s" is replaced; a format without one becomes the name as it stands.
    if (size_t at = f.find("%s"); at != std::string::npos) text = f.substr(0, at) + name + f.substr(at + 2);
    // The name is a length byte and at most 31 characters, so out needs 32 bytes. A 30-character
    // floater name in a format with 8 other characters makes 38, and the last 7 are cut.
    if (text.size() > 31) text.resize(31);
    out[0] = uint8_t(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

// A kind-1 (or 2) floater is first given pixels of its own, inside the record.
picture* plain_floater(picture* f) {
    // The commit may give null, which create_drop_shadow_floaters reports as a failure.
    if (f->reference_kind < 1) return f;
    return commit_transform_in_place(f, false);
}

// The shape's fill and stroke as floaters in its place, logged; the first of them, or null.
picture* shape_into_floaters(cruiser* shape) {
    shape_node* s = as_shape(shape);
    // A shape that paints nothing yields null before anything is rasterized or logged. A fill is
    // enough by itself; a stroke counts only from a width of 65536.
    const bool paints = (s->shape_flags & shape_filled) || ((s->shape_flags & shape_stroked) && s->stroke_width >= 65536);
    if (!paints) return nullptr;
    picture *fill = nullptr, *stroke = nullptr;
    if (!rasterize_shape(s, &fill, &stroke)) return nullptr;
    picture* doc = current_picture;
    cruiser* after = shape;
    // Moving `after` along puts the fill directly behind the shape in the list and the stroke
    // behind the fill, so the stroke is drawn over the fill as the list runs back to front.
    for (picture* f : {fill, stroke}) {
        if (!f) continue;
        list_insert(&after->links, &f->node.links);
        undo_log_object_added(&f->node);
        f->node.selected = shape->selected;
        after = &f->node;
    }
    picture* first = fill ? fill : stroke;
    // Read before the shape is logged as removed; the document's current item then passes to the
    // first new floater instead of staying on the shape.
    const bool was_current = doc && doc->current_cruiser == shape;
    invalidate_floater_area(doc, shape);
    undo_log_object_removed(shape);
    if (was_current) set_current_cruiser(doc, &first->node);
    return first;
}

}  // namespace

drop_shadow_settings& drop_shadow_params() { return settings; }
void reset_drop_shadow() { settings = drop_shadow_settings{}; }

// Describes an ellipse row by row: half-axis r along (cos angle, -sin angle) with rows counted
// downward, and r * t across it. Row dy covers the x for which (x + m * dy) squared is at most w,
// so its ends are -m * dy minus and plus the root of w. Entry i of start and end belongs to row
// first_row + i.
shadow_kernel build_shadow_kernel(double r, double angle, double t) {
    shadow_kernel k;
    const double c = std::cos(angle), s = std::sin(angle);
    const double q = c * c + (s / t) * (s / t);
    // The negated tests also turn away a NaN in q or t, which a plain comparison with <= would let
    // through.
    if (!(q > 0) || !(t > 0) || r < 0) return k;
    const double m = s * c * (1 / (t * t) - 1) / q;
    const double kk = 1 / (t * t * q * q);
    // For t up to 1 the ellipse reaches no more than r above or below its centre, so rows -n to n
    // cover it. Row 0 has w of at least 0, hence even radius 0 gives a kernel of one pixel.
    const int32_t n = int32_t(std::floor(r));
    bool any = false;
    for (int32_t dy = -n; dy <= n; ++dy) {
        const double w = r * r / q - double(dy) * dy * kk;
        // Empty rows before the first full one are skipped, and later ones are stored with end
        // below start. Radius 2, angle 0 and thinness 0.5 give w = 4 - 4 * dy * dy: row -2 is
        // skipped, rows -1 to 1 hold 1, 5 and 1 pixels, and row 2 is stored empty and then cut
        // off.
        if (w < 0) {
            if (any) {
                k.start.push_back(0);
                k.end.push_back(-1);
            }
            continue;
        }
        const double root = std::sqrt(w);
        // Both ends are rounded down, so a row need not be symmetric. Radius 2 at angle 0 and
        // thinness 1 has a root of 1.73 in row 1, which gives offsets -2 to 1.
        const int32_t a = int32_t(std::floor(-m * dy - root)), b = int32_t(std::floor(-m * dy + root));
        if (!any) k.first_row = dy;
        any = true;
        k.last_row = dy;
        k.start.push_back(a);
        k.end.push_back(b);
        k.count += b - a + 1;
        k.leftmost = std::min(k.leftmost, a);
        k.rightmost = std::max(k.rightmost, b);
    }
    // Empty rows after the last full one do not belong to the box.
    const size_t rows = size_t(k.last_row - k.first_row + 1);
    if (any) {
        k.start.resize(rows);
        k.end.resize(rows);
    }
    return k;
}

// Works on the current picture and needs f to be in one of its lists already. The shadow is
// finished before the document's lists are touched, so a failure up to that point only has to
// release it.
bool make_drop_shadow(picture* f) {
    picture* doc = current_picture;
    if (!doc || !f) return false;
    const shadow_kernel k = build_shadow_kernel(settings.radius, settings.angle, settings.thinness);
    if (k.count < 1) return false;
    // The margins are as large as the kernel's box, so no blurred pixel falls outside the shadow.
    // Offsets -2 to 2 both ways add 5 rows and 5 columns.
    const int32_t kh = k.last_row + 1 - k.first_row, kw = k.rightmost + 1 - k.leftmost;
    const int32_t sh = f->height + kh, sw = f->width + kw;
    // Rows, columns and sizes are passed on as 16-bit values, so a larger shadow is refused.
    if (sh > 32767 || sw > 32767) return false;
    undo_record* r = newest_undo_record(doc);
    if (r) r->busy = 1;
    picture* s = new_picture(int16_t(sh), int16_t(sw));
    // Cleared before the null test, so that a failed allocation does not leave the record marked
    // busy.
    if (r) r->busy = 0;
    if (!s) return false;
    {
        row_buffer row(sw);
        if (!row) {
            release_picture(s);
            return false;
        }
        // The whole picture starts out empty, margins included; the floater's mask is then laid
        // over the middle.
        std::fill(row.data(), row.data() + sw, 0xFF000000u);
        for (int32_t y = 0; y < sh; ++y) write_tile_row(&s->canvas, int16_t(y), 0, int16_t(sw), row.data());
        for (int32_t y = 0; y < f->height; ++y) {
            // With masking on, the mask byte is kept and the colour dropped. With it off the
            // floater counts as a full rectangle, mask byte 0 throughout.
            if (f->item_masking_on) {
                read_tile_row(&f->canvas, int16_t(y), 0, f->width, row.data());
                for (int32_t x = 0; x < f->width; ++x) row.data()[x] &= 0xFF000000u;
            } else {
                std::fill(row.data(), row.data() + f->width, 0u);
            }
            write_tile_row(&s->canvas, int16_t(y - k.first_row), int16_t(-k.leftmost), f->width, row.data());
        }
    }
    if (!blur_shadow(s, k)) {
        release_picture(s);
        return false;
    }
    const Rect& fb = f->node.bounds;
    // Floater row 0 lies at shadow row -first_row, so adding first_row lines the two up before the
    // offset is applied. With kernel offsets -2 to 2, a shadow offset of 5 both ways and a floater
    // at top 10, left 20, bottom 60, right 120, the shadow gets 13, 23, 68, 128: 55 rows by 105
    // columns.
    s->node.bounds = Rect{int16_t(fb.top + k.first_row + settings.y_offset),
                          int16_t(fb.left + k.leftmost + settings.x_offset),
                          int16_t(fb.bottom + k.last_row + 1 + settings.y_offset),
                          int16_t(fb.right + k.rightmost + 1 + settings.x_offset)};
    s->whole_rect = Rect{0, 0, s->height, s->width};
    s->item_masking_on = 1;
    s->node.selected = 0;
    GetIndString(s->node.name, strings_list, shadow_name);
    s->opacity = settings.opacity;
    s->node.depth = f->node.depth;
    s->node.visible = f->node.visible;
    s->item_masking_sense = f->item_masking_sense;
    s->background_masking_on = f->background_masking_on;
    s->background_masking_sense_inverted = f->background_masking_sense_inverted;
    s->feather = 0;
    s->mask_bounds = s->whole_rect;
    // A shadow about to be merged away needs no outline of its own.
    if (!settings.collapse && floater_commands().show_selection_marquee) trace_mask_outline(s, s->mask_bounds);

    group_cruiser* g = new_group_cruiser();
    if (!g) {
        message_alert(249);
        release_picture(s);
        return false;
    }
    g->open = 0;
    g->visible = f->node.visible;
    // The group takes over the floater's selected state, and the floater gives it up on joining
    // the group.
    g->selected = f->node.selected;
    f->node.selected = 0;
    shadow_group_name(f->node.name, g->name);
    const bool was_current = doc->current_cruiser == &f->node;
    // The group goes in next to the floater before the floater leaves, which keeps its place in
    // the stacking order. The floater's position is logged while it still stands in its old list.
    list_insert(&f->node.links, &g->links);
    undo_log_object_added(g);
    undo_log_object_position(&f->node);
    list_remove(&f->node.links);
    list_insert(g->children.prev, &f->node.links);
    list_insert(&g->children, &s->node.links);  // first: beneath the floater
    undo_log_object_added(&s->node);
    g->bounds = united(s->node.bounds, f->node.bounds);
    // When the floater lay inside another group, the outermost one has to grow to take in the
    // shadow.
    if (cruiser* top = top_level_ancestor(doc, g); top && top != g) update_group_bounds(top);
    if (was_current) {
        set_current_cruiser(doc, g);
        // The document's own node mirrors the current floating item, so its bounds and window
        // rectangle must follow the group's.
        doc->node.selected = 1;
        doc->selection_floating = 1;
        doc->item_masking_on = 0;
        doc->item_masking_sense = 0;
        doc->node.bounds = g->bounds;
        image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    }
    invalidate_floater_area(doc, g);
    doc->modified = 1;
    adjust_menus();
    refresh_floater_controls(1);

    // Without collapse the shadow and floater stay separate members of the closed group.
    if (!settings.collapse) return true;
    picture* merged = flatten_group(g);
    if (!merged) {
        message_alert(249);
        // The grouping taken back: the floater to its place, the group and shadow out.
        list_remove(&s->node.links);
        list_remove(&f->node.links);
        // The floater goes back in beside the group before the group leaves, so the group still
        // marks its place. The current item is moved off the group before the group is disposed
        // of.
        list_insert(&g->links, &f->node.links);
        list_remove(&g->links);
        f->node.selected = g->selected;
        if (was_current) set_current_cruiser(doc, &f->node);
        dispose_cruiser(g);
        release_picture(s);
        return false;
    }
    // The merged floater takes its place beside the group while the group is still listed, then
    // becomes the current item if the original floater was.
    list_insert(&g->links, &merged->node.links);
    undo_log_object_added(&merged->node);
    undo_log_object_removed(&f->node);
    undo_log_object_removed(g);
    if (was_current) {
        set_current_cruiser(doc, &merged->node);
        doc->node.bounds = merged->node.bounds;
        image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    }
    invalidate_floater_area(doc, &merged->node);
    refresh_floater_controls(1);
    return true;
}

// Gives each member of a group, at whatever depth, its own shadow and makes one for a single
// floater or shape. The recursive calls pass false for begin_undo, so the whole tree shares the
// undo step opened by the outer call. The first failure stops the walk, and members already done
// keep their shadows.
bool create_drop_shadow_floaters(cruiser* node, bool begin_undo) {
    picture* doc = current_picture;
    if (!doc || !node) return false;
    if (begin_undo) begin_object_undo(drop_shadow_command);
    bool ok = true;
    if (node->type == cruiser_group) {
        for (list_node* n = node->children.next; n != &node->children && ok;) {
            list_node* next = n->next;  // the member moves into a group of its own
            ok = create_drop_shadow_floaters(as_node(n), false);
            n = next;
        }
        // Done after a failed walk too, since some members may have grown by then.
        update_group_bounds(node);
        if (doc->current_cruiser == node) {
            invalidate_floater_area(doc, node);
            doc->node.bounds = node->bounds;
            image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
        }
    } else if (node->type == cruiser_shape) {
        // Only the first floater made from the shape gets a shadow: the fill if there is one,
        // otherwise the stroke.
        picture* first = shape_into_floaters(node);
        ok = first && make_drop_shadow(first);
    } else {
        picture* f = plain_floater(as_picture(node));
        ok = f && make_drop_shadow(f);
    }
    adjust_menus();
    return ok;
}

bool drop_shadow_dialog() {
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    // Edits go to a copy, so cancelling leaves the shared settings as they were.
    drop_shadow_settings v = settings;
    set_item_number(d, item_x_offset, v.x_offset);
    set_item_number(d, item_y_offset, v.y_offset);
    // Turns 0 to 65535 into a rounded percentage. The value stored for 50 percent, 32768, gives
    // (3276800 + 32767) / 65535, which is 50 again.
    set_item_number(d, item_opacity, (int32_t(v.opacity) * 100 + 32767) / 65535);
    Str255 text;
    format_tenths(v.radius, text);
    set_item_text(d, item_radius, text);
    format_tenths(v.angle * degrees_per_radian, text);
    set_item_text(d, item_angle, text);
    set_item_number(d, item_thinness, int32_t(std::lround(v.thinness * 100)));
    auto box = [&] { return reinterpret_cast<ControlHandle>(dialog_item_handle(d, item_collapse)); };
    SetCtlValue(box(), v.collapse ? 1 : 0);
    SelIText(d, item_x_offset, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    SetCursor(&kArrowCursor);
    // OK reads the fields in order and stops at the first bad one; the dialog stays.
    auto accept = [&] {
        int16_t x = 0, y = 0, opacity = 0, thinness = 0;
        double radius = 0, degrees = 0;
        if (!get_item_short(d, item_x_offset, &x, -32767, 32767)) return false;
        if (!get_item_short(d, item_y_offset, &y, -32767, 32767)) return false;
        get_item_text(d, item_opacity, text);
        if (read_short_text(text, &opacity, 0, 100) != number_read::ok) {
            message_alert(327);
            return false;
        }
        get_item_text(d, item_radius, text);
        if (read_double_in_range(text, &radius, 0, 100) != number_read::ok) {
            message_alert(328);
            return false;
        }
        get_item_text(d, item_angle, text);
        if (!parse_double_in_range(text, &degrees, 1, 0)) return false;
        get_item_text(d, item_thinness, text);
        if (read_short_text(text, &thinness, 1, 100) != number_read::ok) {
            message_alert(329);
            return false;
        }
        // Reached only when the fields have been accepted together, so a bad later field does not
        // leave v half changed.
        v.x_offset = x;
        v.y_offset = y;
        // Adding 50 rounds to nearest: 50 percent gives (3276750 + 50) / 100 = 32768, and 100
        // percent gives 65535.
        v.opacity = uint16_t((int32_t(opacity) * 65535 + 50) / 100);
        v.radius = float(radius);
        v.angle = float(degrees * radians_per_degree);
        v.thinness = float(thinness * 0.01);
        return true;
    };
    bool ok = false;
    for (;;) {
        int16_t hit = 0;
        // The flag is up only while ModalDialog runs, and goes down before the hit is acted on.
        display_flags().modal_dialog_up = 1;
        ModalDialog(nullptr, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == item_collapse) {
            v.collapse = v.collapse ? 0 : 1;
            SetCtlValue(box(), v.collapse);
            continue;
        }
        // When accept refuses a field, the hit is still OK and fails the test below as well, so
        // the loop goes round and the dialog stays.
        if (hit == item_ok && accept()) {
            ok = true;
            break;
        }
        // A hit of 0 or less ends the dialog like Cancel, which keeps the loop from running on
        // without a usable item.
        if (hit == item_cancel || hit <= 0) break;
    }
    DisposeDialog(d);
    if (ok) settings = v;
    return ok;
}

void do_drop_shadow() {
    picture* doc = current_picture;
    if (!doc || !doc->selection_floating || !doc->current_cruiser) return;
    if (!drop_shadow_dialog()) return;
    // Only a complete success is recorded. The resync runs either way, because a walk that failed
    // midway may already have regrouped some members.
    if (create_drop_shadow_floaters(doc->current_cruiser, true)) record_drop_shadow();
    resync_current_floater();
}

namespace {

struct shadow_record {
    int16_t dx = 0, dy = 0;
    uint16_t collapse = 0, opacity = 0;
    float radius = 0, angle = 0, thinness = 0;
};

// The values are matched by position, so their order must follow shadow_record's fields, with
// collapse before opacity.
shadow_record record_of(const drop_shadow_settings& v) {
    return shadow_record{v.x_offset, v.y_offset, v.collapse, v.opacity, v.radius, v.angle, v.thinness};
}

// Fixes the layout of the stored values: dx, dy, collapse and opacity at 2 bytes each, then
// radius, angle and thinness at 4, 20 bytes in all. get_record and the describe case walk the same
// order, so a change here must be made in both. The type tells put how wide the units are within
// each run of bytes.
template <typename Put>
void put_record(const shadow_record& r, Put put) {
    const int16_t shorts[2] = {r.dx, r.dy};
    const uint16_t words[2] = {r.collapse, r.opacity};
    put(shorts, 4, bo_short);
    put(words, 4, bo_short);
    put(&r.radius, 4, bo_float);
    put(&r.angle, 4, bo_float);
    put(&r.thinness, 4, bo_float);
}

// session_get_bytes answers nonzero on failure, and the reads stop there. The floats may then be
// partly filled in, so r is usable only when the result is true.
bool get_record(script_session* s, shadow_record* r) {
    int16_t shorts[2] = {};
    uint16_t words[2] = {};
    if (session_get_bytes(s, shorts, 4, bo_short) || session_get_bytes(s, words, 4, bo_short) ||
        session_get_bytes(s, &r->radius, 4, bo_float) || session_get_bytes(s, &r->angle, 4, bo_float) ||
        session_get_bytes(s, &r->thinness, 4, bo_float))
        return false;
    r->dx = shorts[0];
    r->dy = shorts[1];
    r->collapse = words[0];
    r->opacity = words[1];
    return true;
}

// A played record's values, kept inside the ranges the reader allows.
drop_shadow_settings settings_of(const shadow_record& r) {
    // NaN and the infinities fall to the low end, so an infinite radius becomes 0, not 1000. The
    // lowest thinness, 0.01, stays above the 0 for which build_shadow_kernel gives no kernel.
    auto in = [](float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; };
    drop_shadow_settings v;
    v.x_offset = r.dx;
    v.y_offset = r.dy;
    v.collapse = r.collapse ? 1 : 0;
    v.opacity = r.opacity;
    v.radius = in(r.radius, 0, 1000);
    v.angle = in(r.angle, 0, float(2 * M_PI));
    v.thinness = in(r.thinness, 0.01f, 1);
    return v;
}

}  // namespace

// Writes the settings as they are now, so it has to follow the creation before anything else
// changes them.
void record_drop_shadow() {
    record_header(drop_shadow_command, 0, record_length);
    put_record(record_of(settings), [](const void* p, uint16_t n, int16_t type) { record_bytes(p, n, type); });
}

bool create_drop_shadow_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("create_drop_shadow", create_drop_shadow_handler);
        register_command(drop_shadow_command, create_drop_shadow_handler, requires_picture);
        set_command_flags(drop_shadow_command, 6);
        return true;
    // Arguments are read in a fixed order and nothing is emitted until the line has been read to
    // its end. The angle is in radians here, while the dialog shows degrees.
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t dx = 0, dy = 0, collapse = 0;
        double opacity = 0, radius = 0, angle = 0, thinness = 0;
        if (!read_short_arg(c, "dx", &dx, -32767, 32767) || !read_short_arg(c, "dy", &dy, -32767, 32767) ||
            !read_short_arg(c, "collapse", &collapse, 0, 1) || !read_double_arg(c, "opacity", &opacity, 0, 1) ||
            !read_double_arg(c, "radius", &radius, 0, 1000) || !read_double_arg(c, "angle", &angle, 0, 2 * M_PI) ||
            !read_double_arg(c, "thinness", &thinness, 0.01, 1) || !expect_end_of_line(c))
            return false;
        // The text's opacity runs from 0 to 1 on a scale of 65536: 0.5 becomes 32768, while 1
        // would become 65536, one too many for 16 bits, and is held at 65535. That prints as 1.000
        // and so reads back to the same value.
        shadow_record r{dx, dy, uint16_t(collapse), uint16_t(std::min<long>(65535, std::lround(opacity * 65536))),
                        float(radius), float(angle), float(thinness)};
        emit_header(s, drop_shadow_command, 0, record_length);
        put_record(r, [s](const void* p, uint16_t n, int16_t type) { session_put_bytes(s, p, n, type); });
        return true;
    }
    case op_print:
    case op_play: {
        shadow_record r;
        // Printing and playing decode the record alike; printing returns before the settings are
        // touched.
        if (!get_record(s, &r)) return false;
        if (op == op_print) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "create_drop_shadow dx %d dy %d collapse %d opacity %5.3f radius %6.3f angle %7.2f "
                          "thinness %5.3f\n",
                          r.dx, r.dy, r.collapse, r.opacity / 65536.0, double(r.radius), double(r.angle),
                          double(r.thinness));
            write_script_text_line(line);
            return true;
        }
        // The settings change even when there is no document or current item to shadow, and
        // playing still answers true if no shadow could be made.
        settings = settings_of(r);
        picture* doc = current_picture;
        if (doc && doc->current_cruiser && create_drop_shadow_floaters(doc->current_cruiser, true)) {
            record_drop_shadow();
            resync_current_floater();
        }
        return true;
    }
    case op_describe: {
        // Each field is described by its address in the record, and a read with a null destination
        // then steps over it. The address must be fetched before that step, and the && chain keeps
        // this order and stops at the first failure.
        const uint32_t at = session_get_address(s);
        return describe_param_sint16_range(259, at, 0, -32767, 32767) && !session_get_bytes(s, nullptr, 2, bo_short) &&
               describe_param_sint16_range(260, session_get_address(s), 0, -32767, 32767) &&
               !session_get_bytes(s, nullptr, 2, bo_short) &&
               describe_param_check16(261, session_get_address(s)) && !session_get_bytes(s, nullptr, 2, bo_short) &&
               describe_param_int16_range(262, session_get_address(s), 0, 65535) &&
               !session_get_bytes(s, nullptr, 2, bo_short) &&
               describe_param_float_range(263, session_get_address(s), 0, 0, 1000) &&
               !session_get_bytes(s, nullptr, 4, bo_float) &&
               describe_param_float_range(264, session_get_address(s), 0, 0, 2 * M_PI) &&
               !session_get_bytes(s, nullptr, 4, bo_float) &&
               describe_param_float_range(265, session_get_address(s), 0, 0.01, 1) &&
               !session_get_bytes(s, nullptr, 4, bo_float);
    }
    default:
        return true;
    }
}
