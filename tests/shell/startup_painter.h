#pragma once
// A hand at the document window of the current picture, as the event loop would deliver its
// presses, drags and releases, and File > New with its dialog answered.
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/startup/event_loop.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"

namespace startup_test {

// Drives the document window of the current picture as the event loop does.
struct painter {
    picture* p = nullptr;
    Point global_of(int x, int y) const {
        document_window_record* r = document_record(p->port);
        Point g{int16_t(r->view.visible_rect.top + y), int16_t(r->view.visible_rect.left + x)};
        SetPort(p->port);
        LocalToGlobal(&g);
        return g;
    }
    void deliver(int16_t mask) const {
        EventRecord e{};
        while (GetNextEvent(mask, &e)) {
            if (e.what == mouseDown) handle_mouse_down(&e, true);
            if (e.what == mouseUp && tracking_object && tracking_object->methods.mouse_up)
                tracking_object->methods.mouse_up(tracking_object, &e);
        }
    }
    void idle() const {
        window_object* o = get_window_object(p->port);
        EventRecord e{};
        if (o && o->methods.idle) o->methods.idle(o, &e);
    }
    void mouse_stroke(int x0, int y0, int x1, int y1) const {
        ui_test::press(global_of(x0, y0));
        deliver(mDownMask);
        for (int i = 1; i <= 4; ++i) {
            ui_test::move(global_of(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4));
            ui_test::advance_clock(1);  // the pen is sampled once a tick
            idle();
        }
        ui_test::release(global_of(x1, y1));
        deliver(mUpMask);
    }
    void tablet_at(int x, int y, double pressure, int kind) const {
        Point g = global_of(x, y);
        host::TabletInput in;
        in.x = g.h;
        in.y = g.v;
        in.pressure = pressure;
        in.kind = kind;
        ui_test::tablet(in);
        ui_test::advance_clock(1);
    }
    void tablet_stroke(int x0, int y0, int x1, int y1) const {
        tablet_at(x0, y0, 0.6, 1);
        deliver(mDownMask);
        for (int i = 1; i <= 4; ++i) {
            tablet_at(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, 0.4 + 0.1 * i, 0);
            idle();
        }
        tablet_at(x1, y1, 0.0, 2);
        deliver(mUpMask);
    }
    std::vector<uint32_t> canvas() const {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
};

// File > New with the dialog answered: a picture of 200 by 120.
inline picture* file_new() {
    ui_test::type("200");
    ui_test::special_key(host::kQtKeyTab);
    for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
    ui_test::type("120");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(186, 1), 0);
    return current_picture;
}

}  // namespace startup_test
