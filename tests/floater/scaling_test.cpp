// Scale from the Orientation menu and the scale_selection record: the sizes, the centring,
// the dialog's fields and one undo step that replaces the floater.
#include <cstring>

#include "floater/transform_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/core/fixmath.h"
#include "platform/draw/ports.h"
#include "selection/selection_scaling.h"
#include "picture/display/view_geometry.h"
#include "ui/dialog_drawing.h"

namespace {

using transform_test::bytes;

class scaling_test : public transform_test::fixture {
protected:
    void SetUp() override {
        fixture::SetUp();
        scaling() = scaling_state{};
    }
    static void replace_text(const std::string& text) {
        for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(text);
    }
};

TEST_F(scaling_test, SizesAndCentring) {
    picture* f = floated(40, 30, 3, 5);
    picture* same = scale_picture(f, 1.0, 1.0, 1);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(test_support::canvas_pixels(same), test_support::canvas_pixels(f));
    release_picture(same);
    picture* half = scale_picture(f, 0.5, 0.5, 1);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->width, 2);  // trunc(1.5 + 0.5)
    EXPECT_EQ(half->height, 3);
    release_picture(half);
    // A result beyond 32,767 pixels a side is refused.
    alert_log_clear();
    EXPECT_EQ(scale_picture(f, 20000.0, 1.0, 1), nullptr);

    // Played: one undo step, centred, the odd pixel at the bottom and right.
    start_recording();
    play("scale_selection xfactor 200 yfactor 50\n");
    const auto recs = test_support::records_with_id(recorded_bytes(), 78);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size(), 16u);
    picture* r = current();
    ASSERT_NE(r, f);
    EXPECT_EQ(r->width, 6);
    EXPECT_EQ(r->height, 3);
    EXPECT_EQ(r->node.bounds, (Rect{31, 39, 34, 45}));
    apply_undo(false);
    EXPECT_EQ(current(), f);
    EXPECT_EQ(f->node.bounds, (Rect{30, 40, 35, 43}));
}

TEST_F(scaling_test, TheRecordsRange) {
    bool ok = true;
    test_support::compile_script_text("scale_selection xfactor 1000.5 yfactor 100\n", &ok);
    EXPECT_FALSE(ok);
    const bytes b = test_support::compile_script_text("scale_selection xfactor 0.0999 yfactor 100\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(b.size(), 16u);
}

TEST_F(scaling_test, TheDialogKeepsProportionsAndCancelChangesNothing) {
    doc->node.bounds = Rect{30, 40, 70, 100};
    doc->node.selected = 1;
    EXPECT_TRUE(enabled(168, 2));
    // Cancel: floated, not scaled.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    menu(168, 2);
    picture* f = current();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 60);

    // Keep proportions on: 50 typed into item 3 shows in item 4.
    scaling().keep_proportions = 1;
    std::string y_shown;
    scale_quad_points shown;
    dialogs::queue_modal_idle_action([] { replace_text("50"); });
    dialogs::queue_modal_idle_action([&] {
        Str255 t;
        get_item_text(FrontWindow(), 4, t);
        y_shown.assign(reinterpret_cast<const char*>(t + 1), t[0]);
        shown = scale_preview_quad();
        ui_test::special_key(host::kQtKeyReturn);
    });
    menu(168, 2);
    EXPECT_EQ(y_shown, "50.0");
    // The preview is the selection's outline halved about its centre (69.5, 49.5), with the
    // midpoints of its sides.
    EXPECT_NEAR(shown.x[0], 69.5 + (40 - 69.5) / 2, 1e-9);
    EXPECT_NEAR(shown.y[2], 49.5 + (69 - 49.5) / 2, 1e-9);
    EXPECT_NEAR(shown.x[4], 69.5, 1e-9);  // the top side's middle
    EXPECT_NEAR(shown.y[4], shown.y[0], 1e-9);
    picture* r = current();
    ASSERT_NE(r, f);
    EXPECT_EQ(r->width, 30);
    EXPECT_EQ(r->height, 20);
}

// The preview's handles dragged in the document: with both boxes off corner 0 moved right by
// 10 takes corner 3 with it and leaves 1 and 2; the right side's midpoint moves corners 1 and
// 2; the percentages follow the outline.
TEST_F(scaling_test, TheHandlesDraggedInTheDocumentReshapeTheOutline) {
    doc->node.bounds = Rect{30, 40, 70, 100};
    doc->node.selected = 1;
    auto drag = [&](double x, double y, double dx, double dy) {
        dialogs::queue_modal_idle_action([=, this] {
            ui_test::press(global_of(x, y));
            ui_test::move(global_of(x + dx / 2, y + dy / 2));
            ui_test::move(global_of(x + dx, y + dy));
            ui_test::release(global_of(x + dx, y + dy));
        });
    };
    struct row {
        double x, y, dx, dy;
        uint8_t keep, centre;
        double want_x[4], want_y[4];
        const char *x_text, *y_text;
    };
    // Corners (40, 30), (99, 30), (99, 69), (40, 69).
    const row rows[] = {
        {40, 30, 10, 0, 0, 0, {50, 99, 99, 50}, {30, 30, 69, 69}, "83.1", "100.0"},
        {99, 49.5, 10, 0, 0, 0, {40, 109, 109, 40}, {30, 30, 69, 69}, "116.9", "100.0"},
        {40, 30, 10, 0, 0, 1, {50, 89, 89, 50}, {30, 30, 69, 69}, "66.1", "100.0"},
        // Keeping proportions (59 wide over 39 high): the corner moves down too, the top side
        // widens both ways by half its rise times the ratio.
        {40, 30, 10, 0, 1, 0, {50, 99, 99, 50}, {30 + 390.0 / 59, 30 + 390.0 / 59, 69, 69}, "83.1", "83.1"},
        {69.5, 30, 0, -10, 1, 0, {40 - 295.0 / 39, 99 + 295.0 / 39, 99 + 295.0 / 39, 40 - 295.0 / 39},
         {20, 20, 69, 69}, "125.6", "125.6"},
    };
    for (const row& c : rows) {
        scaling().keep_proportions = c.keep;
        scaling().about_centre = c.centre;
        scale_quad_points shown;
        std::string x_text, y_text;
        drag(c.x, c.y, c.dx, c.dy);
        dialogs::queue_modal_idle_action([&] {
            shown = scale_preview_quad();
            Str255 t;
            get_item_text(FrontWindow(), 3, t);
            x_text.assign(reinterpret_cast<const char*>(t + 1), t[0]);
            get_item_text(FrontWindow(), 4, t);
            y_text.assign(reinterpret_cast<const char*>(t + 1), t[0]);
            ui_test::special_key(host::kQtKeyEscape);
        });
        menu(168, 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(shown.x[i], c.want_x[i], 1e-6) << c.x << " corner " << i;
            EXPECT_NEAR(shown.y[i], c.want_y[i], 1e-6) << c.x << " corner " << i;
        }
        EXPECT_EQ(x_text, c.x_text);
        EXPECT_EQ(y_text, c.y_text);
    }
}


// An update of the document window under the dialog repaints the picture, and the dialog
// draws its outline again over it.
TEST_F(scaling_test, AnUpdateOfTheDocumentUnderTheDialogKeepsTheOutlineDrawn) {
    expect_outline_kept_through_an_update(2);
}

}  // namespace
