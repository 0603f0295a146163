#include "brush/brush_sample.h"

#include <algorithm>
#include <cstring>

#include "brush/kernels/kernel_selection.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "colour/current_colors.h"
#include "picture/display/document_pictures.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/copybits.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/resources/resources.h"
#include "shell/prefs/prefs_file.h"
#include "shell/services/alerts.h"
#include "shell/services/dialog_drawing.h"
#include "shell/windows/current_document.h"
#include "shell/windows/document_window.h"

namespace {

brush_sample_state state;

constexpr ResType kSampleType = four_cc("BSDP");
constexpr int16_t kNoSamplePicture = 249;
constexpr int kStripe = 12;

stroke_point* points() { return state.points ? reinterpret_cast<stroke_point*>(*state.points) : nullptr; }

template <typename T> T native_at(const uint8_t* b, size_t at) {
    T v;
    std::memcpy(&v, b + at, sizeof v);
    return v;
}
template <typename T> void put_native(uint8_t* b, size_t at, T v) { std::memcpy(b + at, &v, sizeof v); }

// Fills a rectangle of the sample picture and the same one in the window's sample area.
void fill_both(const Rect& r, uint32_t colour, const Rect* area) {
    if (state.sample_picture) fill_picture_rect(state.sample_picture, &r, colour, true, false);
    if (!area || !state.window) return;
    RGBColor c{uint16_t(((colour >> 16) & 0xFF) * 257), uint16_t(((colour >> 8) & 0xFF) * 257),
               uint16_t((colour & 0xFF) * 257)};
    RGBForeColor(&c);
    Rect w = r;
    OffsetRect(&w, area->left, area->top);
    PaintRect(&w);
}

}  // namespace

brush_sample_state& brush_sample() { return state; }

void reset_brush_sample() {
    if (state.points) DisposeHandle(state.points);
    if (state.sample_picture) release_picture(state.sample_picture);
    state = brush_sample_state{};
}

bool load_brush_sample_resource(Handle h) {
    if (!h || !*h) return false;
    Size n = GetHandleSize(h);
    if (n < kBrushSampleHeader) return false;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
    // A count past the limit or past the resource is cut to what both hold.
    int32_t count = native_at<int16_t>(b, 4);
    count = std::clamp<int32_t>(count, 0, kBrushSamplePoints);
    count = std::min<int32_t>(count, int32_t((n - kBrushSampleHeader) / int32_t(sizeof(stroke_point))));
    if (!points()) return false;
    state.count = int16_t(count);
    state.style = native_at<int16_t>(b, 6);
    state.colour_a = native_at<uint32_t>(b, 8) & 0xFFFFFF;
    state.colour_b = native_at<uint32_t>(b, 12) & 0xFFFFFF;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* at = b + kBrushSampleHeader + 24 * i;
        stroke_point& p = points()[i];
        p.x = native_at<Fixed>(at, 0);
        p.y = native_at<Fixed>(at, 4);
        p.time = native_at<uint32_t>(at, 8);
        p.pressure = native_at<Fixed>(at, 12);
        p.tilt = native_at<Fixed>(at, 16);
        p.bearing = native_at<Fixed>(at, 20);
    }
    return true;
}

void init_brush_sample() {
    if (!state.points) state.points = NewHandleClear(Size(kBrushSamplePoints) * Size(sizeof(stroke_point)));
    if (!state.points) return;
    state.height = 128;
    state.width = 130;
    state.count = 0;
    state.style = 0;
    state.colour_a = 0xFFFFFF;
    state.colour_b = 0;
    {
        prefs_file_scope scope;
        if (Handle h = Get1Resource(kSampleType, 0)) {
            load_brush_sample_resource(h);
            ReleaseResource(h);
        }
    }
    if (!state.sample_picture) state.sample_picture = new_picture(128, 130);
    if (!state.sample_picture) {
        message_alert(kNoSamplePicture);
        DisposeHandle(state.points);
        state.points = nullptr;
        return;
    }
    picture* p = state.sample_picture;
    p->zoom = 0;
    p->no_undo = 1;
    p->rotated_view = 0;
    p->view.forward = p->view.inverse = Fixed2x2{0x10000, 0, 0, 0x10000};
    p->view.centre_x = Fixed(p->width / 2) << 16;
    p->view.centre_y = Fixed(p->height / 2) << 16;
}

std::vector<uint8_t> brush_sample_bytes() {
    const int16_t n = std::clamp<int16_t>(state.count, 0, kBrushSamplePoints);
    std::vector<uint8_t> b(size_t(kBrushSampleHeader + 24 * n), 0);
    put_native<uint16_t>(b.data(), 0, uint16_t(state.height));
    put_native<uint16_t>(b.data(), 2, uint16_t(state.width));
    put_native<int16_t>(b.data(), 4, n);
    put_native<int16_t>(b.data(), 6, state.style);
    put_native<uint32_t>(b.data(), 8, state.colour_a);
    put_native<uint32_t>(b.data(), 12, state.colour_b);
    for (int i = 0; i < n && points(); ++i) {
        uint8_t* at = b.data() + kBrushSampleHeader + 24 * i;
        const stroke_point& p = points()[i];
        put_native<Fixed>(at, 0, p.x);
        put_native<Fixed>(at, 4, p.y);
        put_native<uint32_t>(at, 8, p.time);
        put_native<Fixed>(at, 12, p.pressure);
        put_native<Fixed>(at, 16, p.tilt);
        put_native<Fixed>(at, 20, p.bearing);
    }
    return b;
}

void save_brush_sample(int16_t id, ConstStr255Param name) {
    if (!state.points) return;
    std::vector<uint8_t> b = brush_sample_bytes();
    static const unsigned char empty[1] = {0};
    if (id == 0) {
        // The user's preferences file keeps id 0: the application's files are read only.
        replace_prefs_resource(kSampleType, 0, empty, b.data(), Size(b.size()));
        return;
    }
    Handle old = name ? Get1NamedResource(kSampleType, name) : nullptr;
    if (old) {
        RemoveResource(old);
        DisposeHandle(old);
    }
    Handle h = NewHandle(Size(b.size()));
    if (!h) return;
    std::memcpy(*h, b.data(), b.size());
    AddResource(h, kSampleType, id, name ? name : empty);
    if (ResError() != noErr) {
        DisposeHandle(h);
        return;
    }
    WriteResource(h);
    DetachResource(h);
    DisposeHandle(h);
}

picture* brush_sample_picture() { return state.sample_picture; }

bool drawing_in_brush_sample() {
    if (!state.window || !state.sample_picture || current_picture != state.sample_picture) return false;
    GrafPtr port;
    GetPort(&port);
    return port == state.window;
}

void brush_sample_reset() { state.count = 0; }

void brush_sample_add_point(const stroke_point& p) {
    if (!points() || state.count >= kBrushSamplePoints) return;
    points()[state.count++] = p;
}

void brush_sample_end() {}

uint32_t sample_background_at(int16_t style, uint32_t a, uint32_t b, int16_t row, int16_t column) {
    switch (style) {
    case 2: return b;
    case 3: return 0;
    case 4: return (column / kStripe) % 2 ? b : a;
    case 5: return (row / kStripe) % 2 ? b : a;
    default: return a;
    }
}

void clear_brush_sample() {
    picture* p = state.sample_picture;
    if (!p) return;
    Rect area{};
    const Rect* in_window = nullptr;
    if (state.window) {
        area = dialog_item_box(state.window, 1);
        in_window = &area;
    }
    const Rect whole{0, 0, p->height, p->width};
    const uint32_t a = state.colour_a, b = state.colour_b;
    switch (state.style) {
    case 2: fill_both(whole, b, in_window); break;
    case 3: fill_both(whole, 0, in_window); break;
    case 4:
        for (int16_t c = 0; c < p->width; c = int16_t(c + kStripe))
            fill_both(Rect{0, c, p->height, std::min<int16_t>(int16_t(c + kStripe), p->width)},
                      sample_background_at(4, a, b, 0, c), in_window);
        break;
    case 5:
        for (int16_t r = 0; r < p->height; r = int16_t(r + kStripe))
            fill_both(Rect{r, 0, std::min<int16_t>(int16_t(r + kStripe), p->height), p->width},
                      sample_background_at(5, a, b, r, 0), in_window);
        break;
    default: fill_both(whole, a, in_window); break;
    }
    ForeColor(blackColor);
    InitCursor();
}
