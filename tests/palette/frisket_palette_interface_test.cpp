// The frisket state of the objects palette as the program builds it from its own resources:
// its controls are registered at their numbers, its buttons reach the frisket commands and its
// list draws the current picture's friskets.
#include <gtest/gtest.h>

#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "selection/frisket_list.h"
#include "selection/frisket_palette.h"
#include "shell/startup/event_loop.h"
#include "shell/startup_fixture.h"
#include "shell/windows/current_document.h"
#include "shell/windows/document_window.h"


namespace {

class frisket_palette_interface : public startup_test::startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
    }
    static Point global_centre(const palette_object* o) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(o->palette->window);
        Point at{int16_t((o->rect.top + o->rect.bottom) / 2), int16_t((o->rect.left + o->rect.right) / 2)};
        LocalToGlobal(&at);
        SetPort(saved);
        return at;
    }
};

TEST_F(frisket_palette_interface, TheFrisketStateBindsItsControlsAndWidens) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    set_palette_state(objects, 3, true);
    ShowWindow(objects->window);
    SelectWindow(objects->window);
    palette_registries& r = registries();
    for (int16_t b : {2, 3, 6, 7, 8}) EXPECT_NE(r.push_buttons[b], nullptr) << b;
    EXPECT_NE(r.quickdraw_rects[2], nullptr);
    ASSERT_NE(r.scroll_bars[2], nullptr);
    EXPECT_NE(r.check_boxes[12], nullptr);
    EXPECT_NE(r.sliders[21], nullptr);
    EXPECT_NE(r.rect_programs[13], nullptr);
    EXPECT_NE(r.groups[19], nullptr);
    EXPECT_NE(r.groups[20], nullptr);

    ASSERT_TRUE(create_new_picture(80, 60, 72.0, 1, 1, 1, 0x00FFFFFF));
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    const FixedPoint pts[4] = {{10 << 16, 10 << 16}, {30 << 16, 10 << 16}, {30 << 16, 30 << 16}, {10 << 16, 30 << 16}};
    frisket* f = new_polygon_frisket(pts, 4, frisket_in_mask | frisket_selected);
    ASSERT_NE(f, nullptr);
    list_insert(p->frisket_list.prev, &f->links);
    refresh_frisket_palette();  // as a selection change does: the buttons enabled, the list drawn
    // The list shows the frisket's row selected.
    const palette_object* list = r.quickdraw_rects[2];
    const Point row{int16_t(list->rect.top + 7), int16_t(list->rect.left + 40)};
    EXPECT_EQ(ui_test::window_pixel(objects->window, row) & 0xFFFFFF, 0xB0B0FFu);

    // The widen button (6) asks for the distance and leaves a widened copy.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    const Point widen = global_centre(r.push_buttons[6]);
    ui_test::press(widen);
    ui_test::release(widen);
    for (int i = 0; i < 20 && list_count(&p->frisket_list) < 2; ++i) event_loop_pass();
    EXPECT_EQ(list_count(&p->frisket_list), 2);
}

}  // namespace
