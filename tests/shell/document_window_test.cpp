// Document windows: opening against the screen, the view state, drawing the canvas on
// update events, titles and closing.
#include "document_window_fixture.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "ui/alerts.h"
#include "shell/startup/window_procs.h"

#include <string>
#include <vector>

#include "brush/stores/clone_source.h"
#include "floater/floater_commands.h"
#include "materials/material_libraries.h"
#include "platform/menus/menus.h"
#include "selection/selection_marquee.h"
#include "selection/selection_state.h"
#include "shape/text_typing.h"

namespace {

class shell_document_window : public document_fixture {
protected:
    // A picture whose pixel (x, y) is 0x00xxyy-ish, opened at `zoom`.
    picture* open_pattern(int16_t width, int16_t height, int16_t zoom) {
        picture* p = new_picture(height, width);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->whole_rect = Rect{0, 0, height, width};
        p->zoom = zoom;
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, width, row.data());
        }
        EXPECT_TRUE(open_document_window(p));
        return p;
    }
    static uint32_t pattern(int x, int y) { return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 13) & 0xFF) << 8 | 0x5A; }
};

TEST_F(shell_document_window, a_one_pixel_picture_sits_centred_in_a_minimum_window) {
    ASSERT_TRUE(create_new_picture(1, 1, 72.0, 1, 1, 1, 0x00FF0000));
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    WindowPtr w = p->port;
    // Content 100 by 100 (the minimum), the view 85 by 85.
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, 100);
    EXPECT_EQ(w->portRect.right - w->portRect.left, 100);
    document_window_record* r = document_record(w);
    ASSERT_NE(r, nullptr);
    // Margins 85 * 4 / 5 = 68; extent 2 * 68 + 1 = 137; the pixel's centre 0.5 rounds to 1, so
    // the scroll position is 68 + 1 - 42 = 27 and the pixel shows at 68 - 27 = 41.
    EXPECT_EQ(r->view.v_margin, 68);
    EXPECT_EQ(r->view.v_extent, 137);
    EXPECT_EQ(r->view.h_extent, 137);
    EXPECT_EQ(r->view.scroll_divisor, 1);
    EXPECT_EQ(r->view.v_pos, 27);
    EXPECT_EQ(r->view.h_pos, 27);
    Rect expect{41, 41, 42, 42};
    EXPECT_TRUE(EqualRect(&r->view.visible_rect, &expect));
    run_updates();
    EXPECT_EQ(ui_test::window_pixel(w, Point{41, 41}), 0xFF0000u);  // paper, opaque byte dropped
    EXPECT_EQ(ui_test::window_pixel(w, Point{40, 41}), 0x606060u);  // margin grey
    EXPECT_EQ(ui_test::window_pixel(w, Point{41, 42}), 0x606060u);
    EXPECT_EQ(ui_test::window_pixel(w, Point{0, 0}), 0x606060u);
    // The canvas holds the paper colour with its top byte set.
    uint32_t v = 0;
    read_tile_row(&p->canvas, 0, 0, 1, &v);
    EXPECT_EQ(v, 0xFFFF0000u);
    EXPECT_EQ(p->paper_colour, 0xFF0000u);
}

TEST_F(shell_document_window, the_canvas_shows_pixel_for_pixel_and_magnified) {
    struct {
        int16_t zoom;
        int16_t factor;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        picture* p = open_pattern(40, 30, c.zoom);
        ASSERT_NE(p, nullptr);
        WindowPtr w = p->port;
        run_updates();
        document_window_record* r = document_record(w);
        ASSERT_NE(r, nullptr);
        const Rect& vis = r->view.visible_rect;
        // The picture fills the view exactly from its top left only when the view is larger
        // than the minimum window; find the picture's origin from the visible rectangle.
        ASSERT_EQ(vis.right - vis.left, 40 * c.factor);
        ASSERT_EQ(vis.bottom - vis.top, 30 * c.factor);
        int bad = 0;
        for (int y = 0; y < 30 * c.factor; ++y)
            for (int x = 0; x < 40 * c.factor; ++x)
                if (ui_test::window_pixel(w, Point{int16_t(vis.top + y), int16_t(vis.left + x)}) !=
                    pattern(x / c.factor, y / c.factor))
                    ++bad;
        EXPECT_EQ(bad, 0);
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_document_window, a_picture_bigger_than_the_minimum_fills_its_view) {
    picture* p = open_pattern(200, 120, 0);
    ASSERT_NE(p, nullptr);
    WindowPtr w = p->port;
    EXPECT_EQ(w->portRect.right - w->portRect.left, 215);
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, 135);
    document_window_record* r = document_record(w);
    Rect view{0, 0, 120, 200};
    EXPECT_TRUE(EqualRect(&r->view.visible_rect, &view));
    // Margins 160 and 96; the scroll bars can move over twice the margins.
    EXPECT_EQ(r->view.h_extent, 520);
    EXPECT_EQ(r->view.v_extent, 312);
    EXPECT_EQ(GetCtlMax(r->h_bar), 320);
    EXPECT_EQ(GetCtlValue(r->h_bar), 160);
    EXPECT_EQ(GetCtlMax(r->v_bar), 192);
    EXPECT_EQ(GetCtlValue(r->v_bar), 96);
    run_updates();
    EXPECT_EQ(ui_test::window_pixel(w, Point{0, 0}), pattern(0, 0));
    EXPECT_EQ(ui_test::window_pixel(w, Point{119, 199}), pattern(199, 119));
}

TEST_F(shell_document_window, a_queued_press_interrupts_the_update_and_leaves_the_rest_invalid) {
    picture* p = open_pattern(400, 300, 0);
    ASSERT_NE(p, nullptr);
    WindowPtr w = p->port;
    // A press waiting in the queue stops the drawing after its first tile.
    ui_test::press(Point{470, 630});
    ui_test::release(Point{470, 630});
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(updateMask, &e));
    window_object* o = get_window_object(w);
    BeginUpdate(w);
    SetPort(w);
    o->methods.draw(o, &e);
    EndUpdate(w);
    EXPECT_FALSE(EmptyRgn(peek(w)->updateRgn));
    EXPECT_NE(ui_test::window_pixel(w, Point{299, 399}), pattern(399, 299));
    // With the press taken, the next update finishes the picture.
    while (GetNextEvent(mDownMask | mUpMask, &e)) {
    }
    run_updates();
    EXPECT_TRUE(EmptyRgn(peek(w)->updateRgn));
    EXPECT_EQ(ui_test::window_pixel(w, Point{299, 399}), pattern(399, 299));
    EXPECT_EQ(ui_test::window_pixel(w, Point{0, 0}), pattern(0, 0));
}

TEST_F(shell_document_window, a_scroll_space_beyond_16_bits_uses_a_divisor) {
    picture* p = open_pattern(20000, 20, 1);  // 40,000 window pixels across
    ASSERT_NE(p, nullptr);
    document_window_record* r = document_record(p->port);
    int32_t vw = p->view.view_rect.right - p->view.view_rect.left;
    int32_t margin = vw * 4 / 5;
    EXPECT_EQ(r->view.h_extent, 2 * margin + 40000);
    EXPECT_EQ(r->view.scroll_divisor, 2);
    EXPECT_EQ(GetCtlMax(r->h_bar), (2 * margin + 40000 - vw) / 2);
}

TEST_F(shell_document_window, refreshing_the_view_again_keeps_it_where_it_is) {
    // Odd and even view sizes at reduced, plain and magnified levels.
    struct {
        int16_t width, height, zoom;
    } cases[] = {{301, 201, 0}, {300, 200, 0}, {301, 201, 2}, {150, 101, 3}, {601, 401, -2}, {1, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.zoom);
        picture* p = open_pattern(c.width, c.height, c.zoom);
        ASSERT_NE(p, nullptr);
        document_window_record* r = document_record(p->port);
        const int32_t v = r->view.v_pos, h = r->view.h_pos;
        const Fixed sx = p->view.scroll_x, sy = p->view.scroll_y;
        for (int i = 0; i < 4; ++i) refresh_view_geometry(p);
        EXPECT_EQ(r->view.v_pos, v);
        EXPECT_EQ(r->view.h_pos, h);
        EXPECT_EQ(p->view.scroll_x, sx);
        EXPECT_EQ(p->view.scroll_y, sy);
        ASSERT_TRUE(close_document_window());
    }
}

TEST_F(shell_document_window, untitled_pictures_are_numbered_and_closing_picks_the_last_opened) {
    ASSERT_TRUE(create_new_picture(50, 50, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* first = current_picture;
    ASSERT_TRUE(create_new_picture(60, 60, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* second = current_picture;
    ASSERT_TRUE(create_new_picture(70, 70, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* third = current_picture;
    EXPECT_EQ(title_of(first->port), "Untitled-1 @ 100%");
    EXPECT_EQ(title_of(second->port), "Untitled-2 @ 100%");
    EXPECT_EQ(title_of(third->port), "Untitled-3 @ 100%");
    auto& docs = document_windows().open_documents;
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0], first);
    EXPECT_EQ(docs[2], third);

    // The close box of the current document closes it; the newest remaining one is current.
    window_object* o = get_window_object(third->port);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->methods.go_away, nullptr);
    o->methods.go_away(o);
    EXPECT_EQ(current_picture, second);
    EXPECT_EQ(document_windows().current_document_window, second->port);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1], second);
    EXPECT_EQ(list_count(&picture_list), 2);

    ASSERT_TRUE(close_document_window());
    ASSERT_TRUE(close_document_window());
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_EQ(document_windows().current_document_window, nullptr);
    EXPECT_FALSE(close_document_window());
    EXPECT_TRUE(docs.empty());
    // The counter runs on across the whole run.
    ASSERT_TRUE(create_new_picture(10, 10, 72.0, 1, 1, 1, 0xFFFFFF));
    EXPECT_EQ(title_of(current_picture->port), "Untitled-4 @ 100%");
}

TEST_F(shell_document_window, activating_another_document_makes_it_current) {
    ASSERT_TRUE(create_new_picture(50, 50, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* first = current_picture;
    ASSERT_TRUE(create_new_picture(60, 60, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* second = current_picture;
    window_object* o = get_window_object(first->port);
    ASSERT_NE(o->methods.activate, nullptr);
    EventRecord e{};
    e.what = activateEvt;
    e.message = window_token(first->port);
    e.modifiers = activeFlag;
    o->methods.activate(o, &e);
    EXPECT_EQ(current_picture, first);
    EXPECT_EQ(document_windows().current_document_window, first->port);
    EXPECT_TRUE(peek(first->port)->hilited);
    EXPECT_FALSE(peek(second->port)->hilited);
    // A deactivation alone leaves the current document as it is.
    e.modifiers = 0;
    o->methods.activate(o, &e);
    EXPECT_EQ(current_picture, first);
}

// The Window menu and the clone-source submenu follow every change of the window order, with
// the current document checked, and each entry stands for the document it names.
TEST_F(shell_document_window, the_window_menus_follow_each_activation_and_name_their_documents) {
    InsertMenu(GetMenu(192), hierMenu);
    picture* docs[3] = {};
    for (picture*& d : docs) {
        ASSERT_TRUE(create_new_picture(40, 40, 72.0, 1, 1, 1, 0xFFFFFF));
        d = current_picture;
    }
    const int16_t first_entry = menu_enabling().first_document_item;
    // The document entries as "title" or "title*" for the checked one.
    auto entries = [](int16_t menu, int16_t from) {
        std::vector<std::string> out;
        MenuHandle m = GetMHandle(menu);
        for (int16_t i = from; i <= CountMItems(m); ++i) {
            Str255 t;
            GetItem(m, i, t);
            int16_t mark = 0;
            GetItemMark(m, i, &mark);
            out.push_back(std::string(reinterpret_cast<char*>(t + 1), t[0]) + (mark == checkMark ? "*" : ""));
        }
        return out;
    };
    using names = std::vector<std::string>;
    EXPECT_EQ(entries(185, first_entry),
              (names{"Untitled-3 @ 100%*", "Untitled-2 @ 100%", "Untitled-1 @ 100%"}));

    // Untitled-1 activated (as a click on it does) comes first, checked.
    window_object* o = get_window_object(docs[0]->port);
    EventRecord e{};
    e.what = activateEvt;
    e.message = window_token(docs[0]->port);
    e.modifiers = activeFlag;
    o->methods.activate(o, &e);
    EXPECT_EQ(entries(185, first_entry),
              (names{"Untitled-1 @ 100%*", "Untitled-3 @ 100%", "Untitled-2 @ 100%"}));
    EXPECT_EQ(entries(192, 1), (names{"Untitled-1 @ 100%", "Untitled-3 @ 100%", "Untitled-2 @ 100%"}));

    // Each entry brings forward the document it names.
    do_menu_command(pack_menu_choice(185, int16_t(first_entry + 2)), 0);
    EXPECT_EQ(current_picture, docs[1]);
    EXPECT_EQ(entries(185, first_entry),
              (names{"Untitled-2 @ 100%*", "Untitled-1 @ 100%", "Untitled-3 @ 100%"}));
    do_menu_command(pack_menu_choice(192, 3), 0);
    EXPECT_EQ(clone_state().clone_source, docs[2]);
    EXPECT_EQ(entries(192, 1), (names{"Untitled-2 @ 100%", "Untitled-1 @ 100%", "Untitled-3 @ 100%*"}));

    // With every document closed no entry is left in either menu.
    while (close_document_window(false)) {
    }
    EXPECT_TRUE(entries(185, first_entry - 1).empty());
    EXPECT_EQ(CountMItems(GetMHandle(192)), 0);
}

// Closing the document that takes typed text ends the typing before the picture goes; the
// document that becomes current gets its floater controls; a clone source that closes leaves
// cloning to the current pattern, or to nothing.
TEST_F(shell_document_window, closing_ends_text_entry_and_hands_controls_and_the_clone_source_on) {
    ASSERT_TRUE(create_new_picture(40, 40, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* first = current_picture;
    picture* floater = new_picture(10, 10);
    ASSERT_NE(floater, nullptr);
    floater->opacity = 12345;
    list_insert(first->node.children.prev, &floater->node.links);
    first->current_cruiser = &floater->node;
    ASSERT_TRUE(create_new_picture(30, 30, 72.0, 1, 1, 1, 0xFFFFFF));
    picture* second = current_picture;

    text_typing().editing = second;
    toggle_text_caret(second);
    set_rect_selection(second, Rect{2, 2, 20, 20});
    draw_marquee(false);  // a marquee drawn in the window that closes
    set_clone_source_point(second, 0, 0);
    picture* pattern = new_picture(8, 8);
    ASSERT_NE(pattern, nullptr);
    material_libraries().library_pattern = pattern;
    floater_commands().floater_opacity = 0;
    ASSERT_TRUE(close_document_window(false));
    EXPECT_EQ(text_typing().editing, nullptr);
    EXPECT_EQ(text_typing().caret_shown, 0);
    EXPECT_NE(marquee().picture_drawn, second);
    animate_marquee(true);  // the next idle pass has nothing of it to erase
    EXPECT_EQ(current_picture, first);
    EXPECT_EQ(floater_commands().floater_opacity, 12345);
    EXPECT_EQ(clone_state().clone_source, pattern);

    reset_material_libraries();  // no pattern now
    set_clone_source_point(first, 0, 0);
    ASSERT_TRUE(close_document_window(false));
    EXPECT_EQ(clone_state().clone_source, nullptr);
}

TEST_F(shell_document_window, a_picture_that_cannot_be_made_gets_the_memory_alert) {
    alert_log_clear();
    EXPECT_FALSE(create_new_picture(0, 10, 72.0, 1, 1, 1, 0xFFFFFF));
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_EQ(FrontWindow(), nullptr);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].kind, alert_kind::message);
    EXPECT_EQ(alert_log()[0].number, 73);
}

}  // namespace

namespace {

TEST_F(shell_document_window, a_modal_dialog_lets_the_windows_behind_it_redraw) {
    install_window_procs();
    picture* p = open_pattern(40, 30, 0);
    ASSERT_NE(p, nullptr);
    WindowPtr w = p->port;
    run_updates();
    const Rect vis = document_record(w)->view.visible_rect;
    const Point at{int16_t(vis.top + 5), int16_t(vis.left + 5)};
    ASSERT_EQ(ui_test::window_pixel(w, at), pattern(5, 5));
    // Something wiped the content and asked for it to be drawn again while a dialog is up.
    SetPort(w);
    EraseRect(&w->portRect);
    InvalRect(&w->portRect);
    ASSERT_NE(ui_test::window_pixel(w, at), pattern(5, 5));
    DialogPtr d = GetNewDialog(56, nullptr, reinterpret_cast<WindowPtr>(-1));
    ASSERT_NE(d, nullptr);
    MoveWindow(d, 300, 300, true);  // clear of the document
    dialogs::set_modal_idle_limit(5);
    int16_t item = 0;
    ModalDialog(nullptr, &item);
    dialogs::set_modal_idle_limit(0);
    EXPECT_EQ(ui_test::window_pixel(w, at), pattern(5, 5));
    DisposeDialog(d);
    ASSERT_TRUE(close_document_window());
}

}  // namespace
