#include "palette/runtime/picture_size_popup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/number_text.h"
#include "picture/tiles/picture.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t unit_strings = 6;
constexpr int16_t box_width = 200, box_height = 65;
constexpr int16_t popup_font = 3, popup_size = 9;

picture_size_popup_state state;

std::string list_string(int16_t index) {
    Str255 s;
    GetIndString(s, unit_strings, index);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string tidy(char* text) {
    trim_leading_spaces(text);
    localize_decimal_point(text);
    return text;
}

std::string length_text(int16_t pixels, int16_t unit, double resolution) {
    char text[128];
    const std::string pixel_name = list_string(1);
    if (unit == 1) {
        std::snprintf(text, sizeof text, "%d %s", pixels, pixel_name.c_str());
    } else {
        const double value = pixels_to_units(pixels, unit, resolution, 0);
        std::snprintf(text, sizeof text, "%6.2f %s (%d %s)", value, list_string(unit).c_str(), pixels, pixel_name.c_str());
    }
    return tidy(text);
}

void pstring(const std::string& s, Str255 out) { std_to_pstring(s, out); }

}  // namespace

picture_size_popup_state& picture_size_popup_now() { return state; }

picture_size_texts picture_size_values(const picture* p) {
    picture_size_texts t;
    const double resolution = p->resolution > 0 ? double(p->resolution) : 72.0;
    t.width = length_text(p->width, p->width_unit, resolution);
    t.height = length_text(p->height, p->height_unit, resolution);
    char text[128];
    const double shown = p->resolution_unit == 1 ? resolution : per_inch_to_per_cm(resolution);
    std::snprintf(text, sizeof text, "%5.1f %s", shown, list_string(int16_t(p->resolution_unit + 6)).c_str());
    t.resolution = tidy(text);
    return t;
}

Rect picture_size_box(GrafPtr port) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(port);
    Point corner{port->portRect.bottom, port->portRect.left};
    LocalToGlobal(&corner);
    SetPort(saved);
    Rect box{int16_t(corner.v - box_height), corner.h, corner.v, int16_t(corner.h + box_width)};
    // Whatever sticks out of the desktop is moved back in.
    const Rect desk = (*GetGrayRgn())->rgnBBox;
    int16_t dh = 0, dv = 0;
    if (box.right > desk.right) dh = int16_t(desk.right - box.right);
    if (box.left + dh < desk.left) dh = int16_t(desk.left - box.left);
    if (box.bottom > desk.bottom) dv = int16_t(desk.bottom - box.bottom);
    if (box.top + dv < desk.top) dv = int16_t(desk.top - box.top);
    box = Rect{int16_t(box.top + dv), int16_t(box.left + dh), int16_t(box.bottom + dv), int16_t(box.right + dh)};
    return box;
}

void picture_size_popup() {
    picture* p = current_picture;
    if (!p || !p->port) return;
    GrafPtr document_port = p->port;
    SetPort(document_port);
    TextFont(popup_font);
    TextSize(popup_size);
    const std::string labels[3] = {list_string(9), list_string(10), list_string(11)};
    int16_t widest = 0;
    for (const std::string& l : labels) {
        Str255 s;
        pstring(l, s);
        widest = std::max(widest, StringWidth(s));
    }
    const picture_size_texts values = picture_size_values(p);
    const std::string texts[3] = {values.width, values.height, values.resolution};
    const Rect box = picture_size_box(document_port);
    unsigned char empty[1] = {0};
    WindowPtr w = NewCWindow(nullptr, &box, empty, true, 3, kFirstWindowOfClass, false, 0);
    state.box = box;
    state.window = w;
    ++state.shown;
    if (w) {
        SetPort(reinterpret_cast<GrafPtr>(w));
        TextFont(popup_font);
        TextSize(popup_size);
        MoveTo(0, 0);
        LineTo(box_width, 0);
        for (int i = 0; i < 3; ++i) {
            const int16_t baseline = int16_t(16 + 20 * i);
            Str255 s;
            pstring(labels[i], s);
            MoveTo(10, baseline);
            DrawString(s);
            pstring(texts[i], s);
            MoveTo(int16_t(widest + 20), baseline);
            DrawString(s);
        }
    }
    while (StillDown()) {
    }
    if (w) DisposeWindow(w);
    state.window = nullptr;
    SetPort(document_port);
}
