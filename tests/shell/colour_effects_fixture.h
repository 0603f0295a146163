#pragma once
// Headless fixture of the colour effects: the tone effects' fixture with the density tables
// loaded, every colour effect's settings at their defaults and no clone source.
#include <string>
#include <vector>

#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "effects/colour/adjust_colours.h"
#include "effects/colour/colour_mask.h"
#include "effects/colour/surface_effects.h"
#include "effects/colour/video_legal.h"
#include "picture/pixelops/density_tables.h"
#include "platform/dialogs/dialogs.h"
#include "platform/windows/windows.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/document_window.h"
#include "tone_effects_fixture.h"

class colour_effects_fixture : public tone_effects_fixture {
protected:
    void SetUp() override {
        tone_effects_fixture::SetUp();
        ASSERT_TRUE(load_blend_tables());
        reset_colour_effects();
        current_colors().current_color = 0x2060C0;
    }
    void TearDown() override {
        reset_colour_effects();
        reset_clone_source();
        tone_effects_fixture::TearDown();
        reset_blend_tables();
    }
    static void reset_colour_effects() {
        reset_color_mask();
        reset_adjust_colors();
        reset_surface_effects();
        reset_video_legal();
    }
    // The image point (x, y) of the picture's window, global, for a press.
    static Point global_of(picture* p, int16_t x, int16_t y) {
        const Rect& vis = document_record(p->port)->view.visible_rect;
        SetPort(p->port);
        Point g{int16_t(vis.top + y), int16_t(vis.left + x)};
        LocalToGlobal(&g);
        return g;
    }
    static void then(std::function<void()> f) { dialogs::queue_modal_idle_action(std::move(f)); }
    // The front dialog's item, global: its centre, or `inset` in from its top left corner.
    static Point item_global(int16_t item, int16_t inset = -1) {
        WindowPtr w = FrontWindow();
        SetPort(w);
        const Rect r = dialog_item_box(reinterpret_cast<DialogPtr>(w), item);
        Point g = inset < 0 ? Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)}
                            : Point{int16_t(r.top + inset), int16_t(r.left + inset)};
        LocalToGlobal(&g);
        return g;
    }
    static std::string front_title() {
        Str255 t{};
        if (WindowPtr w = FrontWindow()) GetWTitle(w, t);
        return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    }
    // The dialog that comes up next: its title seen on the first idle pass, then OK (Return)
    // or Cancel (Escape).
    static void answer_next_dialog(std::string* seen, bool ok) {
        then([seen, ok] {
            *seen = front_title();
            ui_test::special_key(ok ? host::kQtKeyReturn : host::kQtKeyEscape);
        });
    }
};
