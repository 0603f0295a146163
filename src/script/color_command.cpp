// The colour commands: `color` (variant 1) and `background_color` (variant 0), one id. The
// record carries the variant in its sub word and the colour as 0x00RRGGBB; the text form is
// "color red R green G blue B".
#include <cstdio>

#include "colour/current_colors.h"
#include "script/color_command.h"
#include "script/header_commands.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"

namespace {

// The label of the colour in the script list (string list 24).
constexpr int16_t colour_label = 381;

// Writes the whole 12-byte record: the 8-byte header and one 4-byte colour. A null session sends
// it to the recording scripts instead. The top byte of the colour is cleared so that the stored
// value keeps the 0x00RRGGBB form, and a nonzero variant is stored as sub 1.
void put_color(script_session* session, int variant, uint32_t rgb) {
    script_record_header h;
    h.id = id_color;
    h.sub = uint16_t(variant ? 1 : 0);
    h.length = 12;
    uint32_t value = rgb & 0xFFFFFFu;
    if (session) {
        session_put_bytes(session, &h, sizeof h, bo_header);
        session_put_bytes(session, &value, 4, bo_long);
    } else {
        record_bytes(&h, sizeof h, bo_header);
        record_bytes(&value, 4, bo_long);
    }
}

}  // namespace

// Both keywords share one id, so the keyword's variant matters when parsing, while printing and
// playing tell the two apart by the low bit of the header's sub word.
bool color(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    switch (op) {
    case op_register:
        register_keyword_unique("color", color, 1);
        register_keyword_unique("background_color", color, 0);
        register_command(id_color, color, 1);
        return true;
    case op_parse: {
        int16_t red, green, blue;
        char** cursor = handler_cursor(arg);
        if (!read_short_arg(cursor, "red", &red, 0, 255) || !read_short_arg(cursor, "green", &green, 0, 255) ||
            !read_short_arg(cursor, "blue", &blue, 0, 255) || !expect_end_of_line(cursor))
            return false;
        // Reached only after the three parts and the line end were accepted, so a bad line leaves
        // no partial record behind. Red 255, green 128, blue 0 packs to 0xFF8000.
        put_color(s, variant, (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue));
        return true;
    }
    case op_print: {
        uint32_t rgb;
        if (session_get_bytes(s, &rgb, 4, bo_long)) return false;
        char line[96];
        std::snprintf(line, sizeof line, "%s red %u green %u blue %u\n", h->sub & 1 ? "color" : "background_color",
                      unsigned((rgb >> 16) & 0xFF), unsigned((rgb >> 8) & 0xFF), unsigned(rgb & 0xFF));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        uint32_t rgb;
        if (session_get_bytes(s, &rgb, 4, bo_long)) return false;
        // The stored long may carry a top byte; it is dropped before the value becomes a current
        // colour.
        rgb &= 0xFFFFFFu;
        if (h->sub & 1) current_colors().current_color = rgb;
        else current_colors().current_background_color = rgb;
        // Must follow the assignment above, so that the new colour is the one taken. The command
        // is then written again for the recording scripts, which lets a recording made during
        // playback contain it.
        take_current_colors();
        put_color(nullptr, h->sub & 1, rgb);
        return true;
    }
    case op_describe: {
        // The field's address is taken before the read moves the session on. The read with a null
        // buffer then steps over the 4 bytes, leaving the session at the next record.
        uint32_t address = session_get_address(s);
        if (!describe_param_color(colour_label, address)) return false;
        return session_get_bytes(s, nullptr, 4, bo_long) == 0;
    }
    default:
        return true;
    }
}

// Gives code outside this handler the same record layout that parsing and playing write.
void record_color(script_session* session, int variant, uint32_t rgb) { put_color(session, variant, rgb); }
