// Flips of selected shapes through menu 168: every point mirrored about the middle of the
// items' bounds, one undo step, the command recorded.
#include "shape_editing_fixture.h"

#include "floater/layer_walks.h"
#include "platform/menus/menus.h"
#include "support/script_text.h"

namespace {

using namespace shape_editing;

class shape_flips : public shell_shape_editing {
protected:
    void SetUp() override {
        shell_shape_editing::SetUp();
        InsertMenu(GetMenu(168), hierMenu);  // Effects > Orientation
    }
};

TEST_F(shape_flips, ASelectedShapeMirrorsAboutItsMiddleInOneStep) {
    struct {
        int16_t item;
        const char* text;
        bool horizontal;
    } cases[] = {{4, "flip_horizontal\n", true}, {5, "flip_vertical\n", false}};
    for (const auto& c : cases) {
        picture* p = open();
        // A right triangle: its corner at the left flips to the right.
        shape_node* s = add_path(p, {{px(10), px(10)}, {px(30), px(10)}, {px(10), px(20)}}, true, shape_filled);
        s->node.selected = 1;
        make_current_item(p, &s->node);
        p->node.selected = 1;  // the shape floats as the selection, as the shape tools leave it
        p->selection_floating = 1;
        const Rect items = s->node.bounds;
        const Fixed centre2 = c.horizontal ? Fixed((items.left + items.right) * 65536) : Fixed((items.top + items.bottom) * 65536);
        std::vector<FixedPoint> before;
        for (int i = 0; i < s->point_count; ++i) before.push_back({shape_points(s)[i].x, shape_points(s)[i].y});
        start_recording();
        choose(168, c.item);
        for (int i = 0; i < s->point_count; ++i) {
            const FixedPoint want = c.horizontal ? FixedPoint{centre2 - before[size_t(i)].x, before[size_t(i)].y}
                                                 : FixedPoint{before[size_t(i)].x, centre2 - before[size_t(i)].y};
            EXPECT_EQ(shape_points(s)[i].x, want.x) << c.text << i;
            EXPECT_EQ(shape_points(s)[i].y, want.y) << c.text << i;
        }
        EXPECT_EQ(test_support::print_script_records(recorder_done()), c.text);
        EXPECT_EQ(newest_undo_code(p), c.horizontal ? 46 : 45);
        apply_undo(false);
        for (int i = 0; i < s->point_count; ++i) EXPECT_EQ(shape_points(s)[i].x, before[size_t(i)].x) << c.text << i;
    }
}

}  // namespace
