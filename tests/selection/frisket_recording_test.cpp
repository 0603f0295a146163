// Friskets in a running document window: the untangle and point-marking keys, freehand
// capture into the scratch frisket, and the frisket_selection records that frisket changes
// leave, played back into a fresh picture.
#include <cstring>
#include <memory>
#include <vector>

#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/testing/test_interface.h"
#include "script/playback.h"
#include "script/registry.h"
#include "script/session.h"
#include "selection/frisket_hits.h"
#include "selection/frisket_services.h"
#include "selection/selection_fixture.h"
#include "selection/selection_setup.h"
#include "selection/window_presses.h"
#include "shape/shape_buffers.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/commands/tool_selection.h"
#include "shell/document_window_fixture.h"
#include "shell/windows/document_clicks.h"
#include "support/script_text.h"

namespace {

using bytes = std::vector<uint8_t>;
using selection_test::at_pixel;
using selection_test::mask_at;

// Shared by the tests below: open() puts one grey picture in a real window, key() hands key-downs
// straight to handle_key_down, and masks() and outline() copy the result into vectors, so that
// states before and after a command, or of two pictures, can be compared.
class frisket_window : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        // Clicks, tool choice and key state live outside the fixture, so without these resets an
        // earlier test's tool or maintenance-keys switch would carry over.
        reset_document_clicks();
        reset_tool_selection();
        reset_key_commands();
        ASSERT_TRUE(alloc_flatten_buffers());
        register_script_commands();
    }
    void TearDown() override {
        // The recorder goes first, while the session list and the document still exist; a test
        // that stops at a failed ASSERT leaves it set.
        recorder.reset();
        reset_session_list();
        reset_tool_selection();
        reset_selection_setup();
        reset_key_commands();
        document_fixture::TearDown();
        reset_shape_buffers();
    }
    // Width comes first here, but height first in new_picture and top, left, bottom, right in
    // Rect: open(100, 80) is 100 across and 80 down.
    picture* open(int16_t width, int16_t height) {
        picture* p = new_picture(height, width);
        EXPECT_NE(p, nullptr);
        p->whole_rect = Rect{0, 0, height, width};
        selection_test::fill_canvas(p, 0xFF808080u);
        EXPECT_TRUE(open_document_window(p));
        w = p->port;
        run_updates();
        return p;
    }
    static void key(uint8_t ch, uint16_t modifiers = 0) {
        EventRecord e{};
        e.what = keyDown;
        e.message = ch;
        e.modifiers = modifiers;
        handle_key_down(&e);
    }
    // Rows follow one another from the top, so pixel (x, y) is at y * width + x: (45, 15) of a
    // picture 100 wide is entry 1545.
    static std::vector<uint8_t> masks(picture* p) {
        std::vector<uint8_t> m;
        for (int16_t y = 0; y < p->height; ++y)
            for (int16_t x = 0; x < p->width; ++x) m.push_back(mask_at(p, x, y));
        return m;
    }
    // Gives one entry more than point_count, because the first point is stored again at the end to
    // close the outline; a frisket without points gives an empty vector.
    static std::vector<FixedPoint> outline(const frisket* f) {
        const FixedPoint* p = frisket_points(f);
        return p ? std::vector<FixedPoint>(p, p + f->point_count + 1) : std::vector<FixedPoint>{};
    }
    void start_recording() { recorder = std::make_unique<test_support::recorded_script>(); }
    bytes recorded() { return recorder ? recorder->take() : bytes{}; }
    uint32_t window_pixel(Point p) const { return ui_test::window_pixel(w, p) & 0xFFFFFF; }

    WindowPtr w = nullptr;
    std::unique_ptr<test_support::recorded_script> recorder;
};

// The bow's edges cross at about (36.7, 16.7), so what stays is the triangle of (10,10), that
// crossing and (10,30): three points where there were four.
TEST_F(frisket_window, CommandShiftTUntanglesTheSelectedFrisketsWithUndoAndARecord) {
    picture* p = open(100, 80);
    // Edges 0 and 2 cross; the small loop through (50,20), (50,10) goes.
    frisket* bow = selection_test::polygon({10, 10, 50, 20, 50, 10, 10, 30}, frisket_in_mask | frisket_selected);
    selection_test::append(&p->frisket_list, bow);
    // Rendered by hand so that before shows both loops masked; the undo at the end is measured
    // against it.
    rerender_frisket_mask();
    const std::vector<uint8_t> before = masks(p);
    const std::vector<FixedPoint> points_before = outline(bow);
    start_recording();
    key('T', cmdKey | shiftKey);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(as_frisket(p->frisket_list.next)->point_count, 3);
    EXPECT_NE(masks(p), before);
    EXPECT_EQ(mask_at(p, 45, 15), 255);  // inside the removed loop
    EXPECT_EQ(mask_at(p, 15, 20), 0);
    const std::vector<bytes> records = test_support::records_with_id(recorded(), 26);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][3], 0x00);
    EXPECT_EQ(records[0][2], 0x01);  // create_undo
    // Undoes the untangling. The frisket is then fetched from the list again, since bow need not
    // be the record that the list holds by now.
    do_menu_command(pack_menu_choice(187, 1), 0);
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    const std::vector<FixedPoint> points_after = outline(as_frisket(p->frisket_list.next));
    // The sizes must agree before memcmp, which reads 8 bytes a point from both: 5 points with the
    // closing one, 40 bytes.
    ASSERT_EQ(points_after.size(), points_before.size());
    EXPECT_EQ(std::memcmp(points_after.data(), points_before.data(), points_before.size() * 8), 0);
    EXPECT_EQ(masks(p), before);
}

TEST_F(frisket_window, CommandShiftYMarksThePointsOnlyWithTheMaintenanceKeys) {
    picture* p = open(100, 80);
    selection_test::append(&p->frisket_list,
                           selection_test::rectangle(20, 20, 40, 40, frisket_in_mask | frisket_selected));
    selection_test::append(&p->frisket_list, selection_test::rectangle(60, 20, 80, 40, frisket_in_mask));
    run_updates();
    const Point corner = at_pixel(20, 20), unselected = at_pixel(60, 20);
    const uint32_t plain = window_pixel(corner);
    ASSERT_NE(plain, 0xFF0000u);
    key('Y', cmdKey | shiftKey);
    EXPECT_EQ(window_pixel(corner), plain);
    key(27);  // the maintenance keys on
    ASSERT_EQ(key_commands().maintenance_keys, 1);
    key('Y', cmdKey | shiftKey);
    // The mark is a 3 by 3 square centred on the corner, so the pixel two rows down is outside it.
    for (int dv = -1; dv <= 1; ++dv)
        for (int dh = -1; dh <= 1; ++dh)
            EXPECT_EQ(window_pixel(Point{int16_t(corner.v + dv), int16_t(corner.h + dh)}), 0xFF0000u) << dv << dh;
    EXPECT_NE(window_pixel(Point{int16_t(corner.v + 2), int16_t(corner.h)}), 0xFF0000u);
    EXPECT_NE(window_pixel(unselected), 0xFF0000u);
}

TEST_F(frisket_window, FreehandCaptureKeepsTwelveHundredFiftyPointsWithTheirValues) {
    picture* p = open(200, 150);
    init_frisket_tool();
    frisket* scratch = selection_setup().scratch_frisket;
    ASSERT_NE(scratch, nullptr);
    EXPECT_GT(scratch->name[0], 0);
    // Takes h before v, the reverse of Point: window_fixed(120, 20) is Point{20, 120}.
    auto window_fixed = [](int16_t h, int16_t v) { return FixedPoint{Fixed(h) << 16, Fixed(v) << 16}; };
    begin_scratch_outline(window_fixed(20, 20), 7);
    // The first line runs from (20,20) to (120,20): its middle flips.
    const uint32_t middle_before = window_pixel(Point{20, 70});
    extend_scratch_outline(window_fixed(120, 20), 8);
    EXPECT_NE(window_pixel(Point{20, 70}), middle_before);
    // Adds points 2 to 1249, which with the two above makes 1,250. Each carries its index as its
    // value, and h stays within 120 to 126, v within 22 to 26.
    for (int i = 2; i < 1250; ++i) extend_scratch_outline(window_fixed(int16_t(120 + i % 7), int16_t(22 + i % 5)), i);
    EXPECT_EQ(scratch->point_count, 1250);
    const auto* values = reinterpret_cast<const int32_t*>(*selection_setup().scratch_values);
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[1], 8);
    EXPECT_EQ(values[1249], 1249);
    FixedPoint first, far;
    window_to_image_fixed(p, window_fixed(20, 20), &first);
    window_to_image_fixed(p, window_fixed(120, 20), &far);
    EXPECT_EQ(scratch->bounds.left, first.x);
    // Point 6 is the first with i % 7 == 6, at h 126, so no point of the zigzag lies further
    // right.
    EXPECT_EQ(scratch->bounds.right, std::max(far.x, frisket_points(scratch)[6].x));
    // The 1,251st point: not stored, not drawn.
    const FixedPoint last = frisket_points(scratch)[1249];
    const LongRect bounds = scratch->bounds;
    // This is the spot where the refused point would end its line. At v 100 it would also stretch
    // the bounds, as the stored points reach only v 26.
    const uint32_t away = window_pixel(Point{100, 30});
    extend_scratch_outline(window_fixed(30, 100), 99);
    EXPECT_EQ(scratch->point_count, 1250);
    EXPECT_EQ(frisket_points(scratch)[1249].x, last.x);
    EXPECT_EQ(scratch->bounds.bottom, bounds.bottom);
    EXPECT_EQ(window_pixel(Point{100, 30}), away);
    EXPECT_EQ(window_pixel(Point{60, 75}), window_pixel(Point{61, 75}));  // nothing on the way there
}

// Each change gets a recording of its own, so a count of one means one record for that change, not
// a sum over several.
TEST_F(frisket_window, EveryFrisketChangeRecordsOneSelectionThatPlaysBackTheSame) {
    picture* p = open(160, 120);
    start_recording();
    set_current_tool(6);
    set_tool6_variant(1);
    selection_test::drag_in(w, at_pixel(10, 10), {at_pixel(70, 60)});
    ASSERT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(test_support::records_with_id(recorded(), 26).size(), 1u);

    start_recording();
    set_current_tool(tool_brush);
    key(29);  // right arrow
    EXPECT_EQ(test_support::records_with_id(recorded(), 26).size(), 1u);

    start_recording();
    set_current_tool(tool_layer);
    set_tool7_variant(1);
    do_menu_command(pack_menu_choice(187, 11), 0);
    const bytes last = recorded();
    const std::vector<bytes> records = test_support::records_with_id(last, 26);
    ASSERT_EQ(records.size(), 1u);
    const std::vector<uint8_t> mask_there = masks(p);
    const std::vector<FixedPoint> outline_there = outline(as_frisket(p->frisket_list.next));

    // The last record holds the whole set: played into a fresh picture it gives the same.
    picture* fresh = new_picture(p->height, p->width);
    ASSERT_NE(fresh, nullptr);
    fresh->whole_rect = Rect{0, 0, p->height, p->width};
    selection_test::fill_canvas(fresh, 0xFF808080u);
    // Playback acts on the current picture, so the switch must come before the session starts.
    current_picture = fresh;
    script_session* s = open_memory_session(records[0].data(), uint32_t(records[0].size()));
    ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
    // Playback advances a step at a time; the limit of 20 keeps one that never ends from hanging
    // the test.
    for (int i = 0; i < 20 && playback().active; ++i) playback_idle_step();
    ASSERT_EQ(list_count(&fresh->frisket_list), 1);
    const std::vector<FixedPoint> outline_here = outline(as_frisket(fresh->frisket_list.next));
    ASSERT_EQ(outline_here.size(), outline_there.size());
    EXPECT_EQ(std::memcmp(outline_here.data(), outline_there.data(), outline_there.size() * 8), 0);
    EXPECT_EQ(masks(fresh), mask_there);
    // The fresh picture has no window, so the test frees it itself, undo records first.
    free_picture_undo_records(fresh);
    release_picture(fresh);
    current_picture = p;
}

}  // namespace
