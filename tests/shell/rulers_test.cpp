// Rulers and guides: the scale, snapping, guides dragged out of a ruler, the units dialog, the
// stored sections and the menu toggles, on a real document window.
#include "document_window_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/lists.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/qt/qt_host.h"
#include "platform/time/ticks.h"
#include "picture/display/view_geometry.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/rulers.h"

namespace {

class shell_rulers : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        InsertMenu(GetMenu(139), 0);
        InsertMenu(GetMenu(138), 0);
        reset_rulers();
        ASSERT_TRUE(create_new_picture(200, 100, 72.0, 1, 1, 1, 0xFFFFFF));
        p = current_picture;
    }

    rulers_record* rulers_of() { return static_cast<rulers_record*>(p->rulers); }
    guides_record* guides_of() { return static_cast<guides_record*>(p->guides); }

    Point global_of(Point local) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(p->port);
        LocalToGlobal(&local);
        SetPort(saved);
        return local;
    }
    Point window_of(int16_t x, int16_t y) {
        Point w{};
        image_to_window_pt(p, Point{y, x}, &w);
        return w;
    }

    // A press in the window at a local point released at once (the mouse stays there).
    void press_at(Point local, uint16_t modifiers = 0) {
        ui_test::press(global_of(local), modifiers);
        ui_test::release(global_of(local), modifiers);
        EventRecord e{};
        e.what = mouseDown;
        e.where = local;
        e.modifiers = modifiers;
        e.when = TickCount() + 1000 * ++presses;  // never a double press
        window_object* o = get_window_object(p->port);
        o->methods.mouse_down(o, &e);
        FlushEvents(everyEvent, 0);
    }

    std::vector<Fixed> positions(bool vertical) {
        std::vector<Fixed> out;
        list_node* head = vertical ? &guides_of()->vertical_guides : &guides_of()->horizontal_guides;
        for (list_node* n = head->prev; n != head; n = n->prev) out.push_back(reinterpret_cast<guide*>(n)->position);
        return out;
    }

    picture* p = nullptr;
    int presses = 0;
};

TEST_F(shell_rulers, the_scale_picks_the_finest_subdivision_three_pixels_apart) {
    struct row {
        int16_t units;
        double resolution;
        int16_t zoom;
        double step_pixels;
        int16_t subdivisions;
    };
    const row rows[] = {
        {2, 72.0, 0, 72.0, 16},   // sixteenths 4.5 pixels apart
        {2, 72.0, -2, 72.0, 8},   // (4.5 + 2) / 3 is under 3, (9 + 2) / 3 is not
        {1, 72.0, 0, 50.0, 10},
        {3, 254.0, 0, 200.0, 10}, // 2 cm at 254 per inch
        {4, 72.27, 0, 36.0, 12},
        {9, 72.0, 0, 50.0, 10},   // an unknown unit counts as pixels
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.units * 100 + r.zoom);
        ruler_scale s = compute_ruler_scale(r.units, r.resolution, r.zoom);
        EXPECT_NEAR(s.step_pixels, r.step_pixels, 1e-9);
        EXPECT_EQ(s.subdivisions, r.subdivisions);
    }
    // Reduced so far that the step never spans 24 pixels: the step grows by the factor.
    ruler_scale s = compute_ruler_scale(1, 72.0, -8);
    EXPECT_GE(s.step_window, 24.0);
    EXPECT_NEAR(s.step_units, 600.0, 1e-9);  // 50 x 12
    // A resolution of nothing ends too.
    s = compute_ruler_scale(2, 0.0, -3);
    EXPECT_EQ(s.step_pixels, 0.0);
}

TEST_F(shell_rulers, new_pictures_offer_rulers_and_the_menu_shows_them) {
    adjust_menus();
    MenuHandle m = GetMHandle(139);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE((*m)->enableFlags & (1 << 1));
    EXPECT_FALSE(rulers_shown(p));
    do_menu_command(pack_menu_choice(139, 1), 0);
    EXPECT_TRUE(rulers_shown(p));
    EXPECT_TRUE(p->modified);
    Str255 text;
    GetItem(m, 1, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Hide Rulers");
    run_updates();
    // The inner edge of the horizontal ruler is black; the strip itself white.
    EXPECT_EQ(ui_test::window_pixel(p->port, Point{14, 100}), 0x000000u);
    EXPECT_EQ(ui_test::window_pixel(p->port, Point{3, 103}), 0xFFFFFFu);
    do_menu_command(pack_menu_choice(139, 2), 0);
    EXPECT_EQ(rulers_of()->snap_to_divisions, 1);
}

TEST_F(shell_rulers, a_guide_dragged_to_the_picture_width_stays_and_one_pixel_further_goes) {
    // 60 by 60 in a window of the least size: x = 60 and 61 both lie in the ruler.
    ASSERT_TRUE(create_new_picture(60, 60, 72.0, 1, 1, 1, 0xFFFFFF));
    p = current_picture;
    do_menu_command(pack_menu_choice(139, 1), 0);
    ASSERT_TRUE(rulers_shown(p));
    Point at_width = window_of(60, 0), beyond = window_of(61, 0);
    ASSERT_LT(beyond.h, p->port->portRect.right - ruler_strip);
    press_at(Point{5, at_width.h});
    EXPECT_EQ(positions(true), std::vector<Fixed>{Fixed(60 << 16)});
    EXPECT_TRUE(guides_of()->guides_shown);  // the first guide turns them on
    press_at(Point{5, beyond.h});
    EXPECT_EQ(positions(true), std::vector<Fixed>{Fixed(60 << 16)});
    // A horizontal guide from the vertical ruler, at y = 40.
    Point y40 = window_of(0, 40);
    press_at(Point{y40.v, 5});
    EXPECT_EQ(positions(false), std::vector<Fixed>{Fixed(40 << 16)});
    // Menu 138 now has guides to show and snap to.
    adjust_menus();
    EXPECT_TRUE((*GetMHandle(138))->enableFlags & (1 << 2));
}

TEST_F(shell_rulers, points_five_window_pixels_from_a_guide_snap_and_six_do_not) {
    ASSERT_NE(add_guide(p, Fixed(60 << 16), true), nullptr);
    ASSERT_NE(add_guide(p, Fixed(30 << 16), false), nullptr);
    const Point g = window_of(60, 30);
    struct row {
        int16_t dh, dv;
        bool snaps_h, snaps_v;
    };
    for (const row& r : {row{5, -5, true, true}, row{-6, 6, false, false}, row{0, 6, true, false}}) {
        Point pt{int16_t(g.v + r.dv), int16_t(g.h + r.dh)};
        snap_to_guides(p, &pt);
        EXPECT_EQ(pt.h, r.snaps_h ? g.h : g.h + r.dh) << r.dh;
        EXPECT_EQ(pt.v, r.snaps_v ? g.v : g.v + r.dv) << r.dv;
    }
    // A dragged rectangle 20 wide snaps its right edge: the point 10 from its left.
    Point pt = window_of(47, 0);  // right edge at 47 - 10 + 20 = 57, 3 from the guide
    snap_rect_to_guides(p, &pt, Rect{0, 0, 10, 20}, 10, 0);
    EXPECT_EQ(pt.h, window_of(50, 0).h);
}

TEST_F(shell_rulers, option_press_in_the_ruler_opens_the_units_dialog_and_cancel_restores) {
    do_menu_command(pack_menu_choice(139, 1), 0);
    ASSERT_EQ(rulers_of()->ruler_units, 2);
    int16_t seen = 0;
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SetPort(d);
        Point box{24 + 2, 110 + 10};
        Point row{24 + 16 + 8, 110 + 10};  // centimetres: the row below the marked inches
        LocalToGlobal(&box);
        LocalToGlobal(&row);
        ui_test::press(box);
        ui_test::move(row);
        ui_test::release(row);
    });
    dialogs::queue_modal_idle_action([&] {
        seen = rulers_of()->ruler_units;
        ui_test::special_key(host::kQtKeyEscape);
    });
    press_at(Point{5, 100}, optionKey);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(rulers_of()->ruler_units, 2);
    EXPECT_EQ(FrontWindow(), p->port);
}

// The guide dialog from a double press on a guide's mark in the top ruler.
TEST_F(shell_rulers, a_double_press_on_a_guide_mark_opens_its_dialog) {
    do_menu_command(pack_menu_choice(139, 1), 0);
    rulers_of()->ruler_units = 1;  // pixels
    guide* g = add_guide(p, Fixed(50 << 16), true);
    ASSERT_NE(g, nullptr);
    guides_of()->guides_shown = 1;
    ASSERT_NE(add_guide(p, Fixed(70 << 16), true), nullptr);
    auto double_press = [&] {
        const Point mark{8, window_of(int16_t(g->position >> 16), 0).h};
        for (int i = 0; i < 2; ++i) {
            ui_test::press(global_of(mark));
            ui_test::release(global_of(mark));
            EventRecord e{};
            e.what = mouseDown;
            e.where = mark;
            e.when = TickCount() + 100000 * uint32_t(presses + 1);
            window_object* o = get_window_object(p->port);
            o->methods.mouse_down(o, &e);
            FlushEvents(everyEvent, 0);
        }
        ++presses;
    };
    auto click_item = [](Point local) {
        DialogPtr d = FrontWindow();
        SetPort(d);
        LocalToGlobal(&local);
        ui_test::click(local);
    };
    auto position_text = [](const char* text) {
        Str255 t;
        t[0] = uint8_t(std::strlen(text));
        std::memcpy(t + 1, text, t[0]);
        set_item_text(FrontWindow(), 4, t);
    };
    std::string title, shown;
    dialogs::queue_modal_idle_action([&] {
        Str255 t;
        get_item_text(FrontWindow(), 3, t);
        title.assign(reinterpret_cast<char*>(t + 1), t[0]);
        get_item_text(FrontWindow(), 4, t);
        shown.assign(reinterpret_cast<char*>(t + 1), t[0]);
        position_text("20");
        click_item(Point{107, 30});  // the lock
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    double_press();
    EXPECT_EQ(title, "Vertical guide");
    EXPECT_EQ(shown, "50");
    EXPECT_EQ(positions(true), (std::vector<Fixed>{Fixed(20 << 16), Fixed(70 << 16)}));
    EXPECT_TRUE(g->locked);

    // Past the picture's width: refused with the range alert, the dialog stays; Cancel keeps
    // the guide as it was.
    alert_log_clear();
    dialogs::queue_modal_idle_action([&] {
        position_text("201");  // the picture is 200 wide
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    double_press();
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 13);
    EXPECT_EQ(positions(true), (std::vector<Fixed>{Fixed(20 << 16), Fixed(70 << 16)}));

    // Delete All, confirmed, takes every guide.
    dialogs::queue_modal_idle_action([&] { click_item(Point{164, 50}); });
    double_press();
    EXPECT_TRUE(positions(true).empty());
}

TEST_F(shell_rulers, stored_sections_load_whole_records_only) {
    // 'RULR': shown, snap, units 3, origin (1.5, -2), guides shown, snap to guides.
    std::vector<uint8_t> rulr = {1, 1, 0, 3, 0, 1, 0x80, 0, 0xFF, 0xFE, 0, 0, 1, 1};
    EXPECT_FALSE(load_rulers_section(p, rulr.data(), 13));
    EXPECT_EQ(rulers_of()->ruler_units, 2);
    for (uint8_t bad : {0, 6}) {
        std::vector<uint8_t> b = rulr;
        b[3] = bad;
        EXPECT_FALSE(load_rulers_section(p, b.data(), int32_t(b.size())));
    }
    ASSERT_TRUE(load_rulers_section(p, rulr.data(), int32_t(rulr.size())));
    EXPECT_EQ(rulers_of()->rulers_shown, 1);
    EXPECT_EQ(rulers_of()->ruler_units, 3);
    EXPECT_EQ(rulers_of()->origin_x, Fixed(0x18000));
    EXPECT_EQ(rulers_of()->origin_y, Fixed(-0x20000));
    EXPECT_EQ(guides_of()->snap_to_guides, 1);
    // 'GUID': 25 bytes hold two whole guides, a vertical and a horizontal one.
    std::vector<uint8_t> guid = {1, 0, 10, 0, 0, 0, 0xFF, 0, 0, 1,
                                 0, 0, 20, 0, 0, 0, 0, 0xFF, 0, 0,
                                 1, 0, 30, 0, 0};
    ASSERT_TRUE(load_guides_section(p, guid.data(), int32_t(guid.size())));
    EXPECT_EQ(positions(true), std::vector<Fixed>{Fixed(10 << 16)});
    EXPECT_EQ(positions(false), std::vector<Fixed>{Fixed(20 << 16)});
    auto* v = reinterpret_cast<guide*>(guides_of()->vertical_guides.next);
    EXPECT_EQ(v->colour, 0xFF0000u);
    EXPECT_EQ(v->locked, 1);
    EXPECT_FALSE(load_guides_section(p, guid.data(), 9));
}

}  // namespace
