// Dialog 148: fields dragged on a preview of the target, which keeps one warped point per
// preview pixel so that a new field costs one pass over the grid.
#include <algorithm>
#include <cmath>

#include "brush/slider_readouts.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/texture/image_warp.h"
#include "palette/dialog_slider.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "picture/display/pixel_maps.h"

namespace {

constexpr int16_t dialog_id = 148, item_preview = 3, item_strength = 4, first_radio = 5, last_radio = 7;
constexpr int16_t strength_label = 2, out_of_memory = 11;
constexpr int32_t grid_reserve = 128000, pool_keep = 64000;

// The point in the unwarped image that a preview pixel shows, in the unit-square coordinates of
// warp_frame.
struct grid_point {
    float x, y;
};

struct warp_dialog {
    effect_dialog_kit kit;
    picture* target = nullptr;
    Rect rect{};      // the target's area
    Rect preview{};   // the fitted preview in the dialog
    int32_t cols = 0, rows = 0;
    warp_frame frame;
    grid_point* grid = nullptr;
    PixMapHandle row_map = nullptr;
    Fixed strength = 0;
};
// A user item's draw procedure receives just the dialog and the item number, so draw_item finds
// its state through this pointer. It points at a local of image_warp_dialog and must be null again
// before that returns.
warp_dialog* open_dialog = nullptr;

// Dividing by the width less one makes the leftmost pixel give x0 and the rightmost x0 + span_x.
// In a preview 101 wide with a span of 1, an offset of 50 pixels adds 0.5.
double preview_x(const warp_dialog& w, int16_t h) {
    return w.frame.x0 + (h - w.preview.left) * w.frame.span_x / std::max(1, w.preview.right - w.preview.left - 1);
}
// Rows count downwards while y grows upwards, so the top row gives y_high.
double preview_y(const warp_dialog& w, int16_t v) {
    return w.frame.y_high - (v - w.preview.top) * w.frame.span_y / std::max(1, w.preview.bottom - w.preview.top - 1);
}

void build_warp_grid(warp_dialog& w) {
    for (int32_t r = 0; r < w.rows; ++r)
        for (int32_t c = 0; c < w.cols; ++c) {
            double x = 0, y = 0;
            warp_point(w.frame.x0 + c * w.frame.span_x / w.cols, w.frame.y_high - r * w.frame.span_y / w.rows, &x, &y);
            w.grid[r * w.cols + c] = grid_point{float(x), float(y)};
        }
}

// Moves points that the earlier fields have already moved, the same order warp_point follows along
// the list. The field must therefore be the last on the list, or the grid would differ from a
// rebuilt one.
void add_field_to_grid(warp_dialog& w, const warp_field& f) {
    for (int32_t i = 0; i < w.rows * w.cols; ++i) {
        double dx = 0, dy = 0;
        grid_point& g = w.grid[i];
        if (!field_displacement(f, g.x, g.y, &dx, &dy)) continue;
        g.x = float(g.x + dx);
        g.y = float(g.y + dy);
    }
}

// Nearest-pixel samples of the unwarped target at each grid point, white outside it.
void draw_warp_preview(warp_dialog& w) {
    DialogPtr d = w.kit.dialog;
    SetPort(d);
    EraseRect(&w.preview);
    // fit_preview installs draw_item before make_grid has run, so a draw may come while there is
    // no grid; the box is then left erased.
    if (!w.row_map || !w.grid) return;
    auto* row = reinterpret_cast<uint32_t*>((*w.row_map)->baseAddr);
    const double width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    const warp_frame& f = w.frame;
    const Rect source{0, 0, 1, int16_t(w.cols)};
    for (int32_t r = 0; r < w.rows; ++r) {
        for (int32_t c = 0; c < w.cols; ++c) {
            const grid_point g = w.grid[r * w.cols + c];
            // With no fields, column 50 of 200 on a target 1000 wide gives a px of 250. The limits
            // are tested on the doubles because casting -0.5 to an integer would give 0 and pass
            // as inside.
            const double px = (g.x - f.x0) * width / f.span_x, py = (f.y_high - g.y) * height / f.span_y;
            row[c] = px >= 0 && px < width && py >= 0 && py < height
                         ? get_picture_pixel(w.target, int16_t(int32_t(px) + w.rect.left),
                                             int16_t(int32_t(py) + w.rect.top))
                         : 0x00FFFFFFu;
        }
        const Rect dest{int16_t(w.preview.top + r), w.preview.left, int16_t(w.preview.top + r + 1), w.preview.right};
        CopyBits(*w.row_map, GetPortBitMapForCopyBits(d), &source, &dest, ditherCopy, nullptr);
    }
}

// In xor mode a second call with the same centre and radius takes the circle off again.
void xor_circle(Point c, int16_t radius) {
    const Rect r{int16_t(c.v - radius), int16_t(c.h - radius), int16_t(c.v + radius), int16_t(c.h + radius)};
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameOval(&r);
    PenNormal();
}

void press_preview(warp_dialog& w) {
    SetPort(w.kit.dialog);
    const Point p = effect_dialog_press();
    const double s = image_warp_state().strength;
    const double x0 = preview_x(w, p.h), y0 = preview_y(w, p.v);
    Point shown_at{};
    int16_t shown = -1;
    double d = 0;
    Point m{};
    auto follow = [&](Point at) {
        m = at;
        const double dv = at.v - p.v, dh = at.h - p.h;
        d = std::sqrt(dv * dv + dh * dh);
        // The circle's radius is the drag divided by the strength: 30 pixels at 0.5 show a radius
        // of 60. The cap keeps the number within 16 bits when the strength is tiny; it affects the
        // drawn circle, not the field's radius below.
        const auto r = int16_t(std::min(16000.0, std::floor(d / s + 0.5)));
        if (shown >= 0 && r == shown && at == shown_at) return;
        if (shown >= 0) xor_circle(shown_at, shown);
        xor_circle(at, r);
        shown = r;
        shown_at = at;
    };
    while (StillDown()) {
        Point at{};
        GetMouse(&at);
        follow(at);
    }
    // The mouse can move between the last pass and the release, and a quick click may skip the
    // loop altogether, so the end point is read once more.
    Point last{};
    GetMouse(&last);
    follow(last);
    if (shown >= 0) xor_circle(shown_at, shown);
    const double radius = (d / s) * w.frame.span_x / std::max<int32_t>(1, w.cols - 1);
    // A press without a drag leaves d at 0 and adds no field.
    if (!(radius > 0)) return;
    // The field is centred on the release point and its displacement leads back towards the press.
    // Dragging 30 pixels right at strength 0.5, in a preview 101 wide with a span of 1, gives a dx
    // of -0.3 * 0.5 = -0.15 and a radius of 0.6.
    const double mx = preview_x(w, m.h), my = preview_y(w, m.v);
    // Made through the record's own number form, so that a played record gives these pixels.
    warp_field* f = new_warp_field(to_fixed30(mx), to_fixed30(my), to_fixed30((x0 - mx) * s), to_fixed30((y0 - my) * s),
                                   radius_to_fixed30(radius));
    if (!f) return;
    f->type = image_warp_state().type;
    append_warp_field(f);
    add_field_to_grid(w, *f);
    InvalRect(&w.preview);
    draw_warp_preview(w);
}

void item_hit(DialogPtr d, int16_t item, void* context) {
    warp_dialog& w = *static_cast<warp_dialog*>(context);
    if (item == item_preview) {
        press_preview(w);
    } else if (item == item_strength) {
        // The slider value is 16.16 fixed point, so 0x8000 becomes 0.5. The floor of 0.001 matters
        // because press_preview divides by the strength.
        if (track_effect_slider(&w.kit, item)) image_warp_state().strength = std::max(0.001, w.strength / 65536.0);
    } else if (item >= first_radio && item <= last_radio) {
        set_radio_group(d, first_radio, last_radio, item);
        image_warp_state().type = int16_t(item - first_radio);
    }
}

void draw_item(DialogPtr d, int16_t item) {
    if (item == item_preview && open_dialog)
        draw_warp_preview(*open_dialog);
    else
        effect_kit_item_proc(d, item);
}

// The preview fitted to the target's shape, centred where the item was.
void fit_preview(warp_dialog& w) {
    Rect box = dialog_item_box(w.kit.dialog, item_preview);
    const int32_t ow = box.right - box.left, oh = box.bottom - box.top;
    const int32_t tw = w.rect.right - w.rect.left, th = w.rect.bottom - w.rect.top;
    warp_frame f;
    if (th > tw) {
        // A tall target keeps the box's full height: 100 wide by 200 high in a box 200 square
        // gives nw 100, a left edge moved in by 50, span_x 0.5 and x0 0.25. The minimum of 1 keeps
        // a very thin target from getting an empty preview.
        const int32_t nw = std::max<int32_t>(1, tw * oh / th);
        box.left = int16_t(box.left + (ow - nw + 1) / 2);
        box.right = int16_t(box.left + nw);
        f.span_x = double(nw) / ow;
        f.x0 = (1 - f.span_x) / 2;
        f.x1 = f.x0 + f.span_x;
    } else if (th < tw) {
        const int32_t nh = std::max<int32_t>(1, ow * th / tw);
        box.top = int16_t(box.top + (oh - nh + 1) / 2);
        box.bottom = int16_t(box.top + nh);
        f.span_y = double(nh) / oh;
        f.y_low = 1 - (1 - f.span_y) / 2;
        f.y_high = f.y_low + f.span_y;
    }
    w.frame = f;
    w.preview = box;
    w.cols = box.right - box.left;
    w.rows = box.bottom - box.top;
    SetDItem(w.kit.dialog, item_preview, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(draw_item)), &box);
}

// Room for the grid: what the pool can give back is given, keeping a reserve free.
bool make_grid(warp_dialog& w) {
    const int64_t bytes = int64_t(w.rows) * w.cols * int64_t(sizeof(grid_point));
    // The shortfall once the grid is taken and the reserve kept. A preview 200 square needs 320000
    // bytes, so with 400000 free e is 48000. The test below tolerates a pool that falls up to
    // 64000 short of e, which eats into the reserve but not into the grid.
    const int64_t e = bytes + grid_reserve - FreeMem();
    if (e > 0) {
        if (tile_memory_releasable() < e - pool_keep) {
            message_alert(out_of_memory);
            return false;
        }
        release_tile_memory(int32_t(std::min<int64_t>(e, INT32_MAX)));
    }
    w.grid = reinterpret_cast<grid_point*>(NewPtr(Size(bytes)));
    w.row_map = w.grid ? new_pixmap_32(1, int16_t(w.cols)) : nullptr;
    if (w.grid && w.row_map) return true;
    message_alert(out_of_memory);
    return false;
}

void close_dialog(warp_dialog& w) {
    if (w.grid) DisposePtr(reinterpret_cast<Ptr>(w.grid));
    w.grid = nullptr;
    dispose_pixmap_32(&w.row_map);
    open_dialog = nullptr;
}

}  // namespace

bool image_warp_dialog(picture* target, const Rect& rect) {
    warp_dialog w;
    w.target = target;
    w.rect = rect;
    effect_area area;
    area.target = target;
    area.rect = rect;
    if (!open_effect_dialog_kit(&w.kit, dialog_id, area)) {
        message_alert(out_of_memory);
        return false;
    }
    // Set before fit_preview, which gives the dialog a draw procedure that reads it.
    open_dialog = &w;
    fit_preview(w);
    image_warp_settings& s = image_warp_state();
    w.strength = Fixed(std::floor(s.strength * 65536.0 + 0.5));
    const bool slider = add_effect_slider(&w.kit, item_strength, strength_label, 0, 0x10000, &w.strength, nullptr,
                                          percent_readout, 256, 1);
    set_radio_group(w.kit.dialog, first_radio, last_radio, int16_t(first_radio + std::clamp<int16_t>(s.type, 0, 2)));
    // Fields left from earlier must go before build_warp_grid, or they would bend the fresh
    // preview.
    free_warp_fields();
    if (!slider || !make_grid(w)) {
        // The grid or the row map may be missing here. run_effect_dialog_kit is not reached on
        // this path, so the sliders and the window are disposed by hand.
        close_dialog(w);
        for (int16_t i = 0; i < w.kit.slider_count; ++i) dispose_dialog_slider(w.kit.sliders[i]);
        DisposeDialog(w.kit.dialog);
        return false;
    }
    build_warp_grid(w);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.context = &w;
    const bool ok = run_effect_dialog_kit(&w.kit, calls);
    close_dialog(w);
    if (!ok) free_warp_fields();
    return ok;
}
