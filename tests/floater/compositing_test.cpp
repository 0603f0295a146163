// What a document shows: rows, points and the window composited through one per-item step.
#include <cstdlib>

#include "floater/composite_row.h"
#include "floater/layer_tree_fixture.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shell/document_window_fixture.h"
#include "picture/display/view_geometry.h"

namespace {

using namespace layer_test;
using floater_compositing = TilesTest;

// The three channels and the high byte all differ, so a swapped channel or a changed high byte
// shows up in a full-word comparison.
constexpr uint32_t canvas_colour = 0xFF102030u;

// Fills the canvas row by row through the tile writer and hands the same pointer back, so it can
// wrap the call that makes the picture. Ownership stays with the caller.
picture* painted(picture* p) {
    std::vector<uint32_t> row(size_t(p->width), canvas_colour);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
    return p;
}

// Takes the row first and the column second. The buffer starts out as 0xDEADBEEF, so a pixel the
// compositor leaves unwritten fails the comparison instead of passing as a plausible colour.
std::vector<uint32_t> row_of(picture* doc, int16_t y, int16_t x, int16_t n) {
    std::vector<uint32_t> out(size_t(n), 0xDEADBEEF);
    composite_document_row(doc, y, x, n, out.data());
    return out;
}

TEST_F(floater_compositing, RowsTakeShownFloatersInsideTheirBoundsOnly) {
    picture* doc = painted(make_picture(40, 60));
    tree_owner owner{doc};
    picture* f = floater(20, 10, 10, 10, 0x00AA0000u);
    add(&doc->node, &f->node);
    // A run ending exactly at the floater's left edge is untouched.
    for (uint32_t v : row_of(doc, 12, 10, 10)) EXPECT_EQ(v, canvas_colour);
    // The run starts at column 15, so index i is column 15 + i. The floater's columns 20 to 29 are
    // indexes 5 to 14, and indexes 4 and 15 are the canvas pixels touching it on each side.
    std::vector<uint32_t> across = row_of(doc, 12, 15, 20);
    EXPECT_EQ(across[4], canvas_colour);
    EXPECT_EQ(across[5] & 0xFFFFFF, 0xAA0000u);
    EXPECT_EQ(across[14] & 0xFFFFFF, 0xAA0000u);
    EXPECT_EQ(across[15], canvas_colour);
    for (uint32_t v : row_of(doc, 20, 15, 20)) EXPECT_EQ(v, canvas_colour);  // the bottom edge
    // Hidden, it adds nothing.
    f->node.flags |= 0x40;
    for (uint32_t v : row_of(doc, 12, 15, 20)) EXPECT_EQ(v, canvas_colour);
    // The point calls take x before y, the reverse of the row call: this is column 22 of row 12,
    // inside the floater.
    EXPECT_EQ(composite_pixel_at(doc, 22, 12), canvas_colour);
    // All ones is the answer for a point with no shown layer. It is distinct from floater colours,
    // whose high byte is 0 here.
    EXPECT_EQ(floater_color_at(doc, 22, 12), 0xFFFFFFFFu);
    f->node.flags = 0;
    // Inside a closed group it is still composited.
    list_remove(&f->node.links);
    // The floater was unlinked first because its node has one set of links and can sit in one list
    // at a time.
    group_cruiser* g = group({&f->node});
    add(&doc->node, g);
    EXPECT_EQ(row_of(doc, 12, 22, 1)[0] & 0xFFFFFF, 0xAA0000u);
    EXPECT_EQ(composite_pixel_at(doc, 22, 12) & 0xFFFFFF, 0xAA0000u);
    EXPECT_NE(floater_color_at(doc, 22, 12), 0xFFFFFFFFu);
    EXPECT_EQ(floater_color_at(doc, 5, 5), 0xFFFFFFFFu);
    // Outside the picture the point is clamped to it.
    EXPECT_EQ(composite_pixel_at(doc, -3, 500), canvas_colour);
}

// A plain shown floater needs no blend, and each attribute changed on its own is enough to need
// one. Every case starts from a fresh floater so that settings do not add up.
TEST_F(floater_compositing, NeedsBlendByTheFloatersAttributes) {
    picture* f = floater(0, 0, 4, 4, 0);
    EXPECT_FALSE(cruiser_needs_blend(&f->node));
    struct row {
        const char* what;
        void (*set)(picture*);
    } rows[] = {
        {"hidden", [](picture* p) { p->node.flags = 0x40; }},
        {"item masking", [](picture* p) { p->item_masking_on = 1; }},
        {"background masking", [](picture* p) { p->background_masking_on = 1; }},
        {"opacity", [](picture* p) { p->opacity = 0x8000; }},
        {"method", [](picture* p) { p->composite_method = 3; }},
        {"mask view", [](picture* p) { p->mask_view = 1; }},
    };
    for (const row& c : rows) {
        picture* g = floater(0, 0, 4, 4, 0);
        c.set(g);
        EXPECT_TRUE(cruiser_needs_blend(&g->node)) << c.what;
        release_picture(g);
    }
    group_cruiser* grp = new_group_cruiser();
    EXPECT_FALSE(cruiser_needs_blend(grp));
    dispose_cruiser(grp);
    // These nodes were not linked into a document tree, so the test releases each of them itself.
    release_picture(f);
}

// The window shows what the rows give, through the same per-item step.
class floater_compositing_window : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        ASSERT_TRUE(alloc_flatten_buffers());
        init_shape_raster_buffers();
    }
    // The document goes first, while the shape buffers are still in place; they are reset after
    // it.
    void TearDown() override {
        document_fixture::TearDown();
        reset_shape_buffers();
    }
};

TEST_F(floater_compositing_window, TheWindowShowsTheCompositedRows) {
    for (int16_t zoom : {int16_t(0), int16_t(-2)}) {
        picture* doc = new_picture(90, 120);
        ASSERT_NE(doc, nullptr);
        doc->whole_rect = Rect{0, 0, 90, 120};
        doc->zoom = zoom;
        std::vector<uint32_t> row(120);
        for (int16_t y = 0; y < 90; ++y) {
            // Red is twice the column and green twice the row, at most 238 and 178, so neither
            // overflows its byte. Neighbouring pixels differ by 2, which is more than the
            // tolerance of 1 used below, so an offset of one pixel is caught on bare canvas.
            for (int16_t x = 0; x < 120; ++x) row[size_t(x)] = uint32_t((x * 2) << 16 | (y * 2) << 8 | 0x40);
            write_tile_row(&doc->canvas, y, 0, 120, row.data());
        }
        picture* opaque = floater(10, 10, 30, 30, 0x00FF0000u);
        picture* masked = floater(30, 20, 30, 30, 0x0000FF00u);
        masked->background_masking_on = 1;
        picture* half = floater(50, 40, 40, 30, 0x000000FFu);
        half->opacity = 0x8000;
        // Added in this order they stack back to front. The second overlaps the first from column
        // 30, row 20, and the third overlaps the second from column 50, row 40, so blending over
        // another floater is covered as well as blending over the canvas.
        for (picture* f : {opaque, masked, half}) add(&doc->node, &f->node);
        // Shapes over them: a half-opaque filled rectangle and a framed one, on whole pixels.
        const Rect filled_rect{60, 75, 84, 111}, framed_rect{6, 90, 30, 114};
        shape_node* filled = make_shape_node(&filled_rect, shape_type_rectangle, 4, shape_filled);
        shape_node* framed = make_shape_node(&framed_rect, shape_type_rectangle, 4, shape_stroked);
        ASSERT_TRUE(filled && framed);
        filled->fill_colour = 0x00FFFF00u;
        filled->fill_opacity = 0x8000;
        framed->stroke_colour = 0x00FF00FFu;
        framed->stroke_width = 6 << 16;
        for (shape_node* s : {filled, framed}) {
            // Bounds are computed once flags, opacity and stroke width are set, so they describe
            // the finished shape when it joins the tree.
            compute_shape_bounds(s);
            add(&doc->node, &s->node);
        }
        ASSERT_TRUE(open_document_window(doc));
        WindowPtr w = doc->port;
        run_updates();
        // At the negative zoom the samples fall on rows 0, 12, 24 and columns 0, 15, 30 and so on,
        // all multiples of 3, as are the edges of both shape rectangles.
        const int16_t step = zoom < 0 ? 3 : 1;
        int compared = 0;
        for (int16_t y = 0; y < 90; y = int16_t(y + step * 4)) {
            std::vector<uint32_t> want(120);
            composite_document_row(doc, y, 0, 120, want.data());
            for (int16_t x = 0; x < 120; x = int16_t(x + step * 5)) {
                Point wp;
                image_to_window_pt(doc, Point{y, x}, &wp);
                uint32_t got = ui_test::window_pixel(w, wp);
                // Channels are compared one by one, since a difference of 1 in a packed word could
                // not be told from a large one in a higher channel. The high byte is left out.
                for (int shift : {0, 8, 16}) {
                    int a = int((got >> shift) & 0xFF), b = int((want[size_t(x)] >> shift) & 0xFF);
                    ASSERT_LE(std::abs(a - b), 1) << "zoom " << zoom << " at " << x << "," << y;
                }
                // The window may differ by 1 in a channel, but a single point must agree exactly
                // with the row that contains it.
                ASSERT_EQ(composite_pixel_at(doc, x, y) & 0xFFFFFF, want[size_t(x)] & 0xFFFFFF) << x << "," << y;
                ++compared;
            }
        }
        // Guards against loops that compare almost nothing: the negative zoom gives 8 rows of 8
        // samples, 64, and zoom 0 gives 23 rows of 24, 552.
        EXPECT_GT(compared, 50);
        // A rectangle of the document composites as its rows do, shapes included.
        std::vector<uint32_t> block(size_t(90) * 120);
        composite_document_rect(doc, Rect{0, 0, 90, 120}, block.data(), 120);
        for (int16_t y = 0; y < 90; ++y) {
            std::vector<uint32_t> want(120);
            composite_document_row(doc, y, 0, 120, want.data());
            ASSERT_EQ(std::vector<uint32_t>(block.begin() + y * 120, block.begin() + (y + 1) * 120), want) << y;
        }
        EXPECT_NE(composite_pixel_at(doc, 90, 70), composite_pixel_at(doc, 70, 70));  // the fill shows
        // Column 91 is just inside the frame's left edge at 90, on its six-pixel stroke; column
        // 100 lies in the unpainted middle.
        const uint32_t on_frame = composite_pixel_at(doc, 91, 18);  // dithered: within one
        EXPECT_TRUE(((on_frame >> 16) & 0xFF) >= 0xFE && ((on_frame >> 8) & 0xFF) <= 1 && (on_frame & 0xFF) >= 0xFE)
            << std::hex << on_frame;
        EXPECT_EQ(floater_color_at(doc, 91, 18), 0x00FF00FFu);
        EXPECT_EQ(floater_color_at(doc, 100, 18), 0xFFFFFFFFu);  // inside it, no layer
        close_document_window();
    }
}

}  // namespace

namespace {

TEST_F(floater_compositing, APreviewRectangleTakesThePreviewedFloaterFromTheResult) {
    picture* doc = painted(make_picture(40, 60));
    tree_owner owner{doc};
    // Its left half covered (mask 0), its right half transparent (255), masked by itself.
    picture* f = floater(20, 10, 10, 10, 0x00AA0000u);
    f->item_masking_on = 1;
    // The high byte 0xFF is the mask value 255. Written to columns 5 to 9 of the floater, it makes
    // document columns 25 to 29 transparent and leaves 20 to 24 covered.
    std::vector<uint32_t> clear(5, 0xFFAA0000u);
    for (int16_t y = 0; y < 10; ++y) write_tile_row(&f->canvas, y, 5, 5, clear.data());
    picture* above = floater(30, 10, 3, 10, 0x000000FFu);
    add(&doc->node, &f->node);
    add(&doc->node, &above->node);
    // Two rows above the picture, to column 35.
    const Rect rect{-2, 15, 14, 35};
    const int32_t pixels = 20;
    std::vector<uint32_t> dest(size_t(16 * pixels), 0xDEADBEEF), result(size_t(16 * pixels), 0x00123456u);
    // Turns document coordinates into a buffer index. Point (16, -1) is row 1, column 1 of the
    // buffer: 1 * 20 + 1 = 21.
    auto at = [&](int x, int y) { return dest[size_t((y - rect.top) * pixels + (x - rect.left))]; };
    // Within 1 in each channel: the masked kernel dithers.
    auto near = [](uint32_t got, uint32_t want) {
        for (int s : {0, 8, 16})
            if (std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)) > 1) return false;
        return true;
    };
    // The last argument is the colour given to pixels outside the document, as the first check
    // below shows.
    composite_document_rect_preview(doc, rect, dest.data(), pixels, &f->node, result.data(), pixels, 0xFFFFFF);
    EXPECT_EQ(at(16, -1), 0xFFFFFFu);              // outside the document
    EXPECT_EQ(at(16, 12), canvas_colour);          // the canvas beside the floater
    EXPECT_TRUE(near(at(21, 12), 0x123456u)) << std::hex << at(21, 12);  // the result where it covers
    EXPECT_EQ(at(27, 12), canvas_colour);          // its transparent half shows the canvas
    EXPECT_EQ(at(31, 12) & 0xFFFFFF, 0x0000FFu);   // the layer above it
    // Showing its mask, the result goes in as it stands.
    f->mask_view = 1;
    composite_document_rect_preview(doc, rect, dest.data(), pixels, &f->node, result.data(), pixels, 0xFFFFFF);
    EXPECT_EQ(at(27, 12), 0x00123456u);
    // The plain rectangle reads the floater's own pixels and leaves what lies outside.
    f->mask_view = 0;
    // Refilled so that pixels the plain call leaves alone can be told from those written by the
    // preview calls.
    std::fill(dest.begin(), dest.end(), 0xDEADBEEF);
    composite_document_rect(doc, rect, dest.data(), pixels);
    EXPECT_EQ(at(16, -1), 0xDEADBEEFu);
    EXPECT_TRUE(near(at(21, 12), 0xAA0000u)) << std::hex << at(21, 12);
}

}  // namespace
