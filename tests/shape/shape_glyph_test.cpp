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
