/*
 * Keeps the last 16.16 picture position of each of four tools and turns it into the text of two
 * palette text objects. A changed position is stored first and both objects are refreshed after
 * it, because the procedures bound into the palette's table take their text from the stored
 * position. A reset clears the positions and makes the next one count as new.
 */
#include "shell/windows/tool_readouts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/draw/ports.h"
#include "platform/text/strings.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"

namespace {

struct readout {
    int16_t tool;
    int16_t x_text, y_text;  // text objects of the palette
    FixedPoint last;
    bool shown;
};

readout readouts[] = {
    {9, 43, 44, {}, false},
    {10, 26, 27, {}, false},
    {13, 45, 46, {}, false},
    {14, 28, 29, {}, false},
};

readout* readout_of_tool(int16_t tool) {
    for (readout& r : readouts)
        if (r.tool == tool) return &r;
    return nullptr;
}

// A format of the messages with one conversion of a double ("%.1f" and the like), or none.
bool one_double_format(const unsigned char* text, char* out, size_t size) {
    // The text is a Pascal string with its length in the first byte; the length must stay below
    // size to leave room for the terminating zero.
    if (text[0] == 0 || text[0] >= size) return false;
    std::memcpy(out, text + 1, text[0]);
    out[text[0]] = 0;
    int conversions = 0;
    for (const char* c = out; *c; ++c) {
        if (*c != '%') continue;
        if (c[1] == '%') {
            ++c;
            continue;
        }
        // Only a point and digits may stand before the f: "%.1f" and "%5f" pass, "%5.1f" does not.
        // A percent sign at the very end meets the terminating zero and is refused.
        const char* f = c + 1;
        if (*f == '.') ++f;
        while (*f >= '0' && *f <= '9') ++f;
        if (*f != 'f') return false;
        ++conversions;
        c = f;
    }
    return conversions == 1;
}

template <int N>
void format(unsigned char* label) {
    format_tool_readout(N, label);
}

}  // namespace

void tool_position_readout(int16_t tool, FixedPoint at) {
    readout* r = readout_of_tool(tool);
    // Without the shown flag, a first position of 0, 0 would equal the cleared one and not be
    // drawn.
    if (!r || (r->shown && r->last.x == at.x && r->last.y == at.y)) return;
    r->last = at;
    r->shown = true;
    // Drawn now, in the palette's window: the drag that shows them reads the mouse in its own
    // port, which must stay current.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    refresh_text_object(r->x_text, true);
    refresh_text_object(r->y_text, true);
    SetPort(saved);
}

void format_tool_readout(int16_t n, unsigned char* label) {
    label[0] = 0;
    for (const readout& r : readouts) {
        if (n != r.x_text && n != r.y_text) continue;
        format_coordinate_readout(n == r.x_text ? r.last.x : r.last.y, n == r.x_text, label);
        return;
    }
}

void format_coordinate_readout(Fixed value, bool horizontal, unsigned char* label) {
    Str255 text;
    GetIndString(text, 1, horizontal ? 471 : 472);
    char pattern[256], out[256];
    if (!one_double_format(text, pattern, sizeof pattern)) std::strcpy(pattern, "%.1f");
    const int length = std::snprintf(out, sizeof out, pattern, value / 65536.0);
    // snprintf returns the length it wanted, which can exceed the buffer, so the cap bounds both
    // the copy and the length byte. A failed conversion gives an empty label.
    label[0] = uint8_t(length < 0 ? 0 : std::min(length, 255));
    std::memcpy(label + 1, out, label[0]);
}

void bind_tool_readouts() {
    text_format_proc* t = binding_tables().text_format;
    t[43] = format<43>;
    t[44] = format<44>;
    t[26] = format<26>;
    t[27] = format<27>;
    t[45] = format<45>;
    t[46] = format<46>;
    t[28] = format<28>;
    t[29] = format<29>;
}

void reset_tool_readouts() {
    for (readout& r : readouts) {
        r.last = FixedPoint{};
        r.shown = false;
    }
}
