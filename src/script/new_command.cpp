#include "script/new_command.h"

#include <cstdio>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shell/windows/current_document.h"

namespace {

new_picture_settings_state settings;

// The picture made, its canvas filled with the paper colour; null when it could not be.
picture* create_new_picture(const new_picture_settings_state& s) {
    if (s.width < 1 || s.height < 1) return nullptr;
    picture* p = new_picture(s.height, s.width);
    if (!p) return nullptr;
    p->whole_rect = Rect{0, 0, s.height, s.width};
    p->node.bounds = p->whole_rect;
    p->resolution = float(s.resolution);
    p->width_unit = s.width_unit;
    p->height_unit = s.height_unit;
    p->resolution_unit = s.resolution_unit;
    p->paper_colour = s.paper_color & 0xFFFFFF;
    std::vector<uint32_t> row(size_t(s.width), p->paper_colour);
    for (int16_t y = 0; y < s.height; ++y) write_tile_row(&p->canvas, y, 0, s.width, row.data());
    return p;
}

}  // namespace

new_picture_settings_state& new_picture_settings() { return settings; }

bool new_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("new", new_command);
        register_command(id_new, new_command, 1);
        set_command_flags(id_new, command_opens_document | command_clears_mapping);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t width, height, wu, hu, ru, red, green, blue;
        double resolution;
        if (!read_short_arg(c, "width", &width, 1, 32767) || !read_short_arg(c, "height", &height, 1, 32767) ||
            !read_double_arg(c, "resolution", &resolution, 1.0, 10000.0) ||
            !read_short_arg(c, "width_unit", &wu, 1, 7) || !read_short_arg(c, "height_unit", &hu, 1, 7) ||
            !read_short_arg(c, "resolution_unit", &ru, 1, 2) || !expect_keyword(c, "paper_color") ||
            !read_short_arg(c, "red", &red, 0, 255) || !read_short_arg(c, "green", &green, 0, 255) ||
            !read_short_arg(c, "blue", &blue, 0, 255) || !expect_end_of_line(c))
            return false;
        emit_header(s, id_new, 0, 34);
        int16_t size[2] = {width, height};
        session_put_bytes(s, size, 4, bo_short);
        session_put_bytes(s, &resolution, 8, bo_double);
        int16_t units[3] = {wu, hu, ru};
        session_put_bytes(s, units, 6, bo_short);
        uint32_t colour = (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
        session_put_bytes(s, &colour, 4, bo_long);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        int16_t size[2], units[3];
        double resolution;
        uint32_t colour;
        if (session_get_bytes(s, size, 4, bo_short) || session_get_bytes(s, &resolution, 8, bo_double) ||
            session_get_bytes(s, units, 6, bo_short) || session_get_bytes(s, &colour, 4, bo_long))
            return false;
        if (op == op_print) {
            char line[300];
            std::snprintf(line, sizeof line,
                          "new width %d height %d resolution %10.5f width_unit %d height_unit %d resolution_unit %d "
                          "paper_color red %d green %d blue %d\n",
                          size[0], size[1], resolution, units[0], units[1], units[2], int((colour >> 16) & 0xFF),
                          int((colour >> 8) & 0xFF), int(colour & 0xFF));
            write_script_text_line(line);
        } else if (op == op_play) {
            settings.width = size[0];
            settings.height = size[1];
            settings.resolution = resolution;
            settings.width_unit = units[0];
            settings.height_unit = units[1];
            settings.resolution_unit = units[2];
            settings.paper_color = colour & 0xFFFFFF;
            if (picture* p = create_new_picture(settings)) current_picture = p;
        }
        return true;
    }
    default:
        return true;
    }
}
