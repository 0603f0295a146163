/*
 * Keeps one recorded stroke and repaints it with the current brush in a small picture, shown in a
 * modal dialog where the user can draw a new stroke, pick a background or take the current
 * colours. Everything hangs on one shared state, and init_brush_sample has to allocate its point
 * array and picture before the rest has an effect. A redraw clears the background, borrows the
 * document globals and a wet layer if needed, then replays the points. The stroke, its style and
 * colours are kept as a 'BSDP' resource. Cursor previews and a frame drawing routine stand at the
 * end.
 */
#include "brush/brush_sample.h"
#include "script/brush_looks.h"
#include "script/library.h"

#include <algorithm>
#include <cstring>

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stroke/dab_laying.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "brush/wet_layer.h"
#include "colour/current_colors.h"
#include "materials/image_hose.h"
#include "picture/display/document_pictures.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/controls/controls.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/copybits.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/resources/resources.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "script/recording.h"
#include "script/stroke_playback.h"
#include "ui/menu_requests.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/current_document.h"
#include "shell/windows/document_cursor.h"
#include "ui/document_windows.h"

namespace {

brush_sample_state state;

constexpr ResType kSampleType = four_cc("BSDP");
constexpr int16_t kNoSamplePicture = 249;
constexpr int kStripe = 12;

// Null until init_brush_sample has allocated the array. draw_sample_stroke relies on
// replay_brush_sample having tested this.
stroke_point* points() { return state.points ? reinterpret_cast<stroke_point*>(*state.points) : nullptr; }

// Copies instead of casting, so the offset need not be aligned. No swapping is needed: 'BSDP' data
// is already in the processor's order once loaded, through the rule in resource_byte_order.cpp.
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
    // Multiplying by 257 spreads 8 bits over 16 so that both ends are reached: 0xFF becomes 0xFFFF
    // and 0x80 becomes 0x8080.
    RGBColor c{uint16_t(((colour >> 16) & 0xFF) * 257), uint16_t(((colour >> 8) & 0xFF) * 257),
               uint16_t((colour & 0xFF) * 257)};
    // Painting goes to the current port, so callers make the sample window the port first. The
    // colour set here stays in that port until clear_brush_sample puts black back.
    RGBForeColor(&c);
    Rect w = r;
    OffsetRect(&w, area->left, area->top);
    PaintRect(&w);
}

}  // namespace

brush_sample_state& brush_sample() { return state; }

void reset_brush_sample() {
    // Both are released before the state is overwritten, because the state holds the pointers to
    // them.
    if (state.points) DisposeHandle(state.points);
    if (state.sample_picture) release_picture(state.sample_picture);
    state = brush_sample_state{};
}

// The handle stays the caller's. A resource shorter than the header, or a missing point array,
// returns false and leaves the state unchanged. The stored height and width are not read back;
// init_brush_sample fixes them.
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
    // The mask drops the top byte, leaving the colour as red, green and blue in the low 24 bits.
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
    // Defaults go in before the resource is read, so a missing or refused one leaves an empty
    // stroke on a white background.
    state.height = 128;
    state.width = 130;
    state.count = 0;
    state.style = 0;
    state.colour_a = 0xFFFFFF;
    state.colour_b = 0;
    {
        // Get1Resource searches just the current resource file, so the lookup runs while this
        // scope object lives; the inner block ends it once the resource is released.
        prefs_file_scope scope;
        if (Handle h = Get1Resource(kSampleType, 0)) {
            load_brush_sample_resource(h);
            ReleaseResource(h);
        }
    }
    if (!state.sample_picture) state.sample_picture = new_picture(128, 130);
    if (!state.sample_picture) {
        message_alert(kNoSamplePicture);
        // Without a picture the points are given up too. The null handle then makes adding,
        // replaying and saving do nothing, and a later call can start afresh.
        DisposeHandle(state.points);
        state.points = nullptr;
        return;
    }
    picture* p = state.sample_picture;
    p->zoom = 0;
    p->no_undo = 1;
    p->view_rotated = 0;
    // 0x10000 is 1.0 in 16.16 fixed point, so both matrices are the identity and the sample is
    // neither scaled nor turned. A width of 130 gives a centre of 65.0.
    p->view.forward = p->view.inverse = Fixed2x2{0x10000, 0, 0, 0x10000};
    p->view.centre_x = Fixed(p->width / 2) << 16;
    p->view.centre_y = Fixed(p->height / 2) << 16;
}

// The layout must match load_brush_sample_resource offset by offset. Values are written in the
// processor's order, and the 'BSDP' conversion turns them big-endian when the resource is stored.
// Header bytes from 16 on stay zero.
std::vector<uint8_t> brush_sample_bytes() {
    const int16_t n = std::clamp<int16_t>(state.count, 0, kBrushSamplePoints);
    std::vector<uint8_t> b(size_t(kBrushSampleHeader + 24 * n), 0);
    put_native<uint16_t>(b.data(), 0, uint16_t(state.height));
    put_native<uint16_t>(b.data(), 2, uint16_t(state.width));
    put_native<int16_t>(b.data(), 4, n);
    put_native<int16_t>(b.data(), 6, state.style);
    put_native<uint32_t>(b.data(), 8, state.colour_a);
    put_native<uint32_t>(b.data(), 12, state.colour_b);
    // Without a point array the loop does not run, and the records keep the zeros the vector was
    // filled with.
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
        // RemoveResource takes the old sample out of the file's map but does not free its memory,
        // so the handle is disposed separately.
        RemoveResource(old);
        DisposeHandle(old);
    }
    Handle h = NewHandle(Size(b.size()));
    if (!h) return;
    std::memcpy(*h, b.data(), b.size());
    AddResource(h, kSampleType, id, name ? name : empty);
    if (ResError() != noErr) {
        // A failed AddResource leaves the handle an ordinary block that still belongs to this
        // function.
        DisposeHandle(h);
        return;
    }
    // The order matters: the data is written while the handle is still a resource, then detached
    // so that DisposeHandle frees a plain block and not one the resource map refers to.
    WriteResource(h);
    DetachResource(h);
    DisposeHandle(h);
}

picture* brush_sample_picture() { return state.sample_picture; }

// True while the window exists, the sample is the current picture, as borrowed_state arranges, and
// drawing goes to that window. The port test tells it from drawing elsewhere during the same
// replay.
bool drawing_in_brush_sample() {
    if (!state.window || !state.sample_picture || current_picture != state.sample_picture) return false;
    GrafPtr port;
    GetPort(&port);
    return port == state.window;
}

void brush_sample_reset() { state.count = 0; }

void brush_sample_add_point(const stroke_point& p) {
    // Points past the limit are dropped without a report, so a long stroke keeps its beginning.
    if (!points() || state.count >= kBrushSamplePoints) return;
    points()[state.count++] = p;
}

// Nothing is left to finish, because brush_sample_add_point counts each point as it stores it.
void brush_sample_end() {}

uint32_t sample_background_at(int16_t style, uint32_t a, uint32_t b, int16_t row, int16_t column) {
    switch (style) {
    case 2: return b;
    case 3: return 0;
    // Stripes are 12 pixels wide: columns 0-11 give a, 12-23 give b, and 24-35 give a again. Style
    // 5 does the same with rows.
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
        // The last stripe is cut at the picture's edge: at a width of 130 it starts at 120 and is
        // 10 pixels wide.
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

namespace {

constexpr int16_t kSampleArea = 1, kChooser = 2, kTakeColours = 3, kSaveLook = 4, kDone = 5;
constexpr int16_t kRebuildAlert = 3, kNoWindowAlert = 11, kNozzleAlert = 136;

// What the sample's replay borrows and gives back.
struct borrowed_state {
    WindowPtr window;
    picture* current;
    uint8_t playback_mode;
    explicit borrowed_state(WindowPtr sample_window)
        : window(document_windows().current_document_window), current(current_picture),
          playback_mode(collected_stroke().stroke_playback_mode) {
        // The old values were saved by the initialisers above, before being replaced here. The
        // destructor restores them on each way out, including the early return when no wet layer
        // can be made.
        document_windows().current_document_window = sample_window;
        current_picture = state.sample_picture;
        collected_stroke().stroke_playback_mode = 0;
    }
    ~borrowed_state() {
        document_windows().current_document_window = window;
        current_picture = current;
        collected_stroke().stroke_playback_mode = playback_mode;
    }
};

// While a wet brush paints the sample: a wet layer of the sample's own, settled, dried into
// the sample and disposed at the end. `ready` false when the layer could not be made.
struct sample_wet_layer {
    picture* sample;
    bool wet, ready = true;
    explicit sample_wet_layer(picture* p)
        : sample(p), wet(kernel_selection().current_dab_store == dab_store::pen_store_wet) {
        // A dry brush leaves `ready` true with no layer made, so callers go on as usual and the
        // destructor has nothing to undo.
        if (!wet) return;
        ready = init_tile_map(&sample->wet_layer, sample, sample->width, sample->height, 0);
        if (!ready) return;
        sample->wet_paint_on = 1;
        sample->wet_holds_paint = 0;
    }
    ~sample_wet_layer() {
        if (!wet || !ready) return;
        const stroke_state& st = stroke_engine();
        // The steps depend on each other: the paint settles first, drying then moves it into the
        // sample, and the layer's tiles can go once nothing more is read from them.
        settle_wet_paint(sample, sample, st.drawn_fresh, st.drawn);
        dry_wet_layer(sample, 0);
        dispose_tile_map(&sample->wet_layer);
        sample->wet_paint_on = sample->wet_holds_paint = 0;
    }
    // A copy would run the destructor a second time and dispose the same layer twice.
    sample_wet_layer(const sample_wet_layer&) = delete;
    sample_wet_layer& operator=(const sample_wet_layer&) = delete;
};

void rgb_fore(uint32_t c) {
    RGBColor rgb{uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t((c & 0xFF) * 257)};
    RGBForeColor(&rgb);
}

// Cells are spaced by the chooser's height less 2, counted from 2 pixels inside its left edge.
// With a height of 20, cell 1 runs from 20 to 38 pixels right of that edge. sample_style_cell
// inverts this and must use the same spacing.
Rect chooser_cell(const Rect& chooser, int16_t cell) {
    Rect inner = chooser;
    InsetRect(&inner, 2, 2);
    int16_t w = int16_t(chooser.bottom - chooser.top - 2);
    return Rect{inner.top, int16_t(inner.left + cell * w), inner.bottom, int16_t(inner.left + (cell + 1) * w)};
}

// Places the sample picture's view on the window's sample area, at full size.
void place_sample_view(DialogPtr d) {
    picture* p = state.sample_picture;
    Rect area = dialog_item_box(d, kSampleArea);
    p->port = d;
    p->view.offset_x = Fixed(area.left) << 16;
    p->view.offset_y = Fixed(area.top) << 16;
    p->view.scroll_x = p->view.scroll_y = 0;
    p->view.view_rect = area;
    p->view.view_height = p->height;
    p->view.view_width = p->width;
}

Boolean sample_filter(DialogPtr d, EventRecord* e, int16_t* item) {
    if (e->what == nullEvent && d) {
        // The brush's cursor over the sample area, the arrow elsewhere.
        GrafPtr saved;
        GetPort(&saved);
        // GetMouse answers in the current port's coordinates, so the dialog has to be the port
        // before the point is compared with the item's box.
        SetPort(d);
        Point m{};
        GetMouse(&m);
        Rect area = dialog_item_box(d, kSampleArea);
        if (PtInRect(m, &area)) set_brush_cursor();
        else InitCursor();
        SetPort(saved);
        return false;
    }
    if (e->what != keyDown && e->what != autoKey) return false;
    char c = char(e->message & charCodeMask);
    // Return (13), Enter (3) and Escape (27) close the dialog alike, by reporting the done item.
    // Other keys go on to ModalDialog.
    if (c == 13 || c == 3 || c == 27) {
        *item = kDone;
        return true;
    }
    return false;
}

void sample_user_item(DialogPtr d, int16_t item) { draw_brush_sample_item(d, item); }

// Needs at least one point, the point array and the picture, and does not test for them. The
// background must be freshly cleared, because the colour under the first point is read before
// paint is laid.
void draw_sample_stroke() {
    stroke_state& st = stroke_engine();
    const method_block& m = current_method();
    stroke_point* pts = points();
    picture* p = state.sample_picture;
    st.target = st.window_picture = p;
    st.origin_dh = st.origin_dv = 0;
    st.pending_fresh = st.drawn_fresh = st.bounds_fresh = 1;
    // Adding half (32768) before the shift rounds 16.16 to the nearest pixel: 10.5 becomes 11.
    const int32_t h = (pts[0].x + 32768) >> 16, v = (pts[0].y + 32768) >> 16;
    const uint32_t under = target_pixel_at(p, h, v) & 0xFFFFFF;
    const uint32_t colour = current_colors().current_color & 0xFFFFFF;
    // A brush with multiple bristles replays the whole stroke once for each track, each with its
    // own offset and perhaps a varied colour. A count of 0 or less lays no stroke.
    const int copies = m.multiple_bristles ? std::clamp<int>(m.n_multi, 0, kMostBristleTracks) : 1;
    for (int i = 0; i < copies; ++i) {
        st.replay_x = st.replay_y = 0;
        st.bristle_dx = st.bristle_dy = 0;
        st.bristle_color = colour;
        if (m.multiple_bristles) {
            random_bristle_offset(&st.bristle_dx, &st.bristle_dy);
            bool varied = m.hue_variability > 0 || m.saturation_variability > 0 || m.value_variability > 0;
            if (varied) st.bristle_color = vary_color(colour);
            // Screen updates are held back while the tracks are laid; the single
            // redraw_stroke_area after the loop shows them together.
            st.redraw_enabled = 0;
            // A complement of 0xFFFF starts the stroke with the colour of the background under its
            // first point; below that it starts with the brush's own colour. The other branch
            // follows the same rule.
            st.previous_color = m.resaturation_complement == 0xFFFF ? under : st.bristle_color;
        } else {
            st.redraw_enabled = 1;
            st.previous_color = m.resaturation_complement < 0xFFFF ? colour : under;
        }
        collected_stroke().stroke_playback_mode = 1;
        replay_points(pts, state.count);
        collected_stroke().stroke_playback_mode = 0;
    }
    redraw_stroke_area();
    // The bristle passes leave this at 0, so it is switched back on for later strokes.
    st.redraw_enabled = 1;
}

}  // namespace

void replay_brush_sample() {
    if (state.count <= 0 || !points() || !state.sample_picture || brush_needs_rebuild()) return;
    clear_brush_sample();
    borrowed_state borrowed(state.window);
    // Declared after `borrowed`, so it is destroyed first: the wet paint is dried while the sample
    // is still the current picture.
    sample_wet_layer wet(state.sample_picture);
    if (!wet.ready) return;
    if (CursHandle watch = GetCursor(watchCursor)) {
        SetCursor(*watch);
        DisposeHandle(reinterpret_cast<Handle>(watch));
    }
    // Multiple bristles combined with clone colour are not replayed. The sample then shows its
    // background alone, and the redraw still counts.
    if (!(current_method().multiple_bristles && current_method().use_clone_color)) draw_sample_stroke();
    ++state.redraws;
}

void redraw_brush_sample() {
    // The brush changed: the looks palette no longer shows the brush as one of its looks.
    clear_current_look();
    DialogPtr d = state.window;
    // With the window closed or hidden nothing is painted, but the current look has already been
    // cleared.
    if (!d || !peek(d)->visible) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    replay_brush_sample();
    SetPort(saved);
    InitCursor();
}

int16_t sample_style_cell(const Rect& chooser, int16_t h) {
    int32_t w = chooser.bottom - chooser.top - 2;
    if (w <= 0) return 0;
    // With a chooser 20 high, cells are 18 wide: a press 25 pixels from the left edge gives (25 -
    // 2) / 18 = 1. The clamp sends presses outside the cells to the first or last one.
    return int16_t(std::clamp<int32_t>((h - chooser.left - 2) / w, 0, 4));
}

void highlight_sample_style(int16_t style) {
    DialogPtr d = state.window;
    if (!d) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    Rect chooser = dialog_item_box(d, kChooser);
    int16_t chosen = int16_t(std::clamp<int16_t>(style, 1, 5) - 1);
    PenNormal();
    // Each cell is framed again, so the earlier choice goes back to grey without having to be
    // remembered.
    for (int16_t cell = 0; cell < 5; ++cell) {
        Rect r = chooser_cell(chooser, cell);
        InsetRect(&r, -1, -1);
        rgb_fore(cell == chosen ? 0xFF0000 : 0x808080);
        FrameRect(&r);
    }
    ForeColor(blackColor);
    SetPort(saved);
}

void draw_brush_sample_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    if (item == kSampleArea) {
        Rect frame = box;
        InsetRect(&frame, -1, -1);
        PenNormal();
        ForeColor(blackColor);
        FrameRect(&frame);
        if (state.sample_picture) draw_picture(state.sample_picture, &state.sample_picture->whole_rect, nullptr);
        return;
    }
    if (item != kChooser) return;
    rgb_fore(0x808080);
    PaintRect(&box);
    for (int16_t cell = 0; cell < 5; ++cell) {
        Rect r = chooser_cell(box, cell);
        const int16_t style = int16_t(cell + 1);
        for (int16_t y = r.top; y < r.bottom; ++y)
            for (int16_t x = r.left; x < r.right; ++x) {
                // The chooser's stripes are 3 pixels wide.
                uint32_t c = style == 4   ? ((x - r.left) / 3 % 2 ? state.colour_b : state.colour_a)
                             : style == 5 ? ((y - r.top) / 3 % 2 ? state.colour_b : state.colour_a)
                                          : sample_background_at(style, state.colour_a, state.colour_b, 0, 0);
                rgb_fore(c);
                Rect px{y, x, int16_t(y + 1), int16_t(x + 1)};
                PaintRect(&px);
            }
    }
    ForeColor(blackColor);
    // This comes last because the grey fill above has painted over the frames.
    highlight_sample_style(state.style);
}

namespace {

// A press in the sample area draws a new sample with the brush tool's handlers.
void draw_new_sample(DialogPtr d, const EventRecord& press) {
    if (brush_needs_rebuild()) {
        // The press ends here whether or not the dabs are rebuilt, so the user presses again to
        // draw.
        if (caution_alert_centered(kRebuildAlert) == 1) build_brush_dabs(current_pen());
        return;
    }
    if ((current_pen().pen_flags & pen_nozzle) && !current_nozzle()) {
        if (caution_alert_centered(kNozzleAlert) == 1) prepare_image_hose();
        // Preparing may still leave no nozzle, so it is tested again; with one in place the same
        // press goes on to draw.
        if (!current_nozzle()) return;
    }
    SetPort(d);
    clear_brush_sample();
    borrowed_state borrowed(d);
    sample_wet_layer wet(state.sample_picture);
    if (!wet.ready) return;
    // Straight-line mode is switched off so the sample follows the hand, then restored at the end
    // even if the click was not accepted.
    const uint8_t straight = stroke_playback().straight_line_strokes;
    stroke_playback().straight_line_strokes = 0;
    // The sample is the window's own: no script hears of it.
    const uint8_t recording_was = suspend_recording();
    EventRecord e = press;
    if (stroke_playback_click(&e)) {
        SetPort(d);
        while (StillDown()) {
            uint32_t after;
            // Waits one tick, a sixtieth of a second, so that the loop does not take all the
            // processor while the button is held.
            Delay(1, &after);
            if (state.tracking_step) state.tracking_step();
            EventRecord drag{};
            drag.when = TickCount();
            GetMouse(&drag.where);
            stroke_playback_drag(&drag);
            // The port is set again after each drag so that the next GetMouse reports in this
            // window's coordinates, whatever port the handler left.
            SetPort(d);
        }
        EventRecord up{};
        stroke_playback_release(&up);
    }
    resume_recording(recording_was);
    stroke_playback().straight_line_strokes = straight;
}

}  // namespace

void brush_sample_dialog() {
    // A window already recorded in the state means the dialog is open, so a second one is refused.
    if (state.window || !state.sample_picture) return;
    DialogPtr d = GetNewDialog(kBrushSampleDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(kNoWindowAlert);
        return;
    }
    state.window = d;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    for (int16_t item : {kSampleArea, kChooser}) {
        Rect box = dialog_item_box(d, item);
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&sample_user_item)), &box);
    }
    // Saving a look needs a look file to keep it in.
    if (ControlHandle save = reinterpret_cast<ControlHandle>(dialog_item_handle(d, kSaveLook)))
        HiliteControl(save, script_library().brush_look_file > 0 ? 0 : 255);
    place_sample_view(d);
    clear_brush_sample();
    // The pair -1, -1 stands for no remembered position and leaves the window where its resource
    // places it.
    if (state.last_position.v != -1 || state.last_position.h != -1) MoveWindow(d, state.last_position.h, state.last_position.v, false);
    // Shown before the redraw, because redraw_brush_sample paints nothing in an invisible window.
    ShowWindow(d);
    redraw_brush_sample();
    outline_default_button(d);
    disable_all_menus();
    for (;;) {
        int16_t hit = 0;
        ModalDialog(sample_filter, &hit);
        if (hit == kDone || hit <= 0) break;
        SetPort(d);
        if (hit == kSampleArea) {
            EventRecord press{};
            // ModalDialog returns just the item number, so the press is rebuilt here from the
            // present mouse position and time.
            press.what = mouseDown;
            GetMouse(&press.where);
            press.when = TickCount();
            draw_new_sample(d, press);
        } else if (hit == kChooser) {
            Point where{};
            GetMouse(&where);
            // Cells count from 0 but styles from 1, so the first cell gives style 1.
            state.style = int16_t(sample_style_cell(dialog_item_box(d, kChooser), where.h) + 1);
            highlight_sample_style(state.style);
            redraw_brush_sample();
        } else if (hit == kSaveLook) {
            if (script_library().brush_look_file > 0) save_sample_as_look();
        } else if (hit == kTakeColours) {
            state.colour_b = current_colors().current_color & 0xFFFFFF;
            state.colour_a = current_colors().current_background_color & 0xFFFFFF;
            Rect chooser = dialog_item_box(d, kChooser);
            // The chooser's cells are drawn in these two colours, so it is marked for redrawing;
            // redraw_brush_sample sees to the sample area alone.
            InvalRect(&chooser);
            redraw_brush_sample();
        }
    }
    Point top_left{0, 0};
    SetPort(d);
    // The window's top left corner is taken in screen coordinates while the window still exists,
    // ready for the next opening.
    LocalToGlobal(&top_left);
    state.last_position = top_left;
    DisposeDialog(d);
    state.window = nullptr;
    // The picture outlives the window, so its port is cleared to keep it from pointing at the
    // disposed dialog.
    if (state.sample_picture) state.sample_picture->port = nullptr;
    SetPort(saved == d ? nullptr : saved);
    adjust_menus();
}

uint32_t cursor_preview_colour(const uint16_t data[16], const uint16_t mask[16], int16_t row, int16_t column,
                               int16_t item) {
    if (row < 0 || row > 15 || column < 0 || column > 15) return 0xFFFFFF;
    // The highest bit is the leftmost pixel: column 0 tests 0x8000 and column 3 tests 0x1000. A
    // set data bit is black whatever the mask says; outside the mask the pixel is grey, except for
    // item 21.
    const uint16_t bit = uint16_t(0x8000 >> column);
    if (data[row] & bit) return 0;
    if (!(mask[row] & bit) && item != 21) return 0xB0B0B0;
    return 0xFFFFFF;  // the face colour
}

void draw_cursor_preview(DialogPtr d, int16_t item, const uint16_t data[16], const uint16_t mask[16], bool erase) {
    const bool drawn = (item >= 21 && item <= 25) || item == 35 || item == 37;
    if (!d || !drawn || !data || !mask) return;
    Rect box = dialog_item_box(d, item);
    // Erasing applies to items 21 and 22; for the others the flag is ignored and the preview is
    // drawn.
    if (erase && (item == 21 || item == 22)) {
        EraseRect(&box);
        return;
    }
    // Item 21 centres the 16-pixel image: a box from 0 to 32 starts it at 8. The others use a
    // fixed inset of 3 down and 9 across.
    const int16_t top = item == 21 ? int16_t((box.top + box.bottom - 16) / 2) : int16_t(box.top + 3);
    const int16_t left = item == 21 ? int16_t((box.left + box.right - 16) / 2) : int16_t(box.left + 9);
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) {
            rgb_fore(cursor_preview_colour(data, mask, y, x, item));
            Rect px{int16_t(top + y), int16_t(left + x), int16_t(top + y + 1), int16_t(left + x + 1)};
            PaintRect(&px);
        }
    ForeColor(blackColor);
}

void draw_bevel_frame(GrafPtr port, const Rect& r) {
    GrafPtr saved;
    GetPort(&saved);
    if (port) SetPort(port);
    Rect outer = r;
    // Growing the rectangle by 2 and framing with a 2-pixel pen leaves the inside untouched: for
    // an edge at 10, the frame covers pixels 8 and 9. A null port draws in the current one.
    InsetRect(&outer, -2, -2);
    PenNormal();
    PenSize(2, 2);
    rgb_fore(0x606060);
    FrameRect(&outer);
    PenNormal();
    ForeColor(blackColor);
    SetPort(saved);
}
