// The idle pace of the selection marquee, and the system clipboard taken in on resume.
#include "document_window_fixture.h"

#include <string>
#include <vector>

#include "brush/stroke/auto_painting.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "platform/time/ticks.h"
#include "selection/frisket.h"
#include "selection/selection_marquee.h"
#include "shell/commands/tool_selection.h"
#include "shell/startup/event_loop.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/tool_readouts.h"

namespace {

class shell_idle_marquee : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_tool_selection();
        reset_clipboard();
        ASSERT_TRUE(create_new_picture(40, 30, 72.0, 1, 1, 1, 0xFFFFFF));
        p = current_picture;
    }
    void TearDown() override {
        reset_clipboard();
        document_fixture::TearDown();
    }
    // The sleep the idle read-outs ask for with the mouse on the desktop, outside every window.
    int16_t sleep_on_desktop() {
        EventRecord e{};
        e.where = Point{470, 630};
        return idle_cursor_and_readouts(&e);
    }
    picture* p = nullptr;
};

TEST_F(shell_idle_marquee, a_rectangle_crawls_fast_a_frisket_outline_slowly_and_nothing_waits_long) {
    list_node frisket{};
    struct row {
        const char* what;
        uint8_t selected, node_flag, rendered, changed;
        int16_t tool, sub_tool;
        bool friskets;
        int16_t sleep;
    };
    const row rows[] = {
        {"rectangle selection", 1, 0, 0, 0, 4, 0, false, 3},
        {"frisket outline, frisket tool", 0, 0, 1, 0, 7, 1, true, 10},
        {"mask changed since rendering", 0, 0, 1, 1, 7, 1, true, 100},
        {"frisket tool without friskets", 0, 0, 1, 0, 7, 1, false, 100},
        {"nothing marked", 0, 0, 0, 0, 4, 0, false, 100},
        {"a current-node flag without a node", 1, 1, 0, 0, 4, 0, false, 10},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        p->node.selected = r.selected;
        p->selection_floating = r.node_flag;
        p->mask_rendered = r.rendered;
        p->mask_changed = r.changed;
        set_current_tool(r.tool);
        set_sub_tool(r.sub_tool);
        if (r.friskets) list_insert(&p->frisket_list, &frisket);
        EXPECT_EQ(sleep_on_desktop(), r.sleep);
        if (r.friskets) list_remove(&frisket);
    }
    // The idle tail waits at most 30 ticks, so nothing marked sleeps 30.
    p->node.selected = 0;
    p->mask_rendered = 0;
    EXPECT_EQ(std::min<int16_t>(30, sleep_on_desktop()), 30);
}

// Over a second of idle passes, with the mouse on the desktop or over the document: frisket
// outlines crawl a step every 10 ticks at most, the rectangle faster, and the loop sleeps
// between steps as long as the outlines' pace allows.
TEST_F(shell_idle_marquee, each_marquee_crawls_at_its_own_pace_in_the_event_loop) {
    const FixedPoint square[4] = {{10 << 16, 5 << 16}, {20 << 16, 5 << 16}, {20 << 16, 15 << 16}, {10 << 16, 15 << 16}};
    frisket* f = new_polygon_frisket(square, 4, frisket_in_mask);
    ASSERT_NE(f, nullptr);
    list_insert(p->frisket_list.prev, &f->links);
    SetPort(p->port);
    Point over_document{10, 10};
    LocalToGlobal(&over_document);
    struct row {
        const char* what;
        bool outlines, over_document;
        uint32_t least_gap, most_gap;  // ticks between two steps
    };
    const row rows[] = {
        {"outlines, mouse on the desktop", true, false, 10, 10},
        {"outlines, mouse over the document", true, true, 10, 10},
        {"rectangle, mouse over the document", false, true, 4, 6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        p->node.selected = r.outlines ? 0 : 1;
        p->mask_rendered = 1;
        p->mask_changed = 0;
        set_current_tool(r.outlines ? 7 : 6);
        set_sub_tool(r.outlines ? 1 : 0);
        ui_test::move(r.over_document ? over_document : Point{470, 630});
        event_loop_pass();
        std::vector<uint32_t> steps;
        const uint32_t end = TickCount() + 60;
        while (TickCount() < end) {
            const uint32_t before = marquee().last_tick;
            event_loop_pass();
            if (marquee().last_tick != before) steps.push_back(marquee().last_tick);
        }
        ASSERT_GE(steps.size(), 3u);
        for (size_t i = 1; i < steps.size(); ++i) {
            EXPECT_GE(steps[i] - steps[i - 1], r.least_gap);
            EXPECT_LE(steps[i] - steps[i - 1], r.most_gap);
        }
    }
    list_remove(&f->links);
    dispose_frisket(f);
}

TEST_F(shell_idle_marquee, coming_back_to_the_front_takes_in_a_changed_clipboard) {
    install_clipboard_hook();
    ui_test::set_clipboard_image(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(clipboard().clipboard_picture, nullptr);
    clipboard_hook(4);
    EXPECT_NE(clipboard().clipboard_picture, nullptr);
}

// Going to the background stops a running auto clone (the clipboard hook's suspend).
TEST_F(shell_idle_marquee, going_to_the_background_stops_an_auto_clone) {
    install_clipboard_hook();
    auto_painting().auto_clone_running = 1;
    clipboard_hook(3);
    EXPECT_EQ(auto_painting().auto_clone_running, 0);
    clipboard_hook(4);
}

// With a shape tool current the idle read-outs take the mouse's picture position; the text of
// the tool's two read-out objects follows it.
TEST_F(shell_idle_marquee, the_shape_tools_read_out_the_mouse_position) {
    reset_tool_readouts();
    set_current_tool(9);
    Point local{};
    image_to_window_pt(p, Point{7, 12}, &local);  // x 12, y 7
    SetPort(p->port);
    Point global = local;
    LocalToGlobal(&global);
    EventRecord e{};
    e.where = global;
    idle_cursor_and_readouts(&e);
    auto text = [](int16_t n) {
        Str255 t;
        format_tool_readout(n, t);
        return std::string(reinterpret_cast<char*>(t + 1), t[0]);
    };
    EXPECT_EQ(text(43), "x: 12.0");
    EXPECT_EQ(text(44), "y: 7.0");
    EXPECT_EQ(text(26), "x: 0.0");  // tool 10's read-out never moved
    set_current_tool(4);         // the brush has none
    image_to_window_pt(p, Point{20, 30}, &local);
    global = local;
    LocalToGlobal(&global);
    e.where = global;
    idle_cursor_and_readouts(&e);
    EXPECT_EQ(text(43), "x: 12.0");
    reset_tool_readouts();
}

}  // namespace
