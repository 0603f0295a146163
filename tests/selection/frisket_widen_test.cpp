// Widening friskets: the mitred offset worked by hand and against shapely's mitred buffer, the
// copies the command leaves, and its dialog's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/testing/test_interface.h"
#include "selection/frisket_services.h"
#include "selection/frisket_widen.h"
#include "selection/selection_fixture.h"
#include "selection/selection_state.h"
#include "shape/shape_buffers.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"

namespace {

using selection_test::fx;

// Copies the point_count corners and leaves out the closing point stored after them. The tests
// need a copy because widening changes the frisket's own points; a null pointer gives an empty
// vector.
std::vector<FixedPoint> outline(const frisket* f) {
    const FixedPoint* p = frisket_points(f);
    return p ? std::vector<FixedPoint>(p, p + f->point_count) : std::vector<FixedPoint>{};
}

// A Fixed holds 65536 units to the pixel, so the tolerance of 1/256 pixel is 256 units. For 40
// pixels, 2621440, it accepts 2621184 to 2621696, which absorbs the rounding of the offset
// arithmetic.
bool near(Fixed a, double b) { return std::abs(a / 65536.0 - b) <= 1.0 / 256; }

TEST(frisket_widen, OffsetsWorkedByHand) {
    selection_test::frisket_keeper keep;
    // A 20-pixel square given orientation 0, widened by 10: a 40-pixel square round the same centre.
    frisket* sq = keep(selection_test::rectangle(10, 10, 30, 30, 0));
    // The side an edge moves to depends on the direction its points run in, so the square is
    // oriented before it is widened.
    orient_frisket_tree(sq, 0);
    ASSERT_EQ(widen_frisket(sq, fx(10), 0), 0);
    // The bounds have to follow the new points: the left side goes from 10 to 10 - 10 = 0 and the
    // right side from 30 to 30 + 10 = 40.
    EXPECT_TRUE(near(sq->bounds.left, 0) && near(sq->bounds.top, 0)) << sq->bounds.left / 65536.0;
    EXPECT_TRUE(near(sq->bounds.right, 40) && near(sq->bounds.bottom, 40)) << sq->bounds.right / 65536.0;
    EXPECT_EQ(sq->point_count, 4);
    // With four points, each having both coordinates on a side of the new square, the corners are
    // true mitres. A bevelled or rounded corner would need points part of the way along a side.
    for (const FixedPoint& q : outline(sq)) {
        EXPECT_TRUE(near(q.x, 0) || near(q.x, 40)) << q.x / 65536.0;
        EXPECT_TRUE(near(q.y, 0) || near(q.y, 40)) << q.y / 65536.0;
    }
    // The square was made with flags 0, so both bits were set after that. Comparing them under one
    // mask fails if either is absent.
    EXPECT_EQ(sq->flags & (frisket_selected | frisket_curve), frisket_selected | frisket_curve);

    // Distance 0 keeps the points.
    frisket* same = keep(selection_test::rectangle(5, 7, 25, 19, 0));
    orient_frisket_tree(same, 0);
    const std::vector<FixedPoint> before = outline(same);
    // Distance 0 still runs the whole routine and must report success, with the same number of
    // points as before.
    ASSERT_EQ(widen_frisket(same, 0, 0), 0);
    const std::vector<FixedPoint> after = outline(same);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(near(after[i].x, before[i].x / 65536.0) && near(after[i].y, before[i].y / 65536.0));

    // Of three collinear points the middle moves along the outgoing edge's normal (0, -w).
    const FixedPoint line[] = {{fx(0), fx(0)}, {fx(10), fx(0)}, {fx(20), fx(0)}, {fx(20), fx(10)}, {fx(0), fx(10)}, {fx(0), fx(0)}};
    FixedPoint out[6];
    // The count is 5, without the closing point, but out needs room for 6 because widen_points
    // writes the closing point too.
    widen_points(line, 5, fx(3), out);
    // The two edges at (10, 0) are parallel, so they have no single crossing to use as a mitre.
    // The point goes straight out by the distance instead, from y = 0 to y = -3.
    EXPECT_TRUE(near(out[1].x, 10) && near(out[1].y, -3)) << out[1].x / 65536.0 << " " << out[1].y / 65536.0;
    // At the corner (0, 0) the left edge moves to x = -3 and the top edge to y = -3, and they
    // cross at (-3, -3).
    EXPECT_TRUE(near(out[0].x, -3) && near(out[0].y, -3));
    EXPECT_EQ(out[5].x, out[0].x);

    // An outline grows as its hole shrinks.
    frisket* ring = keep(selection_test::rectangle(0, 0, 60, 60, 0));
    selection_test::add_child(ring, selection_test::rectangle(20, 20, 40, 40, 0));
    // Orienting the whole tree makes the hole run opposite to its parent, so one positive distance
    // moves the parent's edges outwards and the hole's edges into the hole.
    orient_frisket_tree(ring, 0);
    ASSERT_EQ(widen_frisket(ring, fx(5), 0), 0);
    EXPECT_TRUE(near(ring->bounds.left, -5) && near(ring->bounds.right, 65));
    const frisket* hole = as_frisket(ring->children.next);
    // The hole's sides at 20 and 40 close in by 5 each, to 25 and 35.
    EXPECT_TRUE(near(hole->bounds.left, 25) && near(hole->bounds.right, 35)) << hole->bounds.left / 65536.0;

    // Fewer than three distinct points: nothing to offset, and nothing divides by zero.
    frisket* thin = keep(selection_test::polygon({3, 3, 9, 3, 3, 3}, 0));
    // The three points hold only two distinct ones, (3, 3) and (9, 3). That counts as success, not
    // failure, and the outline keeps its extent from 3 to 9.
    ASSERT_EQ(widen_frisket(thin, fx(4), 0), 0);
    EXPECT_TRUE(near(thin->bounds.left, 3) && near(thin->bounds.right, 9));
}

TEST(frisket_widen, WithoutMemoryTheOutlineStaysAndTheAlertNamesTheRoutine) {
    selection_test::frisket_keeper keep;
    std::vector<FixedPoint> pts;
    // A circle of radius 300 with 4,000 points makes the new outline large: at 8 bytes a point it
    // needs about 32,000 bytes.
    for (int i = 0; i < 4000; ++i) {
        const double a = -i * 2 * M_PI / 4000;
        pts.push_back({fx(500 + 300 * std::cos(a)), fx(500 + 300 * std::sin(a))});
    }
    frisket* f = keep(new_polygon_frisket(pts.data(), int16_t(pts.size()), 0));
    ASSERT_NE(f, nullptr);
    const std::vector<FixedPoint> before = outline(f);
    // Taking the free memory off the budget leaves what is already in use. The 1,000 bytes added
    // to that are far short of the 32,000 the new points need, so their allocation fails.
    const size_t budget = GetMemoryBudget();
    // Room for less than the new points.
    SetMemoryBudget(budget - size_t(FreeMem()) + 1000);
    alert_log_clear();
    const uint16_t result = widen_frisket(f, fx(5), 0);
    // The budget is restored straight after the call, before an assertion can leave the test with
    // memory still short.
    SetMemoryBudget(budget);
    EXPECT_EQ(result, widen_failed);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().text, "NewHandle failed in widen_frisket");
    // Point 10 lies close to the circle's rightmost point, where an offset of 5 would move x by
    // almost 5 pixels. Exact equality therefore shows that the old points were not touched.
    const std::vector<FixedPoint> after = outline(f);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[10].x, before[10].x);
}

// The polygons shapely's buffer (mitre joins, limit 100) makes of convex polygons, against ours.
TEST(frisket_widen, MatchesShapelysMitredBufferOnConvexPolygons) {
    // The system's Python, where the Debian package puts shapely.
    const std::string python = std::system("test -x /usr/bin/python3") == 0 ? "/usr/bin/python3" : "python3";
    // A trial import decides whether the comparison can run. Where it fails the test is skipped,
    // so the rest of the suite does not depend on Python.
    if (std::system((python + " -c 'import shapely' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-shapely is not installed";
    // The list xy is flat, with x and y alternating, and w is the distance in pixels.
    struct shape {
        std::vector<double> xy;  // clockwise on the screen
        double w;
    };
    // The polygons are all convex, so the mitred buffer has exactly one corner for each corner of
    // the source and the counts can be compared. The slanted edges and fractional distances
    // exercise more than whole-pixel results.
    const std::vector<shape> shapes = {
        {{0, 0, 30, 0, 30, 20, 0, 20}, 4},
        {{10, 0, 40, 10, 30, 40, 0, 30}, 7.5},
        {{0, 0, 50, 5, 20, 30}, 2},
        {{5, 0, 15, 0, 20, 8, 15, 16, 5, 16, 0, 8}, 3.25},
    };
    for (const shape& s : shapes) {
        selection_test::frisket_keeper keep;
        std::vector<FixedPoint> pts;
        for (size_t i = 0; i < s.xy.size(); i += 2) pts.push_back({fx(s.xy[i]), fx(s.xy[i + 1])});
        // widen_points expects the first point repeated at the end, while the count passed to it
        // leaves that repeat out.
        pts.push_back(pts[0]);
        std::vector<FixedPoint> out(pts.size());
        widen_points(pts.data(), int(pts.size() - 1), fx(s.w), out.data());
        std::string coords;
        for (size_t i = 0; i < s.xy.size(); i += 2)
            coords += "(" + std::to_string(s.xy[i]) + "," + std::to_string(s.xy[i + 1]) + "),";
        // The high mitre limit keeps shapely from cutting off sharp corners. The slice [:-1] drops
        // its repeated closing vertex, so it prints exactly two numbers for each corner.
        const std::string cmd = python + " -c \"from shapely.geometry import Polygon; "
                                "g = Polygon([" + coords + "]).buffer(" + std::to_string(s.w) +
                                ", join_style=2, mitre_limit=100); "
                                "print(' '.join('%.6f %.6f' % c for c in g.exterior.coords[:-1]))\"";
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<double> theirs;
        double v;
        while (std::fscanf(pipe, "%lf", &v) == 1) theirs.push_back(v);
        pclose(pipe);
        // If the script fails it prints nothing, and the test stops here showing the command. The
        // check also ensures complete pairs, which the search below needs when it reads theirs[k +
        // 1].
        ASSERT_EQ(theirs.size(), s.xy.size()) << cmd;
        // Each of our corners is one of theirs (the buffer starts at another vertex).
        for (size_t i = 0; i + 1 < out.size(); ++i) {
            // Both coordinates must match the same vertex of theirs. Our closing point is not
            // searched for, since it only repeats the first.
            bool found = false;
            for (size_t k = 0; k < theirs.size(); k += 2)
                found = found || (near(out[i].x, theirs[k]) && near(out[i].y, theirs[k + 1]));
            EXPECT_TRUE(found) << out[i].x / 65536.0 << ", " << out[i].y / 65536.0 << " of " << cmd;
        }
    }
}

// The next modal dialog's field replaced by the text, then Return.
void answer_with(const std::string& text) {
    // The action must be queued before the command runs, because the command does not return until
    // its dialog closes. The text is captured by value since the action outlives this call.
    dialogs::queue_modal_idle_action([text] {
        for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(text);
        ui_test::special_key(host::kQtKeyReturn);
    });
}

// Gives each command test an open picture 50 pixels high and 80 wide, so the smaller side, which
// limits the distance, is 50.
class widen_command : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        ASSERT_TRUE(alloc_flatten_buffers());
        // The distance is kept from one command to the next, so each test starts from a known 10
        // pixels.
        set_widen_distance(10 << 16);
        // new_picture takes the height first, in keeping with Rect, whose order is top, left,
        // bottom, right.
        p = new_picture(50, 80);
        ASSERT_NE(p, nullptr);
        p->whole_rect = Rect{0, 0, 50, 80};
        selection_test::fill_canvas(p, 0xFF808080u);
        ASSERT_TRUE(open_document_window(p));
        run_updates();
    }
    // Undoes SetUp in reverse: the document fixture is taken down first and the shape buffers are
    // reset after it.
    void TearDown() override {
        document_fixture::TearDown();
        reset_shape_buffers();
    }
    picture* p = nullptr;
};

TEST_F(widen_command, TheCopyIsSelectedAndOutOfTheMaskAndTheSourceUnselected) {
    frisket* source = selection_test::rectangle(20, 10, 40, 30, frisket_in_mask | frisket_selected);
    selection_test::append(&p->frisket_list, source);
    ASSERT_EQ(current_picture, p);
    ASSERT_TRUE(picture_has_selected_frisket(p));
    answer_with("5");
    ASSERT_TRUE(widen_frisket_command());
    // The typed 5 replaces the starting 10 and is stored as a Fixed, 5 * 65536 = 327680.
    EXPECT_EQ(widen_distance(), 5 << 16);
    ASSERT_EQ(list_count(&p->frisket_list), 2);
    // The copy goes directly after its source, unlike the copy made by duplicate_frisket, which
    // goes before it.
    EXPECT_EQ(as_frisket(p->frisket_list.next), source);
    frisket* copy = as_frisket(source->links.next);
    // The two bits are checked together: the source keeps its place in the mask and loses the
    // selection, and the copy has them the other way round.
    EXPECT_EQ(source->flags & (frisket_selected | frisket_in_mask), frisket_in_mask);
    EXPECT_EQ(copy->flags & (frisket_selected | frisket_in_mask), frisket_selected);
    // Widening by 5 takes the copy's left side from 20 to 15 and its bottom from 30 to 35, while
    // the source stays at 20.
    EXPECT_TRUE(near(copy->bounds.left, 15) && near(copy->bounds.bottom, 35));
    EXPECT_TRUE(near(source->bounds.left, 20));
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->command_id, 231);
}

TEST_F(widen_command, TheDistanceStopsAtTheSmallerSide) {
    frisket* source = selection_test::rectangle(20, 10, 40, 30, frisket_in_mask | frisket_selected);
    selection_test::append(&p->frisket_list, source);
    // The limit of 50 is inclusive and applies to both signs, so 51 and -51 give message 13 and 50
    // passes. Text that is not a whole number gives message 12.
    struct typed {
        const char* text;
        int16_t message;  // 0: accepted
    } cases[] = {{"51", 13}, {"-51", 13}, {"2.5", 12}, {"x", 12}, {"50", 0}};
    for (const typed& c : cases) {
        alert_log_clear();
        answer_with(c.text);
        // A refused entry leaves the dialog open, so a second action has to close it with Escape.
        // It is queued only for refused entries, or it would be left waiting for a later dialog.
        if (c.message) dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
        const bool widened = widen_frisket_command();
        EXPECT_EQ(widened, c.message == 0) << c.text;
        if (c.message) {
            ASSERT_FALSE(alert_log().empty()) << c.text;
            EXPECT_EQ(alert_log().back().number, c.message) << c.text;
        }
    }
    // Only the last case was accepted, so the stored distance is its 50 pixels.
    EXPECT_EQ(widen_distance(), 50 << 16);
}

}  // namespace
