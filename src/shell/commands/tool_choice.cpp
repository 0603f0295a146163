#include "shell/commands/tool_choice.h"

#include <cstring>

#include "platform/core/bytes.h"
#include "shell/commands/tool_selection.h"
#include "palette/palette_table.h"

void save_tool_choice(uint8_t* record) {
    if (!record) return;
    std::memset(record, 0, tool_choice_size);
    be::put16(record, uint16_t(current_tool()));
    be::put16(record + 2, uint16_t(get_sub_tool()));
}

void restore_tool_choice(const uint8_t* record) {
    if (!record) return;
    const int16_t tool = int16_t(be::get16(record)), sub = int16_t(be::get16(record + 2));
    if (tool < 1 || tool > tool_count) return;
    set_current_tool(tool);
    refresh_radio_group(tool_radio_group, false);
    if (sub >= 0 && sub < tool_variant_count(tool)) set_sub_tool(sub);
}
