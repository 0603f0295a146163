#include "palette/runtime/row_list_hosts.h"

#include "palette/model/palette_records.h"
#include "platform/controls/controls.h"
#include "ui/row_list.h"

bool showing_list_rect(int16_t number, GrafPort** port, Rect* rect) {
    if (number < 0 || number >= 6) return false;
    palette_object* o = registries().quickdraw_rects[number];
    if (!o || !o->palette || !o->palette->window || o->state_number != o->palette->current_state) return false;
    *port = reinterpret_cast<GrafPort*>(o->palette->window);
    *rect = o->rect;
    return true;
}

void sync_row_list_to_palette(row_list& list, int16_t number, bool& bound) {
    if (number < 0 || number >= 6) return;
    GrafPort* port = nullptr;
    Rect rect{};
    if (showing_list_rect(number, &port, &rect)) {
        bind_row_list(list, port, rect);
        bound = true;
    } else if (registries().quickdraw_rects[number] || bound) {
        list.port = nullptr;
        bound = false;
    }
}

void show_row_list_scroll_bar(const row_list& list, int16_t number) {
    show_palette_scroll_bar(number, list.scroll_max, list.scroll_value, list.scroll_dimmed);
}

void show_palette_scroll_bar(int16_t number, int16_t max, int16_t value, bool dimmed) {
    if (number < 0 || number >= 19) return;
    palette_object* bar = registries().scroll_bars[number];
    if (!bar || !bar->control) return;
    SetCtlMax(bar->control, max);
    SetCtlValue(bar->control, value);
    HiliteControl(bar->control, dimmed ? 255 : 0);
}

namespace {
void (*scroll_step)(int16_t) = nullptr;
int16_t scroll_part = 0;

void scroll_action(ControlHandle, int16_t part) {
    if (part != 0 && scroll_step) scroll_step(scroll_part);
}
}  // namespace

bool track_row_list_scroll_bar(palette_object* bar, EventRecord* event, void (*step)(int16_t part),
                               void (*thumb)(int16_t value)) {
    if (!bar || !bar->control || !event) return false;
    ControlHandle c = bar->control;
    switch (TestControl(c, event->where)) {
    case 20: scroll_part = -1; break;
    case 21: scroll_part = 1; break;
    case 22: scroll_part = -2; break;
    case 23: scroll_part = 2; break;
    case 129:
        TrackControl(c, event->where, nullptr);
        if (thumb) thumb(GetCtlValue(c));
        return true;
    default: return false;
    }
    scroll_step = step;
    TrackControl(c, event->where, scroll_action);
    scroll_step = nullptr;
    return true;
}
