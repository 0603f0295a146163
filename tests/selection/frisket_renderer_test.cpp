// Friskets rendered into the mask byte, checked against coverage worked out by hand.
#include <cmath>

#include "selection/frisket_renderer.h"
#include "selection/selection_fixture.h"

namespace {

using namespace selection_test;
using selection_renderer = TilesTest;

// A picture with every mask byte 255 and a colour that rendering must keep.
picture* blank(int16_t h, int16_t w) {
    picture* p = new_picture(h, w);
    fill_canvas(p, 0xFF123456u);
    return p;
}

struct rendered {
    picture* p;
    list_node list;
    explicit rendered(picture* pic) : p(pic) { list_init(&list); }
    ~rendered() {
        dispose_frisket_list(&list);
        release_picture(p);
    }
    Rect render() {
        Rect r{};
        render_frisket(p, &list, &r);
        return r;
    }
};

TEST_F(selection_renderer, WholePixelRectangleAndHalfPixelEdges) {
    rendered a(blank(20, 20));
    append(&a.list, rectangle(4, 5, 10, 12));
    EXPECT_EQ(a.render(), (Rect{5, 4, 12, 10}));
    for (int16_t y = 0; y < 20; ++y)
        for (int16_t x = 0; x < 20; ++x) {
            bool inside = x >= 4 && x < 10 && y >= 5 && y < 12;
            ASSERT_EQ(mask_at(a.p, x, y), inside ? 0 : 255) << x << "," << y;
        }
    uint32_t v = 0;
    read_tile_row(&a.p->canvas, 7, 7, 1, &v);
    EXPECT_EQ(v & 0xFFFFFF, 0x123456u);

    // Half a pixel on: 8 of the 16 samples of each edge pixel, (255 x 127 + 127) / 255.
    rendered b(blank(20, 20));
    append(&b.list, rectangle(4.5, 5.5, 10.5, 12.5));
    b.render();
    EXPECT_EQ(mask_at(b.p, 4, 8), 127);   // left edge
    EXPECT_EQ(mask_at(b.p, 10, 8), 127);  // right edge
    EXPECT_EQ(mask_at(b.p, 7, 5), 127);   // top edge
    EXPECT_EQ(mask_at(b.p, 4, 5), 191);   // a corner: 4 of 16, (255 x 191 + 127) / 255
    EXPECT_EQ(mask_at(b.p, 7, 8), 0);
    EXPECT_EQ(mask_at(b.p, 3, 8), 255);
}

TEST_F(selection_renderer, FillRulesHolesAndInvertedOutlines) {
    // A pentagram: its centre lies inside twice.
    std::vector<double> star;
    for (int k = 0; k < 5; ++k) {
        double a = (-90.0 + 144.0 * k) * 3.14159265358979 / 180.0;
        star.push_back(50 + 40 * std::cos(a));
        star.push_back(50 + 40 * std::sin(a));
    }
    auto star_frisket = [&](uint16_t flags) {
        std::vector<FixedPoint> pts;
        for (size_t i = 0; i < star.size(); i += 2) pts.push_back(FixedPoint{fx(star[i]), fx(star[i + 1])});
        return new_polygon_frisket(pts.data(), 5, flags);
    };
    rendered pen(blank(100, 100));
    append(&pen.list, star_frisket(frisket_in_mask | frisket_pen));
    pen.render();
    EXPECT_EQ(mask_at(pen.p, 50, 50), 0);
    EXPECT_EQ(mask_at(pen.p, 50, 20), 0);  // a point of the star
    rendered even_odd(blank(100, 100));
    append(&even_odd.list, star_frisket(frisket_in_mask));
    even_odd.render();
    EXPECT_EQ(mask_at(even_odd.p, 50, 50), 255);
    EXPECT_EQ(mask_at(even_odd.p, 50, 20), 0);

    // A hole winding the other way stays as it was under either rule.
    for (uint16_t rule : {uint16_t(0), uint16_t(frisket_pen)}) {
        rendered holed(blank(40, 40));
        frisket* outer = rectangle(2, 2, 38, 38, uint16_t(frisket_in_mask | rule));
        add_child(outer, polygon({10, 10, 10, 30, 30, 30, 30, 10}));
        compute_frisket_bounds(outer);
        append(&holed.list, outer);
        holed.render();
        EXPECT_EQ(mask_at(holed.p, 20, 20), 255) << rule;
        EXPECT_EQ(mask_at(holed.p, 5, 20), 0) << rule;
    }

    // An inverted outline over 255 changes nothing; after an outline it overlaps it raises the
    // overlap back.
    rendered inv(blank(30, 30));
    append(&inv.list, rectangle(0, 0, 20, 20));
    append(&inv.list, rectangle(10, 10, 30, 30, frisket_in_mask | frisket_inverted));
    inv.render();
    EXPECT_EQ(mask_at(inv.p, 5, 5), 0);
    EXPECT_EQ(mask_at(inv.p, 15, 15), 255);
    EXPECT_EQ(mask_at(inv.p, 25, 25), 255);
}

TEST_F(selection_renderer, OnlyEligibleFrisketsAreRendered) {
    rendered a(blank(20, 20));
    append(&a.list, rectangle(0, 0, 5, 5, frisket_in_mask | frisket_traced));
    append(&a.list, rectangle(0, 0, 5, 5, frisket_in_mask | frisket_curve));
    append(&a.list, rectangle(0, 0, 5, 5, 0));
    append(&a.list, polygon({1, 1, 9, 1}));  // only a horizontal segment
    EXPECT_EQ(a.render(), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(mask_at(a.p, 2, 2), 255);
    // A group is entered.
    append(&a.list, group_of({rectangle(12, 12, 14, 14)}));
    EXPECT_EQ(a.render(), (Rect{12, 12, 14, 14}));
}

TEST_F(selection_renderer, FeatherStagesFollowTheRadius) {
    // 1.9: r 1, one stage of width 3; 3.0: r 3, two stages of width 5 (d 2). The area filtered
    // is the rectangle grown by r + d1 + d2; the blur reaches d1 + d2 from the pixel.
    struct row {
        double feather;
        int changed, unchanged, grown;
    } rows[] = {{1.9, 1, 2, 2}, {3.0, 4, 5, 7}};
    for (const row& c : rows) {
        picture* p = blank(40, 40);
        uint32_t inside = 0x00123456u;
        write_tile_row(&p->canvas, 20, 20, 1, &inside);
        Rect r{20, 20, 21, 21};
        feather_area(&r, fx(c.feather), p, false, false);
        EXPECT_EQ(r, (Rect{int16_t(20 - c.grown), int16_t(20 - c.grown), int16_t(21 + c.grown),
                           int16_t(21 + c.grown)}))
            << c.feather;
        EXPECT_LT(mask_at(p, int16_t(20 + c.changed), 20), 255) << c.feather;
        EXPECT_EQ(mask_at(p, int16_t(20 + c.unchanged), 20), 255) << c.feather;
        EXPECT_GT(mask_at(p, 20, 20), 0) << c.feather;
        release_picture(p);
    }
}

TEST_F(selection_renderer, AFeatheredOutlineInAShownPictureIsBlurredThroughTheScratch) {
    rendered a(blank(60, 60));
    a.p->zoom = 0;
    frisket* f = rectangle(20, 20, 40, 40);
    f->feather = fx(3.0);
    append(&a.list, f);
    Rect r = a.render();
    EXPECT_LT(r.top, 20);
    EXPECT_EQ(mask_at(a.p, 30, 30), 0);
    uint8_t edge = mask_at(a.p, 20, 30);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    EXPECT_EQ(a.p->third_layer_present, 0);
}

TEST_F(selection_renderer, WithoutTheScratchLineBufferAFeatheredFrisketIsSkipped) {
    rendered a(blank(20, 30000));
    a.p->zoom = 0;
    frisket* f = rectangle(100, 2, 29900, 18);
    f->feather = fx(2.0);
    append(&a.list, f);
    // A line of the work rectangle is about 120,000 bytes; hold the budget well below it.
    release_tile_memory(INT32_MAX);
    SetMemoryBudget(MemoryInUse() + 60000);
    alert_log_clear();
    Rect r = a.render();
    SetMemoryBudget(budget);
    EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log()[0].text, "can't allocate linebuf in rfq_2 (FriskRen)");
    EXPECT_EQ(mask_at(a.p, 1000, 10), 255);
    EXPECT_EQ(a.p->third_layer_present, 0);
}

TEST_F(selection_renderer, SidesUpTo32000Pixels) {
    struct row {
        int16_t h, w;
        double left, top, right, bottom;
        int16_t x, y;
    } rows[] = {{8, 32000, 31990, 2, 32000, 6, 31995, 3}, {32000, 8, 2, 31990, 6, 32000, 3, 31995}};
    for (const row& c : rows) {
        rendered a(blank(c.h, c.w));
        append(&a.list, rectangle(c.left, c.top, c.right, c.bottom));
        Rect r = a.render();
        EXPECT_EQ(r, (Rect{int16_t(c.top), int16_t(c.left), int16_t(c.bottom), int16_t(c.right)}));
        EXPECT_EQ(mask_at(a.p, c.x, c.y), 0);
    }
}

TEST_F(selection_renderer, OfManyCrossingsOnARowTheFirstFiftyServe) {
    // A comb of 40 teeth: 80 crossings on every row through the teeth. Its edges become
    // active in the order of the outline, left to right, so the 50 used are the first 25
    // teeth's.
    std::vector<FixedPoint> pts;
    pts.push_back({fx(0), fx(30)});
    for (int i = 0; i < 40; ++i) {
        pts.push_back({fx(2 + 4 * i), fx(30)});
        pts.push_back({fx(2 + 4 * i), fx(2)});
        pts.push_back({fx(4 + 4 * i), fx(2)});
        pts.push_back({fx(4 + 4 * i), fx(30)});
    }
    pts.push_back({fx(170), fx(30)});
    pts.push_back({fx(170), fx(40)});
    pts.push_back({fx(0), fx(40)});
    rendered a(blank(50, 180));
    append(&a.list, new_polygon_frisket(pts.data(), int16_t(pts.size()), frisket_in_mask));
    a.render();
    int filled = 0;
    for (int i = 0; i < 40; ++i) filled += mask_at(a.p, int16_t(3 + 4 * i), 10) == 0;
    EXPECT_EQ(filled, 25);
    EXPECT_EQ(mask_at(a.p, 3 + 4 * 24, 10), 0);
    EXPECT_EQ(mask_at(a.p, 3 + 4 * 25, 10), 255);
    EXPECT_EQ(mask_at(a.p, 175, 10), 255);
    EXPECT_EQ(mask_at(a.p, 100, 35), 0);  // the comb's back, fewer crossings
}

}  // namespace
