/*
 * Drives the automatic painting commands directly, from menu items and from scripts, then compares
 * canvas pixels, undo records, alerts and recorded script bytes. The fixture's fresh() makes a
 * seeded document and sets the pen; keep_stroke() and make_source() then supply the stroke and the
 * clone source that a run draws from. The commands read global state such as current_picture,
 * clone_state() and current_method(), so tests set it just before a run and put back what would
 * disturb later steps. Runs that go on until a click need the click queued first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brush/stores/clone_source.h"
#include "brush/stroke/auto_painting.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "commands_fixture.h"
#include "pen_fixture.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/alerts.h"
#include "script/script_setup.h"
#include "script/session.h"
#include "selection/frisket.h"
#include "ui/current_document.h"

namespace {

using script_test::bytes;
using script_test::header;

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF;

// The text ends in a newline so that further commands can be appended, as fresh() does with
// start_random.
std::string new_picture_text(int w, int h) {
    return "new width " + std::to_string(w) + " height " + std::to_string(h) +
           " resolution   72.00000 width_unit 2 height_unit 2 resolution_unit 1 "
           "paper_color red 255 green 255 blue 255\n";
}

class auto_painting_test : public brush_script_fixture {
protected:
    // Owned by the fixture; clone_state().clone_source merely points at it.
    picture* source = nullptr;
    void SetUp() override {
        brush_script_fixture::SetUp();
        ASSERT_TRUE(alloc_script_work_buffer());  // where kept strokes live
        fresh(7);
        // The placement pattern: four spread points.
        const uint32_t xy[4][2] = {{0x20000000, 0x30000000}, {0xA0000000, 0x10000000}, {0x60000000, 0x90000000},
                                   {0xD0000000, 0xC0000000}};
        // A two-byte count, then 12 bytes for each point. Just the first 8 bytes, x and y, are
        // filled; the cleared handle leaves the other 4 zero.
        Handle h = NewHandleClear(2 + 12 * 4);
        const int16_t n = 4;
        std::memcpy(*h, &n, 2);
        for (int k = 0; k < 4; ++k) std::memcpy(*h + 2 + 12 * k, xy[k], 8);
        const int16_t saved = CurResFile();
        // AddResource adds to the current resource file, so library is made current for the call
        // and the earlier file is restored after it. The handle then belongs to the resource file
        // and is not disposed of here.
        UseResFile(library);
        AddResource(h, 0x50535432, 1, nullptr);
        UseResFile(saved);
        SysBeepCount();
    }
    void TearDown() override {
        // Cleared before the picture is freed, so the global state does not keep a pointer to it.
        clone_state().clone_source = nullptr;
        if (source) free_picture_record(source);
        source = nullptr;
        DisposePtr(script_setup().work_buffer);
        script_setup().work_buffer = nullptr;
        clear_stroke_buffer();
        brush_script_fixture::TearDown();
    }
    // A fresh 60 x 40 document with the random state `seed` and a red pixel pen.
    void fresh(int32_t seed) {
        ASSERT_TRUE(play_text(new_picture_text(60, 40) + "start_random " + std::to_string(seed) + "\n"));
        adopt_current_picture();
        brush_test::pixel_pen(1, kOne);
    }
    // Keeps a stroke of these points as the stroke record leaves it.
    static void keep_stroke(std::vector<stroke_point> pts) {
        // Starting from an empty buffer makes the new points replace the previous stroke. Centring
        // comes last because it needs the whole stroke.
        clear_stroke_buffer();
        for (const stroke_point& p : pts) append_stroke_buffer(p);
        center_stroke_buffer();
    }
    // Takes whole pixels and stores them in 16.16 fixed point: 20 becomes 0x140000.
    static stroke_point pt(int x, int y, uint32_t t) { return stroke_point{x * kOne, y * kOne, t, kOne, 0, 0}; }
    // Lists pixels whose colour differs from white, row by row. The top byte is masked off, so a
    // change to that byte alone does not count as paint.
    std::vector<std::pair<int, int>> painted() {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < current_picture->height; ++y)
            for (int x = 0; x < current_picture->width; ++x)
                if ((pixel(int16_t(x), int16_t(y)) & 0xFFFFFF) != kWhite) out.push_back({x, y});
        return out;
    }
    // Fills a picture 60 wide and 40 high, with `colour` in columns 0 to 29 and dark grey in the
    // rest. It also turns clone_aligned on, so a test that wants it off must clear it afterwards.
    void make_source(uint32_t colour) {
        if (source) free_picture_record(source);
        source = new_picture(40, 60);
        ASSERT_NE(source, nullptr);
        std::vector<uint32_t> row(60);
        for (int16_t y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) row[size_t(x)] = x < 30 ? colour : 0x202020;
            write_tile_row(&source->canvas, y, 0, 60, row.data());
        }
        clone_state().clone_source = source;
        clone_state().clone_aligned = 1;
    }
    // Queues a mouse-down event, so that it is already waiting when the run begins.
    static void click_pending() { PostEvent(1, 0); }
};

TEST_F(auto_painting_test, auto_playback_places_copies_in_the_rectangle) {
    keep_stroke({pt(20, 20, 1)});
    picture* p = current_picture;
    // Rect lists top, left, bottom, right, so {5, 30, 35, 30} below has left and right both at 30.
    Rect area;
    // A zero-width rectangle: every copy on its left edge.
    EXPECT_EQ(scatter_dabs_in_rect(p, p, Rect{5, 30, 35, 30}, &area, true, 6), 6u);
    const auto spots = painted();
    ASSERT_FALSE(spots.empty());
    // A one-point stroke drawn with a one-pixel pen stays in the column where it is placed.
    for (auto [x, y] : spots) EXPECT_EQ(x, 30);
    // The six copies share one undo record.
    EXPECT_EQ(list_count(&p->undo_list), 1);
    EXPECT_EQ(newest_undo_record(p)->command_id, 72);

    // Count 0 paints nothing but begins its undo record; the area is the rectangle grown by
    // the kept stroke's bounds (half-extent 5, rounded and one more) and one pixel.
    keep_stroke({pt(10, 20, 1), pt(20, 20, 2)});
    const std::vector<uint32_t> before = canvas();
    EXPECT_EQ(scatter_dabs_in_rect(p, p, Rect{10, 20, 30, 40}, &area, true, 0), 0u);
    EXPECT_EQ(canvas(), before);
    EXPECT_EQ(list_count(&p->undo_list), 2);
    // The stroke runs from x 10 to 20 on one row, so its half-extent is 5 across and 0 down. That
    // gives columns 13 to 47 and rows 8 to 32.
    EXPECT_EQ(area.left, 20 - 5 - 2);
    EXPECT_EQ(area.right, 40 + 5 + 2);
    EXPECT_EQ(area.top, 10 - 2);
    EXPECT_EQ(area.bottom, 30 + 2);
}

TEST_F(auto_painting_test, clone_brushes_need_their_offsets_fixed_first) {
    keep_stroke({pt(20, 20, 1)});
    make_source(0x0000FF);
    // Unaligned, with the first dab still to come, means the clone offsets are not fixed yet.
    // Together with a method that takes clone colour, this makes both commands refuse.
    clone_state().clone_aligned = 0;
    clone_state().clone_first_dab = 1;
    current_method().use_clone_color = 1;
    const uint32_t beeps = SysBeepCount();
    const std::vector<uint32_t> before = canvas();
    Rect area, changed;
    EXPECT_EQ(scatter_dabs_in_rect(current_picture, current_picture, Rect{5, 5, 30, 30}, &area, true, 4), 0u);
    EXPECT_EQ(do_auto_clone(Rect{5, 5, 30, 30}, &changed, true, 4), 0u);
    // One beep for each refused command. Unlike a run with count 0, a refusal does not begin an
    // undo record either.
    EXPECT_EQ(SysBeepCount(), beeps + 2);
    EXPECT_EQ(canvas(), before);
    EXPECT_EQ(list_count(&current_picture->undo_list), 0);
}

TEST_F(auto_painting_test, auto_clone_counts_clicks_and_clone_state) {
    Rect changed;
    // Limited with count 0: one dab.
    EXPECT_EQ(do_auto_clone(Rect{5, 5, 30, 50}, &changed, true, 0), 1u);
    EXPECT_EQ(painted().size(), 1u);
    EXPECT_EQ(newest_undo_record(current_picture)->command_id, 73);
    EXPECT_EQ(do_auto_clone(Rect{5, 5, 30, 50}, &changed, true, 25), 25u);
    // A click waiting before the run ends it after the first dab.
    click_pending();
    // With the limit flag false the run goes on until a click, so the event must be posted before
    // this call.
    EXPECT_EQ(do_auto_clone(Rect{5, 5, 30, 50}, &changed, false, 0), 1u);
    // A cloning method without a clone source leaves the clone state alone.
    current_method().method = 11;
    // Marker values: a run that set up cloning would change them.
    clone_state().clone_first_dab = 1;
    clone_state().clone_offset_h = 7;
    do_auto_clone(Rect{5, 5, 30, 50}, &changed, true, 3);
    EXPECT_EQ(clone_state().clone_first_dab, 1);
    EXPECT_EQ(clone_state().clone_offset_h, 7);
    // A wet method on a document without its wet layer: stop alert 51.
    current_method().method = 1;
    current_method().wet_method = 1;
    // Emptied so that the last alert found below comes from this run.
    alert_log_clear();
    EXPECT_EQ(do_auto_clone(Rect{5, 5, 30, 50}, &changed, true, 3), 0u);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 51);
    current_method().wet_method = 0;
}

TEST_F(auto_painting_test, a_rectangle_beyond_the_tile_pool_is_cut_into_cells) {
    // A small pool, and a wide picture whose tiles it cannot hold at once.
    clone_state().clone_source = nullptr;
    // The picture is dropped and its undo records freed while the tile manager is still up. The
    // smaller budget is set between shutdown and init, so that the new pool is made under it.
    current_picture = nullptr;
    free_picture_undo_records(document);
    shutdown_tile_manager();
    SetMemoryBudget(size_t(8) << 20);
    ASSERT_TRUE(init_tile_manager());
    const int32_t pool = tile_pool_state().pool_count;
    // Height comes first, then width. The width grows with the pool, 120 columns for each of pool
    // + 10 tiles, and is capped to fit int16_t: a pool of 100 gives 13200 columns, one of 257
    // would give 32040 and is cut to 32000.
    picture* wide = new_picture(240, int16_t(std::min(32000, 120 * (pool + 10))));
    ASSERT_NE(wide, nullptr);
    current_picture = wide;
    brush_test::pixel_pen(1, kOne);
    std::vector<uint32_t> row(size_t(wide->width), kWhite);
    // Every row is written white first, so that any other colour found later is a dab.
    for (int16_t y = 0; y < wide->height; ++y) write_tile_row(&wide->canvas, y, 0, wide->width, row.data());
    Rect changed;
    const uint32_t laid = do_auto_clone(Rect{0, 0, wide->height, wide->width}, &changed, true, 0);
    // Wide cells grow columns first; limited with count 0, one dab in each cell.
    EXPECT_GT(auto_painting().split_columns, 1);
    EXPECT_EQ(auto_painting().split_rows, 1);
    EXPECT_EQ(laid, uint32_t(auto_painting().split_columns));
    // The division rounds down, so leftover columns are counted in the last cell. With 13200
    // columns in 7 cells, cell is 1885 and x = 13195 gives 7, which the min below turns into 6.
    const int cell = wide->width / auto_painting().split_columns;
    std::vector<int> per_cell(size_t(auto_painting().split_columns), 0);
    for (int16_t y = 0; y < wide->height; ++y) {
        read_tile_row(&wide->canvas, y, 0, wide->width, row.data());
        for (int x = 0; x < wide->width; ++x)
            if ((row[size_t(x)] & 0xFFFFFF) != kWhite) ++per_cell[size_t(std::min(x / cell, int(per_cell.size()) - 1))];
    }
    for (int n : per_cell) EXPECT_EQ(n, 1);
    // The global pointer is cleared and the undo records freed before the picture goes; the
    // fixture's document is then put back for TearDown.
    current_picture = nullptr;
    free_picture_undo_records(wide);
    release_picture(wide);
    current_picture = document;
}

// A run from its menu item, stopped by a click where it runs until one, replays from its
// record into a fresh document with the same random state to the same canvas.
struct menu_run {
    int16_t menu, item;
    uint16_t code;
    bytes record;
    // False for a command that ends by itself; the others would keep painting without a click.
    bool needs_click;
};

TEST_F(auto_painting_test, menu_runs_record_and_replay_byte_for_byte) {
    bytes playback = header(72, 0, 12), clone = header(73, 0, 12);
    // The dab count as four bytes, high byte first. It is 1 because the waiting click stops each
    // run after its first dab. These bytes go with the length 12 in the header, where the record
    // without a count has 8.
    for (uint8_t b : {0, 0, 0, 1}) {
        playback.push_back(b);
        clone.push_back(b);
    }
    const menu_run runs[] = {{135, 3, 72, playback, true}, {172, 2, 73, clone, true}, {172, 3, 106, header(106, 0, 8), false}};
    for (const menu_run& run : runs) {
        SCOPED_TRACE(run.code);
        fresh(4242);
        keep_stroke({pt(10, 10, 1), pt(16, 12, 2)});
        make_source(0x0000FF);
        current_method().use_clone_color = 1;
        if (run.needs_click) click_pending();
        // The earlier session is finished and disposed of before another starts, so each record
        // holds one run alone.
        if (recording) {  // the last run's
            session_finish(recording);
            dispose_script_session(recording);
            recording = nullptr;
        }
        start_recording();
        // The menu number goes in the high 16 bits and the item in the low 16.
        do_menu_command((run.menu << 16) | run.item, 0);
        const bytes got = recorded();
        EXPECT_EQ(got, run.record);
        const std::vector<uint32_t> live = canvas();
        EXPECT_NE(painted().size(), 0u);
        // The document is new in each pass, so the run's own undo record must be the sole one.
        ASSERT_EQ(list_count(&current_picture->undo_list), 1);
        EXPECT_EQ(newest_undo_record(current_picture)->command_id, run.code);
        EXPECT_TRUE(current_picture->modified);

        // Same seed and same stroke as the live run; a different random state would place the dabs
        // elsewhere.
        fresh(4242);
        keep_stroke({pt(10, 10, 1), pt(16, 12, 2)});
        // The source picture from the live run still exists and is just pointed at again.
        clone_state().clone_source = source;
        play(got);
        EXPECT_EQ(canvas(), live);
    }
}

TEST_F(auto_painting_test, runs_cover_the_selection_or_the_whole_picture) {
    // A 4 x 4 selection in the far corner: a run over the selection paints only there (the
    // one-pixel pen reaching a pixel beyond it); one over the whole picture lays dabs beyond.
    enum { rect_selection, frisket_selection };
    struct {
        const char* name;
        int selection;
        uint8_t draw_mode;
        const char* played;  // else auto clone from menu 172
        // Whether dabs are expected beyond the corner. A rectangle limits menu and played runs,
        // except when draw mode is 1; a frisket selection limits the menu run but not the played
        // ones.
        bool whole;
    } cases[] = {
        {"menu, rectangle", rect_selection, 0, nullptr, false},
        {"menu, drawing limited by the frisket", rect_selection, 1, nullptr, true},
        {"menu, frisket selection", frisket_selection, 0, nullptr, false},
        {"played clone, rectangle", rect_selection, 0, "auto_clone 40\n", false},
        {"played clone, frisket selection", frisket_selection, 0, "auto_clone 40\n", true},
        {"played playback, frisket selection", frisket_selection, 0, "auto_playback 40\n", true},
    };
    const Rect corner{36, 56, 40, 60};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(99);
        keep_stroke({pt(10, 10, 1)});
        picture* p = current_picture;
        p->node.bounds = corner;
        frisket* f = nullptr;
        if (c.selection == rect_selection) {
            p->node.selected = 1;
            p->selection_floating = 0;
        } else {
            // The same square as `corner`, in fixed point and with x before y.
            const FixedPoint square[4] = {{56 * kOne, 36 * kOne}, {60 * kOne, 36 * kOne}, {60 * kOne, 40 * kOne}, {56 * kOne, 40 * kOne}};
            f = new_polygon_frisket(square, 4, frisket_in_mask);
            ASSERT_NE(f, nullptr);
            // Inserted before the list head, which is the tail of the circular list.
            list_insert(p->frisket_list.prev, &f->links);
            p->frisket_display_mode = 2;
        }
        p->frisket_draw_mode = c.draw_mode;
        if (c.played) {
            ASSERT_TRUE(play_text(c.played));
        } else {
            // The click leaves the menu run a single dab, so the case expecting paint outside
            // relies on seed 99 placing that dab off the 4 x 4 corner. Played runs lay 40.
            click_pending();
            do_menu_command((172 << 16) | 2, 0);
        }
        const auto dabs = painted();
        ASSERT_FALSE(dabs.empty());
        bool outside = false;
        // The corner touches the right and bottom edges, so paint can leave it just to the left or
        // above. With one pixel allowed for the pen, x below 55 or y below 35 counts as outside.
        for (const auto& [x, y] : dabs) outside |= x < corner.left - 1 || y < corner.top - 1;
        EXPECT_EQ(outside, c.whole);
        if (f) {
            // Unlinked before it is freed, so the picture's list does not keep a dead entry.
            list_remove(&f->links);
            dispose_frisket(f);
        }
        p->frisket_draw_mode = 0;
        p->frisket_display_mode = 0;
    }
}

TEST_F(auto_painting_test, the_blur_averages_over_its_disc) {
    picture* p = current_picture;
    std::vector<uint32_t> row(60, kWhite);
    for (int16_t y = 0; y < 40; ++y) write_tile_row(&p->canvas, y, 0, 60, row.data());
    // One pixel with top byte 245 among pixels where it is 0; the colour is white everywhere.
    uint32_t one = (245u << 24) | kWhite;
    write_tile_row(&p->canvas, 20, 30, 1, &one);
    ASSERT_TRUE(blur_top_byte_disc(p, Rect{0, 0, 40, 60}, 4.0, 1));
    auto top = [p](int x, int y) {
        uint32_t v = 0;
        read_tile_row(&p->canvas, int16_t(y), int16_t(x), 1, &v);
        return v >> 24;
    };
    // 245 over the disc's 49 pixels, rounded: 5 wherever the disc about a pixel holds it.
    const int half[9] = {0, 2, 3, 3, 4, 3, 3, 2, 0};
    // dx goes to 5, one past the widest row, to check that the blur ends there.
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -5; dx <= 5; ++dx)
            EXPECT_EQ(top(30 + dx, 20 + dy), std::abs(dx) <= half[dy + 4] ? 5u : 0u) << dx << "," << dy;
    EXPECT_EQ(top(30, 20) & 0, 0u);
    uint32_t colour = 0;
    read_tile_row(&p->canvas, 20, 30, 1, &colour);
    // The blur changes the top byte and leaves the colour as it was.
    EXPECT_EQ(colour & 0xFFFFFF, kWhite);
}

TEST_F(auto_painting_test, dab_directions_follow_the_first_contrast) {
    picture* p = current_picture;
    // Puts f(x, y) in the top byte over white. Values above 255 lose their high bits: 10 * x wraps
    // at x = 26, but from there to x = 51 it climbs unbroken from 4 to 254, which covers the
    // middle where the direction is taken.
    auto fill_top = [p](auto f) {
        std::vector<uint32_t> row(60);
        for (int16_t y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) row[size_t(x)] = (uint32_t(f(x, y)) << 24) | kWhite;
            write_tile_row(&p->canvas, y, 0, 60, row.data());
        }
    };
    const Rect all{0, 0, 40, 60};
    fill_top([](int, int) { return 128; });  // flat
    // No contrast in either direction gives 0.
    EXPECT_EQ(auto_dab_direction(p, all, 0.5, 0.5), 0.0);
    // Brighter to the right: up 0, right 20 at d = 2, so the direction is 0.5 - atan2(0, 20) / pi.
    fill_top([](int x, int) { return 10 * x; });
    EXPECT_DOUBLE_EQ(auto_dab_direction(p, all, 0.5, 0.5), 0.5);
    // Brighter upwards: up 20, right 0: 0.5 - atan2(20, 0) / pi = 0.
    fill_top([](int, int y) { return 200 - 5 * y; });
    EXPECT_DOUBLE_EQ(auto_dab_direction(p, all, 0.5, 0.5), 0.0);
    fill_top([](int, int y) { return 5 * y; });
    // Brighter downwards makes up negative: atan2 gives -pi / 2, so the result is 0.5 + 0.5 = 1.
    EXPECT_DOUBLE_EQ(auto_dab_direction(p, all, 0.5, 0.5), 1.0);
    // Under 6 pixels wide no distance is tried.
    fill_top([](int x, int) { return 40 * x; });
    // Columns 20 to 24 are 5 pixels wide, so even this steep ramp gives the same 0 as a flat area.
    EXPECT_EQ(auto_dab_direction(p, Rect{0, 20, 40, 25}, 0.5, 0.5), 0.0);
}

TEST_F(auto_painting_test, a_played_auto_playback_count_stops_at_a_click) {
    keep_stroke({pt(20, 20, 1)});
    bool ok = false;
    const bytes five = compile("auto_playback 5\n", &ok);
    ASSERT_TRUE(ok);
    click_pending();
    start_recording();
    play(five);
    // The script asked for 5, but the record holds the count actually laid, 1, so replaying it
    // repeats the shortened run.
    bytes want = header(72, 0, 12);
    for (uint8_t b : {0, 0, 0, 1}) want.push_back(b);
    EXPECT_EQ(recorded(), want);
    EXPECT_EQ(painted().size(), 1u);
}

TEST_F(auto_painting_test, automatic_painting_keeps_mask_bytes_and_reports_its_failures) {
    picture* p = current_picture;
    std::vector<uint32_t> row(60);
    for (int16_t y = 0; y < 40; ++y) {
        // The top byte differs between neighbours and peaks at 3 * 59 + 39 = 216, so a dab that
        // overwrote it would show up in the comparison below.
        for (int x = 0; x < 60; ++x) row[size_t(x)] = (uint32_t((3 * x + y) & 0xFF) << 24) | kWhite;
        write_tile_row(&p->canvas, y, 0, 60, row.data());
    }
    // Without a clone source nothing is painted, yet the command records and marks the document.
    start_recording();
    const std::vector<uint32_t> before = canvas();
    // Having no source is not a failure: the command still returns true.
    EXPECT_TRUE(do_auto_mardel());
    EXPECT_EQ(canvas(), before);
    EXPECT_EQ(recorded(), header(106, 0, 8));
    EXPECT_TRUE(p->modified);

    make_source(0x0000FF);
    current_method().use_clone_color = 1;
    ASSERT_TRUE(do_auto_mardel());
    const std::vector<uint32_t> after = canvas();
    EXPECT_NE(after, before);
    // Colours may change, but each pixel must keep its own top byte.
    for (size_t k = 0; k < after.size(); ++k) ASSERT_EQ(after[k] >> 24, before[k] >> 24) << k;

    // A pen of no thinness lays no dab.
    const Fixed thinness = current_pen().thinness;
    current_pen().thinness = 0;
    // Taken again here because the run above has already painted the canvas.
    const std::vector<uint32_t> unthin = canvas();
    ASSERT_TRUE(do_auto_mardel());
    EXPECT_EQ(canvas(), unthin);
    current_pen().thinness = thinness;

    // A wet method: message 215.
    current_method().wet_method = 1;
    alert_log_clear();
    do_auto_mardel();
    EXPECT_TRUE(saw_message(215));
    current_method().wet_method = 0;

    // Cancelled: the picture as it was, nothing recorded, no undo step left.
    const int undo_before = list_count(&p->undo_list);
    const std::vector<uint32_t> at_cancel = canvas();
    // A probe that returns true acts as a held Command-period and cancels the run. It is removed
    // right after the call, or later commands would be cancelled as well.
    set_command_period_probe([] { return true; });
    // The recording begun at the top of the test is still open, so the cancelled run is checked by
    // size: it must add no bytes.
    const size_t recorded_before = recorded().size();
    EXPECT_FALSE(do_auto_mardel());
    set_command_period_probe(nullptr);
    EXPECT_EQ(canvas(), at_cancel);
    EXPECT_EQ(recorded().size(), recorded_before);
    EXPECT_EQ(list_count(&p->undo_list), undo_before);
}

}  // namespace
