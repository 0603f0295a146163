// Window objects: kinds, the list, the lookup from a window, and the default slots.
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/window_objects.h"

namespace {

// Drives window objects through their own method tables against real platform windows. A test
// makes windows, attaches window objects held as its own locals, calls slots such as drag, toggle
// or close, and checks the flags, the lookup and the order that result. Attached objects are
// linked into one ring headed by window_list, which is shared by the whole program, so
// reset_window_objects runs before and after each test. An object must have its kind set before
// attach can be called, since the call goes through its table.
class shell_window_objects : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(ui_test::start(640, 480));
        reset_window_objects();
        init_window_list();
    }
    void TearDown() override {
        // Closing an object leaves its window in place, so windows of closed objects are disposed
        // here too, while the interface is still running.
        for (WindowPtr w : windows) DisposeWindow(w);
        reset_window_objects();
        ui_test::stop();
    }
    WindowPtr make_window(int32_t ref_con = 0, bool visible = true) {
        // The count runs on from test to test, so each window stands 10 pixels further down and
        // right: the first has top 60 and left 40, the second top 70 and left 50.
        static int n = 0;
        Rect bounds{int16_t(60 + 10 * n), int16_t(40 + 10 * n), int16_t(200 + 10 * n),
                    int16_t(300 + 10 * n)};
        ++n;
        // A Pascal string: the length byte 1, then the one character.
        const unsigned char title[] = {1, 'W'};
        WindowPtr w = NewCWindow(nullptr, &bounds, title, visible, documentProc,
                                 kFirstWindowOfClass, true, ref_con);
        windows.push_back(w);
        return w;
    }
    window_object* attach(window_object* o, uint32_t kind, WindowPtr w) {
        init_window_object(o, kind);
        o->methods.attach(o, w);
        return o;
    }
    std::vector<window_object*> order() {
        std::vector<window_object*> out;
        // The head is a sentinel and is left out; when its next is itself the list is empty and so
        // is the result.
        for (window_object* o = window_list->next; o != window_list; o = o->next) out.push_back(o);
        return out;
    }
    std::vector<WindowPtr> windows;
};

TEST_F(shell_window_objects, kinds_hold_their_ancestry) {
    // A kind's bits include those of its ancestors: floating is 7, window's 3 plus 4, and dialog
    // 0x17 adds 0x10 to that. Document is 9, base's 1 plus 8, so it counts neither as a window
    // kind nor as floating.
    struct Case {
        uint32_t kind;
        uint32_t bits;
    } cases[] = {{kind_base, 1},          {kind_window, 3},
                 {kind_floating, 7},      {kind_document, 9},
                 {kind_dialog, 0x17},     {kind_colour_set, 0x20017},
                 {kind_frame_stack, 0x100017}, {kind_palette, 0x80000017u}};
    for (const Case& c : cases) {
        window_object o;
        init_window_object(&o, c.kind);
        EXPECT_EQ(o.kind_bits, c.bits) << std::hex << c.kind;
    }
    window_object doc;
    init_window_object(&doc, kind_document);
    EXPECT_TRUE(is_window_kind(&doc, kind_document));
    EXPECT_FALSE(is_window_kind(&doc, kind_floating));

    // An unknown kind only clears the bits.
    window_object odd;
    // The first call leaves the bits at 3, so the zero after the second shows that they were
    // cleared, while the attach slot is still filled.
    init_window_object(&odd, kind_window);
    init_window_object(&odd, 0x40);
    EXPECT_EQ(odd.kind_bits, 0u);
    EXPECT_NE(odd.methods.attach, nullptr);
}

TEST_F(shell_window_objects, list_operations_on_the_head) {
    // The head is itself an object with methods, passed both as the object and as the list; it
    // does not count itself.
    EXPECT_TRUE(window_list->methods.is_empty(window_list, window_list));
    EXPECT_EQ(window_list->methods.count(window_list, window_list), 0);
    window_object a, b;
    attach(&a, kind_window, make_window());
    attach(&b, kind_floating, make_window());
    EXPECT_EQ(window_list->methods.count(window_list, window_list), 2);
    EXPECT_EQ(order(), (std::vector<window_object*>{&a, &b}));
}

TEST_F(shell_window_objects, lookup_accepts_only_a_live_object_of_that_window) {
    // Attaching puts the window's own constant, 0x1234, aside in saved_ref_con, because the
    // window's field then carries the value that leads back to the object.
    WindowPtr w = make_window(0x1234);
    window_object o;
    attach(&o, kind_window, w);
    EXPECT_EQ(get_window_object(w), &o);
    EXPECT_EQ(o.saved_ref_con, 0x1234u);

    // Reference constants that are no live object: small values, and a pointer-like value.
    WindowPtr plain = make_window(0);
    EXPECT_EQ(get_window_object(plain), nullptr);
    SetWRefCon(plain, 255);
    EXPECT_EQ(get_window_object(plain), nullptr);
    SetWRefCon(plain, 0x7FFF0000);
    EXPECT_EQ(get_window_object(plain), nullptr);

    // Another window carrying this object's reference constant: the object points elsewhere.
    SetWRefCon(plain, GetWRefCon(w));
    EXPECT_EQ(get_window_object(plain), nullptr);

    // After close the object is gone, even though the reference constant stays.
    int32_t token = GetWRefCon(w);
    o.methods.close(&o);
    EXPECT_EQ(GetWRefCon(w), token);
    EXPECT_EQ(get_window_object(w), nullptr);
    EXPECT_EQ(get_window_object(nullptr), nullptr);
}

TEST_F(shell_window_objects, documents_stand_together_newest_first) {
    window_object pal1, pal2, doc1, doc2, later;
    attach(&pal1, kind_palette, make_window());
    attach(&pal2, kind_palette, make_window());
    attach(&doc1, kind_document, make_window());
    EXPECT_EQ(order(), (std::vector<window_object*>{&pal1, &pal2, &doc1}));
    // A new document goes in front of the first document, not at the head of the list, so the
    // palettes keep their places; the floating window attached next goes to the end.
    attach(&doc2, kind_document, make_window());
    attach(&later, kind_floating, make_window());
    EXPECT_EQ(order(), (std::vector<window_object*>{&pal1, &pal2, &doc2, &doc1, &later}));
}

TEST_F(shell_window_objects, dragging_makes_the_object_second) {
    window_object a, b, c;
    attach(&a, kind_window, make_window());
    EventRecord e{};
    e.what = mouseDown;
    e.where = Point{62, 100};
    // Alone, it stays the first.
    a.methods.drag(&a, &e);
    EXPECT_EQ(order(), (std::vector<window_object*>{&a}));
    attach(&b, kind_window, make_window());
    attach(&c, kind_window, make_window());
    // The first of several becomes the second; the last moves up to second too.
    a.methods.drag(&a, &e);
    // The outcome is as if the object were taken out and put back behind the first of those left:
    // without a the list is b, c, which gives b, a, c. The same step for c turns that into b, c,
    // a.
    EXPECT_EQ(order(), (std::vector<window_object*>{&b, &a, &c}));
    c.methods.drag(&c, &e);
    EXPECT_EQ(order(), (std::vector<window_object*>{&b, &c, &a}));
}

TEST_F(shell_window_objects, closing_the_tracking_object_clears_it) {
    window_object a, b;
    attach(&a, kind_window, make_window());
    attach(&b, kind_window, make_window());
    // Set by hand, with b closed first, to show that only closing the tracked object itself clears
    // the pointer.
    tracking_object = &a;
    b.methods.close(&b);
    EXPECT_EQ(tracking_object, &a);
    a.methods.close(&a);
    EXPECT_EQ(tracking_object, nullptr);
    EXPECT_TRUE(window_list->methods.is_empty(window_list, window_list));
}

TEST_F(shell_window_objects, floating_toggle_and_hide_keep_flags_together) {
    window_object first, f;
    attach(&first, kind_window, make_window());
    attach(&f, kind_floating, make_window(0, false));
    EXPECT_EQ(f.window_menu_item, 0);

    // Hiding a window that is not shown only clears the flags.
    f.show_again = 1;
    f.methods.go_away(&f);
    EXPECT_EQ(f.shown, 0);
    EXPECT_EQ(f.show_again, 0);
    EXPECT_FALSE(peek(f.window)->visible);

    // Showing sets both flags along with the window's visibility and leaves the object's place in
    // the list alone; the second toggle undoes all three.
    f.methods.toggle(&f);
    EXPECT_TRUE(peek(f.window)->visible);
    EXPECT_EQ(f.shown, 1);
    EXPECT_EQ(f.show_again, 1);
    EXPECT_EQ(order(), (std::vector<window_object*>{&first, &f}));

    f.methods.toggle(&f);
    EXPECT_FALSE(peek(f.window)->visible);
    EXPECT_EQ(f.shown, 0);
    EXPECT_EQ(f.show_again, 0);
}

TEST_F(shell_window_objects, hiding_floating_windows_as_a_whole_brings_back_the_shown_ones) {
    window_object shown_one, hidden_one, doc;
    attach(&shown_one, kind_floating, make_window(0, false));
    attach(&hidden_one, kind_floating, make_window(0, false));
    attach(&doc, kind_document, make_window());
    // Both floating windows start invisible and only this one is turned on, so show_palettes has
    // to tell a window hidden with the group from one that was hidden already.
    shown_one.methods.toggle(&shown_one);
    ASSERT_TRUE(peek(shown_one.window)->visible);

    hide_palettes();
    EXPECT_TRUE(palettes_hidden());
    EXPECT_FALSE(peek(shown_one.window)->visible);
    EXPECT_TRUE(peek(doc.window)->visible);

    show_palettes();
    EXPECT_TRUE(peek(shown_one.window)->visible);
    EXPECT_FALSE(peek(hidden_one.window)->visible);
}

TEST_F(shell_window_objects, default_slots) {
    window_object w;
    init_window_object(&w, kind_window);
    // No window is attached here: these default slots are called on an object that has only been
    // given its kind.
    EXPECT_EQ(w.methods.idle(&w, nullptr), 100);
    EXPECT_EQ(w.methods.cursor_region(&w, Point{0, 0}, true, nullptr), 0);
    // This slot stays null for a plain window, so a caller has to test it before calling through
    // it.
    EXPECT_EQ(w.methods.show_hide, nullptr);
    window_object d;
    init_window_object(&d, kind_dialog);
    EXPECT_NE(d.methods.item_hit, nullptr);
    // A dialog has its own draw in place of the plain window's.
    EXPECT_NE(d.methods.draw, w.methods.draw);
}

}  // namespace
