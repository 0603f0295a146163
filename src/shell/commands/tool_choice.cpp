/*
 * Packs the current tool, its sub-tool and the brush variant into a fixed record and puts them
 * back. Both functions use the same offsets and must change together.
 */
#include "shell/commands/tool_choice.h"

#include <cstring>

#include "brush/brush_setup.h"
#include "brush/library/variant_library.h"
#include "platform/core/bytes.h"
#include "shell/commands/tool_selection.h"
#include "palette/palette_table.h"

void save_tool_choice(uint8_t* record) {
    if (!record) return;
    std::memset(record, 0, tool_choice_size);
    be::put16(record, uint16_t(current_tool()));
    be::put16(record + 2, uint16_t(get_sub_tool()));
    be::put16(record + 4, uint16_t(brush_setup().variant_library_volume));
    const unsigned char* names[3] = {brush_setup().variant_library_name, variant_library().current_brush_name,
                                     variant_library().current_variant_name};
    // Each name is cut to 63 bytes so that it fits its 64-byte slot with the length byte. The
    // slots start at 6, 70 and 134 and end at 198.
    for (int i = 0; i < 3; ++i) {
        uint8_t* at = record + tool_choice_names + 64 * i;
        at[0] = names[i][0] > 63 ? 63 : names[i][0];
        std::memcpy(at + 1, names[i] + 1, at[0]);
    }
}

void restore_tool_choice(const uint8_t* record) {
    if (!record) return;
    const int16_t tool = int16_t(be::get16(record)), sub = int16_t(be::get16(record + 2));
    // Checked before anything is changed. The tool is then set before the sub-tool, which applies
    // to the current tool; a sub-tool out of range is skipped while the tool stays chosen.
    if (tool < 1 || tool > tool_count) return;
    set_current_tool(tool);
    refresh_radio_group(tool_radio_group, false);
    if (sub >= 0 && sub < tool_variant_count(tool)) set_sub_tool(sub);
    if (tool != tool_brush) return;
    // The brush end takes its variant back; a record without names keeps the current one.
    Str255 names[3];
    for (int i = 0; i < 3; ++i) {
        const uint8_t* at = record + tool_choice_names + 64 * i;
        names[i][0] = at[0] > 63 ? 63 : at[0];
        std::memcpy(names[i] + 1, at + 1, names[i][0]);
    }
    if (names[0][0] && names[1][0] && names[2][0])
        select_variant_by_names(names[0], int16_t(be::get16(record + 4)), names[1], names[2], false);
}
