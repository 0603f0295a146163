// Where the palettes stand for a new user and stay while they are used: the first start, Reset
// Palettes, drawers opening, pages torn off, a palette growing with its tool, the documents and
// the movie palette opening beside them. Driven as a user drives the program, on the screens
// it is used on.
#include "shell/startup_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "colour/colour_set_window.h"
#include "document/movie/frame_stack.h"
#include "document/movie/frame_stack_palette.h"
#include "palette/model/palette_locations.h"
#include "palette/palette_presses.h"
#include "palette/runtime/palette_windows.h"
#include "platform/core/rects.h"
#include "platform/draw/text.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/windows/window_frames.h"
#include "shell/commands/tool_selection.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "shell/windows/palette_layout.h"

namespace {

using namespace startup_test;

Rect structure_of(WindowPtr w) { return (**peek(w)->strucRgn).rgnBBox; }

std::string title_of(WindowPtr w) { return std::string(reinterpret_cast<const char*>(peek(w)->title + 1), peek(w)->title[0]); }

class shell_palette_layout : public startup_fixture {
protected:
    // The program started afresh on a screen of this size (the home folder as it is).
    void start_on(int width, int height) {
        reset_all();
        ui_test::stop();
        ASSERT_TRUE(ui_test::start(width, height));
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        ASSERT_TRUE(start_program());
        screen = Rect{GetMBarHeight(), 0, int16_t(height), int16_t(width)};
    }
    static void run() {
        for (int i = 0; i < 5; ++i) event_loop_pass();
    }
    static bool checked(int16_t item) {
        int16_t mark = 0;
        GetItemMark(GetMHandle(185), item, &mark);
        return mark != 0;
    }
    // Every shown floating window lies on the screen below the menu bar, and no two meet.
    void expect_clear_layout(const std::string& when) const {
        SCOPED_TRACE(when);
        std::vector<std::pair<std::string, Rect>> shown;
        for (window_object* o = window_list->next; o != window_list; o = o->next)
            if (is_window_kind(o, kind_floating) && o->window && peek(o->window)->visible)
                shown.emplace_back(title_of(o->window), structure_of(o->window));
        ASSERT_FALSE(shown.empty());
        for (size_t i = 0; i < shown.size(); ++i) {
            const Rect& r = shown[i].second;
            EXPECT_TRUE(r.top >= screen.top && r.left >= screen.left && r.bottom <= screen.bottom && r.right <= screen.right)
                << shown[i].first << " at " << r.top << "," << r.left << "," << r.bottom << "," << r.right;
            for (size_t j = i + 1; j < shown.size(); ++j) {
                Rect common;
                EXPECT_FALSE(SectRect(&r, &shown[j].second, &common)) << shown[i].first << " meets " << shown[j].first;
            }
        }
    }
    static void expect_clear_of_palettes(WindowPtr w, const char* what) {
        const Rect me = structure_of(w);
        for (const Rect& r : shown_floating_rects(w)) {
            Rect common;
            EXPECT_FALSE(SectRect(&me, &r, &common)) << what << " meets a palette at " << r.top << "," << r.left;
        }
    }

    Rect screen{};
};

// A new user's first start: every palette shows, readable, on the screen and clear of the
// others, and a new picture's window opens beside them, on both screens the program is used on.
TEST_F(shell_palette_layout, the_palettes_stand_clear_of_one_another_at_first_start) {
    for (auto [width, height] : {std::pair{1280, 1024}, std::pair{1600, 1200}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        start_on(width, height);
        EXPECT_FALSE(startup().palette_locations_stored);  // places are kept for each screen size
        for (int n = 1; n <= 7; ++n) {
            palette_record* p = palette_table_entry(n);
            ASSERT_NE(p, nullptr) << n;
            EXPECT_TRUE(peek(p->window)->visible) << n;
            // The title is whole between the boxes of its bar.
            SetPort(p->window);
            TextFont(0);
            TextSize(9);
            const Rect room = wm::title_room(peek(p->window));
            EXPECT_LE(StringWidth(peek(p->window)->title), room.right - room.left) << title_of(p->window);
        }
        // Every palette has its Window menu item, checked.
        for (int16_t item : {8, 9, 10, 11, 12, 14, 15}) EXPECT_TRUE(checked(item)) << item;
        expect_clear_layout("first start");
        ASSERT_TRUE(create_new_picture(640, 480, 72.0, 1, 1, 1, 0xFFFFFF));
        run();
        expect_clear_of_palettes(current_picture->port, "the document window");
        close_open_documents();
    }
}

// Shown maximised, the main window grows before the program waits for its first event: the
// palettes are laid out on the screen it grew to, the controls palette on its bottom edge.
TEST_F(shell_palette_layout, the_first_start_lays_out_on_the_size_the_main_window_is_shown_at) {
    reset_all();
    ui_test::stop();
    ASSERT_TRUE(ui_test::start(1280, 800));
    host::resize_client(1280, 1024);
    const Rect placed{0, 0, 1100, 1280};
    host::show_main_window(&placed);
    SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
    ASSERT_TRUE(start_program());
    run();
    const int16_t grown = screen::height();
    ASSERT_GT(grown, 1000);
    screen = Rect{GetMBarHeight(), 0, grown, 1280};
    EXPECT_EQ(structure_of(palette_table_entry(5)->window).bottom, grown - 4);
    expect_clear_layout("the main window grown");
}

// Reset Palettes lays everything out again, shows what was showing (the brush controls too)
// and brings back the standard palettes a user had closed.
TEST_F(shell_palette_layout, reset_palettes_lays_them_out_again_and_keeps_what_was_showing) {
    start_on(1280, 1024);
    MoveWindow(palette_table_entry(7)->window, 300, 300, false);  // the advanced controls over the brushes
    MoveWindow(palette_table_entry(2)->window, 320, 320, false);
    ASSERT_TRUE(ui_test::choose_menu(185, 14));  // the brush controls hidden
    ASSERT_TRUE(ui_test::choose_menu(185, 8));   // and the tools
    run();
    ASSERT_FALSE(peek(palette_table_entry(4)->window)->visible);
    ASSERT_FALSE(peek(palette_table_entry(1)->window)->visible);
    ASSERT_TRUE(ui_test::choose_menu(185, 2));
    run();
    EXPECT_TRUE(peek(palette_table_entry(7)->window)->visible);
    EXPECT_TRUE(checked(15));
    EXPECT_FALSE(peek(palette_table_entry(4)->window)->visible);
    EXPECT_FALSE(checked(14));
    for (int n : {1, 2, 3, 5, 6}) EXPECT_TRUE(peek(palette_table_entry(n)->window)->visible) << n;
    for (int16_t item : {8, 9, 10, 11, 12, 13}) EXPECT_TRUE(checked(item)) << item;
    ASSERT_NE(colour_set_window(), nullptr);
    EXPECT_TRUE(peek(colour_set_window())->visible);
    expect_clear_layout("after Reset Palettes");
    // The brush controls, shown again from the Window menu, stand clear too.
    ASSERT_TRUE(ui_test::choose_menu(185, 14));
    run();
    EXPECT_TRUE(peek(palette_table_entry(4)->window)->visible);
    expect_clear_layout("the brush controls shown again");
}

// Opening every drawer (each in its page) and tearing every page off through the Palettes
// menus keeps the palettes on the screen and clear of one another; a torn-off page opens
// beside its palette with its first row under its own title bar.
TEST_F(shell_palette_layout, drawers_open_and_pages_tear_off_clear_of_the_others) {
    start_on(1280, 1024);
    ASSERT_TRUE(ui_test::choose_menu(185, 2));  // the colour set shows as well
    run();
    expect_clear_layout("after Reset Palettes");
    int drawers = 0;
    for (int n = 1; n <= 7; ++n) {
        palette_record* p = palette_table_entry(n);
        std::vector<std::pair<int16_t, drawer_record*>> pages;
        if (p->drawer) pages.emplace_back(0, p->drawer);
        for (palette_state* s : p->states)
            if (s->drawer) pages.emplace_back(s->number, s->drawer);
        for (auto [state, d] : pages) {
            SCOPED_TRACE(testing::Message() << "palette " << n << " page " << state);
            set_palette_state(p, state, true);
            run();
            expect_clear_layout("page shown");
            ASSERT_NE(d->toggle_button, nullptr);
            palette_test::press(d->toggle_button);
            ASSERT_TRUE(d->open);
            ++drawers;
            expect_clear_layout("drawer open");
            palette_test::press(d->toggle_button);
            EXPECT_FALSE(d->open);
            expect_clear_layout("drawer closed");
        }
    }
    EXPECT_GE(drawers, 8);

    const std::pair<int16_t, int16_t> tear_offs[] = {{24, 1}, {24, 2}, {24, 5},  {24, 6}, {24, 7}, {24, 3}, {24, 10},
                                                      {24, 8}, {23, 5}, {178, 1}, {26, 1}, {28, 1}, {17, 5}};
    for (auto [menu, item] : tear_offs) {
        SCOPED_TRACE(testing::Message() << "menu " << menu << " item " << item);
        ASSERT_TRUE(ui_test::choose_menu(menu, item));
        run();
        palette_record* torn = nullptr;
        for (palette_record* p : palette_list())
            if (p->torn_off) torn = p;
        ASSERT_NE(torn, nullptr);
        expect_clear_layout("torn off");
        // Its objects stand inside its window, none under the title bar.
        ASSERT_NE(torn->current, nullptr);
        for (const palette_object* o : torn->current->objects) EXPECT_GE(o->rect.top, 0) << o->number;
        reattach_drawer(torn);
        run();
    }
}

// A palette that grows with its page stays on the screen: the controls palette on the bottom
// edge grows upwards for the floater tool, the colour set beside it stays clear, also after
// the places have been saved and the program started again.
TEST_F(shell_palette_layout, the_controls_palette_grows_upwards_and_stays_clear) {
    start_on(1280, 1024);
    ASSERT_TRUE(ui_test::choose_menu(185, 2));
    run();
    palette_record* controls = palette_table_entry(5);
    const Rect before = structure_of(controls->window);
    palette_record* tools = palette_table_entry(1);
    palette_object* adjuster = nullptr;
    for (palette_object* o : tools->objects)
        if (o->number == 7) adjuster = o;
    ASSERT_NE(adjuster, nullptr);
    palette_test::press(adjuster);
    ASSERT_EQ(current_tool(), 7);
    const Rect after = structure_of(controls->window);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(after.bottom, before.bottom);
    expect_clear_layout("the floater tool chosen");
    save_palette_locations();
    start_on(1280, 1024);
    EXPECT_TRUE(startup().palette_locations_stored);
    expect_clear_layout("started again");
}

// New document windows open a step right and down from the newest one, beside the palettes.
TEST_F(shell_palette_layout, new_document_windows_cascade_beside_the_palettes) {
    start_on(1280, 1024);
    std::vector<Rect> contents;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(create_new_picture(900, 700, 72.0, 1, 1, 1, 0xFFFFFF));
        run();
        contents.push_back((**peek(current_picture->port)->contRgn).rgnBBox);
        expect_clear_of_palettes(current_picture->port, "a document window");
    }
    for (size_t i = 1; i < contents.size(); ++i) {
        EXPECT_EQ(contents[i].top, contents[i - 1].top + 20) << i;
        EXPECT_EQ(contents[i].left, contents[i - 1].left + 20) << i;
    }
}

// The frames palette of a new movie opens beside the movie's window, not over its title.
TEST_F(shell_palette_layout, the_frames_palette_opens_beside_the_movie_window) {
    start_on(1280, 1024);
    ui_test::answer_file_dialog(home_file("Walk.frm"));
    ui_test::special_key(host::kQtKeyReturn);
    ASSERT_TRUE(new_frame_stack(160, 120, 72.0, 1, 1, 1, 0x00FF0000, 2));
    run();
    DialogPtr frames = frame_stack_palette_dialog();
    ASSERT_NE(frames, nullptr);
    const Rect movie = structure_of(current_picture->port), me = structure_of(frames);
    Rect common;
    EXPECT_FALSE(SectRect(&me, &movie, &common));
    EXPECT_GE(me.left, movie.right);
    expect_clear_layout("the frames palette open");
    current_picture->modified = 0;
    close_document_window(false);
}

}  // namespace
