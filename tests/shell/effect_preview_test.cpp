// The effect preview in a test dialog whose loop hands every event to the shared dialog
// filter: the shown part of the area, white beyond it, panning with the hand cursor, the grey
// frame while off, and the mask as grey levels.
#include "effects/effect_preview.h"

#include <vector>

#include "document_window_fixture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "shell/startup/startup.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr Rect frame{10, 10, 110, 110};  // 100 x 100 in the dialog

class shell_effect_preview : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_startup();
        for (int i = 0; i < startup_cursor_count; ++i)
            if (startup_cursor_ids[i] == 205) hand = startup().cursors[i] = load_cursor(205);
        ASSERT_NE(hand, nullptr);
        std::vector<uint8_t> ditl = {0, 0, 0, 0, 0, 0, 0, 130, 0, 10, 0, 150, 0, 60, 4, 2, 'O', 'K'};
        Handle items = nullptr;
        ASSERT_EQ(PtrToHand(ditl.data(), &items, Size(ditl.size())), noErr);
        Rect box{100, 100, 260, 240};
        const unsigned char title[] = {0};
        dialog = NewDialog(nullptr, &box, title, true, dBoxProc, kFirstWindowOfClass, false, 0, items);
        DisposeHandle(items);
        ASSERT_NE(dialog, nullptr);
        cursors::set_observer([this](const cursors::Shown& s) { shown.push_back(s.source); });
    }
    void TearDown() override {
        cursors::set_observer(nullptr);
        reset_preview();
        if (dialog) DisposeDialog(dialog);
        for (picture* p : made) {
            if (current_picture == p) current_picture = nullptr;
            release_picture(p);
        }
        reset_startup();
        document_fixture::TearDown();
    }

    // A picture whose pixel (x, y) is pixel_at(x, y).
    picture* make(int16_t height, int16_t width) {
        picture* p = new_picture(height, width);
        made.push_back(p);
        std::vector<uint32_t> line(static_cast<size_t>(width));
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) line[size_t(x)] = pixel_at(x, y);
            write_tile_row(&p->canvas, y, 0, width, line.data());
        }
        return p;
    }
    static uint32_t pixel_at(int x, int y) { return uint32_t(x) << 12 | uint32_t(y) | uint32_t(x + y) << 24; }

    // The dialog's loop: every waiting event through the shared filter.
    void run_dialog_loop() {
        EventRecord e{};
        for (int i = 0; i < 100 && GetNextEvent(everyEvent, &e); ++i) standard_dialog_filter(&e, dialog, 1, nullptr);
    }
    // A press at `from`, a move to `to` and the release there, through the dialog's loop.
    void drag(Point from, Point to) {
        ui_test::press(global(from));
        ui_test::move(global(to));
        ui_test::release(global(to));
        run_dialog_loop();
    }
    Point global(Point local) const {
        SetPort(dialog);
        LocalToGlobal(&local);
        return local;
    }
    uint32_t work(int x, int y) const {
        const preview_state& s = preview();
        return reinterpret_cast<uint32_t*>((*s.work)->baseAddr + y * row_bytes_of(**s.work))[x];
    }
    uint32_t display(int x, int y) const {
        const preview_state& s = preview();
        return reinterpret_cast<uint32_t*>((*s.display)->baseAddr + y * row_bytes_of(**s.display))[x];
    }

    DialogPtr dialog = nullptr;
    CursHandle hand = nullptr;
    std::vector<picture*> made;
    std::vector<const void*> shown;
};

TEST_F(shell_effect_preview, TheAreaIsCentredAndASmallerOneShowsAtTheTopLeft) {
    picture* p = make(50, 300);
    current_picture = p;
    Rect area{0, 0, 50, 300};
    ASSERT_TRUE(preview_begin(dialog, p, &area, &frame));
    EXPECT_EQ(preview().offset_h, 100);  // (300 - 100) / 2
    EXPECT_EQ(preview().offset_v, 0);    // the area is lower than the frame
    uint32_t* work_pixels = preview_fetch_source();
    ASSERT_NE(work_pixels, nullptr);
    EXPECT_EQ(preview().work_row_width, 100);
    EXPECT_EQ(work(0, 0), pixel_at(100, 0) & 0xFFFFFF);
    EXPECT_EQ(work(99, 49), pixel_at(199, 49) & 0xFFFFFF);
    EXPECT_EQ(work(0, 50), preview_white);
    EXPECT_EQ(work(99, 99), preview_white);

    Rect small{5, 7, 35, 47};  // 30 high, 40 wide
    ASSERT_TRUE(preview_begin(dialog, p, &small, &frame));
    EXPECT_EQ(preview().offset_h, 0);
    work_pixels = preview_fetch_source();
    EXPECT_EQ(work(0, 0), pixel_at(7, 5) & 0xFFFFFF);
    EXPECT_EQ(work(39, 29), pixel_at(46, 34) & 0xFFFFFF);
    EXPECT_EQ(work(40, 0), preview_white);
    EXPECT_EQ(work(0, 30), preview_white);
    // The computed rows stop at 10: the rest is white, and the frame shows the result.
    for (int x = 0; x < 100; ++x) work_pixels[x] = 0x123456;
    preview_finish_result(work_pixels, 10);
    EXPECT_EQ(display(5, 0), 0x123456u);
    EXPECT_EQ(display(5, 9), pixel_at(12, 14) & 0xFFFFFF);
    EXPECT_EQ(display(5, 10), preview_white);
    preview_draw();
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{int16_t(frame.top + 3), int16_t(frame.left + 2)}),
              pixel_at(9, 8) & 0xFFFFFF);
}

TEST_F(shell_effect_preview, ADragPansWithTheHandAndStaysInsideTheArea) {
    picture* p = make(300, 300);
    current_picture = p;
    Rect area{0, 0, 300, 300};
    ASSERT_TRUE(preview_begin(dialog, p, &area, &frame));
    ASSERT_EQ(preview().offset_h, 100);
    // Moving the mouse 40 left and 30 down shows what lies 40 right and 30 up.
    drag(Point{60, 60}, Point{90, 20});
    EXPECT_EQ(preview().offset_h, 140);
    EXPECT_EQ(preview().offset_v, 70);
    EXPECT_EQ(display(0, 0), pixel_at(140, 70) & 0xFFFFFF);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), static_cast<const void*>(*hand));
    EXPECT_EQ(shown.back(), static_cast<const void*>(&kArrowCursor));
    // Far past the edges: the shown rectangle stops at the area's right and bottom, then at
    // its left and top.
    for (Point to : {Point{-400, -400}, Point{500, 500}}) {
        drag(Point{60, 60}, to);
        Rect shown_rect;
        ASSERT_EQ(preview_source_rect(&shown_rect), p);
        EXPECT_GE(shown_rect.left, 0);
        EXPECT_GE(shown_rect.top, 0);
        EXPECT_LE(shown_rect.right, 300);
        EXPECT_LE(shown_rect.bottom, 300);
        EXPECT_EQ(shown_rect.right - shown_rect.left, 100);
    }
    EXPECT_EQ(preview().offset_h, 0);
    EXPECT_EQ(preview().offset_v, 0);
    // A press outside the frame pans nothing.
    drag(Point{130, 60}, Point{140, 10});
    EXPECT_EQ(preview().offset_h, 0);
}

TEST_F(shell_effect_preview, TheCursorIsTheHandOverTheFrame) {
    picture* p = make(10, 10);
    Rect area{0, 0, 10, 10};
    ASSERT_TRUE(preview_begin(dialog, p, &area, &frame));
    EventRecord e{};
    e.what = nullEvent;
    e.where = global(Point{50, 50});
    standard_dialog_filter(&e, dialog, 1, nullptr);
    EXPECT_EQ(cursors::current().source, static_cast<const void*>(*hand));
    e.where = global(Point{130, 50});
    standard_dialog_filter(&e, dialog, 1, nullptr);
    EXPECT_EQ(cursors::current().source, static_cast<const void*>(&kArrowCursor));
}

TEST_F(shell_effect_preview, OffItFetchesNothingAndDrawsGrey) {
    Rect area{0, 0, 300, 300};
    ASSERT_TRUE(preview_begin(dialog, nullptr, &area, &frame));
    EXPECT_FALSE(preview_on());
    EXPECT_EQ(preview_fetch_source(), nullptr);
    Rect r;
    EXPECT_EQ(preview_source_rect(&r), nullptr);
    preview_draw();
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{50, 50}), preview_grey);
    // Cursor and drag leave everything alone.
    SetCursor(&kArrowCursor);
    shown.clear();
    drag(Point{60, 60}, Point{90, 20});
    EXPECT_EQ(preview().offset_h, 100);
    for (const void* s : shown) EXPECT_NE(s, static_cast<const void*>(*hand));
    preview_invalidate();
    preview_end();
    EXPECT_FALSE(preview_on());
    // A blank preview paints grey too.
    picture* p = make(10, 10);
    ASSERT_TRUE(preview_begin(dialog, p, &area, &frame));
    preview_set_blank(true);
    preview_draw();
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{50, 50}), preview_grey);
}

TEST_F(shell_effect_preview, AnActiveMaskShowsAsGreyLevels) {
    picture* p = make(20, 20);
    p->mask_view = 1;
    current_picture = p;
    Rect area{0, 0, 20, 20};
    ASSERT_TRUE(preview_begin(dialog, p, &area, &frame));
    preview_fetch_source();
    EXPECT_EQ(work(3, 4), ((pixel_at(3, 4) >> 24) & 0xFF) * 0x010101u);
    EXPECT_EQ(work(19, 19), 38u * 0x010101u);
    EXPECT_EQ(work(20, 0), preview_white);
}

TEST_F(shell_effect_preview, NoMemoryTurnsThePreviewOff) {
    picture* p = make(10, 10);
    Rect area{0, 0, 10, 10}, huge{0, 0, 4000, 4000};
    size_t budget = GetMemoryBudget();
    SetMemoryBudget(MemoryInUse() + 100000);
    EXPECT_FALSE(preview_begin(dialog, p, &area, &huge));
    SetMemoryBudget(budget);
    EXPECT_FALSE(preview_on());
    EXPECT_EQ(preview().display, nullptr);
    EXPECT_EQ(preview().work, nullptr);
}

}  // namespace

namespace {

TEST_F(shell_effect_preview, AFloatersResultShowsAmongTheLayers) {
    picture* doc = make(30, 30);
    current_picture = doc;
    // The previewed floater at (5, 5), and one above it over its corner at (8, 8).
    picture* f = new_picture(10, 10);
    picture* above = new_picture(4, 4);
    ASSERT_TRUE(f && above);
    std::vector<uint32_t> red(10, 0x00AA0000u), blue(4, 0x000000FFu);
    for (int16_t y = 0; y < 10; ++y) write_tile_row(&f->canvas, y, 0, 10, red.data());
    for (int16_t y = 0; y < 4; ++y) write_tile_row(&above->canvas, y, 0, 4, blue.data());
    f->node.bounds = Rect{5, 5, 15, 15};
    above->node.bounds = Rect{8, 8, 12, 12};
    f->opacity = above->opacity = 0xFFFF;
    list_insert(doc->node.children.prev, &f->node.links);
    list_insert(doc->node.children.prev, &above->node.links);
    doc->current_cruiser = &f->node;
    Rect area{0, 0, 10, 10};
    ASSERT_TRUE(preview_begin(dialog, f, &area, &frame));
    uint32_t* buffer = preview_fetch_source();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(work(0, 0), 0xAA0000u);
    // The effect's result: every shown pixel of the floater turned green.
    const int16_t width = preview().work_row_width;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) buffer[y * width + x] = 0x0000FF00u;
    preview_finish_result(buffer, 10);
    EXPECT_EQ(display(0, 0), 0x00FF00u);
    EXPECT_EQ(display(4, 4), 0x0000FFu);  // the layer above still covers it
    EXPECT_EQ(display(9, 9), 0x00FF00u);
    EXPECT_EQ(display(10, 0), preview_white);  // beyond the area
    list_remove(&f->node.links);
    list_remove(&above->node.links);
    doc->current_cruiser = nullptr;
    dispose_cruiser(&f->node);
    dispose_cruiser(&above->node);
}

}  // namespace
