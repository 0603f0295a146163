#include "shell/windows/tool_readouts.h"

#include "base/number_text.h"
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

template <int N>
void format(unsigned char* label) {
    format_tool_readout(N, label);
}

}  // namespace

void tool_position_readout(int16_t tool, FixedPoint at) {
    readout* r = readout_of_tool(tool);
    if (!r || (r->shown && r->last.x == at.x && r->last.y == at.y)) return;
    r->last = at;
    r->shown = true;
    refresh_text_object(r->x_text, true);
    refresh_text_object(r->y_text, true);
}

void format_tool_readout(int16_t n, unsigned char* label) {
    label[0] = 0;
    for (const readout& r : readouts) {
        if (n != r.x_text && n != r.y_text) continue;
        format_tenths((n == r.x_text ? r.last.x : r.last.y) / 65536.0, label);
        return;
    }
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
