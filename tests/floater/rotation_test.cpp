// Rotate from the Orientation menu and the rotate record: the shear passes, the sizes, the
// half turn, the uncovered corners, the dialog's answers and one undo step that replaces the
// floater.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floater/transform_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/testing/test_interface.h"
#include "platform/qt/qt_host.h"
#include "platform/core/fixmath.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "selection/rotation.h"
#include "ui/dialog_drawing.h"
#include "picture/display/view_geometry.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"

namespace {

using transform_test::bytes;

class rotation_test : public transform_test::fixture {
protected:
    // Answers the next dialog: the angle typed into item 3, then Return (or Escape).
    static void answer(const std::string& angle, bool ok = true) {
        dialogs::queue_modal_idle_action([angle] {
            for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
            ui_test::type(angle);
        });
        dialogs::queue_modal_idle_action([ok] { ui_test::special_key(ok ? host::kQtKeyReturn : host::kQtKeyEscape); });
    }
};

TEST_F(rotation_test, ShearRowByHand) {
    const uint32_t src[4] = {0x00000010, 0x00000020, 0x00000030, 0x00000040};
    uint32_t out[6];
    const struct {
        double offset;
        bool edge;
        uint32_t want[6];
    } cases[] = {
        {0.0, false, {0x10, 0x20, 0x30, 0x40, 0x40, 0x40}},
        {1.0, false, {0x10, 0x10, 0x20, 0x30, 0x40, 0x40}},
        {1.0, true, {0xFF000010, 0x10, 0x20, 0x30, 0x40, 0xFF000040}},
        {-1.0, false, {0x20, 0x30, 0x40, 0x40, 0x40, 0x40}},
        // Half a pixel: the mid values, the ends half covered.
        {0.5, false, {0x10, 0x18, 0x28, 0x38, 0x40, 0x40}},
        // An offset that skips every source pixel leaves the last one.
        {-9.0, true, {0xFF000040, 0xFF000040, 0xFF000040, 0xFF000040, 0xFF000040, 0xFF000040}},
    };
    for (const auto& c : cases) {
        shear_row(src, 4, 6, c.offset, out, c.edge);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], c.want[i]) << c.offset << " at " << i;
    }
    shear_row(src, 4, 6, 0.5, out, true);
    EXPECT_NEAR(int(out[0] >> 24), 128, 1);  // the edge half outside
    EXPECT_NEAR(int(out[4] >> 24), 128, 1);
}

TEST_F(rotation_test, SizesHalfTurnAndCorners) {
    picture* f = floated(40, 30, 10, 6);
    picture* r0 = rotate_picture(f, 0.0, 1);
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->height, 7);
    EXPECT_EQ(r0->width, 11);
    release_picture(r0);

    // A half turn: every pixel turned end for end (the extra row and column at the bottom
    // and right).
    picture* r = rotate_picture(f, M_PI, 1);
    ASSERT_NE(r, nullptr);
    const auto src = test_support::canvas_pixels(f), got = test_support::canvas_pixels(r);
    size_t bad = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            bad += (got[size_t(y) * 11 + size_t(x)] & 0xFFFFFF) != (src[size_t(5 - y) * 10 + size_t(9 - x)] & 0xFFFFFF);
    EXPECT_EQ(bad, 0u);
    release_picture(r);

    // Corners outside the turned picture: mask 255 with item masking on and sense clear.
    f->item_masking_on = 1;
    f->item_masking_sense = 0;
    picture* t = rotate_picture(f, 0.5, 1);
    ASSERT_NE(t, nullptr);
    uint32_t corner = 0;
    read_tile_row(&t->canvas, 0, 0, 1, &corner);
    EXPECT_EQ(corner >> 24, 255u);
    release_picture(t);
    f->item_masking_on = 0;
    t = rotate_picture(f, 0.5, 1);
    read_tile_row(&t->canvas, 0, 0, 1, &corner);
    EXPECT_EQ(corner >> 24, 0u);
    release_picture(t);
}

TEST_F(rotation_test, ThirtyDegreesAgreesWithAnExactTurn) {
    picture* f = floated(40, 30, 60, 40);
    // A smooth ramp across the floater.
    std::vector<uint32_t> row(60);
    for (int16_t y = 0; y < 40; ++y) {
        for (int16_t x = 0; x < 60; ++x) row[size_t(x)] = uint32_t(2 * x + y) << 8;
        write_tile_row(&f->canvas, y, 0, 60, row.data());
    }
    const double a = 30 * M_PI / 180;
    picture* r = rotate_picture(f, a, 1);
    ASSERT_NE(r, nullptr);
    int worst = 0, checked = 0;
    for (int y = 0; y < r->height; ++y) {
        for (int x = 0; x < r->width; ++x) {
            // The source point of this pixel centre: the inverse turn about the two centres.
            const double dx = x + 0.5 - r->width / 2.0, dy = y + 0.5 - r->height / 2.0;
            const double sx = dx * std::cos(a) - dy * std::sin(a) + 30, sy = dx * std::sin(a) + dy * std::cos(a) + 20;
            if (sx < 3 || sy < 3 || sx > 57 || sy > 37) continue;
            const double want = 2 * (sx - 0.5) + (sy - 0.5);
            uint32_t px = 0;
            read_tile_row(&r->canvas, int16_t(y), int16_t(x), 1, &px);
            worst = std::max(worst, int(std::lround(std::fabs(double((px >> 8) & 0xFF) - want))));
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_LE(worst, 4);
    // A point right of the centre moves up: the ramp rises to the right, so above the centre
    // the values are higher than below it.
    uint32_t above = 0, below = 0;
    read_tile_row(&r->canvas, int16_t(r->height / 2 - 10), int16_t(r->width / 2), 1, &above);
    read_tile_row(&r->canvas, int16_t(r->height / 2 + 10), int16_t(r->width / 2), 1, &below);
    EXPECT_GT((above >> 8) & 0xFF, (below >> 8) & 0xFF);
    release_picture(r);
}

TEST_F(rotation_test, RotateFromTheMenuFloatsTurnsRecordsAndUndoes) {
    doc->node.bounds = Rect{30, 40, 70, 100};
    doc->node.selected = 1;
    EXPECT_TRUE(enabled(168, 1));
    // Cancel floats the selection but turns nothing.
    answer("30", false);
    menu(168, 1);
    picture* f = current();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 60);
    EXPECT_EQ(newest_undo_record(doc) ? newest_undo_record(doc)->kind : 0, 6);  // the float's own
    const auto pixels = test_support::canvas_pixels(f);

    start_recording();
    answer("190");
    menu(168, 1);
    const auto records = test_support::records_with_id(recorded_bytes(), 44);
    ASSERT_EQ(records.size(), 1u);
    const bytes& rec = records[0];
    ASSERT_EQ(rec.size(), 12u);
    float angle = 0;
    const uint32_t bits = be::get32(&rec[8]);
    std::memcpy(&angle, &bits, 4);
    EXPECT_FLOAT_EQ(angle, -170.0f);
    EXPECT_EQ(test_support::print_script_records(rec), "rotate -170.00\n");
    picture* t = current();
    ASSERT_NE(t, f);
    // Centred on the old bounds, an odd difference going bottom and right.
    EXPECT_EQ(t->node.bounds.top, 30 + (40 - t->height) / 2);
    EXPECT_EQ(t->node.bounds.left, 40 + (60 - t->width) / 2);
    EXPECT_EQ(doc->node.bounds, t->node.bounds);
    const auto turned = test_support::canvas_pixels(t);
    ASSERT_NE(newest_undo_record(doc), nullptr);
    EXPECT_EQ(newest_undo_record(doc)->kind, 8);

    apply_undo(false);
    EXPECT_EQ(current(), f);
    EXPECT_EQ(test_support::canvas_pixels(f), pixels);
    apply_redo();
    EXPECT_EQ(current(), t);
    EXPECT_EQ(test_support::canvas_pixels(t), turned);

    // Played, the record turns again and records itself.
    start_recording();
    play("rotate 10\n");
    EXPECT_EQ(test_support::records_with_id(recorded_bytes(), 44).size(), 1u);
    EXPECT_NE(current(), t);
    bool ok = true;
    test_support::compile_script_text("rotate 370\n", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(rotation_test, ThePreviewOutlineFollowsTheTypedAngle) {
    doc->node.bounds = Rect{30, 40, 70, 100};
    doc->node.selected = 1;
    rotate_quad_points shown;
    dialogs::queue_modal_idle_action([] {
        SelIText(FrontWindow(), 3, 0, 32767);
        ui_test::type("90");
    });
    dialogs::queue_modal_idle_action([&] {
        shown = rotate_preview_quad();
        ui_test::special_key(host::kQtKeyEscape);
    });
    menu(168, 1);
    // The corners are (40, 30), (99, 30), (99, 69), (40, 69) about (69.5, 49.5); a quarter
    // turn counter-clockwise on the screen takes the top-right corner above the centre.
    EXPECT_NEAR(shown.x[1], 69.5 + (30 - 49.5), 1e-3);
    EXPECT_NEAR(shown.y[1], 49.5 - (99 - 69.5), 1e-3);
    EXPECT_NEAR(shown.x[3], 69.5 + (69 - 49.5), 1e-3);
    EXPECT_NEAR(shown.y[3], 49.5 - (40 - 69.5), 1e-3);
}

// A corner of the preview dragged in the document turns the outline with the mouse about its
// centre, and item 3 shows the angle: a quarter turn counter-clockwise on the screen is 90.
TEST_F(rotation_test, ACornerDraggedInTheDocumentTurnsTheOutline) {
    doc->node.bounds = Rect{30, 40, 70, 100};
    doc->node.selected = 1;
    rotate_quad_points shown;
    std::string text;
    WindowPtr under = nullptr;
    dialogs::queue_modal_idle_action([&] {
        FindWindow(global_of(99, 30), &under);
        // From the top-right corner (29.5, -19.5) from the centre to (-19.5, -29.5).
        ui_test::press(global_of(99, 30));
        ui_test::move(global_of(80, 18));
        ui_test::move(global_of(50, 20));
        ui_test::release(global_of(50, 20));
    });
    dialogs::queue_modal_idle_action([&] {
        shown = rotate_preview_quad();
        Str255 t;
        get_item_text(FrontWindow(), 3, t);
        text.assign(reinterpret_cast<const char*>(t + 1), t[0]);
        ui_test::special_key(host::kQtKeyEscape);
    });
    menu(168, 1);
    EXPECT_EQ(under, reinterpret_cast<WindowPtr>(doc->port));
    EXPECT_NEAR(std::atof(text.c_str()), 90.0, 0.01) << text;
    EXPECT_NEAR(shown.x[1], 69.5 + (30 - 49.5), 1e-2);
    EXPECT_NEAR(shown.y[1], 49.5 - (99 - 69.5), 1e-2);
    // A press beside the corners turns nothing.
    dialogs::queue_modal_idle_action([&] {
        ui_test::press(global_of(70, 50));
        ui_test::move(global_of(20, 10));
        ui_test::release(global_of(20, 10));
    });
    dialogs::queue_modal_idle_action([&] {
        shown = rotate_preview_quad();
        ui_test::special_key(host::kQtKeyEscape);
    });
    menu(168, 1);
    EXPECT_NEAR(shown.x[1], 99, 1e-9);
    EXPECT_NEAR(shown.y[1], 30, 1e-9);
}

TEST_F(rotation_test, CommandPeriodInTheFirstPassChangesNothing) {
    picture* f = floated(40, 30, 30, 20);
    const undo_record* newest = newest_undo_record(doc);
    set_command_period_probe([] { return true; });
    start_recording();
    play("rotate 30\n");
    set_command_period_probe(nullptr);
    set_user_abort(0);
    EXPECT_EQ(test_support::records_with_id(recorded_bytes(), 44).size(), 0u);
    EXPECT_EQ(current(), f);
    EXPECT_EQ(newest_undo_record(doc), newest);
}

TEST_F(rotation_test, AShapeIsNotAPictureToTurn) {
    const Rect box{2, 2, 12, 12};
    shape_node* s = make_shape_node(&box, shape_type_rectangle, 4, 0);
    alert_log_clear();
    EXPECT_EQ(rotate_picture(reinterpret_cast<picture*>(s), 1.0, 0), nullptr);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().text, "rotate_picture() called on a shape, OK to continue");
    dispose_cruiser(reinterpret_cast<cruiser*>(s));
}

}  // namespace

#include "effects/texture/distort_services.h"

namespace {

TEST(distort_services, AnglesSinesAndCosines) {
    const struct {
        double dy, dx, angle;
    } directions[] = {{0, 1, 0}, {1, 0, M_PI / 2}, {0, -1, M_PI}, {-1, -1, -3 * M_PI / 4}};
    for (const auto& d : directions) EXPECT_NEAR(vector_angle(d.dy, d.dx), d.angle, 1e-4) << d.dy << "," << d.dx;
    for (double a : {0.0, 0.5, M_PI / 2, -2.0, 3.0}) {
        EXPECT_NEAR(fixed_sin(a), std::sin(a), 2e-5) << a;
        EXPECT_NEAR(fixed_cos(a), std::cos(a), 2e-5) << a;
    }
}

}  // namespace

namespace {

class orientation_group_test : public transform_test::fixture {};

// A group holding images is neither turned nor scaled: the items are off and a played
// command does nothing and records nothing.
TEST_F(orientation_group_test, AGroupOfImagesIsNotTurnedOrScaled) {
    picture* a = floated(10, 10, 20, 20);
    group_cruiser* g = new_group_cruiser();
    list_insert(&a->node.links, &g->links);
    list_remove(&a->node.links);
    list_insert(&g->children, &a->node.links);
    g->bounds = a->node.bounds;
    g->selected = 1;
    a->node.selected = 0;
    set_current_cruiser(doc, g);
    for (int16_t item : {1, 2, 7, 8, 9}) EXPECT_FALSE(enabled(168, item)) << item;
    start_recording();
    play("rotate 30\n");
    play("scale_selection xfactor 50 yfactor 50\n");
    EXPECT_EQ(recorded_text(), "");
    EXPECT_EQ(doc->current_cruiser, g);
    EXPECT_EQ(a->width, 20);
}


// An update of the document window under the dialog repaints the picture, and the dialog
// draws its outline again over it.
TEST_F(rotation_test, AnUpdateOfTheDocumentUnderTheDialogKeepsTheOutlineDrawn) {
    expect_outline_kept_through_an_update(1);
}

}  // namespace
