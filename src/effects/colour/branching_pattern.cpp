/*
 * Draws a branching figure round a point, as nested angular sectors or as a tree of forks, and
 * paints its coverage in the current colour. One recursive walk serves measuring, drawing and the
 * preview by handing each segment to a callback. An applied figure is walked twice from the same
 * seed, first for its bounds and then into a coverage buffer of that size. While the dialog is
 * open, each drag on the document sizes and paints one figure. The settings and the open dialog's
 * state link these callbacks, and figures painted in one dialog share one undo record.
 */
#include "effects/colour/branching_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/random.h"
#include "brush/slider_readouts.h"
#include "brush/stroke/thick_segments.h"
#include "colour/current_colors.h"
#include "effects/colour/colour_effect_kit.h"
#include "palette/dialog_slider.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_map.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "picture/display/view_geometry.h"
#include "picture/display/pixel_maps.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t dialog_id = 41, progress_message = 415;
constexpr int16_t out_of_memory_alert = 11, undo_alert = 249;
constexpr int16_t item_preview = 3, item_length = 4, item_width_ratio = 5, item_jitter = 6, item_width = 7,
                  item_branches = 8, item_depth = 9, item_spread = 10, item_spread_ratio = 11, item_edge = 12,
                  item_tree = 13;
constexpr Fixed two_pi = 411776;
constexpr int32_t preview_seed = 0x1234567;

branching_settings settings;

struct walk {
    const branching_settings& s;
    FixedPoint centre;
    void (*segment)(const branching_segment&, void*);
    void* context;
    bool progress = false;  // the drawing pass reports how far round the turn it is
};

// After a first-level node ending at angle b: b / 2 pi of the figure is done.
void node_done(const walk& w, Fixed b) {
    // The 64-bit step is needed, as a full turn shifted by 16 passes 32 bits. Half a turn, 205888,
    // gives 32768, and the cap keeps the full turn inside 16 bits.
    if (w.progress) progress_update(uint16_t(std::min<int64_t>(65535, (int64_t(b) << 16) / two_pi)));
}

// Where a branch lies within its step, as a 16.16 fraction round one half. With jitter 0.4 and u =
// 0.1 the result is 0.1 - 0.2 + 0.5 = 0.4; with no jitter it is exactly 0.5. One random word is
// drawn either way, so jitter does not change how many draws a walk makes.
Fixed offset_factor(const branching_settings& s) {
    const Fixed u = FixMul(Fixed(random_word()), s.jitter);
    return u - s.jitter / 2 + 32768;
}

FixedPoint along(FixedPoint from, Fixed length, Fixed angle) {
    return FixedPoint{from.x + FracMul(length, FracCos(angle)), from.y + FracMul(length, FracSin(angle))};
}

// Splits the sector a..b into equal parts, draws one segment into each and recurses into that
// part. Tips at one level lie on one circle round the centre, at radius plus len, so segments run
// from circle to circle and the children keep to their parent's part. The recursion stops at level
// 14 whatever the depth says.
void radial(const walk& w, int16_t level, Fixed a, Fixed b, Fixed radius, FixedPoint start, Fixed width, Fixed len) {
    if (level >= w.s.depth || level >= 14) return;
    const int16_t n = std::max<int16_t>(w.s.counts[level], 1);
    const Fixed step = (b - a) / n;
    const Fixed child_width = FixMul(width, w.s.width_ratio), child_len = FixMul(len, w.s.length_ratio);
    const Fixed out = radius + len;
    for (int16_t k = 0; k < n; ++k) {
        // For a full turn in 4 parts the step is 102944; without jitter k = 1 starts at 102944 and
        // puts its tip at 154416, three eighths of the turn.
        const Fixed s = a + k * step;
        const Fixed theta = s + FixMul(step, offset_factor(w.s));
        const FixedPoint tip = along(w.centre, out, theta);
        w.segment(branching_segment{start, tip, width, child_width}, w.context);
        radial(w, int16_t(level + 1), s, s + step, out, tip, child_width, child_len);
        if (level == 0) node_done(w, s + step);
    }
}

// Forks each branch in two, turned either way from the parent's direction by a jittered share of
// the spread; without jitter each turns by half, so the fork opens by the whole spread. Every
// level doubles the count: 20 first branches at depth 11 make 20 * 2047 = 40940 segments.
void tree(const walk& w, int16_t level, Fixed theta, Fixed spread, FixedPoint start, Fixed width, Fixed len) {
    if (level >= w.s.depth || level >= 14) return;
    const Fixed child_width = FixMul(width, w.s.width_ratio), child_len = FixMul(len, w.s.length_ratio);
    const Fixed f1 = offset_factor(w.s), f2 = offset_factor(w.s);
    const Fixed child_spread = FixMul(spread, w.s.spread_ratio);
    for (Fixed angle : {theta - FixMul(spread, f1), theta + FixMul(spread, f2)}) {
        const FixedPoint tip = along(start, len, angle);
        w.segment(branching_segment{start, tip, width, child_width}, w.context);
        tree(w, int16_t(level + 1), angle, child_spread, tip, child_width, child_len);
    }
}

// The first level of either mode: n branches spread over the whole turn.
void figure(const walk& w) {
    const Fixed len = branching_base_length(w.s), width = branching_base_width(w.s);
    if (!w.s.tree_mode) {
        radial(w, 0, 0, two_pi, 0, w.centre, width, len);
        return;
    }
    if (w.s.depth < 1) return;
    // The tree's first level is drawn here, at even steps round the turn like the radial one, and
    // tree takes over from level 1, so the depth counts this level too.
    const int16_t n = std::max<int16_t>(w.s.counts[0], 1);
    const Fixed step = two_pi / n;
    const Fixed child_width = FixMul(width, w.s.width_ratio), child_len = FixMul(len, w.s.length_ratio);
    for (int16_t k = 0; k < n; ++k) {
        const Fixed theta = k * step + FixMul(step, offset_factor(w.s));
        const FixedPoint tip = along(w.centre, len, theta);
        w.segment(branching_segment{w.centre, tip, width, child_width}, w.context);
        tree(w, 1, theta, w.s.spread, tip, child_width, child_len);
        node_done(w, (k + 1) * step);
    }
}

struct measure {
    Rect rect{};
    bool any = false;
    bool hard = false;
};
// Grows the rectangle to hold each segment's bounds. Segments for which the clipped bounds report
// nothing are passed over, so any stays false when no part of the figure counts.
void measure_segment(const branching_segment& seg, void* c) {
    auto& m = *static_cast<measure*>(c);
    Rect r{};
    if (!segment_bounds_clipped(seg.from, seg.to, seg.from_width / 2, seg.to_width / 2, &r, m.hard)) return;
    if (!m.any)
        m.rect = r;
    else
        UnionRect(&m.rect, &r, &m.rect);
    m.any = true;
}

struct draw {
    Fixed dx, dy;  // from image to buffer
    bool hard;
};
void draw_segment(const branching_segment& seg, void* c) {
    const auto& d = *static_cast<const draw*>(c);
    Rect out{};
    const FixedPoint a{seg.from.x - d.dx, seg.from.y - d.dy}, b{seg.to.x - d.dx, seg.to.y - d.dy};
    thick_polyline_to(a, b, seg.from_width / 2, seg.to_width / 2, &out, d.hard, false);
    end_thick_polyline(&out, d.hard, false);
}

// White pixels with mask byte 0, the figure's coverage in the top bytes after drawing.
bool draw_into_buffer(std::vector<uint32_t>* buffer, int16_t height, int16_t width, const branching_settings& s,
                      FixedPoint centre, Fixed dx, Fixed dy, bool progress) {
    buffer->assign(size_t(height) * size_t(width), 0x00FFFFFFu);
    if (!segment_raster_begin_buffer(buffer->data(), height, width)) return false;
    draw d{dx, dy, s.edge_flag != 0};
    figure(walk{s, centre, draw_segment, &d, progress});
    segment_raster_end();
    return true;
}

// State of the dialog while it runs, reached by callbacks that are given no pointer to it.
// undo_begun lets the first figure open the undo record and later ones add to it.
struct open_dialog {
    effect_dialog_kit* kit = nullptr;
    bool undo_begun = false;
    Fixed shadows[8] = {};
    picture* document = nullptr;
    picture* target = nullptr;
    bool floating = false;
} open;

void spread_readout(Fixed v, unsigned char* text) {
    char s[16];
    std::snprintf(s, sizeof s, "%4.1f", v / 65536.0);
    text[0] = uint8_t(std::strlen(s));
    std::memcpy(text + 1, s, text[0]);
}

// Returns a plain integer, not a Fixed: 3.5 is 229376, and adding 32768 then shifting gives 4.
Fixed rounded_whole(Fixed v) { return (v + 32768) >> 16; }

// The sliders write Fixed values into the shadows; the indices must match the order in which
// branching_pattern_dialog fills them. Count and depth are whole numbers in the settings, so they
// are rounded and clamped again.
void take_shadows() {
    Fixed* sh = open.shadows;
    settings.length_ratio = sh[0];
    settings.width_ratio = sh[1];
    settings.jitter = sh[2];
    settings.width_factor = sh[3];
    settings.counts[0] = int16_t(std::clamp<Fixed>(rounded_whole(sh[4]), 1, 20));
    settings.depth = int16_t(std::clamp<Fixed>(rounded_whole(sh[5]), 1, 11));
    settings.spread = sh[6];
    settings.spread_ratio = sh[7];
}

// Serves as the drawing procedure for both the sliders and the preview, so an item other than the
// preview is passed on to its slider.
void draw_preview(DialogPtr d, int16_t item) {
    if (item != item_preview) {
        if (open.kit)
            if (dialog_slider* s = effect_slider_of(open.kit, item)) update_dialog_slider(s);
        return;
    }
    Rect frame = dialog_item_box(d, item_preview);
    const int16_t h = int16_t(frame.bottom - frame.top), w = int16_t(frame.right - frame.left);
    if (h < 1 || w < 1) return;
    PixMapHandle map = new_pixmap_32(h, w);
    if (!map) {
        message_alert(out_of_memory_alert);
        return;
    }
    // A fixed seed keeps the preview's shape steady while a slider moves, and the kept one is put
    // back so that drawing the preview does not alter the next painted figure.
    const int32_t kept_seed = random_get_seed();
    random_set_state(preview_seed);
    branching_settings s = settings;
    s.size = Fixed(h) << 15;  // half the frame's height
    std::vector<uint32_t> buffer;
    if (draw_into_buffer(&buffer, h, w, s, FixedPoint{Fixed(w) << 15, Fixed(h) << 15}, 0, 0, false)) {
        const int32_t row_bytes = (*map)->rowBytes & 0x3FFF;
        for (int16_t y = 0; y < h; ++y)
            std::memcpy((*map)->baseAddr + y * row_bytes, buffer.data() + size_t(y) * size_t(w), size_t(w) * 4);
        SetPort(d);
        CopyBits(*map, GetPortBitMapForCopyBits(d), &(*map)->bounds, &frame, ditherCopy, nullptr);
    }
    random_set_state(kept_seed);
    DisposePtr((*map)->baseAddr);
    (*map)->baseAddr = nullptr;
    DisposePixMap(map);
}

void redraw_preview(DialogPtr d) {
    SetPort(d);
    draw_preview(d, item_preview);
}

void item_hit(DialogPtr d, int16_t item, void* c) {
    auto* kit = static_cast<effect_dialog_kit*>(c);
    if (item == item_edge || item == item_tree) {
        uint8_t& flag = item == item_edge ? settings.edge_flag : settings.tree_mode;
        flag = flag ? 0 : 1;
        set_check_box(d, item, flag != 0);
    } else if (!track_effect_slider(kit, item)) {
        return;
    }
    take_shadows();
    redraw_preview(d);
}

// The XOR circle of radius r round the press point.
void frame_circle(Point centre, int16_t r) {
    Rect box{int16_t(centre.v - r), int16_t(centre.h - r), int16_t(centre.v + r + 1), int16_t(centre.h + r + 1)};
    PenNormal();
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameOval(&box);
    PenNormal();
}

// Tracks the drag with an XOR circle, then turns the distance into image pixels and paints a
// figure of that radius. The port is set to the document window first, since GetMouse answers in
// the current port's coordinates. A press without movement paints nothing.
void document_press(const EventRecord& e, Point image, void*) {
    picture* p = open.document;
    WindowPtr w = document_windows().current_document_window;
    if (!p || !w) return;
    SetPort(w);
    Point start = e.where;
    GlobalToLocal(&start);
    double d = 0;
    int16_t shown = -1;
    auto follow = [&](Point at) {
        const double dv = at.v - start.v, dh = at.h - start.h;
        d = std::sqrt(dv * dv + dh * dh);
        const int16_t r = int16_t(d + 0.5);
        // Each circle is drawn once to show and once more to erase; redrawing an unchanged radius
        // would wipe it.
        if (r == shown) return;
        if (shown >= 0) frame_circle(start, shown);
        frame_circle(start, r);
        shown = r;
    };
    while (StillDown()) {
        Point at;
        GetMouse(&at);
        follow(at);
    }
    Point last;
    GetMouse(&last);
    follow(last);
    if (shown >= 0) frame_circle(start, shown);
    if (d <= 0) return;
    const double s = view_image_scale(p) / 65536.0;
    if (s * d > branching_max_radius) d = branching_max_radius / s;
    const Fixed size = Fixed(s * d * 65536.0 + 0.5);
    Point centre = image;
    if (open.floating) {
        centre.h = int16_t(centre.h - open.target->node.bounds.left);
        centre.v = int16_t(centre.v - open.target->node.bounds.top);
    }
    apply_branching_pattern(p, open.target, centre, size);
    if (open.kit) SetPort(open.kit->dialog);
}

}  // namespace

branching_settings& branching_state() { return settings; }
void reset_branching_pattern() { settings = branching_settings{}; }

// Each level is length_ratio times the one before, so size divided by the sum of the powers makes
// all levels add up to size. With ratio 0.5, depth 3 and size 175, the sum is 1.75 and the levels
// are 100, 50 and 25. Depth 0 gives 0 without dividing.
Fixed branching_base_length(const branching_settings& s) {
    Fixed sum = 0, power = 65536;
    for (int16_t i = 0; i < s.depth; ++i) {
        sum += power;
        power = FixMul(power, s.length_ratio);
    }
    return sum > 0 ? FixDiv(s.size, sum) : 0;
}

Fixed branching_base_width(const branching_settings& s) { return FixMul(s.size, s.width_factor); }

void walk_branching_figure(const branching_settings& s, FixedPoint centre,
                           void (*segment)(const branching_segment&, void*), void* context) {
    figure(walk{s, centre, segment, context});
}

bool apply_branching_pattern(picture* document, picture* target, Point centre_pt, Fixed size) {
    if (!document || !target || size <= 0) return false;
    settings.size = size;
    const FixedPoint centre{Fixed(centre_pt.h) << 16, Fixed(centre_pt.v) << 16};
    // Kept before measuring and set again before drawing, so both walks make the same figure;
    // otherwise branches could fall outside the measured rectangle.
    const int32_t seed = random_get_seed();
    if (!segment_raster_begin(target, target, false, false)) {
        message_alert(out_of_memory_alert);
        return false;
    }
    measure m;
    m.hard = settings.edge_flag != 0;
    figure(walk{settings, centre, measure_segment, &m});
    segment_raster_end();
    if (!m.any) return false;
    const Rect r = m.rect;
    const bool floating = target != document;
    if (!open.undo_begun) {
        const bool begun = floating ? begin_floater_undo_all(document, branching_undo_id)
                                    : begin_canvas_undo(document, 0, branching_undo_id);
        if (!begun || !newest_undo_record(document) ||
            newest_undo_record(document)->command_id != branching_undo_id) {
            message_alert(undo_alert);
            return false;
        }
        open.undo_begun = true;
    }
    // Each tile once, before the first figure that changes it: a tile saved again would keep
    // the figures painted before.
    if (!floating)
        for (int32_t row = r.top / tile_side; row <= (r.bottom - 1) / tile_side; ++row)
            for (int32_t column = r.left / tile_side; column <= (r.right - 1) / tile_side; ++column)
                undo_save_tile(document, column, row, true);
    Str255 message;
    GetIndString(message, 1, progress_message);
    progress_start(message);
    random_set_state(seed);
    const int16_t h = int16_t(r.bottom - r.top), w = int16_t(r.right - r.left);
    std::vector<uint32_t> coverage;
    const bool drawn =
        draw_into_buffer(&coverage, h, w, settings, centre, Fixed(r.left) << 16, Fixed(r.top) << 16, true);
    progress_end();
    if (!drawn) {
        message_alert(out_of_memory_alert);
        return false;
    }
    // The figure's coverage over the pixels as they are; each pixel keeps its mask byte.
    const uint32_t colour = current_colors().current_color & 0x00FFFFFFu;
    const bool masked = !floating && picture_has_frisket_selection(document);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int16_t y = 0; y < h; ++y) {
        read_tile_row(&target->canvas, int16_t(r.top + y), r.left, w, row.data());
        const uint32_t* c = coverage.data() + size_t(y) * size_t(w);
        for (int16_t x = 0; x < w; ++x) {
            const uint32_t level = c[x] >> 24;
            if (!level) continue;
            // Widens the coverage from 0..255 to 0..65535. With a frisket selection it is then
            // scaled by 255 minus the pixel's mask byte, so a byte of 255 blocks the figure and 0
            // lets nearly all of it through: 65535 * 65535 >> 16 = 65534, a product that still
            // fits 32 unsigned bits.
            uint32_t weight = level * 257;
            if (masked) weight = ((255 - (row[size_t(x)] >> 24)) * 257 * weight) >> 16;
            const uint32_t p = row[size_t(x)];
            row[size_t(x)] = (blend_rgb_dithered(p, colour, uint16_t(std::min<uint32_t>(weight, 65535))) & 0xFFFFFF) |
                             (p & 0xFF000000u);
        }
        write_tile_row(&target->canvas, int16_t(r.top + y), r.left, w, row.data());
    }
    document->modified = 1;
    Rect shown = r;
    // The drawn rectangle is in the floater's coordinates, and the redraw request takes the
    // document's.
    if (floating) OffsetRect(&shown, target->node.bounds.left, target->node.bounds.top);
    if (document->port) SetPort(document->port);
    invalidate_image_rect(document, &shown);
    return true;
}

void branching_pattern_dialog() {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    effect_dialog_kit kit;
    if (!open_effect_dialog_kit(&kit, dialog_id, area)) return;
    open = open_dialog{};
    open.kit = &kit;
    open.document = area.document;
    open.target = area.target;
    open.floating = area.floating;
    effect_dialog_user_item(kit.dialog, item_preview, draw_preview);
    Fixed* sh = open.shadows;
    sh[0] = settings.length_ratio;
    sh[1] = settings.width_ratio;
    sh[2] = settings.jitter;
    sh[3] = settings.width_factor;
    sh[4] = Fixed(settings.counts[0]) << 16;
    sh[5] = Fixed(settings.depth) << 16;
    sh[6] = settings.spread;
    sh[7] = settings.spread_ratio;
    // Rows follow the order of the shadows, since row i is bound to sh[i]. The largest spread,
    // 205888, is half a turn.
    struct slider_spec {
        int16_t item;
        Fixed lo, hi, step;
        void (*readout)(Fixed, unsigned char*);
    } specs[8] = {
        {item_length, 0, 98304, FixRatio(1, 100), percent_readout},
        {item_width_ratio, 0, 98304, FixRatio(1, 100), percent_readout},
        {item_jitter, 0, 65536, FixRatio(1, 100), percent_readout},
        {item_width, FixRatio(1, 1000), FixRatio(1, 3), FixRatio(1, 1000), percent_readout},
        {item_branches, 65536, 20 << 16, 65536, integer_slider_readout},
        {item_depth, 65536, 11 << 16, 65536, integer_slider_readout},
        {item_spread, 0, 205888, FixRatio(1, 100), spread_readout},
        {item_spread_ratio, 0, 98304, FixRatio(1, 100), percent_readout},
    };
    bool made = true;
    for (int i = 0; i < 8; ++i) {
        made = add_effect_slider(&kit, specs[i].item, int16_t(105 + i), specs[i].lo, specs[i].hi, &sh[i], nullptr,
                                 specs[i].readout, specs[i].step) &&
               made;
        // The kit's item procedure draws the sliders; the preview has its own.
        effect_dialog_user_item(kit.dialog, specs[i].item, draw_preview);
    }
    set_check_box(kit.dialog, item_edge, settings.edge_flag != 0);
    set_check_box(kit.dialog, item_tree, settings.tree_mode != 0);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.document_press = document_press;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls) && made;
    // A cancelled dialog, or one whose sliders could not all be made, takes back all its figures
    // at once, as they share the one undo record; with no figure painted there is nothing of this
    // command to undo.
    if (!ok && open.undo_begun) {
        apply_undo(true);
        if (current_picture) invalidate_image_rect(current_picture, nullptr);
    }
    // Clears the pointer to kit, a local that ends with this function.
    open = open_dialog{};
    adjust_menus();
    DrawMenuBar();
}
