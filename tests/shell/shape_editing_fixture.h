/*
 * Drives the shape tools in a document window by queued native events and lets a test inspect the
 * resulting points, undo records and pixels. SetUp puts the tools' shared state back to its
 * defaults, and open() then makes the picture and keeps its window in w, which the coordinate
 * helpers need, so it comes before any click or drag. Gestures are given in image coordinates,
 * queued whole as global points and then run by dispatch_press(). Paths can also be put straight
 * into the picture's list without a tool. A recording stays in recorder until recorder_done()
 * takes its bytes.
 */
#pragma once
// The shape editing fixture: a document, the shape tools' state reset, presses, drags, keys and
// menu choices through the headless interface, and builders of paths.
#include "document_window_fixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "colour/current_colors.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/qt/qt_host.h"
#include "script/recording.h"
#include "shape/curve_drag.h"
#include "shape/item_paths.h"
#include "shape/pen_tool.h"
#include "shape/point_selection.h"
#include "shape/point_tools.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_defaults.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_outlines.h"
#include "shape/shape_node.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/tool_selection.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/tool_readouts.h"
#include "support/script_text.h"

namespace shape_editing {

constexpr uint32_t kWhite = 0xFFFFFF, kGreen = 0x00FF00;
// Converts to 16.16 fixed point, rounding to the nearest step: 1.5 becomes 98304.
constexpr Fixed px(double v) { return Fixed(std::lround(v * 65536.0)); }

using points = std::vector<control_point>;

class shell_shape_editing : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_document_clicks();
        reset_tool_selection();
        reset_shape_defaults();
        reset_point_selection();
        reset_tool_readouts();
        init_undo_pool();
        ASSERT_TRUE(alloc_flatten_buffers());
        init_shape_raster_buffers();
        register_script_commands();
        current_colors().current_color = kGreen;
        // Comes last so that a test sees no alerts from the set-up.
        alert_log_clear();
    }
    void TearDown() override {
        // Ends a recording that the test left open, before the document goes. The undo pool and
        // the shape buffers are reset after the document fixture is torn down.
        recorder_done();
        reset_playback();
        reset_session_list();
        document_fixture::TearDown();
        reset_undo_pool();
        reset_shape_buffers();
        reset_tool_selection();
    }
    picture* open() {
        EXPECT_TRUE(create_new_picture(120, 100, 72.0, 1, 1, 1, kWhite));
        picture* p = current_picture;
        w = p ? p->port : nullptr;
        // Runs the waiting updates, so the window is drawn before a test reads its pixels.
        run_updates();
        return p;
    }
    void start_recording() { recorder = test_support::start_recording_session(); }
    std::vector<uint8_t> recorder_done() {
        std::vector<uint8_t> b;
        // Without a recording the result is empty, so TearDown can call this again after the test
        // has done so.
        if (!recorder) return b;
        // The session is finished before its bytes are read, and they are copied out before it is
        // disposed of.
        session_finish(recorder);
        b = test_support::session_bytes(recorder);
        dispose_script_session(recorder);
        recorder = nullptr;
        return b;
    }
    Point global_of(picture* p, double x, double y) const {
        FixedPoint image{px(x), px(y)}, window{};
        image_to_window_fixed(p, image, &window);
        // The shift drops the fraction, so 10.75 lands on pixel 10. A Point takes the vertical
        // coordinate first.
        Point local{int16_t(window.y >> 16), int16_t(window.x >> 16)};
        SetPort(w);
        LocalToGlobal(&local);
        return local;
    }
    void dispatch_press() {
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        // The moves and the release must already be queued, as the handler follows the gesture
        // from this press.
        handle_mouse_down(&e, true);
        // Drops any release left over, so that it cannot be taken for part of the next gesture.
        while (GetNextEvent(mUpMask, &e)) {
        }
    }
    void drag(picture* p, double x0, double y0, double x1, double y1, uint16_t mods = 0) {
        ui_test::press(global_of(p, x0, y0), mods);
        // The stop halfway gives the tool a movement to follow before the end point.
        ui_test::move(global_of(p, (x0 + x1) / 2, (y0 + y1) / 2), mods);
        ui_test::move(global_of(p, x1, y1), mods);
        ui_test::release(global_of(p, x1, y1), mods);
        dispatch_press();
    }
    void click(picture* p, double x, double y, uint16_t mods = 0) {
        ui_test::press(global_of(p, x, y), mods);
        ui_test::release(global_of(p, x, y), mods);
        dispatch_press();
    }
    void key(int qt_key) {
        ui_test::special_key(qt_key);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
        handle_key_down(&e);
        while (GetNextEvent(keyUpMask, &e)) {
        }
    }
    // A menu choice of the menu bar, taken by the event loop.
    void choose(int16_t menu, int16_t item) {
        ASSERT_TRUE(ui_test::choose_menu(menu, item));
        // Several passes, since waiting updates can be taken before the press in the menu bar.
        for (int i = 0; i < 5; ++i) event_loop_pass();
    }
    // Adds a straight-edged path of the points to the end of the picture's list.
    shape_node* add_path(picture* p, const std::vector<FixedPoint>& at, bool closed, uint32_t flags = 0,
                         list_node* list = nullptr) {
        shape_node* s = shape_node_new(cruiser_shape);
        s->shape_type = shape_type_path;
        begin_path(s);
        // The list of points must not be empty; its first one opens the path.
        add_moveto(at[0]);
        for (size_t i = 1; i < at.size(); ++i) add_lineto(at[i]);
        if (closed) closepath(s);
        begin_path(nullptr);
        // Keeps the open bit that building the path left and replaces all the other flags with the
        // caller's.
        s->shape_flags = (s->shape_flags & shape_open) | flags;
        s->node.visible = 1;
        // point_count is one less than the number of entries, hence the inclusive end.
        for (int16_t i = 0; i <= s->point_count; ++i) shape_points(s)[i].flags &= ~uint32_t(0xF00000);
        compute_shape_bounds(s);
        list_node* head = list ? list : &p->node.children;
        // The list is a ring, so inserting after head->prev appends at the end.
        list_insert(head->prev, &s->node.links);
        return s;
    }
    static std::vector<FixedPoint> line_of(int n, double x0, double y, double step) {
        // For example n = 3, x0 = 10 and step = 5 give x values of 10, 15 and 20 on one height.
        std::vector<FixedPoint> v;
        for (int i = 0; i < n; ++i) v.push_back({px(x0 + i * step), px(y)});
        return v;
    }
    static points copy_of(shape_node* s) {
        return points(shape_points(s), shape_points(s) + s->point_count + 1);
    }
    // Byte for byte, but for the mark a move leaves on the points it moved.
    static bool same_points(const points& a, shape_node* s) {
        // Checked first, because the copy and the comparison below read as many points as a holds.
        if (int(a.size()) != s->point_count + 1) return false;
        points b(shape_points(s), shape_points(s) + a.size()), c = a;
        for (control_point& q : b) q.flags &= ~uint32_t(point_marked);
        for (control_point& q : c) q.flags &= ~uint32_t(point_marked);
        return std::memcmp(b.data(), c.data(), a.size() * sizeof(control_point)) == 0;
    }
    static int shapes_in(list_node* head) { return list_count(head); }
    static shape_node* nth(picture* p, int i) {
        // Counts from 0 with no check against the end, so i must be less than the number of
        // shapes.
        list_node* n = p->node.children.next;
        while (i--) n = n->next;
        return as_shape(reinterpret_cast<cruiser*>(n));
    }
    static uint16_t newest_undo_code(picture* p) {
        undo_record* r = newest_undo_record(p);
        return r ? r->command_id : 0;
    }
    static int undo_count(picture* p) { return list_count(&p->undo_list); }
    uint32_t shown(picture* p, double x, double y) const {
        FixedPoint window{};
        image_to_window_fixed(p, {px(x), px(y)}, &window);
        // The mask removes the top byte, so the result compares directly with kWhite and kGreen.
        return ui_test::window_pixel(w, Point{int16_t(window.y >> 16), int16_t(window.x >> 16)}) & 0xFFFFFF;
    }
    static bool selected(shape_node* s, int i) { return shape_points(s)[i].flags & point_selected; }

    WindowPtr w = nullptr;
    script_session* recorder = nullptr;
};

}  // namespace shape_editing
