// Floating windows: hiding and showing them as a whole, showing one while all are hidden, the
// standard palette layout, and the filter modal dialogs hand their other events to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "colour/current_colors.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "support/palette_builders.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/window_objects.h"

namespace {

// The default comparison lets a test compare whole lists of calls, which checks their number,
// order, object and flag at once.
struct shown_call {
    window_object* object;
    bool flag;
    bool operator==(const shown_call&) const = default;
};
// The handlers are free functions without access to the fixture, so what they record lives at file
// level and is cleared in SetUp.
std::vector<shown_call> show_hide_calls;

// Put in place of a window object's show_hide method. It notes the call and still shows or hides
// the real window, so checks of the window's visibility keep their meaning.
void recording_show_hide(window_object* self, bool flag) {
    show_hide_calls.push_back({self, flag});
    ShowHide(self->window, flag);
}

struct click_seen {
    window_object* object = nullptr;
    Point where{};
    bool in_dialog_click = false;
    int count = 0;
};
click_seen clicks;

// The place is noted as the handler receives it, so a test can tell whether it was made local to
// the window. The dialog state has to be read here because it holds only during the call.
void recording_mouse_down(window_object* self, EventRecord* event) {
    clicks.object = self;
    clicks.where = event->where;
    clicks.in_dialog_click = in_dialog_click();
    ++clicks.count;
}

// Changes the current colour while the filter is still handling the click, so a test can follow a
// colour change made from a palette under a dialog.
void colour_changing_mouse_down(window_object* self, EventRecord* event) {
    recording_mouse_down(self, event);
    current_colors().current_color = 0x00FF0000;
}

int draws = 0, update_routine_calls = 0;
void counting_draw(window_object*, EventRecord*) { ++draws; }
void counting_update(EventRecord*) { ++update_routine_calls; }

// Starts the user interface at 640 by 480, opens the program's resources and gives each test empty
// window and palette tables. The helpers make windows and attach recording window objects to them,
// and keep both in lists that TearDown works through.
class shell_floating_windows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        // The environment variable wins if it is set; otherwise the resources come from the build
        // folder.
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        std::string folder = env ? env : TESSARO_BUILD_DIR;
        ResetResourceManager();
        InitMenus();
        // The resource file must be open before GetMenu below, which reads the menu from it.
        app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(app, 0);
        InsertMenu(GetMenu(185), 0);
        reset_menu_dispatch();
        reset_window_objects();
        init_window_list();
        reset_palette_table();
        reset_floating_windows();
        show_hide_calls.clear();
        clicks = click_seen{};
        draws = update_routine_calls = 0;
        current_colors() = current_colors_state{};
    }
    void TearDown() override {
        // The objects are closed through their own methods first, while their windows still exist.
        // The memory of the objects is freed later, when the owned list goes away with the
        // fixture.
        for (window_object* o : objects) o->methods.close(o);
        for (WindowPtr w : windows) {
            // A dialog also has its item list, which DisposeDialog releases and DisposeWindow does
            // not.
            if (GetWKind(w) == dialogKind)
                DisposeDialog(w);
            else
                DisposeWindow(w);
        }
        reset_window_objects();
        reset_palette_table();
        reset_floating_windows();
        reset_menu_dispatch();
        InitMenus();
        ResetResourceManager();
        ui_test::stop();
    }

    WindowPtr make_window(Rect bounds, int16_t proc, bool visible) {
        const unsigned char title[] = {1, 'W'};
        WindowPtr w = NewCWindow(nullptr, &bounds, title, visible, proc, kFirstWindowOfClass,
                                 true, 0);
        // Windows made here are noted for TearDown, so a test must not dispose of them itself.
        windows.push_back(w);
        return w;
    }
    window_object* attach(uint32_t kind, WindowPtr w, int16_t menu_item = 0) {
        auto* o = new window_object;
        owned.emplace_back(o);
        init_window_object(o, kind);
        o->methods.attach(o, w);
        o->window_menu_item = menu_item;
        // The recording method goes in last, so that neither the initialisation nor the attaching
        // can put the standard one back over it.
        o->methods.show_hide = recording_show_hide;
        objects.push_back(o);
        return o;
    }
    window_object* floating(int16_t menu_item = 0, uint32_t kind = kind_palette) {
        int n = int(objects.size());
        // Each window is 60 high and 80 wide and starts 5 further down and to the right for every
        // object already attached, of whatever kind: the third starts at 110, 110. It begins
        // hidden, and a test shows it with toggle.
        auto d = int16_t(5 * n);
        Rect r{int16_t(100 + d), int16_t(100 + d), int16_t(160 + d), int16_t(180 + d)};
        return attach(kind, make_window(r, floatProc, false), menu_item);
    }
    std::vector<window_object*> list_order() {
        std::vector<window_object*> out;
        // The list is circular and window_list is its head, not a window. The walk starts behind
        // the head and ends on coming back to it, so a list without windows gives an empty result.
        for (window_object* o = window_list->next; o != window_list; o = o->next) out.push_back(o);
        return out;
    }
    static bool checked(int16_t item) {
        int16_t mark = 0;
        // A mark of zero means the item has no check mark.
        GetItemMark(GetMHandle(185), item, &mark);
        return mark != 0;
    }
    static std::string item_text(int16_t item) {
        Str255 text;
        GetItem(GetMHandle(185), item, text);
        return pstring_to_std(text);
    }
    static bool visible(window_object* o) { return peek(o->window)->visible; }
    // The content region is in screen coordinates, so the result can be compared with positions on
    // the screen and used to make clicks.
    static Rect content(WindowPtr w) { return (**peek(w)->contRgn).rgnBBox; }

    int16_t app = 0;
    std::vector<WindowPtr> windows;
    std::vector<window_object*> objects;
    std::vector<std::unique_ptr<window_object>> owned;
};

TEST_F(shell_floating_windows, hide_then_show_brings_back_the_shown_ones_in_reverse_list_order) {
    window_object* a = floating(8);
    window_object* b = floating(9);
    window_object* c = floating(10);
    // Only a and c are switched on. The middle one stays off and must neither be hidden nor come
    // back later.
    a->methods.toggle(a);
    c->methods.toggle(c);
    // The order is read from the list, because toggling moves windows about in it.
    std::vector<window_object*> order = list_order();
    ASSERT_EQ(order.size(), 3u);
    // The two shown, in list order.
    std::vector<window_object*> shown;
    for (window_object* o : order)
        if (o != b) shown.push_back(o);

    do_menu_command(pack_menu_choice(185, 1), 0);
    EXPECT_TRUE(palettes_hidden());
    EXPECT_EQ(item_text(1), "Show Palettes");
    // Hiding goes through the list from the front end and skips the palette that was not showing,
    // so there are two calls and not three.
    EXPECT_EQ(show_hide_calls,
              (std::vector<shown_call>{{shown[0], false}, {shown[1], false}}));
    for (window_object* o : {a, b, c}) {
        EXPECT_FALSE(visible(o));
        EXPECT_EQ(o->shown, 0);
    }
    // This flag remembers which palettes were showing when all were hidden, and decides which come
    // back.
    EXPECT_EQ(a->show_again, 1);
    EXPECT_EQ(b->show_again, 0);
    EXPECT_EQ(c->show_again, 1);

    // The log is emptied so that the next comparison sees only the calls made by showing.
    show_hide_calls.clear();
    do_menu_command(pack_menu_choice(185, 1), 0);
    EXPECT_FALSE(palettes_hidden());
    EXPECT_EQ(item_text(1), "Hide Palettes");
    EXPECT_EQ(show_hide_calls, (std::vector<shown_call>{{shown[1], true}, {shown[0], true}}));
    EXPECT_TRUE(visible(a));
    EXPECT_FALSE(visible(b));
    EXPECT_TRUE(visible(c));
    EXPECT_EQ(a->shown, 1);
    EXPECT_EQ(c->shown, 1);
    // Kept, so hiding and showing again restores the same set.
    EXPECT_EQ(a->show_again, 1);
    EXPECT_EQ(c->show_again, 1);
}

TEST_F(shell_floating_windows, toggling_one_on_while_hidden_shows_only_it_and_clears_the_others) {
    window_object* a = floating(8);
    window_object* b = floating(9);
    window_object* c = floating(10);
    // The frame-stack palette is never toggled on here; it is present to show that it appears
    // anyway when the palettes come back.
    window_object* frames = floating(-1, kind_frame_stack);
    for (window_object* o : {a, b, c}) o->methods.toggle(o);
    ASSERT_TRUE(checked(8) && checked(9) && checked(10));
    // A state of palette 4 torn off into a window of its own.
    palette_record parent{};
    parent.id = 4;
    test_support::give_states(parent, 1, 1);
    parent.states[0]->width = 80;
    parent.states[0]->height = 96;
    add_to_palette_list(&parent);
    const Rect torn_at{300, 300, 340, 380};
    // Tearing off moves the state out of its parent into a new palette record, so the list grows
    // to two and the parent has no states left.
    palette_record* torn = tear_off_palette_state(&parent, 1, &torn_at);
    ASSERT_NE(torn, nullptr);
    ASSERT_EQ(palette_list().size(), 2u);
    ASSERT_TRUE(parent.states.empty());

    hide_palettes();
    set_palettes_item_text();
    ASSERT_EQ(item_text(1), "Show Palettes");
    // Switching on a single palette ends the hidden state for all. It must show only this one and
    // forget that the others had been showing.
    b->methods.toggle(b);

    EXPECT_FALSE(palettes_hidden());
    EXPECT_EQ(item_text(1), "Hide Palettes");
    EXPECT_TRUE(visible(b));
    EXPECT_EQ(b->shown, 1);
    EXPECT_TRUE(checked(9));
    for (window_object* o : {a, c}) {
        EXPECT_FALSE(visible(o));
        EXPECT_EQ(o->shown, 0);
        EXPECT_EQ(o->show_again, 0);
    }
    EXPECT_FALSE(checked(8));
    EXPECT_FALSE(checked(10));
    EXPECT_EQ(list_order()[1], b);
    // Torn-off drawers go back; the frame-stack palette shows.
    EXPECT_EQ(palette_list(), std::vector<palette_record*>{&parent});
    ASSERT_EQ(parent.states.size(), 1u);
    EXPECT_EQ(parent.states[0]->height, 96);
    EXPECT_TRUE(visible(frames));

    // Nothing else comes back with the next show.
    show_palettes();
    EXPECT_FALSE(visible(a));
    EXPECT_FALSE(visible(c));
}

TEST_F(shell_floating_windows, select_app_window_makes_the_object_second) {
    window_object* a = floating();
    window_object* b = floating();
    window_object* c = floating();
    for (window_object* o : {a, b, c}) o->methods.toggle(o);  // each becomes second in turn
    // The first stays first and every later one goes in behind it: a, then a b, then a c b.
    ASSERT_EQ(list_order(), (std::vector<window_object*>{a, c, b}));
    select_app_window(b->window);
    EXPECT_EQ(list_order(), (std::vector<window_object*>{a, b, c}));
    EXPECT_EQ(FrontWindow(), b->window);
    // Taking a out leaves b c, and putting it back in second place gives b a c.
    select_app_window(a->window);  // the first of several becomes the second
    EXPECT_EQ(list_order(), (std::vector<window_object*>{b, a, c}));
}

// Palettes 1, 2, 3 and 6 go in a column from the right edge, a new column starting at the top
// when the next does not fit; palette 5 and the colour set stand on the bottom edge from the
// left.
TEST_F(shell_floating_windows, reset_palettes_lays_out_columns_on_a_short_screen) {
    struct spec {
        int n;
        // A palette has two heights. The flag tells which one is in use: nonzero for the first,
        // zero for the second.
        int16_t width, first, second;
        uint8_t height_flag;
        int16_t state;
    };
    const spec specs[] = {
        {1, 100, 60, 150, 1, 0},   // state 0: palette 1 takes its second height
        {2, 120, 200, 40, 0, 103}, // a drawer open: closed, state 0, first height
        {3, 90, 0, 180, 0, 0},     // no first height: its size stays
        {5, 200, 0, 50, 0, 2},     // the controls palette keeps its state
        {6, 80, 0, 100, 0, 0},
    };
    // The records are indexed by palette number, so entries 0 and 7 stay unused.
    palette_record records[8]{};
    drawer_record drawer{};
    drawer.open = 1;
    for (const spec& s : specs) {
        palette_record& p = records[s.n];
        p.width = s.width;
        p.first_height = s.first;
        p.second_height = s.second;
        p.height_flag = s.height_flag;
        p.current_state = s.state;
        // The window starts at the height the flag names: palette 1 at 60 and palette 2 at 40.
        // After the reset they must have 150 and 200, so both have really changed size.
        int16_t h0 = s.height_flag ? s.first : s.second;
        p.window = make_window(Rect{200, 200, int16_t(200 + h0), int16_t(200 + s.width)},
                               floatProc, false);
        attach(kind_palette, p.window);
        set_palette_entry(s.n, &p);
        add_to_palette_list(&p);
    }
    records[2].open_drawer = &drawer;
    window_object* colour_set =
        attach(kind_colour_set, make_window(Rect{250, 250, 300, 400}, floatProc, false));
    test_support::give_states(records[4], 1, 1);
    records[4].id = 4;
    records[4].states[0]->width = 60;
    records[4].states[0]->height = 90;
    add_to_palette_list(&records[4]);
    const Rect torn_at{300, 300, 340, 380};
    // A state is torn off beforehand, so that the reset has one to put back.
    ASSERT_NE(tear_off_palette_state(&records[4], 1, &torn_at), nullptr);

    reset_palettes();

    EXPECT_EQ(records[2].current_state, 0);
    EXPECT_EQ(records[2].open_drawer, nullptr);
    EXPECT_EQ(drawer.open, 0);
    EXPECT_EQ(records[5].current_state, 2);
    EXPECT_EQ(records[1].height_flag, 0);
    // The window's zoomed flag is the opposite of height_flag: set when the second height is in
    // use, clear for the first.
    EXPECT_TRUE(peek(records[1].window)->zoomed);
    EXPECT_EQ(records[2].height_flag, 1);
    EXPECT_FALSE(peek(records[2].window)->zoomed);
    EXPECT_EQ(records[4].states.size(), 1u);  // the torn-off state is back

    // Screen 640 by 480 below a menu bar of 20, every window 4 clear of the edges and of the
    // others; a frame is the content, a title bar of 13 above and a line around.
    struct where {
        int n;
        Rect content;
    } expected[] = {
        {1, Rect{37, 535, 187, 635}},   // the column from the right edge, from the top
        {2, Rect{205, 515, 405, 635}},  // under it, its first height 200
        {3, Rect{37, 419, 217, 509}},   // 410 + 194 would leave the screen: a column further left
        {5, Rect{425, 5, 475, 205}},    // on the bottom edge from the left
        {6, Rect{235, 429, 335, 509}},  // under palette 3 in the second column
    };
    // Palette 1 has its right edge at 640 - 4 - 1 = 635 and its top at 20 + 4 + 13 = 37. Its frame
    // ends at 188, so palette 2 starts at 188 + 4 + 13 = 205. Palette 3 begins a column left of
    // palette 2, the widest in the first: its right edge is 515 - 1 - 4 - 1 = 509. Palette 6
    // follows at 217 + 1 + 4 + 13 = 235. Palette 5 ends at 480 - 4 - 1 = 475.
    for (const where& w : expected) {
        EXPECT_EQ(content(records[w.n].window), w.content) << "palette " << w.n;
        EXPECT_TRUE(peek(records[w.n].window)->visible) << "palette " << w.n;
    }
    // The colour set beside the controls palette, on the bottom edge too.
    EXPECT_EQ(content(colour_set->window), (Rect{425, 211, 475, 361}));
    EXPECT_TRUE(visible(colour_set));
    EXPECT_FALSE(palettes_hidden());
}

// The filter's mouse-downs, with a modal dialog up over a document window and a palette.
class shell_floating_windows_filter : public shell_floating_windows {
protected:
    // The dialog is made last, so it stands in front of the document, the palette and the
    // frame-stack palette when a test begins. Clicks and updates on the document and the palette
    // end in the recording handlers.
    void SetUp() override {
        shell_floating_windows::SetUp();
        doc = attach(kind_document, make_window(Rect{60, 20, 300, 300}, documentProc, true));
        doc->methods.mouse_down = recording_mouse_down;
        doc->methods.draw = counting_draw;
        palette = floating();
        palette->methods.toggle(palette);
        palette->methods.mouse_down = recording_mouse_down;
        palette->methods.draw = counting_draw;
        frames = floating(-1, kind_frame_stack);
        frames->methods.toggle(frames);
        // By its staggered position this window would lie over the palette. Moved to column 540
        // and row 300, it is clear of the palette, the document and the dialog, so a click hits
        // exactly one of them.
        MoveWindow(frames->window, 540, 300, false);
        // One OK button.
        std::vector<uint8_t> ditl = {0, 0, 0, 0, 0, 0, 0, 10, 0, 10, 0, 30, 0, 80, 4, 2, 'O', 'K'};
        Handle items = nullptr;
        ASSERT_EQ(PtrToHand(ditl.data(), &items, Size(ditl.size())), noErr);
        Rect box{320, 320, 420, 500};
        const unsigned char title[] = {0};
        dialog = NewDialog(nullptr, &box, title, true, dBoxProc, kFirstWindowOfClass, false, 0,
                           items);
        DisposeHandle(items);
        ASSERT_NE(dialog, nullptr);
        // The dialog joins the list of windows, where TearDown recognises it by its kind.
        windows.push_back(dialog);
    }
    EventRecord press_at(Point where) {
        // Everything but the kind of event and the place stays zero. The place is in screen
        // coordinates, as for a real mouse press.
        EventRecord e{};
        e.what = mouseDown;
        e.where = where;
        return e;
    }
    window_object* doc = nullptr;
    window_object* palette = nullptr;
    window_object* frames = nullptr;
    DialogPtr dialog = nullptr;
};

TEST_F(shell_floating_windows_filter, a_click_on_a_document_content_does_nothing) {
    uint32_t beeps = SysBeepCount();
    // Cleared first, so that a value left from earlier cannot be taken for one set by this click.
    tracking_object = nullptr;
    // A point is given as row, then column. Row 150, column 100 lies in the document, whose
    // content runs from 60, 20 to 300, 300, and just left of the palette, whose content starts at
    // column 105.
    EventRecord e = press_at(Point{150, 100});
    // True means the filter has dealt with the event and the dialog need not look at it. The click
    // is swallowed without a beep.
    EXPECT_TRUE(standard_dialog_filter(&e, dialog, 1, nullptr));
    EXPECT_EQ(clicks.count, 0);
    EXPECT_EQ(SysBeepCount(), beeps);
    EXPECT_EQ(tracking_object, nullptr);
    EXPECT_EQ(FrontWindow(), dialog);
}

TEST_F(shell_floating_windows_filter, clicks_outside_any_window_object_beep) {
    // The frame is taken with its title bar, because the close box lies outside the content.
    Rect palette_frame = (**peek(palette->window)->strucRgn).rgnBBox;
    Rect frames_content = content(frames->window);
    struct where {
        const char* what;
        Point at;
    } cases[] = {
        {"the desktop", Point{460, 600}},
        {"the menu bar", Point{5, 300}},
        {"a frame-stack palette's content",
         Point{int16_t(frames_content.top + 5), int16_t(frames_content.left + 5)}},
        {"a palette's close box",
         Point{int16_t(palette_frame.top + 6), int16_t(palette_frame.left + 10)}},
    };
    for (const where& c : cases) {
        // The count is read anew for each case, so that each click has to add exactly one beep of
        // its own.
        uint32_t beeps = SysBeepCount();
        EventRecord e = press_at(c.at);
        standard_dialog_filter(&e, dialog, 1, nullptr);
        EXPECT_EQ(SysBeepCount(), beeps + 1) << c.what;
    }
    EXPECT_EQ(clicks.count, 0);
}

TEST_F(shell_floating_windows_filter, a_palette_click_reaches_its_object_and_sees_a_colour_change) {
    palette->methods.mouse_down = colour_changing_mouse_down;
    Rect c = content(palette->window);
    // The click is built in screen coordinates, 7 down and 9 across from the palette's content
    // corner, so the handler must see 7, 9.
    EventRecord e = press_at(Point{int16_t(c.top + 7), int16_t(c.left + 9)});
    uint32_t beeps = SysBeepCount();
    standard_dialog_filter(&e, dialog, 1, nullptr);
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(clicks.object, palette);
    EXPECT_EQ(clicks.where, (Point{7, 9}));  // local to the palette
    EXPECT_TRUE(clicks.in_dialog_click);
    // The dialog state must be over once the filter has returned, or later clicks would still
    // count as made under a dialog.
    EXPECT_FALSE(in_dialog_click());
    EXPECT_EQ(tracking_object, palette);
    EXPECT_EQ(SysBeepCount(), beeps);
    EXPECT_EQ(current_colors().current_color, 0x00FF0000u);
    // The dialog stays in front and highlighted.
    EXPECT_EQ(FrontWindow(), dialog);
    EXPECT_TRUE(peek(dialog)->hilited);
}

TEST_F(shell_floating_windows_filter, updates_draw_the_window_and_the_document_routine) {
    EventRecord e{};
    e.what = updateEvt;
    // The message carries a token for the window and not its pointer.
    e.message = int32_t(window_token(doc->window));
    standard_dialog_filter(&e, dialog, 1, counting_update);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(update_routine_calls, 1);
    // The same event is used again for the palette. Its draw method adds to the same counter, so
    // the total goes to two.
    e.message = int32_t(window_token(palette->window));
    standard_dialog_filter(&e, dialog, 1, counting_update);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(update_routine_calls, 1);  // only for the document window
}

TEST_F(shell_floating_windows_filter, the_dialogs_own_update_draws_its_items) {
    // Erasing and invalidating work on the current port, so the dialog has to be made current
    // first.
    SetPort(dialog);
    EraseRect(&dialog->portRect);
    // The whole dialog is marked as needing an update, so that the redraw is not clipped away.
    InvalRect(&dialog->portRect);
    const Point button_edge{20, 10};  // the OK button's left edge, inside the default outline
    // This makes sure the spot is blank now, so a changed pixel afterwards can only come from the
    // filter's drawing.
    ASSERT_EQ(ui_test::window_pixel(dialog, button_edge), 0x00FFFFFFu);
    EventRecord e{};
    e.what = updateEvt;
    e.message = int32_t(window_token(dialog));
    standard_dialog_filter(&e, dialog, 1, counting_update);
    EXPECT_NE(ui_test::window_pixel(dialog, button_edge), 0x00FFFFFFu);
    EXPECT_EQ(ui_test::window_pixel(dialog, Point{20, 7}), 0u);  // the default outline
    // The update routine passed in is for document windows; the dialog's own update must not call
    // it.
    EXPECT_EQ(update_routine_calls, 0);
}

TEST_F(shell_floating_windows_filter, another_window_activating_unhighlights_the_document) {
    // The document is highlighted by hand first, so that the check at the end cannot pass just
    // because it never was.
    HiliteWindow(doc->window, true);
    EventRecord e{};
    e.what = activateEvt;
    // With this flag the event means that the dialog is becoming active; without it, it would mean
    // the reverse.
    e.modifiers = activeFlag;
    e.message = int32_t(window_token(dialog));
    standard_dialog_filter(&e, dialog, 1, nullptr);
    EXPECT_FALSE(peek(doc->window)->hilited);
}

}  // namespace
