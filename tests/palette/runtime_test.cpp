// Palette windows at run time: composing in bands, the order clicks are offered in, snapping,
// the handlers' arithmetic, states, the icon cache, drawers and tear-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "palette/dialog_slider.h"
#include "palette/model/palette_locations.h"
#include "palette/runtime/icon_cache.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_kinds.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "palette_fixture.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/draw/ports.h"
#include "platform/resources/resources.h"
#include "support/temp_dir.h"
#include "platform/draw/shapes.h"
#include "platform/time/ticks.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "floater/floater_commands.h"
#include "floater/floater_tree_commands.h"
#include "shell/prefs/preferences.h"
#include "shell/windows/window_objects.h"

namespace {

using namespace palette_test;

// Fixture for palettes put together by hand on a 1024 x 768 test screen. SetUp starts the screen
// and builds the window list and binding tables before a test makes a window; TearDown undoes
// this, with the screen stopped last because palette windows and their controls are still being
// disposed of until then.
class palette_runtime : public palette_fixture {
protected:
    void SetUp() override {
        // ASSERT leaves SetUp at once when the screen does not start; gtest then skips the test
        // body but still runs TearDown.
        ASSERT_TRUE(ui_test::start(1024, 768));
        init_window_list();
        palette_fixture::SetUp();
        build_palette_tables();
    }
    void TearDown() override {
        for (palette_record* p : owned) {
            unregister_palette(p);
            dispose_palette_records(p);  // the controls before the windows that hold them
            dispose_palette_window(p);
        }
        palette_fixture::TearDown();
        reset_window_objects();
        ui_test::stop();
    }
    // A palette with a window at (top, left), shown, its records owned by the fixture.
    palette_record* palette(int16_t id, int16_t top, int16_t left, int16_t height, int16_t width) {
        auto* p = keep(new palette_record);
        p->id = id;
        p->width = width;
        p->second_height = height;
        name(p->title, "Test");
        // Rect takes top, left, bottom, right: palette(1, 40, 40, 400, 400) gives {40, 40, 440,
        // 440}.
        Rect bounds{top, left, int16_t(top + height), int16_t(left + width)};
        p->window = NewCWindow(nullptr, &bounds, p->title, true, floatProc, kFirstWindowOfClass, true, 0);
        auto* o = new window_object;
        init_window_object(o, kind_palette);
        // Window and record are tied through the window object: its methods are attached to the
        // window and its palette field leads back to the record.
        o->methods.attach(o, p->window);
        o->palette = p;
        // The list is shared state: the snapping test takes its second palette off it by hand, and
        // the tear-off test compares the whole list at its end.
        add_to_palette_list(p);
        return p;
    }
    // Global position of the content's corner, the title bar left out. LocalToGlobal works in the
    // current port, so this switches to p's window and leaves it as the port.
    static Point top_left(palette_record* p) {
        SetPort(p->window);
        Point c{0, 0};
        LocalToGlobal(&c);
        return c;
    }
};

// 400 x 400 needs 640,008 bytes, its halves 320,008: four bands of 100 rows, the same
// pixels as one band, the backdrop continuous across them.
TEST_F(palette_runtime, a_big_redraw_goes_in_bands_that_match_one_band) {
    palette_record* p = palette(1, 40, 40, 400, 400);
    // Three rows of five grey values, 0, 17, 34 up to 238, all different, so a pixel tells which
    // pattern cell it came from. A band of 100 rows is not a multiple of 3, so a pattern restarted
    // in each band would show.
    backdrop(0).picture = new_quick_pic8(3, 5);
    backdrop(0).eight_bit = 1;
    for (int i = 0; i < 15; ++i) quick_pic8_values(backdrop(0).picture)[i] = uint8_t(i * 17);
    // Rows 90 to 310 cross the band edges at 100, 200 and 300, so the object is drawn in parts by
    // all four bands.
    palette_object* flat = object(18, 1, Rect{90, 120, 310, 280});
    flat->colour = 0x336699;
    p->objects.push_back(flat);
    const Rect all{0, 0, 400, 400};
    redraw_palette_rect(p, &all);
    std::vector<uint32_t> banded;
    for (int16_t v = 0; v < 400; ++v)
        for (int16_t h = 0; h < 400; ++h) banded.push_back(ui_test::window_pixel(p->window, Point{v, h}));
    // The same area as four separate requests of 100 rows.
    SetPort(p->window);
    // Black wipes out the first drawing; without it the old pixels would pass the comparison even
    // if the requests below drew nothing.
    Rect black{0, 0, 400, 400};
    PaintRect(&black);
    for (int16_t b = 0; b < 4; ++b) {
        const Rect band{int16_t(b * 100), 0, int16_t(b * 100 + 100), 400};
        redraw_palette_rect(p, &band);
    }
    // Differences are summed and checked once, so a failure gives one count instead of up to
    // 160,000 messages.
    size_t differ = 0;
    for (int16_t v = 0; v < 400; ++v)
        for (int16_t h = 0; h < 400; ++h) differ += ui_test::window_pixel(p->window, Point{v, h}) != banded[size_t(v) * 400 + h];
    EXPECT_EQ(differ, 0u);
    // Row 200 is the first row of the third band, inside the flat object.
    EXPECT_EQ(banded[size_t(200) * 400 + 200] & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(banded[size_t(1) * 400 + 2] & 0xFF, 7u * 17);  // pattern row 1, column 2
    // Row 250 is pattern row 1 and column 7 is pattern column 2, so the value is 7 x 17 = 119.
    // Counted from its band's start at 200 it would be pattern row 50 % 3 = 2, giving 12 x 17 =
    // 204. The comparison above cannot catch that, since both drawings would be wrong alike.
    EXPECT_EQ(banded[size_t(250) * 400 + 7] & 0xFF, uint32_t((250 % 3) * 5 + 2) * 17);
}

int clicks_taken = 0;
// Claims any click offered and notes the object's number, so the first object asked ends the
// search and can be read back from clicks_taken.
bool take_click(palette_object* o, EventRecord*) {
    clicks_taken = o->number;
    return true;
}

// Last to first, base objects before state objects, past a dimmed push button.
TEST_F(palette_runtime, clicks_go_to_the_objects_drawn_last_first) {
    palette_record* p = palette(2, 40, 40, 100, 100);
    palette_state* s = state(p, 1, 100, 100);
    // Objects 1, 2 and 4 are made with instance 1 and so share this handler; the number it notes
    // tells them apart.
    binding_tables().quickdraw_click[1] = take_click;
    // The objects share one rectangle, so a click at (20, 20) is inside them all and only the
    // order of offering decides who takes it.
    auto add = [](std::vector<palette_object*>& list, int16_t number, uint16_t kind, int16_t instance) {
        palette_object* o = object(kind, number, Rect{10, 10, 50, 50}, instance);
        list.push_back(o);
        return o;
    };
    add(p->objects, 1, 20, 1);
    add(p->objects, 2, 20, 1);
    // Added last to the base objects, so it is offered the click first and has to decline for
    // object 2 to be reached.
    palette_object* dimmed = add(p->objects, 3, 12, -1);
    dimmed->dimmed = 1;
    add(s->objects, 4, 20, 1);
    // The state's number and its pointer are set together by hand, as this test does not go
    // through set_palette_state.
    p->current_state = 1;
    p->current = s;
    EventRecord e{};
    e.what = mouseDown;
    e.where = Point{20, 20};
    palette_hit_objects(p, &e);
    EXPECT_EQ(clicks_taken, 2);  // the dimmed button declined, the state's object waits
    p->objects[1]->flags = 0;     // not clickable: passed through
    palette_hit_objects(p, &e);
    // With object 2 passed over the click falls to object 1, still ahead of the state's object 4.
    EXPECT_EQ(clicks_taken, 1);
}

TEST_F(palette_runtime, a_dropped_palette_snaps_within_fifteen_pixels) {
    palette_record* a = palette(1, 100, 100, 80, 120);
    const Point under = top_left(a);
    // The two sides of the limit: 15 snaps and 16 does not.
    for (int gap : {15, 16}) {
        palette_record* b = palette(2, 300, 300, 50, 90);
        // Its title bar's top 'gap' pixels below a's bottom, left edges 3 apart.
        MoveWindow(b->window, int16_t(under.h + 3), int16_t(under.v + 80 + gap + 16), false);
        // The 16 added to the move is the title bar above the content. At gap 15 the content
        // starts 80 + 31 below a's top and snaps to 80 + 16, the title bar touching a's bottom
        // edge, while the left edge moves the 3 pixels to a's. At gap 16 neither axis moves,
        // though the left edges are just as near.
        const Point before = top_left(b);
        snap_palette_window(b);
        const Point after = top_left(b);
        if (gap == 15) {
            EXPECT_EQ(after.v, under.v + 80 + 16);
            EXPECT_EQ(after.h, under.h);
        } else {
            EXPECT_EQ(after.v, before.v);
            EXPECT_EQ(after.h, before.h);
        }
        // b leaves the screen and the list before the next round, so the next window has only a to
        // snap to. pop_back relies on b being the last palette added.
        dispose_palette_window(b);
        palette_list().pop_back();
    }
}

// The scripts palette's controls and the floater palette's buttons are in the tables.
TEST_F(palette_runtime, the_script_controls_and_floater_buttons_are_bound) {
    const palette_binding_tables& t = binding_tables();
    for (int n = 23; n <= 27; ++n) EXPECT_NE(t.two_state_toggle[n], nullptr) << n;
    EXPECT_NE(t.quickdraw_draw[3], nullptr);
    // Comparing addresses also catches the two actions bound the wrong way round.
    EXPECT_EQ(t.push_button_action[13], &do_group_floaters);
    EXPECT_EQ(t.push_button_action[14], &do_ungroup_floaters);
    EXPECT_NE(t.push_button_action[28], nullptr);
    // Buttons 28 and 44 share one action; with the check above, this also shows that 44 is bound.
    EXPECT_EQ(t.push_button_action[28], t.push_button_action[44]);
}

TEST_F(palette_runtime, handler_arithmetic) {
    // A narrow slider of 5 steps, 52 high, with a 12-pixel thumb: pitch 10.
    interface_resources().thumb_height = 12;
    palette_object* n = keep(new palette_record)->objects.emplace_back(object(22, 1, Rect{0, 0, 52, 12}));
    n->state_count = 5;
    // The thumb's travel is 52 - 12 = 40 pixels, shared among the 4 gaps between 5 steps.
    EXPECT_EQ(narrow_slider_pitch(n), 10);
    // The expected steps agree with position over pitch rounded to the nearest: 1.4 gives 1 and
    // 1.6 gives 2. Position 400 would be step 40 and is held to the last, 4, as steps count from
    // 0.
    EXPECT_EQ(narrow_slider_step_at(n, 14), 1);
    EXPECT_EQ(narrow_slider_step_at(n, 16), 2);
    EXPECT_EQ(narrow_slider_step_at(n, 400), 4);
    // Double clicks: at most 15 ticks and under 3 pixels on both axes.
    struct click {
        // The rows sit on both sides of each limit: 15 and 16 ticks, then 2 and 3 pixels. The
        // negative offsets show that distance counts in either direction.
        uint32_t ticks;
        int16_t dv, dh;
        bool twice;
    } clicks[] = {{15, 2, 2, true}, {16, 0, 0, false}, {10, 3, 0, false}, {10, 0, -3, false}, {0, -2, 1, true}};
    for (const click& c : clicks) {
        palette_record* p = palette(3, 40, 40, 60, 60);
        p->groups.push_back(group(1, 1, -1));
        palette_object* b = object(2, 1, Rect{10, 10, 40, 40});
        b->group = p->groups[0];
        b->palette = p;
        p->objects.push_back(b);
        EventRecord e{};
        e.when = 1000;
        e.where = Point{20, 20};
        // Forgets the previous row's click, which would otherwise be near enough in time and place
        // to affect this one.
        reset_radio_click_memory();
        // The mouse button is up before the handler runs, so following the press has an end.
        ui_test::release(Point{0, 0});
        radio_button_click(b, &e);
        const uint32_t released = TickCount();  // the click memory keeps the release's tick
        EXPECT_EQ(is_radio_double_click(released + c.ticks, Point{int16_t(20 + c.dv), int16_t(20 + c.dh)}), c.twice)
            << c.ticks << " " << c.dv << " " << c.dh;
    }
}

TEST_F(palette_runtime, the_colour_palette_shows_the_state_of_its_colour_model) {
    palette_record* p = palette(3, 40, 40, 60, 60);
    set_palette_entry(3, p);
    // States 1 to 7 exist, so both states expected below can be found and 9 cannot.
    for (int16_t n = 1; n <= 7; ++n) state(p, n, 60, 60);
    // The colour model sits in bits 5 and 6, mask 0x60; they are cleared before 2 << 5 = 0x40 goes
    // in, leaving the other preferences as they were. With model 2 a request for state 1 ends in
    // state 7; with model 0, below, it ends in state 1.
    prefs().prefs_flags = uint8_t((prefs().prefs_flags & ~0x60) | (2 << 5));
    set_palette_state(p, 1, false);
    EXPECT_EQ(p->current_state, 7);
    prefs().prefs_flags = uint8_t(prefs().prefs_flags & ~0x60);
    set_palette_state(p, 1, false);
    EXPECT_EQ(p->current_state, 1);
    set_palette_state(p, 9, false);  // no such state: it stays
    EXPECT_EQ(p->current_state, 1);
    // The table is shared, so the entry is cleared before the fixture disposes of the record it
    // points to.
    set_palette_entry(3, nullptr);
}

// Three front buttons showing items of ages 2, 5 and 5: a fourth item evicts the first of age 5.
TEST_F(palette_runtime, the_icon_cache_evicts_the_oldest_unlocked_item) {
    palette_record* p = palette(2, 40, 40, 60, 160);
    p->drawer = new drawer_record;
    drawer_record* d = p->drawer;
    d->number = 2;
    d->number_on_front = 3;
    p->groups.push_back(group(3, 3, -1));
    d->group = p->groups[0];
    const int16_t ages[] = {2, 5, 5, 0};
    for (int16_t k = 0; k < 4; ++k) {
        auto* i = new drawer_item;
        // In this test words_a[1] is the value recorded as the drawer's choice, words_b[0] the
        // age, words_b[1] the item's place, and bytes_a[2] is 1 while the item is on the front.
        i->words_a[1] = int16_t(k + 10);
        i->words_b[0] = ages[k];
        i->words_b[1] = k;
        i->bytes_a[2] = k < 3;
        d->items.push_back(i);
        if (k < 3) {
            palette_object* b = object(2, int16_t(3 + k), Rect{0, int16_t(k * 40), 32, int16_t(k * 40 + 32)});
            b->group = d->group;
            b->choice = k;
            p->objects.push_back(b);
            // Button and item refer to one another: the button by the item's index, the item by
            // pointer. Eviction has to change both sides.
            i->bound_button = b;
        }
    }
    // Items 1 and 2 tie at age 5 and the earlier one is taken.
    EXPECT_EQ(least_recently_used(d), d->items[1]);
    select_library_item(p, d->items[3], d, false);
    EXPECT_EQ(d->items[1]->bytes_a[2], 0);
    // The new item takes over the evicted item's button instead of getting one of its own.
    EXPECT_EQ(d->items[3]->bound_button, p->objects[1]);
    EXPECT_EQ(d->items[3]->words_b[0], 0);
    // Choosing sets the chosen item's age to 0 and adds one to those still on the front: 2 becomes
    // 3 and 5 becomes 6.
    EXPECT_EQ(d->items[0]->words_b[0], 3);
    EXPECT_EQ(d->items[2]->words_b[0], 6);
    // 13 is the fourth item's words_a[1], 3 + 10, stored under drawer number 2.
    EXPECT_EQ(binding_tables().drawer_choice[2], 13);
    EXPECT_EQ(d->group->chosen_button, p->objects[1]);
    // Locking stops at N - 1 locked items.
    EXPECT_TRUE(toggle_item_lock(d, p->objects[0]));
    EXPECT_TRUE(toggle_item_lock(d, p->objects[1]));
    EXPECT_FALSE(toggle_item_lock(d, p->objects[2]));
    // The same call unlocks a locked button, and it is accepted even with the limit reached.
    EXPECT_TRUE(toggle_item_lock(d, p->objects[1]));  // unlocking always
}

// A drawer of exactly its maximum rows has no scroll bar and is pitch x rows + 33 high; one
// more row adds the bar and makes it pitch x rows shown + 40. Closing gives everything back.
TEST_F(palette_runtime, drawers_open_to_their_rows_and_close_as_they_were) {
    for (int extra = 0; extra < 2; ++extra) {
        palette_record* p = palette(2, 40, 40, 60, 200);
        p->drawer = new drawer_record;
        drawer_record* d = p->drawer;
        d->number = 2;
        d->number_on_front = 2;
        d->maximum_rows = 2;
        d->pitch = 36;
        p->groups.push_back(group(3, 2, -1));
        d->group = p->groups[0];
        p->objects.push_back(object(10, 1, Rect{2, 2, 50, 198}));
        d->frames[0] = Rect{4, 4, 48, 196};
        for (int16_t k = 0; k < 2; ++k) {
            palette_object* b = object(2, int16_t(3 + k), Rect{10, int16_t(8 + k * 34), 42, int16_t(40 + k * 34)});
            b->group = d->group;
            b->choice = k;
            p->objects.push_back(b);
        }
        // Four items fill the two rows allowed; the fifth starts a third row and brings in the
        // scroll bar.
        for (int k = 0; k < 4 + extra; ++k) d->items.push_back(new drawer_item);
        // The rectangles are copied by value, because opening the drawer may move the objects
        // themselves.
        const std::vector<Rect> before = [&] {
            std::vector<Rect> r;
            for (palette_object* o : p->objects) r.push_back(o->rect);
            return r;
        }();
        build_drawer_objects(p, false);
        ASSERT_EQ(p->current_state, drawer_open_state);
        // 36 x 2 + 33 = 105 without the bar, 36 x 2 + 40 = 112 with it: five items need three
        // rows, but only the two shown count.
        EXPECT_EQ(d->drawer_height, extra ? 36 * 2 + 40 : 36 * 2 + 33);
        bool has_bar = false;
        for (palette_object* o : p->current->objects) has_bar = has_bar || o->kind == 21;
        EXPECT_EQ(has_bar, extra == 1);
        close_drawer(p, false);
        EXPECT_EQ(p->current_state, 0);
        EXPECT_EQ(d->open, 0);
        // ASSERT stops here when the counts differ, since the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(p->objects.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(p->objects[i]->rect, before[i]) << i;
        // The registry must not keep a pointer to the scroll bar that went with the open state.
        EXPECT_EQ(registries().scroll_bars[7], nullptr);
        ASSERT_EQ(p->groups.size(), 1u);
    }
}

TEST_F(palette_runtime, tear_off_and_reattach_restore_every_rectangle) {
    palette_record* p = palette(4, 40, 40, 24, 200);
    palette_state* s = state(p, 2, 200, 150);
    palette_object* slider = object(8, 1, Rect{70, 20, 84, 180});
    slider->state_number = 2;
    // The slider is given its window, a rectangle and the address of the object's value. Tear-off
    // therefore has to move the slider's own track and port as well as the object's rectangle.
    slider->slider = new_dialog_slider(&slider->rect, 0, 0x10000, &slider->value, p->window, nullptr,
                                       "A label of thirty-two characters", nullptr, 0x1000);
    s->objects.push_back(slider);
    palette_object* bar = object(21, 2, Rect{60, 180, 140, 196});
    bar->state_number = 2;
    unsigned char empty[1] = {0};
    // Value 3 in the range 0 to 9: neither end, so a control reset along the way would show.
    bar->control = NewControl(p->window, &bar->rect, empty, true, 3, 0, 9, 16, 0);
    s->objects.push_back(bar);
    // The label as the slider keeps it: its first 15 characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(slider->slider->label + 1), slider->slider->label[0]), "A label of thir");
    // Copies taken before the tear-off, which shifts both rectangles.
    const Rect slider_track = slider->slider->track, rect = slider->rect;
    // Only the corner is given; the size is empty, and the height checked below comes from the
    // state.
    const Rect where{300, 300, 0, 0};
    palette_record* torn = tear_off_palette_state(p, 2, &where);
    ASSERT_NE(torn, nullptr);
    // A torn-off palette carries its parent's number negated, 4 becoming -4.
    EXPECT_EQ(torn->id, -4);
    EXPECT_TRUE(p->states.empty());
    // The state loses the parent's band of tabs (24 high) and its objects rise by as much.
    EXPECT_EQ(slider->rect.top, rect.top - 24);
    EXPECT_EQ(torn->window->portRect.bottom - torn->window->portRect.top, 150 - 24);
    EXPECT_EQ(slider->slider->port, torn->window);
    EXPECT_EQ(GetCtlValue(bar->control), 3);
    reattach_drawer(torn);
    ASSERT_EQ(p->states.size(), 1u);
    EXPECT_EQ(slider->rect, rect);
    EXPECT_EQ(slider->slider->track, slider_track);
    EXPECT_EQ(slider->slider->port, p->window);
    EXPECT_EQ(s->height, 150);
    EXPECT_EQ(GetCtlValue(bar->control), 3);
    EXPECT_EQ(GetCtlMax(bar->control), 9);
    // Only the parent is left in the list; the torn record is not used after the reattachment.
    EXPECT_EQ(palette_list(), std::vector<palette_record*>{p});
}

// A drawer item numbered past the fifth slot has no place in the record and touches none.
TEST_F(palette_runtime, saved_drawer_slots_stay_within_the_entry) {
    palette_record* p = palette(2, 40, 40, 60, 200);
    p->drawer = new drawer_record;
    p->drawer->number = 2;
    // Both items are marked as on the front, so only their numbers differ: 1 fits the five slots 0
    // to 4 and 7 does not.
    for (int16_t number : {int16_t(1), int16_t(7)}) {
        auto* item = new drawer_item;
        item->words_a[1] = int16_t(number * 10);
        item->words_b[1] = number;
        item->bytes_a[2] = 1;
        p->drawer->items.push_back(item);
    }
    Handle h = build_palette_locations();
    ASSERT_NE(h, nullptr);
    // A header of 34 bytes and one entry of 106, as a single palette is listed.
    ASSERT_EQ(GetHandleSize(h), 34 + 106);
    // Lookups read the installed record, so it is set first, and cleared before the handle is
    // disposed of at the end.
    palette_locations_record() = h;
    palette_location e;
    ASSERT_TRUE(lookup_palette_location(2, &e));
    EXPECT_EQ(e.has_drawer, 1);
    // Item 1 is stored in slot 1 with its words_a[1], 1 x 10.
    EXPECT_EQ(e.slots[1][0], 10);
    for (int k : {0, 2, 3, 4}) EXPECT_EQ(e.slots[k][0], 0) << k;
    int16_t after[12];
    // The slots end 82 bytes into the entry and 82 + 24 = 106 is its end, so the copy covers
    // exactly the rest of the record, where a slot written past the fifth would begin to show.
    std::memcpy(after, *h + 34 + 82, sizeof after);  // the 24 zero bytes after the slots
    for (int16_t v : after) EXPECT_EQ(v, 0);
    palette_locations_record() = nullptr;
    DisposeHandle(h);
}

TEST_F(palette_runtime, the_default_locations_record) {
    Handle h = default_palette_locations();
    ASSERT_NE(h, nullptr);
    // 4698 is the 34-byte header and 44 entries of 106 bytes.
    EXPECT_EQ(GetHandleSize(h), 4698);
    EXPECT_FALSE(palette_locations_current(h));  // version 4 is never stored
    palette_locations_record() = h;
    palette_location e;
    ASSERT_TRUE(lookup_palette_location(6, &e));
    EXPECT_EQ(e.rect.top, 208);
    EXPECT_EQ(e.rect.left, 64);
    ASSERT_TRUE(lookup_state_location(3, 2, &e));
    EXPECT_EQ(e.has_drawer, 1);
    EXPECT_EQ(e.slots[4][0], 5);
    EXPECT_EQ(e.slots[0][1], 1);
    EXPECT_FALSE(lookup_state_location(3, 9, &e));
    // The width is the same in both calls, so it is the height that selects the record here.
    EXPECT_EQ(palette_locations_id(640, 400), 402);
    EXPECT_EQ(palette_locations_id(640, 480), 642);
    palette_locations_record() = nullptr;
    DisposeHandle(h);
}

// Pattern 7 keeps 0 in its second byte at either depth: its pixels are stored as they stand in
// memory and load back unchanged.
TEST_F(palette_runtime, backdrop_pattern_seven_loads_back_unchanged) {
    test_support::TempDir dir;
    ASSERT_EQ(CreateResFileAtPath(dir.file("patterns.rsr")), noErr);
    const int16_t ref = OpenResFileAtPath(dir.file("patterns.rsr"), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    for (uint8_t eight_bit : {uint8_t(1), uint8_t(0)}) {
        // Get1Resource and AddResource work on the current resource file, so the test's file is
        // made current first.
        UseResFile(ref);
        // On the second round the first round's pattern is still in the file. RemoveResource only
        // detaches the handle, which then has to be disposed of here.
        if (Handle old = Get1Resource(four_cc("T3BP"), 7)) {
            RemoveResource(old);
            DisposeHandle(old);
        }
        const int16_t rows = 2, columns = 3;
        const size_t pixel_bytes = size_t(rows) * columns * (eight_bit ? 1 : 4);
        // The header is 2 flag bytes, two colours of 4 and two counts of 2, 14 in all. Six pixels
        // follow, 6 bytes at eight bits or 24 at four bytes each.
        Handle h = NewHandleClear(Size(14 + pixel_bytes));
        uint8_t* b = reinterpret_cast<uint8_t*>(*h);
        b[0] = eight_bit;
        b[1] = 0;
        const uint32_t first = 0x102030, second = 0xA0B0C0;
        std::memcpy(b + 2, &first, 4);
        std::memcpy(b + 6, &second, 4);
        std::memcpy(b + 10, &rows, 2);
        std::memcpy(b + 12, &columns, 2);
        // Steps of 37 give a different value for each of the up to 24 bytes, so shifted or swapped
        // bytes would show.
        for (size_t i = 0; i < pixel_bytes; ++i) b[14 + i] = uint8_t(i * 37 + 1);
        // The expected bytes are copied out now, as the handle is gone after ReleaseResource.
        std::vector<uint8_t> pixels(b + 14, b + 14 + pixel_bytes);
        AddResource(h, four_cc("T3BP"), 7, nullptr);
        WriteResource(h);
        UpdateResFile(ref);
        // Written out and released before loading, so the pattern has to come back from the file
        // and not from this handle.
        ReleaseResource(h);
        load_backdrop_pattern_7();
        const backdrop_pattern& p7 = backdrop(7);
        ASSERT_NE(p7.picture, nullptr) << int(eight_bit);
        EXPECT_EQ(p7.eight_bit, eight_bit);
        EXPECT_EQ(p7.first_colour, first);
        EXPECT_EQ(p7.second_colour, second);
        EXPECT_EQ(quick_pic_rows(p7.picture), rows);
        EXPECT_EQ(quick_pic_columns(p7.picture), columns);
        // The pixels start 8 bytes into the picture's block.
        EXPECT_EQ(std::vector<uint8_t>(*p7.picture + 8, *p7.picture + 8 + pixel_bytes), pixels) << int(eight_bit);
    }
    CloseResFile(ref);
}

// 'T3IN' under 20 bytes or outside the preferences dialog's ranges leaves the settings; a
// width of 0 reads 1, since the shading divides by it.
TEST_F(palette_runtime, interface_settings_are_checked_when_loaded) {
    test_support::TempDir dir;
    ASSERT_EQ(CreateResFileAtPath(dir.file("look.rsr")), noErr);
    const int16_t ref = OpenResFileAtPath(dir.file("look.rsr"), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // v[2] is the shadow width and v[3] the emphasis dh; the results 6 and 2 are the defaults. A
    // bad record is refused whole: in the second case the width 5 is within range but 6 stays.
    struct record {
        int16_t v[6];
        uint32_t colours[2];
        Size size;
        int16_t want_shadow_width, want_emphasis_dh;
    } cases[] = {
        {{4, 4, 0, 1, 1, 2}, {0x00FF00, 0x101010}, 20, 1, 1},
        {{4, 4, 5, 21, 1, 2}, {0, 0}, 20, 6, 2},   // emphasis dh beyond 20: ignored
        {{4, 4, 11, 1, 1, 2}, {0, 0}, 20, 6, 2},   // a width beyond 10: ignored
        {{4, 4, 5, 1, 1, 2}, {0, 0}, 19, 6, 2},    // short: ignored
    };
    for (const record& c : cases) {
        // Back to the defaults for each case, so the first case's accepted values cannot pass for
        // a later result.
        interface_resources().settings = interface_settings{};
        UseResFile(ref);
        if (Handle old = Get1Resource(four_cc("T3IN"), 0)) {
            RemoveResource(old);
            DisposeHandle(old);
        }
        Handle h = NewHandleClear(c.size);
        // The six words take 12 bytes and the two colours 8 more. The 19-byte case has no room for
        // both colours, so they are left out instead of being written past the block.
        std::memcpy(*h, c.v, std::min<Size>(12, c.size));
        if (c.size >= 20) std::memcpy(*h + 12, c.colours, 8);
        AddResource(h, four_cc("T3IN"), 0, nullptr);
        WriteResource(h);
        UpdateResFile(ref);
        ReleaseResource(h);
        load_interface_settings();
        EXPECT_EQ(interface_resources().settings.shadow_width, c.want_shadow_width) << c.size;
        EXPECT_EQ(interface_resources().settings.emphasis_dh, c.want_emphasis_dh) << c.size;
    }
    // The last case was refused, so the default highlight colour is still there.
    EXPECT_EQ(interface_resources().settings.highlight_colour, 0xFF0000u);
    CloseResFile(ref);
}

}  // namespace
