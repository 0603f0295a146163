// The frame of a document window: the icon strip and the corner icons (drawn from their
// pictures, greyed while inactive, each press reaching its action), maximising a document in
// the main window and restoring it, the brush press's checks, the zoom label of window titles
// and the read-outs, and updates held back while a drag runs.
#include "document_brush_fixture.h"
#include "palette/runtime/picture_size_popup.h"

#include "support/script_text.h"

#include <functional>
#include <string>
#include <vector>

#include "brush/commands/brush_commands.h"
#include "script/session.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/kernels/paper_grain.h"
#include "brush/kernels/row_kernels.h"
#include "brush/stores/clone_source.h"
#include "brush/stores/dab_stores.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "colour/current_colors.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/controls/controls.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/text/strings.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "ui/display_flags.h"
#include "shell/commands/tool_selection.h"
#include "ui/alerts.h"
#include "ui/stand_in_log.h"
#include "shell/startup/event_loop.h"
#include "script/stroke_playback.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_readouts.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/view_tools.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0x888888, kRed = 0xDD2222,
                   kBlue = 0x2255CC, kMargin = 0x606060;
constexpr Fixed kOne = 0x10000;

using brush_test::pixel_pen;
using brush_test::reset_brush;

std::string text_of(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

class shell_document_frame : public document_brush_fixture {
protected:
    void SetUp() override {
        document_brush_fixture::SetUp();
        reset_view_tools();
        reset_document_maximise();
        reset_display_flags();
        reset_display_state();
        reset_clone_source();
        reset_stand_in_calls();
        reset_zoom_readout();
        reset_event_loop();
        alert_log_clear();
    }
    void TearDown() override {
        end_stroke();
        restore_document();
        for (picture* q : document_windows().open_documents) q->current_cruiser = nullptr;
        set_alert_dialogs(false);
        reset_clone_source();
        document_brush_fixture::TearDown();
        reset_document_maximise();
        reset_display_flags();
        reset_display_state();
        reset_view_tools();
        reset_stand_in_calls();
        reset_event_loop();
    }

    uint32_t at(WindowPtr win, int v, int h) const {
        return ui_test::window_pixel(win, Point{int16_t(v), int16_t(h)});
    }
    // Pixel (row, column) of an icon's picture as the window shows it.
    uint32_t strip_pixel(WindowPtr win, int icon, int row, int column) const {
        Rect r = strip_icon_rect(win, icon);
        return at(win, r.top + row, r.left + column);
    }
    uint32_t corner_pixel(WindowPtr win, int icon, int row, int column) const {
        Rect r = corner_icon_rect(win, icon);
        return at(win, r.top + row, r.left + column);
    }

    Point global(WindowPtr win, Point local) const {
        SetPort(win);
        LocalToGlobal(&local);
        return local;
    }
    // A press as the event loop hands it on (the point is window-local), then its release.
    void click(WindowPtr win, Point local) {
        ui_test::press(global(win, local));
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        ui_test::release(global(win, local));
        if (GetNextEvent(mUpMask, &e) && tracking_object && tracking_object->methods.mouse_up)
            tracking_object->methods.mouse_up(tracking_object, &e);
    }
    // A press on an icon, the release over cell `cell` of its pop-up.
    void choose_in_popup(const Rect& icon, int16_t cell) {
        Point corner{w->portRect.bottom, w->portRect.left};
        const Point target = global(w, Point{int16_t(corner.v - 27), int16_t(corner.h + 1 + cell * 52 + 26)});
        ui_test::press(global(w, centre(icon)));
        ui_test::move(target);
        ui_test::release(target);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        GetNextEvent(mUpMask, &e);
        run_updates();
    }
    static Point centre(const Rect& r) { return Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)}; }

    Rect global_content(WindowPtr win) const {
        Rect c = win->portRect;
        Point tl = global(win, Point{c.top, c.left}), br = global(win, Point{c.bottom, c.right});
        return Rect{tl.v, tl.h, br.v, br.h};
    }

    bool noted(const std::string& call) const {
        for (const std::string& c : stand_in_calls())
            if (c == call) return true;
        return false;
    }
};

TEST_F(shell_document_frame, the_strip_and_corner_icons_are_drawn_in_the_frame_and_not_over_the_view) {
    ASSERT_NE(open(200, 100), nullptr);
    const Rect c = w->portRect;
    // Bottom strip, 16 by 14 from the left + 1, 17 apart: frisket drawing off (20), display
    // hidden (23), the strip's menu (26); a black line after each.
    EXPECT_EQ(strip_pixel(w, 0, 2, 12), kBlack);
    EXPECT_EQ(strip_pixel(w, 0, 0, 0), kWhite);
    EXPECT_EQ(strip_pixel(w, 1, 2, 2), kGrey);
    EXPECT_EQ(strip_pixel(w, 1, 3, 2), kWhite);
    EXPECT_EQ(strip_pixel(w, 2, 4, 3), kBlack);
    EXPECT_EQ(strip_pixel(w, 2, 4, 2), kWhite);
    for (int x : {17, 34, 51}) EXPECT_EQ(at(w, c.bottom - 7, c.left + x), kBlack) << x;
    EXPECT_EQ(strip_icon_rect(w, 0).top, c.bottom - 14);
    EXPECT_EQ(strip_icon_rect(w, 2).left, c.left + 35);
    // Top-right corner, 14 by 14 from right - 14, 15 apart: tracing, grid, mask not in use.
    EXPECT_EQ(corner_pixel(w, 0, 1, 1), kBlack);
    EXPECT_EQ(corner_pixel(w, 0, 4, 5), kGrey);
    EXPECT_EQ(corner_pixel(w, 1, 3, 1), kGrey);
    EXPECT_EQ(corner_pixel(w, 1, 2, 1), kWhite);
    EXPECT_EQ(corner_pixel(w, 2, 2, 5), kBlack);
    EXPECT_EQ(corner_pixel(w, 2, 6, 5), kWhite);
    EXPECT_EQ(corner_icon_rect(w, 2).top, c.top + 30);
    EXPECT_EQ(corner_icon_rect(w, 0).left, c.right - 14);
    // The view's last row and column still show the picture.
    EXPECT_EQ(at(w, 99, 199), kPaper);
    EXPECT_EQ(at(w, 99, 0), kPaper);
    EXPECT_EQ(at(w, 0, 199), kPaper);
}

TEST_F(shell_document_frame, an_inactive_window_has_grey_strips_and_gets_its_icons_back_when_activated) {
    ASSERT_NE(open(300, 200), nullptr);
    WindowPtr first = w;
    ASSERT_NE(open(40, 30), nullptr);  // smaller: the first one's strips stay in sight
    run_updates();
    const Rect c = first->portRect;
    const uint32_t a = at(first, c.bottom - 7, c.left + 5), b = at(first, c.bottom - 7, c.left + 6);
    EXPECT_NE(a, b);
    EXPECT_TRUE((a == kBlack && b == kWhite) || (a == kWhite && b == kBlack));
    const uint32_t e = at(first, c.top + 100, c.right - 7), f = at(first, c.top + 101, c.right - 7);
    EXPECT_NE(e, f);
    activate_document_window(first);
    run_updates();
    EXPECT_EQ(current_picture->port, first);
    EXPECT_EQ(strip_pixel(first, 2, 4, 3), kBlack);
    EXPECT_EQ(strip_pixel(first, 2, 4, 2), kWhite);
}

// Hands the waiting activate events to the windows' objects, as the event loop does.
void run_activates() {
    EventRecord e{};
    for (int i = 0; i < 10 && GetNextEvent(activMask, &e); ++i) {
        WindowPtr win = EventWindow(e);
        window_object* o = win ? get_window_object(win) : nullptr;
        if (o && o->methods.activate) o->methods.activate(o, &e);
    }
}

// Rows top..bottom of a column show the grey checker: each pixel unlike the one below.
bool checkered(uint32_t (*pixel)(WindowPtr, int, int), WindowPtr win, int column, int top, int bottom) {
    for (int v = top; v < bottom; ++v) {
        const uint32_t a = pixel(win, v, column), b = pixel(win, v + 1, column);
        if (a == b || (a != kBlack && a != kWhite) || (b != kBlack && b != kWhite)) return false;
    }
    return true;
}

uint32_t pixel_at(WindowPtr win, int v, int h) { return ui_test::window_pixel(win, Point{int16_t(v), int16_t(h)}); }

TEST_F(shell_document_frame, an_inactive_windows_scroll_bars_are_not_painted_over_its_grey_strips) {
    ASSERT_NE(open(300, 200), nullptr);
    WindowPtr first = w;
    ASSERT_NE(open(40, 30), nullptr);
    run_activates();
    run_updates();
    const Rect c = first->portRect;
    ASSERT_TRUE(checkered(pixel_at, first, c.right - 7, c.top + 50, c.bottom - 20));
    // A value change of the hidden window's bars leaves its strips alone.
    for (auto bar = reinterpret_cast<ControlHandle>(peek(first)->controlList); bar; bar = (**bar).nextControl) {
        SetCtlMax(bar, 100);
        SetCtlValue(bar, 60);
    }
    EXPECT_TRUE(checkered(pixel_at, first, c.right - 7, c.top + 50, c.bottom - 20));
    EXPECT_TRUE(checkered(pixel_at, first, c.left + 80, c.bottom - 14, c.bottom - 2));
}

TEST_F(shell_document_frame, a_window_in_front_greys_the_whole_strip_and_its_going_brings_the_bars_back) {
    ASSERT_NE(open(300, 200), nullptr);
    run_activates();
    run_updates();
    const Rect c = w->portRect;
    const int column = c.right - 7;
    ASSERT_FALSE(checkered(pixel_at, w, column, c.top + 50, c.bottom - 20));
    // A small window over the top of the document, as a dialog would be.
    Point tl{c.top, c.left};
    SetPort(w);
    LocalToGlobal(&tl);
    Rect over{int16_t(tl.v + 20), int16_t(tl.h + 200), int16_t(tl.v + 80), int16_t(tl.h + 400)};
    WindowPtr front = NewWindow(nullptr, &over, reinterpret_cast<const unsigned char*>("\x01x"), true, dBoxProc,
                                reinterpret_cast<WindowPtr>(-1), false, 0);
    ASSERT_NE(front, nullptr);
    run_activates();
    run_updates();
    EXPECT_FALSE(peek(w)->hilited);
    EXPECT_EQ(current_picture->port, w);
    // Below the front window the whole bar strip is grey, not the live bar.
    EXPECT_TRUE(checkered(pixel_at, w, column, c.top + 100, c.bottom - 20));
    EXPECT_TRUE(checkered(pixel_at, w, c.left + 80, c.bottom - 14, c.bottom - 2));
    DisposeWindow(front);
    run_activates();
    run_updates();
    EXPECT_TRUE(peek(w)->hilited);
    EXPECT_FALSE(checkered(pixel_at, w, column, c.top + 100, c.bottom - 20));
    EXPECT_EQ(strip_pixel(w, 2, 4, 3), kBlack);
    EXPECT_EQ(corner_pixel(w, 0, 1, 1), kBlack);
}

TEST_F(shell_document_frame, each_strip_and_corner_icon_reaches_its_action) {
    ASSERT_NE(open(200, 100), nullptr);
    // The first two icons pop up three cells 52 pixels wide over the window's bottom-left
    // corner; the release chooses. Frisket drawing on: its icon shows the frame (21).
    choose_in_popup(strip_icon_rect(w, 0), 1);
    EXPECT_EQ(p->frisket_draw_mode, 1);
    EXPECT_EQ(strip_pixel(w, 0, 1, 1), kGrey);
    // Frisket display on, as a colour overlay (24).
    choose_in_popup(strip_icon_rect(w, 1), 1);
    EXPECT_EQ(p->frisket_display_mode, 1);
    EXPECT_EQ(strip_pixel(w, 1, 2, 2), kRed);
    choose_in_popup(strip_icon_rect(w, 0), 0);
    EXPECT_EQ(p->frisket_draw_mode, 0);
    EXPECT_EQ(strip_pixel(w, 0, 1, 1), kWhite);
    // The third is the size area: its box shows while the button is held and goes with it.
    const int shown = picture_size_popup_now().shown;
    {
        const Point at = global(w, centre(strip_icon_rect(w, 2)));
        ui_test::press(at);
        ui_test::release(at);  // already queued: the box goes at once
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
    }
    EXPECT_EQ(picture_size_popup_now().shown, shown + 1);
    EXPECT_EQ(picture_size_popup_now().window, nullptr);

    // Tracing needs a clone source of the same size.
    click(w, centre(corner_icon_rect(w, 0)));
    EXPECT_EQ(display_flags().tracing_view, 0);
    picture* doc = p;
    picture* source = new_picture(100, 200);
    ASSERT_NE(source, nullptr);
    set_clone_source_point(source, 0, 0);  // a brush click: not chosen whole, no tracing
    click(w, centre(corner_icon_rect(w, 0)));
    EXPECT_EQ(display_flags().tracing_view, 0);
    choose_clone_source(source, true);
    click(w, centre(corner_icon_rect(w, 0)));
    EXPECT_EQ(display_flags().tracing_view, 1);
    EXPECT_TRUE(display().tracing_view_on);
    // The grid turns tracing off.
    click(w, centre(corner_icon_rect(w, 1)));
    EXPECT_EQ(display_flags().grid_shown, 1);
    EXPECT_EQ(display_flags().tracing_view, 0);
    forget_clone_source(source);
    release_picture(source);

    // The mask: in use (30, blue), recorded; the grid goes off.
    script_session* recorder = new_script_session(session_kind_memory, 1);
    ASSERT_NE(recorder, nullptr);
    recorder->flags |= session_recording;
    click(w, centre(corner_icon_rect(w, 2)));
    EXPECT_EQ(doc->mask_view, 1);
    EXPECT_EQ(display_flags().grid_shown, 0);

    EXPECT_EQ(corner_pixel(w, 2, 6, 5), kBlue);
    click(w, centre(corner_icon_rect(w, 2)));
    EXPECT_EQ(doc->mask_view, 0);
    // Recorded as view_mask is_on 1, then is_on 0.
    EXPECT_EQ(test_support::session_bytes(recorder),
              (std::vector<uint8_t>{0, 219, 0, 0, 0, 0, 0, 10, 0, 1, 0, 219, 0, 0, 0, 0, 0, 10, 0, 0}));
    session_finish(recorder);
    dispose_script_session(recorder);
    EXPECT_EQ(corner_pixel(w, 2, 6, 5), kWhite);
    // None of these painted or changed the picture's pixels.
    std::vector<uint32_t> pixels = canvas();
    for (uint32_t v : pixels) ASSERT_EQ(v & 0xFFFFFF, kPaper);
}

// The tracing view as the window shows it: a clone source of the document's size chosen in
// the clone-source menu is mixed half and half into the window (View item 10 or the tracing
// icon); with tracing off, a source not chosen whole, or the source forgotten, the document
// shows alone.
TEST_F(shell_document_frame, the_tracing_view_mixes_the_chosen_clone_source_into_the_window) {
    picture* source = open(60, 40, 0x204080);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(open(60, 40, 0x804020), nullptr);
    constexpr uint32_t mixed = 0x504050, alone = 0x804020;
    auto shown = [&] {
        SetPort(w);
        Rect all = w->portRect;
        InvalRect(&all);
        run_updates();
        return at(w, local_of(10, 10).v, local_of(10, 10).h);
    };
    auto choose = [&](int16_t menu, int16_t item) {
        if (!ui_test::choose_menu(menu, item)) return false;
        for (int i = 0; i < 5; ++i) event_loop_pass();
        return true;
    };
    int16_t mark = 0;
    auto item_10_mark = [&] {
        GetItemMark(GetMHandle(174), 10, &mark);
        return mark;
    };
    // No clone source yet: item 10 cannot be chosen.
    EXPECT_FALSE(choose(174, 10));
    EXPECT_EQ(shown(), alone);
    // The source's item in the clone-source menu (documents in window order), chosen as the
    // menu bar hands the dispatcher a submenu choice.
    InsertMenu(GetMenu(192), -1);
    build_clone_source_menu();
    MenuHandle menu = GetMHandle(192);
    ASSERT_NE(menu, nullptr);
    Str255 title;
    GetWTitle(source->port, title);
    int16_t item = 0;
    for (int16_t i = 1; i <= CountMItems(menu) && !item; ++i) {
        Str255 text;
        GetItem(menu, i, text);
        if (text_of(text) == text_of(title)) item = i;
    }
    ASSERT_GT(item, 0);
    do_menu_command(pack_menu_choice(192, item), 0);
    ASSERT_EQ(clone_state().clone_source, source);
    EXPECT_EQ(shown(), alone);  // tracing still off
    ASSERT_TRUE(choose(174, 10));
    EXPECT_EQ(display_flags().tracing_view, 1);
    EXPECT_EQ(item_10_mark(), checkMark);
    EXPECT_EQ(shown(), mixed);
    ASSERT_TRUE(choose(174, 10));
    EXPECT_EQ(item_10_mark(), noMark);
    EXPECT_EQ(shown(), alone);
    // The tracing icon turns it on again; a source point set by a brush click is not a source
    // chosen whole, and a forgotten source shows nothing.
    click(w, centre(corner_icon_rect(w, 0)));
    EXPECT_EQ(display_flags().tracing_view, 1);
    EXPECT_EQ(shown(), mixed);
    set_clone_source_point(source, 0, 0);
    EXPECT_EQ(shown(), alone);
    do_menu_command(pack_menu_choice(192, item), 0);
    EXPECT_EQ(shown(), mixed);
    forget_clone_source(source);
    EXPECT_EQ(shown(), alone);
}

TEST_F(shell_document_frame, maximising_fills_the_desktop_and_restoring_gives_the_place_back) {
    ASSERT_NE(open(200, 100), nullptr);
    document_window_record* r = document_record(w);
    const Rect before = global_content(w);
    const Rect view_before = p->view.view_rect;
    do_menu_command(pack_menu_choice(185, 17), 0);
    ASSERT_TRUE(main_window_zoomed());
    EXPECT_TRUE(is_maximised_child(w));
    // The whole window fills the desktop; the view is all of its content.
    const Rect desk = (*GetGrayRgn())->rgnBBox;
    const Rect frame = (*peek(w)->strucRgn)->rgnBBox;
    EXPECT_EQ(frame.top, desk.top);
    EXPECT_EQ(frame.left, desk.left);
    EXPECT_EQ(frame.bottom, desk.bottom);
    EXPECT_EQ(frame.right, desk.right);
    const Rect c = w->portRect;
    EXPECT_EQ(p->view.view_rect.bottom, c.bottom - c.top);
    EXPECT_EQ(p->view.view_rect.right, c.right - c.left);
    EXPECT_EQ((**r->v_bar).contrlVis, 0);
    EXPECT_EQ((**r->h_bar).contrlVis, 0);
    // No strip or corner icons: where they would be, the view's margin shows.
    run_updates();
    EXPECT_EQ(strip_pixel(w, 2, 4, 3), kMargin);
    EXPECT_EQ(corner_pixel(w, 0, 1, 1), kMargin);
    draw_window_icon_strip(w);
    EXPECT_EQ(strip_pixel(w, 2, 4, 3), kMargin);

    do_menu_command(pack_menu_choice(185, 17), 0);
    EXPECT_FALSE(main_window_zoomed());
    const Rect after = global_content(w);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(p->view.view_rect.bottom, view_before.bottom);
    EXPECT_EQ(p->view.view_rect.right, view_before.right);
    EXPECT_NE((**r->v_bar).contrlVis, 0);
    EXPECT_NE((**r->h_bar).contrlVis, 0);
    run_updates();
    EXPECT_EQ(strip_pixel(w, 2, 4, 3), kBlack);
}

TEST_F(shell_document_frame, a_zoomed_window_is_maximised_from_its_own_size_and_comes_back_zoomed) {
    ASSERT_NE(open(300, 200), nullptr);
    const Rect unzoomed = global_content(w);
    window_object* o = get_window_object(w);
    ASSERT_NE(o->methods.zoom, nullptr);
    o->methods.zoom(o, true);
    ASSERT_TRUE(peek(w)->zoomed);
    const Rect zoomed = global_content(w);
    ASSERT_FALSE(zoomed.bottom == unzoomed.bottom && zoomed.right == unzoomed.right);
    maximise_document();
    EXPECT_FALSE(peek(w)->zoomed);
    restore_document();
    EXPECT_TRUE(peek(w)->zoomed);
    const Rect after = global_content(w);
    EXPECT_EQ(after.top, zoomed.top);
    EXPECT_EQ(after.left, zoomed.left);
    EXPECT_EQ(after.bottom, zoomed.bottom);
    EXPECT_EQ(after.right, zoomed.right);
    // Zooming back in gives the size it had before all this.
    o->methods.zoom(o, false);
    const Rect back = global_content(w);
    EXPECT_EQ(back.bottom, unzoomed.bottom);
    EXPECT_EQ(back.right, unzoomed.right);
}

TEST_F(shell_document_frame, opening_another_document_restores_the_maximised_one_first) {
    ASSERT_NE(open(200, 100), nullptr);
    WindowPtr first = w;
    const Rect before = global_content(first);
    maximise_document();
    ASSERT_TRUE(main_window_zoomed());
    ASSERT_NE(open(50, 50), nullptr);
    EXPECT_FALSE(main_window_zoomed());
    const Rect after = global_content(first);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.right, before.right);
}

// The brush press: each check that refuses shows its alert and leaves the picture as it was.
class shell_document_brush_checks : public shell_document_frame {
protected:
    void SetUp() override {
        shell_document_frame::SetUp();
        pixel_pen();
        ASSERT_NE(open(200, 100, kWhite), nullptr);
        tool_selection().current_tool = tool_brush;
    }
    // A press and release on picture pixel (x, y).
    void brush_click(int x, int y) { click(w, local_of(x, y)); }
};

struct brush_check_case {
    const char* name;
    std::function<void(picture*)> setup;
    alert_kind kind;
    int16_t number;       // 0: no alert
    const char* stand_in; // a call the refusal makes, or null
};

TEST_F(shell_document_brush_checks, each_refusal_shows_its_alert_and_leaves_the_picture_unchanged) {
    cruiser* group = new_group_cruiser();
    ASSERT_NE(group, nullptr);
    const brush_check_case cases[] = {
        {"pen changed since the build",
         [](picture*) { current_pen().min_size = current_pen().max_size = 2 * kOne; }, alert_kind::caution, 3,
         nullptr},
        {"cloning without a source",
         [](picture*) { kernel_selection().current_dab_store = dab_store::pen_store_clone; }, alert_kind::stop, 30,
         nullptr},
        {"clone colour without a source", [](picture*) { current_method().use_clone_color = 1; }, alert_kind::stop,
         30, nullptr},
        {"wet method without wet paint",
         [](picture*) { kernel_selection().current_dab_store = dab_store::pen_store_wet; }, alert_kind::stop, 51,
         nullptr},
        {"wet method on a layer",
         [group](picture* q) {
             kernel_selection().current_dab_store = dab_store::pen_store_wet;
             q->wet_paint_on = 1;
             q->current_cruiser = group;
         },
         alert_kind::stop, 130, nullptr},
        {"layer method without a layer", [](picture*) { current_method().method = 28; }, alert_kind::message, 301,
         nullptr},
        {"nozzle brush without a nozzle",
         [](picture*) {
             current_pen().pen_flags |= pen_nozzle;
             built_pen_block().pen_flags |= pen_nozzle;
         },
         alert_kind::caution, 136, nullptr},  // then the open dialog, cancelled
        {"a group is current", [group](picture* q) { q->current_cruiser = group; }, alert_kind::message, 0, nullptr},
    };
    const std::vector<uint32_t> before = canvas();
    for (const brush_check_case& k : cases) {
        SCOPED_TRACE(k.name);
        reset_brush();
        pixel_pen();
        p->current_cruiser = nullptr;
        p->wet_paint_on = 0;
        alert_log_clear();
        reset_stand_in_calls();
        k.setup(p);
        brush_click(50, 50);
        EXPECT_FALSE(stroke_playback().brush_press_active);
        EXPECT_FALSE(stroke_engine().started);
        if (k.number) {
            EXPECT_EQ(alert_log().size(), 1u);
            if (!alert_log().empty()) {
                EXPECT_EQ(alert_log()[0].kind, k.kind);
                EXPECT_EQ(alert_log()[0].number, k.number);
            }
        } else {
            EXPECT_TRUE(alert_log().empty());
        }
        if (k.stand_in) {
            EXPECT_TRUE(noted(k.stand_in));
        }
        EXPECT_EQ(canvas(), before);
    }
    p->current_cruiser = nullptr;
    p->wet_paint_on = 0;
    dispose_cruiser(group);

    // With every check passed the same click paints.
    reset_brush();
    pixel_pen();
    alert_log_clear();
    brush_click(50, 50);
    EXPECT_TRUE(alert_log().empty());
    EXPECT_NE(canvas(), before);
}

// A press on a current filled shape turns it into floaters first, and the press goes ahead with
// the fill floater current.
TEST_F(shell_document_brush_checks, a_current_filled_shape_converts_and_the_press_goes_on_with_its_fill_floater) {
    ASSERT_TRUE(alloc_flatten_buffers());
    init_shape_raster_buffers();
    const Rect r{40, 40, 60, 60};
    shape_node* shape = make_shape_node(&r, shape_type_rectangle, 4, shape_filled);
    ASSERT_NE(shape, nullptr);
    shape->fill_colour = 0x00FF00;
    compute_shape_bounds(shape);
    shape->node.selected = 1;
    list_insert(p->node.children.prev, &shape->node.links);
    p->current_cruiser = &shape->node;
    const std::vector<uint32_t> before = canvas();
    alert_log_clear();
    brush_click(50, 50);
    EXPECT_TRUE(alert_log().empty());
    ASSERT_EQ(list_count(&p->node.children), 1);
    cruiser* floater = reinterpret_cast<cruiser*>(p->node.children.next);
    ASSERT_EQ(floater->type, cruiser_picture);
    EXPECT_EQ(p->current_cruiser, floater);
    picture* f = as_picture(floater);
    uint32_t px = 0;
    read_tile_row(&f->canvas, int16_t(45 - floater->bounds.top), int16_t(45 - floater->bounds.left), 1, &px);
    EXPECT_EQ(px, 0x00FF00u);
    // The press was not refused: it painted the fill floater, not the canvas.
    read_tile_row(&f->canvas, int16_t(50 - floater->bounds.top), int16_t(50 - floater->bounds.left), 1, &px);
    EXPECT_NE(px & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(canvas(), before);
    reset_shape_buffers();
}

TEST_F(shell_document_brush_checks, the_rebuild_question_builds_the_brush_only_when_answered_yes) {
    set_alert_dialogs(true);
    const std::vector<uint32_t> before = canvas();
    current_pen().min_size = current_pen().max_size = 2 * kOne;
    ui_test::answer_alert(2);  // Cancel
    brush_click(50, 50);
    ASSERT_EQ(ui_test::alerts_shown().size(), 1u);
    EXPECT_EQ(ui_test::alerts_shown()[0].id, 3);
    EXPECT_TRUE(brush_needs_rebuild());
    EXPECT_EQ(canvas(), before);
    ui_test::answer_alert(1);  // Build
    brush_click(50, 50);
    EXPECT_FALSE(brush_needs_rebuild());
    EXPECT_FALSE(stroke_playback().brush_press_active);
    EXPECT_EQ(canvas(), before);
}

TEST_F(shell_document_frame, the_title_shows_the_zoom_label_of_the_level) {
    ASSERT_NE(open(200, 100), nullptr);
    const std::string name = text_of(p->node.name);
    struct level_label {
        int16_t level;
        const char* label;
    };
    for (const level_label& k : {level_label{2, "300%"}, level_label{-1, "50%"}, level_label{-8, "8%"},
                                 level_label{8, "1200%"}, level_label{0, "100%"}}) {
        set_document_zoom(k.level, nullptr);
        EXPECT_EQ(title_of(w), name + " @ " + k.label) << k.level;
        EXPECT_EQ(zoom_readout_value(), k.level + 9);
    }
}

TEST_F(shell_document_frame, message_formats_take_texts_in_order_and_nothing_else) {
    struct format_case {
        const char* format;
        std::vector<const char*> args;
        const char* out;
    };
    const format_case cases[] = {
        {"%s @ %s", {"Untitled-1", "300%"}, "Untitled-1 @ 300%"},
        {"%d%%", {"45"}, "45%"},
        {"%s (frame %d of %d)", {"Movie"}, "Movie (frame  of )"},  // missing arguments stay empty
        {"%x %n %s", {"a"}, "%x %n a"},                             // other conversions are copied
        {"100%", {}, "100%"},
    };
    for (const format_case& k : cases) {
        Str255 format, out;
        c_to_pstring(k.format, format);
        std::vector<Str255> texts(k.args.size());
        std::vector<const unsigned char*> ptrs;
        for (size_t i = 0; i < k.args.size(); ++i) {
            c_to_pstring(k.args[i], texts[i]);
            ptrs.push_back(texts[i]);
        }
        switch (ptrs.size()) {
        case 0: fill_message_format(format, {}, out); break;
        case 1: fill_message_format(format, {ptrs[0]}, out); break;
        default: fill_message_format(format, {ptrs[0], ptrs[1]}, out); break;
        }
        EXPECT_EQ(text_of(out), k.out) << k.format;
    }
}

TEST_F(shell_document_frame, the_rotation_readout_shows_whole_degrees) {
    Str255 text;
    rotation_readout_text(text);
    EXPECT_EQ(text_of(text), "0\xB0");
    ASSERT_NE(open(200, 100), nullptr);
    p->view_rotated = 1;
    document_record(w)->view.rotation = 102944;  // pi / 2
    rotation_readout_text(text);
    EXPECT_EQ(text_of(text), "90\xB0");
    p->view_rotated = 0;
}

TEST_F(shell_document_frame, an_update_during_a_grabber_drag_waits_for_its_end) {
    ASSERT_NE(open(60, 40), nullptr);
    WindowPtr other = w;
    MoveWindow(other, 400, 300, false);
    ASSERT_NE(open(60, 40), nullptr);
    run_updates();
    const Rect shown = document_record(other)->view.visible_rect;
    const int sv = shown.top + 5, sh = shown.left + 5;
    ASSERT_EQ(at(other, sv, sh), kPaper);
    // The activations queued by the two openings are out of date by now: they must not
    // start the windows taking turns in front.
    tool_selection().current_tool = 2;
    ui_test::press(global(w, Point{20, 20}));
    EventRecord e{};
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    handle_mouse_down(&e, true);
    ASSERT_TRUE(drag_in_progress());
    // The other window's view is painted over and invalidated: the loop must not draw it.
    SetPort(other);
    Rect view = document_record(other)->object.picture->view.view_rect;
    PaintRect(&view);
    Rect content = other->portRect;
    InvalRect(&content);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(at(other, sv, sh), kBlack);
    EXPECT_FALSE(EmptyRgn(peek(other)->updateRgn));
    ui_test::release(global(w, Point{20, 20}));
    for (int i = 0; i < 8 && drag_in_progress(); ++i) event_loop_pass();
    ASSERT_FALSE(drag_in_progress());
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(at(other, sv, sh), kPaper);
}

}  // namespace
