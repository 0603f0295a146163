// Glyph outlines from the outline-font service become nested contours.
#include "shape_fixture.h"

#include <string>

#include "shape/shape_creation.h"
#include "shape/shape_glyphs.h"

namespace {

class shape_glyphs : public ShapeTest {
protected:
    void TearDown() override {
        while (!list_is_empty(&list_)) {
            list_node* n = list_.next;
            list_remove(n);
            shape_node_dispose(shape_of_link(n));
        }
        ShapeTest::TearDown();
    }
    int trace(uint8_t ch) {
        list_init(&list_);
        set_text_style(1, 0, 100);
        set_glyph_scale(px(10), px(110), 65536);
        FixedPoint advance{};
        EXPECT_TRUE(text_glyph_outline(ch, &list_, &advance));
        EXPECT_GT(advance.x, px(20));
        return list_count(&list_);
    }
    list_node list_{&list_, &list_};
};

TEST_F(shape_glyphs, CountersNestInsideTheirContours) {
    ASSERT_EQ(trace('o'), 1);
    shape_node* o = shape_of_link(list_.next);
    ASSERT_EQ(list_count(&o->node.children), 1);
    shape_node* counter = shape_of_link(o->node.children.next);
    EXPECT_EQ(o->node.name[0], 1);
    EXPECT_EQ(o->node.name[1], 'o');
    EXPECT_FALSE(o->shape_flags & shape_open);
    EXPECT_TRUE(o->shape_flags & shape_filled);
    // The ring is inside the fill, the counter's middle outside.
    const Fixed cx = (counter->fixed_bounds[0] + counter->fixed_bounds[2]) / 2;
    const Fixed cy = (counter->fixed_bounds[1] + counter->fixed_bounds[3]) / 2;
    EXPECT_FALSE(point_in_shape_fill({cx, cy}, o));
    EXPECT_TRUE(point_in_shape_fill({o->fixed_bounds[0] + px(3), cy}, o));
    // Glyph space grows up: the letter stands above the baseline at y0.
    EXPECT_LE(o->fixed_bounds[3], px(112));  // round letters overshoot a little
    EXPECT_GT(o->fixed_bounds[3] - o->fixed_bounds[1], px(40));

    TearDown();
    SetUp();
    ASSERT_EQ(trace('i'), 2);
    for (list_node* n = list_.next; n != &list_; n = n->next)
        EXPECT_TRUE(list_is_empty(&shape_of_link(n)->node.children));
}

// A glyph is named by its character: one byte below 256, else the high and the low byte.
TEST_F(shape_glyphs, GlyphsAreNamedByTheirCharacter) {
    for (uint16_t code : {uint16_t('A'), uint16_t(0x00FF), uint16_t(0x0100), uint16_t(0x263A)}) {
        begin_glyph_path();
        add_moveto({px(0), px(0)});
        add_lineto({px(10), px(0)});
        add_lineto({px(10), px(10)});
        shape_node* s = end_glyph_path(code);
        ASSERT_NE(s, nullptr);
        const std::string name(reinterpret_cast<const char*>(s->node.name + 1), s->node.name[0]);
        const std::string want = code < 256 ? std::string(1, char(code)) : std::string{char(code >> 8), char(code & 0xFF)};
        EXPECT_EQ(name, want) << code;
        shape_node_dispose(s);
    }
}

}  // namespace

#ifdef TESSARO_HAVE_CAIRO
#include "cairo_compare.h"
#include "platform/core/fixmath.h"
#include "platform/draw/text.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Typed at 48 points (72 pixels an inch) through the system's glyph outlines of DejaVu Sans,
// each character's shapes fill within a quarter of cairo's fill of the same font's glyph at
// every pixel, unhinted, at the same size and origin; the total within 1%.
TEST_F(shape_glyphs, SystemOutlinesFillAsCairoFillsTheGlyph) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler cairo_font_caches;  // cairo's toy fonts keep fontconfig patterns
#endif
    int16_t font = 0;
    GetFNum(reinterpret_cast<const unsigned char*>("\x0B" "DejaVu Sans"), &font);
    ASSERT_GT(font, 0);
    const double height = 48.0 * 72.0 / 72.27;
    const Fixed s = FixDiv(Fixed(height * 65536.0 + 0.5), 31 << 16);
    const double x0 = 20.25, y0 = 80.5;
    const int w = 120, h = 110;
    long ours_total = 0, cairo_total = 0;
    for (uint8_t ch : {'o', 'i', 'g', '&'}) {
        SCOPED_TRACE(ch);
        use_windows_font(font);
        set_glyph_transform(Fixed(x0 * 65536), Fixed(y0 * 65536), s, -s);
        list_node list;
        list_init(&list);
        FixedPoint advance{}, origin{};
        ASSERT_TRUE(text_glyph_outline(ch, &list, &advance, &origin));
        ASSERT_FALSE(list_is_empty(&list));
        std::vector<int> ours(size_t(w * h), 0);
        while (!list_is_empty(&list)) {
            list_node* n = list.next;
            list_remove(n);
            shape_node* contour = shape_of_link(n);
            const std::vector<int> one = cairo_compare::our_coverage(contour, false, w, h);
            for (size_t i = 0; i < ours.size(); ++i) ours[i] = std::min(255, ours[i] + one[i]);
            shape_node_dispose(contour);
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, options);
        cairo_set_font_size(cr, 31 * (s / 65536.0));
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        const char text[2] = {char(ch), 0};
        cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), x0, y0, text, 1, &glyphs, &count, nullptr,
                                         nullptr, nullptr);
        ASSERT_EQ(count, 1);
        cairo_glyph_path(cr, glyphs, count);
        cairo_fill(cr);
        cairo_glyph_free(glyphs);
        cairo_font_options_destroy(options);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        long a = 0, b = 0;
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int o = ours[size_t(y * w + x)], t = data[y * stride + x];
                a += o, b += t;
                worst = std::max(worst, std::abs(o - t));
            }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        EXPECT_LE(worst, 64);
        ASSERT_GT(b, 0);
        ours_total += a, cairo_total += b;
    }
    // Over the four characters: a thin stem can lose or gain a sixteenth of its width to the
    // 4 x 4 samples, which the totals of all four even out.
    EXPECT_NEAR(double(ours_total), double(cairo_total), 0.01 * double(cairo_total));
    use_atm_font_mode();
    cairo_debug_reset_static_data();  // cairo's font caches, held for the process otherwise
}

}  // namespace
#endif
