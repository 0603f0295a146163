#include "document/movie/frame_stack_palette.h"

#include "document/movie/frame_stack.h"
#include "platform/draw/ports.h"
#include "shell/services/dialog_drawing.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"

namespace {

DialogPtr palette = nullptr;
int16_t palette_visible = 0;

void set_number(int16_t item, int32_t n, bool shown) {
    if (!palette) return;
    Handle h = dialog_item_handle(palette, item);
    if (!h) return;
    Str255 text{};
    if (shown) NumToString(n, text);
    SetIText(h, text);
}

}  // namespace

DialogPtr frame_stack_palette_dialog() { return palette; }

void show_frame_stack_palette() {
    frame_stack* s = frame_stacks().current;
    if (!s) return;
    if (palette && palette_visible != s->visible) close_frame_stack_palette();
    if (!palette) {
        const int16_t id = int16_t(169 - s->visible);  // 5 frames: 164 ... 2 frames: 167
        palette = GetNewDialog(id, nullptr, reinterpret_cast<WindowPtr>(-1));
        if (!palette) return;
        palette_visible = s->visible;
        MoveWindow(palette, frame_stacks().palette_position.h, frame_stacks().palette_position.v, false);
        ShowWindow(palette);
    }
    draw_frame_stack_numbers();
}

void close_frame_stack_palette() {
    if (!palette) return;
    Rect r = palette->portRect;
    Point corner{r.top, r.left};
    SetPort(palette);
    LocalToGlobal(&corner);
    frame_stacks().palette_position = corner;
    DisposeDialog(palette);
    palette = nullptr;
    palette_visible = 0;
}

void draw_current_frame_number() {
    if (frame_stack* s = frame_stacks().current) set_number(1, s->current + 1, true);
}

void draw_frame_stack_numbers() {
    frame_stack* s = frame_stacks().current;
    if (!s || !palette) return;
    const int32_t count = int32_t(s->header.frame_count);
    for (int k = 0; k < s->visible; ++k) {
        int32_t f = s->current - s->current_slot + k + 1;
        bool exists = (f >= 1 && f <= count) || (k == s->current_slot && s->current == count);
        set_number(int16_t(10 + 3 * k), f, exists);
    }
    set_number(1, s->current + 1, true);
    set_number(2, s->current == count ? count + 1 : count, true);
}
