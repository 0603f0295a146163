// Distort headless: the mapping from four corners, Orientation > Distort with its handles in
// the document window, the floater and shape results and their undo, and the distort record.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/texture/distort.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "shape/shape_node.h"
#include "shell/commands/menu_dispatch.h"
#include "picture/display/view_geometry.h"

namespace {

// A drag the clock drives: each tick the mouse goes to the next point; after the last the
// button comes up.
std::vector<Point> g_path;
size_t g_next = 0;
bool g_dragging = false;
uint16_t g_modifiers = 0;

void drag_step(VBLTask* task) {
    task->vblCount = 1;
    if (!g_dragging) return;
    if (g_next < g_path.size()) {
        ui_test::move(g_path[g_next++], g_modifiers);
    } else {
        ui_test::release(g_path.back(), g_modifiers);
        g_dragging = false;
    }
}

class shell_distort : public colour_effects_fixture {
protected:
    void SetUp() override {
        colour_effects_fixture::SetUp();
        task.vblAddr = drag_step;
        ASSERT_EQ(VInstall(&task), noErr);
    }
    void TearDown() override {
        VRemove(&task);
        g_dragging = false;
        colour_effects_fixture::TearDown();
    }
    // On the dialog's next idle pass: a press at the first document point, moves to the others
    // a tick apart, the release.
    using points = std::vector<std::pair<double, double>>;
    static void drag_in_document(picture* p, points path, uint16_t modifiers = 0) {
        drag_in_document(p, [path] { return path; }, modifiers);
    }
    // The path taken when the drag starts.
    static void drag_in_document(picture* p, std::function<points()> path, uint16_t modifiers = 0) {
        dialogs::queue_modal_idle_action([p, path, modifiers] {
            const points points = path();
            SetPort(p->port);
            g_path.clear();
            for (auto [x, y] : points) {
                Point w{};
                image_fixed_to_window_pt(p, FixedPoint{Fixed(x * 65536 + 0.5), Fixed(y * 65536 + 0.5)}, &w);
                LocalToGlobal(&w);
                g_path.push_back(w);
            }
            g_next = 1;
            g_modifiers = modifiers;
            ui_test::press(g_path.front(), modifiers);
            g_dragging = true;
        });
    }
    static std::vector<double> corners() {
        const distort_quad& q = distort_session_quad();
        return std::vector<double>(q.quad1, q.quad1 + 8);
    }
    VBLTask task{};
};

TEST_F(shell_distort, TheCornersGiveTheMappingBothWays) {
    picture* p = open(40, 60);
    picture* f = floater(4, 6, 10, 12);
    (void)p;
    struct mapping_case {
        double corners[8];
        bool affine;
    } cases[] = {
        {{0, 0, 12, 0, 12, 10, 0, 10}, true},        // the source's own rectangle
        {{5, 2, 25, 6, 28, 30, 8, 26}, true},        // a parallelogram
        {{3, 1, 40, 5, 33, 28, 1, 20}, false},       // a perspective figure
    };
    for (const auto& c : cases) {
        distort_quad q;
        q.source = &f->node;
        std::copy(c.corners, c.corners + 8, q.quad1);
        ASSERT_TRUE(compute_quad_mapping(&q));
        EXPECT_EQ(q.forward[2] == 0 && q.forward[5] == 0, c.affine);
        const double unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            double x = 0, y = 0;
            distort_forward(q, unit[i][0], unit[i][1], &x, &y);
            EXPECT_NEAR(x, c.corners[2 * i], 1e-9);
            EXPECT_NEAR(y, c.corners[2 * i + 1], 1e-9);
            // The inverse takes each corner back to the source's corner in pixels.
            const double* m = q.inverse;
            const double cx = c.corners[2 * i], cy = c.corners[2 * i + 1];
            const double w = m[2] * cx + m[5] * cy + m[8];
            EXPECT_NEAR((m[0] * cx + m[3] * cy + m[6]) / w, unit[i][0] * 12, 1e-9);
            EXPECT_NEAR((m[1] * cx + m[4] * cy + m[7]) / w, unit[i][1] * 10, 1e-9);
        }
        compute_edge_midpoints(&q);
        const double g = q.forward[2];
        EXPECT_NEAR(q.quad2[0], (q.forward[6] + q.forward[0] / 2) / (1 + g / 2), 1e-9);
    }
    // Three corners on one line make no figure.
    distort_quad flat;
    flat.source = &f->node;
    const double line[8] = {0, 0, 10, 0, 20, 0, 0, 10};
    std::copy(line, line + 8, flat.quad1);
    EXPECT_FALSE(compute_quad_mapping(&flat));
}

// OK on the starting corners still resamples: the corners sit on the last column and row, so
// the picture is stretched, and the new floater is a pixel larger than their box each side.
TEST_F(shell_distort, OkOnTheStartingCornersStretchesRecordsAndUndoes) {
    picture* p = open(40, 60);
    picture* f = floater(4, 6, 10, 12);
    f->item_masking_on = 1;  // its own mask: no rectangle frisket is made for it
    const std::vector<uint32_t> source = canvas_of(f);
    std::vector<double> start;
    dialogs::queue_modal_idle_action([&] {
        start = corners();
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(168, 3), 0);
    EXPECT_EQ(start, (std::vector<double>{6, 4, 17, 4, 17, 13, 6, 13}));
    ASSERT_NE(p->current_cruiser, &f->node);
    picture* fresh = as_picture(p->current_cruiser);
    EXPECT_EQ(fresh->node.bounds, (Rect{3, 5, 14, 18}));
    EXPECT_EQ(fresh->width, 13);
    EXPECT_EQ(fresh->height, 11);
    // The corners of the figure take the source's corner pixels (the sampler holds the far
    // edges a fraction short of the last centres); the mask byte came along.
    const std::vector<uint32_t> made = canvas_of(fresh);
    auto at = [](const std::vector<uint32_t>& v, int w, int x, int y) { return v[size_t(y * w + x)]; };
    const int corner[4][4] = {{1, 1, 0, 0}, {12, 1, 11, 0}, {12, 10, 11, 9}, {1, 10, 0, 9}};
    for (const auto& c : corner)
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int(at(made, 13, c[0], c[1]) >> shift & 0xFF), int(at(source, 12, c[2], c[3]) >> shift & 0xFF), 3)
                << c[0] << "," << c[1] << " " << shift;
    auto records = recorded(distort_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 418u);
    EXPECT_EQ(test_support::print_script_records(records[0]).substr(0, 45),
              "distort top 3 left 5 bottom 14 right 18\nquad1");
    // Undo puts the old floater back.
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(reinterpret_cast<cruiser*>(p->node.children.next), &f->node);
    EXPECT_EQ(p->node.children.next->next, &p->node.children);
    EXPECT_EQ(canvas_of(f), source);
}

TEST_F(shell_distort, CancelAndEscapeLeaveTheFloaterAndTheScript) {
    picture* p = open(40, 60);
    picture* f = floater(4, 6, 10, 12);
    for (int key : {int(host::kQtKeyEscape), 0}) {
        dialogs::queue_modal_idle_action([key] {
            if (key)
                ui_test::special_key(key);
            else
                ui_test::click([] {
                    int16_t type = 0;
                    Handle h = nullptr;
                    Rect box{};
                    GetDItem(FrontWindow(), 2, &type, &h, &box);
                    Point at{int16_t((box.top + box.bottom) / 2), int16_t((box.left + box.right) / 2)};
                    SetPort(FrontWindow());
                    LocalToGlobal(&at);
                    return at;
                }());
        });
        do_menu_command(pack_menu_choice(168, 3), 0);
        EXPECT_EQ(p->current_cruiser, &f->node);
        EXPECT_TRUE(recorded(distort_command_id).empty());
        EXPECT_TRUE(undo_empty(p));
    }
}

// A corner follows the mouse while the figure stays convex; past its neighbours' diagonal it
// stops where it was last taken. An edge handle moves both its corners; command turns them all.
TEST_F(shell_distort, TheHandlesMoveCornersEdgesAndTurnTheFigure) {
    picture* p = open(60, 80);
    floater(10, 10, 20, 30);
    // p1 starts at (39, 10): out to (45, 6), then across the diagonal p0-p2 to (15, 25).
    std::vector<double> moved, stopped, edged, turned;
    drag_in_document(p, {{39, 10}, {42, 8}, {45, 6}});
    dialogs::queue_modal_idle_action([&] { moved = corners(); });
    drag_in_document(p, {{45, 6}, {30, 15}, {15, 25}});
    dialogs::queue_modal_idle_action([&] { stopped = corners(); });
    // The bottom edge's handle down by 4.
    drag_in_document(p, [] {
        const distort_quad& q = distort_session_quad();
        const double x = q.quad2[4], y = q.quad2[5];
        return points{{x, y}, {x, y + 2}, {x, y + 4}};
    });
    dialogs::queue_modal_idle_action([&] { edged = corners(); });
    drag_in_document(p, {{10, 10}, {12, 8}, {14, 6}}, cmdKey);
    dialogs::queue_modal_idle_action([&] {
        turned = corners();
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(168, 3), 0);
    ASSERT_EQ(moved.size(), 8u);
    EXPECT_EQ(moved[2], 45);
    EXPECT_EQ(moved[3], 6);
    EXPECT_GT(stopped[2], 15);  // the last accepted place, on the convex side
    EXPECT_LT(stopped[3], 25);
    ASSERT_EQ(edged.size(), 8u);
    for (int k : {2, 3}) {  // p2 and p3 moved down alike, p0 and p1 stayed
        EXPECT_NEAR(edged[2 * k + 1] - stopped[2 * k + 1], 4, 0.01);
        EXPECT_NEAR(edged[2 * k] - stopped[2 * k], 0, 0.01);
    }
    EXPECT_EQ(edged[1], stopped[1]);
    // Turned about the corners' average, each corner kept its distance from it.
    double cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i) cx += edged[2 * i] / 4, cy += edged[2 * i + 1] / 4;
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        const double before = std::hypot(edged[2 * i] - cx, edged[2 * i + 1] - cy);
        const double after = std::hypot(turned[2 * i] - cx, turned[2 * i + 1] - cy);
        EXPECT_NEAR(after, before, 0.05) << i;
        changed |= std::fabs(turned[2 * i] - edged[2 * i]) > 0.5;
    }
    EXPECT_TRUE(changed);
    EXPECT_TRUE(recorded(distort_command_id).empty());
}

TEST_F(shell_distort, AShapeHasEveryPointMovedAndUndoRestoresThem) {
    picture* p = open(40, 40);
    shape_node* s = select_filled_shape(p);
    ASSERT_NE(s, nullptr);
    const control_point* pts = shape_points(s);
    std::vector<control_point> before(pts, pts + s->point_count + 1);
    const Rect b = s->node.bounds;
    char line[400];
    std::snprintf(line, sizeof line,
                  "distort top %d left %d bottom %d right %d\n"
                  "quad1 p0X %d p0Y %d p1X %d p1Y %d p2X %d p2Y %d p3X %d p3Y %d\n"
                  "quad2 p01X 0 p01Y 0 p12X 0 p12Y 0 p23X 0 p23Y 0 p30X 0 p30Y 0\n",
                  p->node.bounds.top, p->node.bounds.left, p->node.bounds.bottom, p->node.bounds.right, b.left, b.top,
                  b.right + 6, b.top - 2, b.right + 3, b.bottom + 5, b.left, b.bottom);
    play(line);
    const control_point* now = shape_points(s);
    int moved = 0;
    for (int i = 0; i < s->point_count; ++i) moved += now[i].x != before[size_t(i)].x || now[i].c1x != before[size_t(i)].c1x;
    EXPECT_GT(moved, 1);
    ASSERT_EQ(recorded(distort_command_id).size(), 1u);
    do_menu_command(pack_menu_choice(187, 1), 0);
    now = shape_points(s);
    for (int i = 0; i <= s->point_count; ++i) {
        EXPECT_EQ(now[i].x, before[size_t(i)].x) << i;
        EXPECT_EQ(now[i].c2y, before[size_t(i)].c2y) << i;
    }
}

// Unflagged friskets with the mask flags clear: the new floater's mask is 255 but where the
// mapped friskets render.
TEST_F(shell_distort, AFloaterWithFrisketsGetsItsMaskFromTheMappedFriskets) {
    picture* p = open(40, 60);
    picture* f = floater(4, 6, 10, 12);
    add_picture_rect_frisket(p, f);
    ASSERT_FALSE(list_is_empty(&f->frisket_list));
    as_frisket(f->frisket_list.next)->flags &= uint16_t(~frisket_traced);
    f->mask_rendered = 0;
    f->mask_changed = 0;
    play("distort top 4 left 6 bottom 14 right 18 oversampled\n"
         "quad1 p0X 6 p0Y 4 p1X 20 p1Y 4 p2X 18 p2Y 16 p3X 6 p3Y 13\n"
         "quad2 p01X 0 p01Y 0 p12X 0 p12Y 0 p23X 0 p23Y 0 p30X 0 p30Y 0\n");
    ASSERT_NE(p->current_cruiser, &f->node);
    picture* fresh = as_picture(p->current_cruiser);
    ASSERT_FALSE(list_is_empty(&fresh->frisket_list));
    const std::vector<uint32_t> made = canvas_of(fresh);
    EXPECT_EQ(made[0] >> 24, 255u);  // the margin, outside the figure
    const size_t middle = size_t(fresh->height / 2) * size_t(fresh->width) + size_t(fresh->width / 2);
    EXPECT_NE(made[middle] >> 24, 255u);
}

TEST_F(shell_distort, RecordsSurviveCompilePrintCompileAndBadOnesAreRefused) {
    const std::string text =
        "distort top 3 left 5 bottom 14 right 18 oversampled\n"
        "quad1 p0X    6.000 p0Y    4.000 p1X   17.250 p1Y    4.000 p2X   17.000 p2Y   13.000 p3X    6.000 p3Y   13.500\n"
        "quad2 p01X    0.000 p01Y    0.000 p12X    0.000 p12Y    0.000 p23X    0.000 p23Y    0.000 p30X    0.000 p30Y    0.000\n";
    bool ok = false;
    const auto bytes = test_support::compile_script_text(text, &ok);
    ASSERT_TRUE(ok);
    const auto records = test_support::records_with_id(bytes, distort_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 418u);
    EXPECT_EQ(test_support::print_script_records(bytes), text);
    expect_refused({{"distort top 3 left 5 bottom 14", 17},
                    {"distort top 3 left 5 bottom 14 right 40000", 16},
                    {"distort top 3 left 5 bottom 14 right 18 more", 12},
                    {"distort top 3 left 5 bottom 14 right 18\nquad1 p0X 1 p0Y 1 p1X 1 p1Y 1 p2X 1 p2Y 1 p3X 1 p3Y 1", 19}});
    // With no floater, or a figure with three corners on a line, a played record does nothing.
    picture* p = open(20, 20);
    const std::vector<uint32_t> before = canvas_of(p);
    p->current_cruiser = nullptr;
    play(text);
    EXPECT_TRUE(recorded(distort_command_id).empty());
    picture* f = floater(2, 2, 8, 8);
    alert_log_clear();
    play("distort top 2 left 2 bottom 10 right 10\n"
         "quad1 p0X 2 p0Y 2 p1X 6 p1Y 2 p2X 9 p2Y 2 p3X 2 p3Y 9\n"
         "quad2 p01X 0 p01Y 0 p12X 0 p12Y 0 p23X 0 p23Y 0 p30X 0 p30Y 0\n");
    EXPECT_EQ(p->current_cruiser, &f->node);
    EXPECT_TRUE(recorded(distort_command_id).empty());
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 599);
    EXPECT_EQ(canvas_of(p), before);
}

}  // namespace
