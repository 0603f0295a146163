// What the display lays over the canvas: the grid paper, shape layers and the onion skin of a
// movie, checked in the pixels of a 32-bit port.
#include "display_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "document/movie/frame_stack.h"
#include "materials/grid_paper.h"
#include "picture/display/blitters.h"
#include "picture/display/draw_picture.h"
#include "picture/display/tile_pixmaps.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/composite_kernels.h"
#include "platform/draw/quickdraw.h"
#include "platform/events/events.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shape/shape_services.h"
#include "ui/display_flags.h"
#include "shell/prefs/preferences.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;

class picture_display_overlays : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        reset_display_flags();
        reset_grid_settings();
        reset_shape_services();
        ASSERT_TRUE(alloc_flatten_buffers());
        init_shape_raster_buffers();
        prefs().prefs_flags = 0;
    }
    void TearDown() override {
        reset_shape_services();
        reset_shape_buffers();
        reset_display_flags();
        reset_grid_settings();
        DisplayTest::TearDown();
    }

    picture* make_filled(int16_t height, int16_t width, uint32_t colour) {
        picture* p = make_picture(height, width);
        fill(p, colour);
        return p;
    }
    // Viewed at `zoom` from window (0, 0) through a view rectangle of the port's size.
    picture* make_shown(int16_t height, int16_t width, uint32_t colour, Port& port, int16_t zoom = 0) {
        return show(make_filled(height, width, colour), port, zoom);
    }
};

// The default grid (lines every 12 pixels starting 0.5 before 0, one pixel wide, so at 11, 23,
// ...) over a black canvas. Opaque, it is mixed half and half with the picture:
// line 0x8080FF gives 0x40407F, the white sheet 0x7F7F7F.
constexpr uint32_t kLineOverBlack = 0x40407F;
constexpr uint32_t kSheetOverBlack = 0x7F7F7F;

TEST_F(picture_display_overlays, GridLinesLieWhereTheSettingsPutThemAtEachZoom) {
    display_flags().grid_shown = 1;
    struct Case {
        int16_t zoom;
        int port;
        std::function<bool(int)> on_line;  // window column or row
    } cases[] = {
        {0, 150, [](int x) { return x % 12 == 11; }},
        // Composed at half size: the scaled grid every 6 reduced pixels, half a pixel thick.
        {-1, 75, [](int x) { return x % 6 == 5; }},
        // Composed at 1:1 and enlarged by CopyBits.
        {1, 150, [](int x) { return (x / 2) % 12 == 11; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zoom);
        Port port(k.port, k.port);
        picture* p = make_shown(150, 150, kBlack, port, k.zoom);
        reset_blend_noise();
        EXPECT_FALSE(draw_picture(p, nullptr, nullptr));
        EXPECT_EQ(port.mismatches([&](int h, int v) {
                      return k.on_line(h) || k.on_line(v) ? kLineOverBlack : kSheetOverBlack;
                  }),
                  0);
        // The canvas itself is untouched.
        EXPECT_EQ(pixel(&p->canvas, 11, 11), kBlack);
    }
}

TEST_F(picture_display_overlays, GridOffOrOverTheBrushSampleShowsTheCanvas) {
    Port port(30, 30);
    picture* p = make_shown(30, 30, 0xFF102030, port);
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.mismatches([](int, int) { return 0x102030u; }), 0);
    display_flags().grid_shown = 1;
    display().brush_sample = p;
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.mismatches([](int, int) { return 0x102030u; }), 0);
}

// Over a plain opaque layer the opaque grid mixes with the layer, beside it with the canvas
// (each through its own path: the grid buffer over the work map, and over the tile itself).
TEST_F(picture_display_overlays, OpaqueGridMixesWithLayersAndCanvas) {
    display_flags().grid_shown = 1;
    Port port(150, 150);
    picture* p = make_shown(150, 150, kBlack, port);
    picture* layer = make_filled(30, 30, 0xFF204060);
    layer->opacity = 65535;
    add_node(p, &layer->node, Rect{0, 0, 30, 30});
    draw_picture(p, nullptr, nullptr);
    auto line = [](int x) { return x % 12 == 11; };
    EXPECT_EQ(port.mismatches([&](int h, int v) {
                  bool on = line(h) || line(v);
                  if (h < 30 && v < 30) return on ? 0x5060AFu : 0x8F9FAFu;  // worked out by hand
                  return on ? kLineOverBlack : kSheetOverBlack;
              }),
              0);
}

// A transparent grid draws its lines over the picture as they are and leaves the rest.
TEST_F(picture_display_overlays, TransparentGridDrawsOnlyItsLines) {
    display_flags().grid_shown = 1;
    grid_settings& g = view_grid();
    g.transparent = 1;
    g.kind = grid_kind_vertical;
    g.thickness = 3.0f;
    g.offset_x = 5.0f;  // lines from 3.5: columns 3 to 5, 15 to 17, ...
    g.line_colour = 0x00C01020;
    for (int16_t zoom : {0, -1}) {
        SCOPED_TRACE(zoom);
        int side = zoom == 0 ? 130 : 65;
        Port port(side, side);
        picture* p = make_shown(130, 130, 0xFF336699, port, zoom);
        draw_picture(p, nullptr, nullptr);
        EXPECT_EQ(port.mismatches([&](int h, int) {
                      // At half size: spacing 6, thickness 1.5 (one pixel) from 1.75.
                      bool on = zoom == 0 ? (h + 9) % 12 < 3 : h % 6 == 1;
                      return on ? 0xC01020u : 0x336699u;
                  }),
                  0);
    }
}

// Lines placed and clipped as the settings give them, one row of 30 pixels at a time.
TEST_F(picture_display_overlays, GridRendererPlacesAndClipsLines) {
    struct Case {
        const char* name;
        float thickness, offset;
        Rect r;
        int16_t z;
        std::set<int> columns;
    } cases[] = {
        {"default", 1.0f, 0.0f, {0, 0, 1, 30}, 1, {11, 23}},
        {"1.6 draws two pixels, the first clipped", 1.6f, 0.0f, {0, 0, 1, 30}, 1, {0, 11, 12, 23, 24}},
        {"1.5 draws one", 1.5f, 0.0f, {0, 0, 1, 30}, 1, {11, 23}},
        {"below 0.5 still one", 0.3f, 6.0f, {0, 0, 1, 30}, 1, {5, 17, 29}},
        {"offset past the spacing", 0.3f, 30.0f, {0, 0, 1, 30}, 1, {5, 17, 29}},
        {"a rect further right", 1.0f, 0.0f, {0, 20, 1, 50}, 1, {3, 15, 27}},
        {"thick line left of the rect clipped", 3.0f, 0.0f, {0, 0, 1, 30}, 1, {0, 10, 11, 12, 22, 23, 24}},
        {"scaled by 2", 1.0f, 0.0f, {0, 0, 2, 60}, 2, {5, 11, 17, 23, 29}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grid_settings g;
        g.kind = grid_kind_vertical;
        g.thickness = k.thickness;
        g.offset_x = k.offset;
        std::vector<uint32_t> row(30, kSentinel);
        render_grid_paper_scaled(g, row.data(), k.r, k.z);
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(row[size_t(x)], k.columns.count(x) ? g.line_colour : g.background_colour) << x;
    }
}

TEST_F(picture_display_overlays, GridRendererKindsAndDamagedSettings) {
    const Rect r{0, 0, 24, 24};
    auto count = [](const std::vector<uint32_t>& px, uint32_t v) { return int(std::count(px.begin(), px.end(), v)); };
    grid_settings g;
    std::vector<uint32_t> px(576, kSentinel);

    g.kind = grid_kind_dots;  // one pixel at each crossing: (11, 11), (11, 23), (23, 11), (23, 23)
    render_grid_paper(g, px.data(), r);
    EXPECT_EQ(count(px, g.line_colour), 4);
    EXPECT_EQ(px[11 * 24 + 23], g.line_colour);

    g.kind = grid_kind_horizontal;  // rows 11 and 23 whole
    render_grid_paper(g, px.data(), r);
    EXPECT_EQ(count(px, g.line_colour), 48);
    EXPECT_EQ(px[23 * 24 + 0], g.line_colour);

    g.kind = grid_kind_lines;
    g.transparent = 1;  // no sheet: the pixels between the lines keep what they held
    std::fill(px.begin(), px.end(), kSentinel);
    render_grid_paper(g, px.data(), r);
    EXPECT_EQ(count(px, g.line_colour), 24 + 24 + 24 + 24 - 4);
    EXPECT_EQ(count(px, kSentinel), 576 - 92);

    // A spacing of 0 draws no line; an offset beyond single precision still ends, inside the block.
    grid_settings d;
    d.spacing_x = d.spacing_y = 0;
    std::fill(px.begin(), px.end(), kSentinel);
    render_grid_paper(d, px.data(), r);
    EXPECT_EQ(count(px, d.background_colour), 576);
    d = grid_settings{};
    d.offset_x = d.offset_y = 1e30f;
    std::fill(px.begin(), px.end(), kSentinel);
    render_grid_paper(d, px.data(), r);
    EXPECT_EQ(count(px, d.background_colour) + count(px, d.line_colour), 576);
}

// Shape nodes go to the shape renderer once for the fill and once for the stroke, into the
// tile's work pixels at the step, with the tile's rectangle and its place in them.
TEST_F(picture_display_overlays, ShapeLayersAreRenderedIntoEachTileTheyMeet) {
    shape_services().log_renders = true;
    struct Case {
        int16_t zoom;
        int port;
        Rect image, dest;  // for the first tile
        int16_t step, side;
    } cases[] = {
        {0, 130, {0, 0, 120, 120}, {0, 0, 120, 120}, 1, 120},
        {-1, 65, {0, 0, 120, 120}, {0, 0, 60, 60}, 2, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zoom);
        shape_services().renders.clear();
        Port port(k.port, k.port);
        picture* p = make_shown(130, 130, 0xFF445566, port, k.zoom);
        const Rect first_tile{10, 10, 20, 20}, four_tiles{100, 100, 125, 125}, all{0, 0, 130, 130};
        shape_node* filled_and_stroked = make_shape_node(&first_tile, shape_type_rectangle, 4, shape_filled | shape_stroked);
        shape_node* stroked = make_shape_node(&four_tiles, shape_type_rectangle, 4, shape_stroked);
        shape_node* hidden = make_shape_node(&all, shape_type_rectangle, 4, shape_filled | shape_stroked);
        ASSERT_TRUE(filled_and_stroked && stroked && hidden);
        filled_and_stroked->fill_colour = 0xFF0000;
        filled_and_stroked->stroke_colour = 0x0000FF;
        stroked->stroke_colour = 0x00FF00;
        for (shape_node* s : {filled_and_stroked, stroked, hidden}) {
            s->stroke_width = 2 << 16;
            compute_shape_bounds(s);
        }
        hidden->node.flags = 0x40;
        add_node(p, &filled_and_stroked->node, filled_and_stroked->node.bounds);
        add_node(p, &stroked->node, stroked->node.bounds);
        add_node(p, &hidden->node, hidden->node.bounds);
        draw_picture(p, nullptr, nullptr);
        const auto& calls = shape_services().renders;
        ASSERT_EQ(calls.size(), 6u);
        uint32_t* work = reinterpret_cast<uint32_t*>(tile_pixmaps().work_buffer + 32);
        EXPECT_EQ(calls[0].shape, &filled_and_stroked->node);
        EXPECT_EQ(calls[0].stroke, 0);
        EXPECT_EQ(calls[1].shape, &filled_and_stroked->node);
        EXPECT_EQ(calls[1].stroke, 1);
        EXPECT_EQ(calls[2].shape, &stroked->node);
        EXPECT_EQ(calls[2].stroke, 1);
        for (const shape_render_call& call : calls) {
            EXPECT_EQ(call.step, k.step);
            EXPECT_EQ(call.pixels, work);
            EXPECT_EQ(call.buffer_rows, k.side);
            EXPECT_EQ(call.stride, k.side);
        }
        EXPECT_EQ(calls[0].image_rect, k.image);
        EXPECT_EQ(calls[0].dest_rect, k.dest);
        // The last tile: picture (120, 120) to (130, 130).
        EXPECT_EQ(calls[5].image_rect, (Rect{120, 120, 130, 130}));
        EXPECT_EQ(calls[5].dest_rect, k.step == 1 ? (Rect{0, 0, 10, 10}) : (Rect{0, 0, 5, 5}));
        // The fill inside its stroke, the stroke on its edge, the canvas elsewhere; nothing of
        // the hidden shape.
        const int f = k.step;
        // Full coverage blends through the default kernel, which may stop one short.
        auto near = [](uint32_t a, uint32_t b) {
            for (int sh : {0, 8, 16})
                if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > 2) return false;
            return true;
        };
        EXPECT_TRUE(near(port.at(15 / f, 15 / f), 0xFF0000u));
        EXPECT_EQ(port.at(112 / f, 112 / f) & 0xFFFFFF, 0x445566u);
        EXPECT_EQ(port.at(60 / f, 60 / f) & 0xFFFFFF, 0x445566u);
        if (f == 1) {
            EXPECT_TRUE(near(port.at(100, 112), 0x00FF00u));
            EXPECT_TRUE(near(port.at(9, 15), 0x0000FFu));
        }
        for (int i = 0; i < 3; ++i) {
            list_remove(nodes_.back());
            nodes_.pop_back();
        }
        for (shape_node* s : {filled_and_stroked, stroked, hidden}) shape_node_dispose(s);
    }
}

TEST_F(picture_display_overlays, RenderShapeRefusesANodeThatIsNotAShape) {
    shape_services().log_renders = true;
    uint32_t px[4] = {};
    picture* p = make_filled(2, 2, kBlack);
    render_shape(&p->node, Rect{0, 0, 2, 2}, 1, px, 2, 2, Rect{0, 0, 2, 2}, 0, 0);
    render_shape(nullptr, Rect{0, 0, 2, 2}, 1, px, 2, 2, Rect{0, 0, 2, 2}, 0, 0);
    EXPECT_TRUE(alerted("ScriptIO: Illegal shape in render_shape"));
    EXPECT_TRUE(shape_services().renders.empty());
}

// The onion skin mixes the current frame with the frame stack's earlier frames while the
// tracing view is on: two frames half and half, three to five frames half the current one plus
// the others as the stack weighted them.
TEST_F(picture_display_overlays, OnionSkinMixesTheEarlierFrames) {
    struct Case {
        int16_t layers;
        uint32_t expect;
    } cases[] = {
        {2, 0x504050},  // 0x804020 / 2 + 0x204080 / 2
        {3, 0x523222},  // 0x402010 + 0x101010 + 0x020202
        {4, 0x533323},  // + 0x010101
        {5, 0x543424},  // + 0x010101
        {1, 0x804020},  // counts outside 2..5: the plain canvas
        {6, 0x804020},
    };
    for (int16_t zoom : {0, -2}) {
        Port port(zoom == 0 ? 130 : 44, zoom == 0 ? 130 : 44);
        picture* p = make_shown(130, 130, 0xFF804020, port, zoom);
        movie_frame_stack stack;
        stack.earlier_frames[0] = make_filled(130, 130, 0x00204080);
        stack.earlier_frames[1] = make_filled(130, 130, 0x00020202);
        stack.earlier_frames[2] = make_filled(130, 130, 0x00010101);
        stack.earlier_frames[3] = make_filled(130, 130, 0x00010101);
        p->movie_frames = &stack;
        display().tracing_view_on = true;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " layers " << k.layers);
            stack.onion_layers = k.layers;
            if (k.layers == 2) stack.earlier_frames[0] = make_filled(130, 130, 0x00204080);
            if (k.layers == 3) stack.earlier_frames[0] = make_filled(130, 130, 0x00101010);
            draw_picture(p, nullptr, nullptr);
            EXPECT_EQ(port.mismatches([&](int, int) { return k.expect; }), 0);
        }
        // Tracing view off, or an earlier frame missing: the plain canvas.
        stack.onion_layers = 2;
        display().tracing_view_on = false;
        draw_picture(p, nullptr, nullptr);
        EXPECT_EQ(port.mismatches([](int, int) { return 0x804020u; }), 0);
        display().tracing_view_on = true;
        stack.earlier_frames[0] = nullptr;
        draw_picture(p, nullptr, nullptr);
        EXPECT_EQ(port.mismatches([](int, int) { return 0x804020u; }), 0);
        p->movie_frames = nullptr;
    }
}

}  // namespace

// The last tile row of a picture 32,767 pixels tall ends past the 16-bit range; its rows are
// drawn like any other, with and without the grid, and in a rotated view.
TEST_F(picture_display_overlays, TilesEndingPast16BitsAreDrawn) {
    constexpr uint32_t kRed = 0xFFFF0000;
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        Port port(8, 10);
        picture* p = make_shown(32767, 8, kRed, port);
        p->view.scroll_y = int32_t(32757) << 16;  // window row 0 shows picture row 32757
        display_flags().grid_shown = variant == 1;
        view_grid().spacing_x = view_grid().spacing_y = 1000.0f;  // no line in these rows
        view_grid().offset_x = view_grid().offset_y = 500.0f;
        if (variant == 2) {
            p->view_rotated = 1;
            p->node.type = cruiser_picture;
            p->view.forward = Fixed2x2{0x10000, 0, 0, 0x10000};
            p->view.inverse = Fixed2x2{0x10000, 0, 0, 0x10000};
        }
        draw_picture(p, nullptr, nullptr);
        // The opaque grid's sheet is mixed half and half with the picture.
        const uint32_t want = variant == 1 ? port.at(0, 0) : 0x00FF0000;
        EXPECT_NE(want, kSentinel);
        EXPECT_EQ(port.mismatches([&](int, int) { return want; }), 0);
        reset_grid_settings();
        reset_display_flags();
    }
}

// A layer starting less than a step above the 16-bit limit, at zoom -8: its rows lie between
// the sampled ones, so the view shows the canvas (they used to be written before the work pixels).
TEST_F(picture_display_overlays, LayerAtTheBottomOfATallPictureAtZoomMinus8) {
    Port port(1, 11);
    picture* p = make_shown(32767, 8, 0xFFFF0000, port, -8);
    p->view.scroll_y = int32_t(32640) << 16;  // window row k shows picture row 32640 + 12k
    picture* layer = make_filled(6, 8, 0xFF0000FF);
    layer->opacity = 65535;
    add_node(p, &layer->node, Rect{32761, 0, 32767, 8});
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.mismatches([](int, int) { return 0x00FF0000u; }), 0);
}

// A damaged grid spacing far below a pixel: one line start per pixel, not millions, so dots over
// a tile end at once, in the line colour from the first pixel.
TEST_F(picture_display_overlays, GridSpacingBelowAPixelEnds) {
    grid_settings g;
    g.kind = grid_kind_dots;
    g.spacing_x = g.spacing_y = 1e-4f;
    std::vector<uint32_t> px(120 * 120, kSentinel);
    render_grid_paper(g, px.data(), Rect{0, 0, 120, 120});
    EXPECT_EQ(px[0], g.line_colour);
    EXPECT_EQ(std::count(px.begin(), px.end(), g.line_colour) + std::count(px.begin(), px.end(), g.background_colour),
              120 * 120);
}

// A view wider than 32,767 picture pixels (3,000 window pixels at zoom -8) still shows the picture.
TEST_F(picture_display_overlays, ViewReachingPast16BitsStillDraws) {
    Port port(3000, 2);
    picture* p = make_shown(24, 100, 0xFFFF0000, port, -8);
    Rect visible;
    visible_image_rect(p, &visible);
    EXPECT_EQ(visible.right, 32761);  // window column 2,730 shows picture x 32,760, the last in range
    draw_picture(p, nullptr, nullptr);
    EXPECT_EQ(port.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(port.at(8, 1), 0x00FF0000u);  // picture x 96, the last one sampled
}
