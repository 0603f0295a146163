#include "shell/commands/key_commands.h"

#include "brush/variant/brush_variant.h"
#include "network/ring_session.h"
#include "palette/palette_table.h"
#include "platform/core/fixmath.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "script/records.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/painting_modes.h"
#include "shell/commands/tool_selection.h"
#include "shell/services/alerts.h"
#include "shell/services/geometry.h"
#include "shell/windows/current_document.h"

namespace {

key_commands_state state;

constexpr int16_t ring_input_refused = 521;
constexpr uint8_t key_function = 16;
constexpr uint8_t key_escape = 27;
constexpr uint8_t key_left = 28, key_right = 29, key_up = 30, key_down = 31;
constexpr int16_t concentration_slider = 17;
constexpr uint16_t concentration_setting = 2;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

void command_shift_key(uint8_t ch) {
    switch (upper(char(ch))) {
    case 'J':
        clear_mask_on_save = !clear_mask_on_save;
        break;
    default:
        // The other commands belong to modules not in this build.
        break;
    }
}

// F1 to F4 work as their menu keys.
void function_key(const EventRecord& e) {
    uint8_t code = uint8_t((e.message & keyCodeMask) >> 8);
    if (code == 0x7A || code == 0x78 || code == 0x63 || code == 0x76)
        do_menu_command(MenuKey(int16_t(key_function)), e.modifiers);
}

void nudge(uint8_t ch) {
    if (!current_picture) return;
    Fixed step = view_image_scale(current_picture);
    if (ch == key_left || ch == key_up) step = -step;
    if (ch == key_left || ch == key_right) {
        state.nudge_h = step;
        state.nudge_v = 0;
    } else {
        state.nudge_h = 0;
        state.nudge_v = step;
    }
}

void digit_key(int16_t digit) {
    if (current_tool() != tool_brush) return;
    Fixed value = digit ? FixRatio(digit, 10) : 0x10000;
    current_method().concentration = value;
    refresh_slider(concentration_slider, false);
    record_setting_long(concentration_setting, uint32_t(value));
}

// The tool a letter chooses, or 0.
int16_t tool_of_letter(uint8_t ch) {
    switch (ch) {
    case 'a': return 10;
    case 'b': return 4;
    case 'c': return 8;
    case 'd': return 5;
    case 'f': return 7;
    case 'l': return 13;
    case 'm': return 1;
    case 'o': return 11;
    case 'p': return 9;
    case 'r': return 6;
    case 't': return 12;
    case 'v': return 4;
    default: return 0;
    }
}

void plain_key(const EventRecord& e, uint8_t ch) {
    switch (ch) {
    case key_function:
        function_key(e);
        return;
    case key_escape:
        state.maintenance_keys = !state.maintenance_keys;
        return;
    case key_left:
    case key_right:
    case key_up:
    case key_down:
        nudge(ch);
        return;
    default:
        break;
    }
    if (ch >= '0' && ch <= '9') {
        digit_key(int16_t(ch - '0'));
        return;
    }
    if (int16_t tool = tool_of_letter(ch)) {
        select_tool(tool);
        refresh_radio_group(tool_radio_group, false);
    }
}

}  // namespace

key_commands_state& key_commands() { return state; }
void reset_key_commands() { state = key_commands_state{}; }

void handle_key_down(EventRecord* event) {
    if (!event) return;
    uint8_t ch = uint8_t(event->message & charCodeMask);
    if (!ring_allows_input()) {
        // No ring message window takes typing in this build.
        if (ch != ' ') message_alert(ring_input_refused);
        return;
    }
    if ((event->modifiers & cmdKey) && (event->modifiers & shiftKey)) {
        command_shift_key(ch);
        return;
    }
    plain_key(*event, ch);
}
