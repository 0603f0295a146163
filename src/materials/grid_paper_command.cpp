/*
 * Paints a grid into the effect area as an undoable effect, and parses, prints, plays, describes
 * and records the same settings as a script command. Both routes meet in make_grid_paper: the menu
 * fills `paper_grid` through the dialog, playback fills it from a record, and the rows are then
 * drawn from that shared setting. grid_fields stands between the settings and the record, whose
 * order is floats, colours, shorts; the code that reads, writes or describes a record has to keep
 * to it. The overlay commands at the end paint nothing and only change display state and request a
 * redraw.
 */
#include "materials/grid_paper_command.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "document/movie/frame_stack.h"
#include "effects/effect_frame.h"
#include "materials/grid_options_dialog.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "script/handler.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/document_icons.h"

namespace {

constexpr uint16_t kGridPaperId = 74;
// The fields take 20 + 8 + 10 = 38 bytes of this, so a field added to grid_fields has to be
// counted here too.
constexpr uint32_t kRecordLength = 46;
constexpr int16_t kProgressMessage = 47;
constexpr int16_t kOutOfMemory = 11;
constexpr int16_t transparent_label = 382;  // the transparent check box in the script list

// The grid's row, drawn over a copy of the picture's row so that a transparent grid leaves
// the picture between its lines.
struct grid_pass {
    // One row as wide as the effect area, owned by make_grid_paper and used again for each row.
    uint32_t* grid = nullptr;
};

// Fills the buffer that take_grid_colour reads, so it has to run first for a row, and `count` may
// not exceed the width the buffer was allocated for.
void draw_grid_row(int16_t y, int16_t left, int16_t count, const uint32_t* row, const void* context) {
    uint32_t* grid = static_cast<const grid_pass*>(context)->grid;
    for (int16_t i = 0; i < count; ++i) grid[i] = row[i];
    render_grid_row(y, left, count, grid);
}

// Each pixel takes the grid's colour and keeps its fourth byte; a mask, where there is one,
// then decides how much of it stays (the frame blends through it).
void take_grid_colour(uint32_t* row, int32_t count, const void* context) {
    const uint32_t* grid = static_cast<const grid_pass*>(context)->grid;
    // A pixel 0x40123456 under a grid pixel 0x000080FF becomes 0x400080FF.
    for (int32_t i = 0; i < count; ++i) row[i] = (row[i] & 0xFF000000u) | (grid[i] & 0x00FFFFFFu);
}

// Grouped by element size so that each array moves in one call with one byte-order code. The order
// inside the arrays is the order in the record.
struct grid_fields {
    float floats[5];     // offset x, offset y, spacing x, spacing y, thickness
    uint32_t colours[2]; // line, background
    uint16_t shorts[5];  // kind, units x, units y, thickness units, transparent
};

grid_fields fields_of(const grid_settings& s) {
    return grid_fields{{s.offset_x, s.offset_y, s.spacing_x, s.spacing_y, s.thickness},
                       {s.line_colour & 0xFFFFFF, s.background_colour & 0xFFFFFF},
                       {uint16_t(s.kind), uint16_t(s.units_x), uint16_t(s.units_y), uint16_t(s.thickness_units),
                        uint16_t(s.transparent ? 1 : 0)}};
}

// Takes the values unchecked. A kind outside 1 to 4 draws no lines, and neither does a spacing of
// 0, so such a record paints at most the background.
grid_settings settings_of(const grid_fields& f) {
    grid_settings s;
    s.offset_x = f.floats[0];
    s.offset_y = f.floats[1];
    s.spacing_x = f.floats[2];
    s.spacing_y = f.floats[3];
    s.thickness = f.floats[4];
    s.line_colour = f.colours[0] & 0xFFFFFF;
    s.background_colour = f.colours[1] & 0xFFFFFF;
    s.kind = int16_t(f.shorts[0]);
    s.units_x = int16_t(f.shorts[1]);
    s.units_y = int16_t(f.shorts[2]);
    s.thickness_units = int16_t(f.shorts[3]);
    s.transparent = f.shorts[4] ? 1 : 0;
    return s;
}

bool get_fields(script_session* s, grid_fields* f) {
    return session_get_bytes(s, f->floats, 20, bo_float) == 0 && session_get_bytes(s, f->colours, 8, bo_long) == 0 &&
           session_get_bytes(s, f->shorts, 10, bo_short) == 0;
}

// Each part is held to 0 to 255, so the shifted bytes cannot overlap: red 0, green 128, blue 255
// gives 0x0080FF. `out` is written only when all three were read.
bool read_colour(char** c, const char* keyword, uint32_t* out) {
    int16_t r = 0, g = 0, b = 0;
    if (!expect_keyword(c, keyword) || !read_short_arg(c, "red", &r, 0, 255) || !read_short_arg(c, "green", &g, 0, 255) ||
        !read_short_arg(c, "blue", &b, 0, 255))
        return false;
    *out = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    return true;
}

// The command spans two text lines, the second opening with "grid_paper2" for the colours. Nothing
// is emitted until both have parsed, so a bad line leaves no partial record.
bool parse_grid_paper(script_session* s, char** c) {
    grid_fields f{};
    int16_t kind = 0, units[3] = {0, 0, 0};
    double v[5] = {0, 0, 0, 0, 0};
    if (!read_short_arg(c, "kind", &kind, 0, 10) || !expect_keyword(c, "offset") ||
        !read_double_arg(c, "x", &v[0], -FLT_MAX, FLT_MAX) || !read_double_arg(c, "y", &v[1], -FLT_MAX, FLT_MAX) ||
        !expect_keyword(c, "spacing") || !read_double_arg(c, "x", &v[2], 0.0, 100000.0) ||
        !read_double_arg(c, "y", &v[3], 0.0, 100000.0) || !read_double_arg(c, "thickness", &v[4], 0.0, 10000.0) ||
        !expect_keyword(c, "units") || !read_short_arg(c, "x", &units[0], 0, 10) ||
        !read_short_arg(c, "y", &units[1], 0, 10) || !read_short_arg(c, "thickness", &units[2], 0, 10))
        return false;
    const bool transparent = match_keyword(c, "transparent");
    char line[256];
    if (!expect_end_of_line(c) || !expect_keyword_line(c, line, "grid_paper2") ||
        !read_colour(c, "color", &f.colours[0]) || !read_colour(c, "background_color", &f.colours[1]) ||
        !expect_end_of_line(c))
        return false;
    // The ranges above lie within a float's, so narrowing can lose digits but not overflow.
    for (int i = 0; i < 5; ++i) f.floats[i] = float(v[i]);
    f.shorts[0] = uint16_t(kind);
    for (int i = 0; i < 3; ++i) f.shorts[1 + i] = uint16_t(units[i]);
    f.shorts[4] = transparent ? 1 : 0;
    emit_header(s, kGridPaperId, 0, kRecordLength);
    session_put_bytes(s, f.floats, 20, bo_float);
    session_put_bytes(s, f.colours, 8, bo_long);
    session_put_bytes(s, f.shorts, 10, bo_short);
    return true;
}

// Uses the words and order parse_grid_paper expects, so printed text can be read back. Lengths
// keep three decimals: 1.23456 prints as 1.235.
void print_grid_paper(const grid_fields& f) {
    char line[400];
    std::snprintf(line, sizeof line,
                  "grid_paper kind %d offset x %8.3f y %8.3f spacing x %8.3f y %8.3f thickness %8.3f units x %d y %d "
                  "thickness %d%s\n",
                  int(f.shorts[0]), double(f.floats[0]), double(f.floats[1]), double(f.floats[2]), double(f.floats[3]),
                  double(f.floats[4]), int(f.shorts[1]), int(f.shorts[2]), int(f.shorts[3]),
                  f.shorts[4] ? " transparent" : "");
    write_script_text_line(line);
    auto rgb = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
    std::snprintf(line, sizeof line,
                  "grid_paper2 color red %d green %d blue %d background_color red %d green %d blue %d\n",
                  rgb(f.colours[0], 16), rgb(f.colours[0], 8), rgb(f.colours[0], 0), rgb(f.colours[1], 16),
                  rgb(f.colours[1], 8), rgb(f.colours[1], 0));
    write_script_text_line(line);
}

// Walks the record in the order of grid_fields. Each field's address is taken for its description
// before its bytes are read, since reading moves on to the next field.
bool describe_grid_paper(script_session* s) {
    for (int16_t label = 172; label <= 176; ++label)
        if (!describe_param_float_range(label, session_get_address(s), 0, -FLT_MAX, FLT_MAX) ||
            session_get_bytes(s, nullptr, 4, bo_float) != 0)
            return false;
    for (int16_t label : {177, 178})
        if (!describe_param_color(label, session_get_address(s)) || session_get_bytes(s, nullptr, 4, bo_long) != 0)
            return false;
    // The kind, then the units of x, y and thickness: the order of the shorts, not of the menu
    // numbers.
    for (int16_t menu : {120, 117, 118, 119})
        if (!describe_param_menu_item(menu, session_get_address(s)) || session_get_bytes(s, nullptr, 2, bo_short) != 0)
            return false;
    return describe_param_check16(transparent_label, session_get_address(s)) &&
           session_get_bytes(s, nullptr, 2, bo_short) == 0;
}

}  // namespace

void record_grid_paper(const grid_settings& settings) {
    grid_fields f = fields_of(settings);
    record_header(kGridPaperId, 0, kRecordLength);
    record_bytes(f.floats, 20, bo_float);
    record_bytes(f.colours, 8, bo_long);
    record_bytes(f.shorts, 10, bo_short);
}

void make_grid_paper(bool from_script) {
    if (!current_picture) return;
    if (!from_script) {
        // The dialog writes straight into `paper_grid`, which render_grid_row draws from. With
        // false for the overlay it stores an opaque grid, so a transparent one comes only from a
        // script.
        const bool ok = grid_options_dialog(paper_grid(), false);
        adjust_menus();
        if (!ok) return;
    }
    effect_area area;
    if (!choose_effect_area(&area)) return;
    if (!begin_effect_undo(area, kGridPaperId, false)) return;
    grid_pass context;
    const int32_t width = int32_t(area.rect.right) - area.rect.left;
    context.grid = reinterpret_cast<uint32_t*>(NewPtr(Size(std::max<int32_t>(width, 1)) * 4));
    if (!context.grid) {
        // The undo step is already open here, so it has to be backed out before leaving.
        apply_undo(true);
        message_alert(kOutOfMemory);
        return;
    }
    effect_pass pass;
    pass.target = area.target;
    pass.rect = area.rect;
    pass.through_mask = area.through_mask;
    pass.message = kProgressMessage;
    pass.rule = take_grid_colour;
    pass.row_start = draw_grid_row;
    pass.context = &context;
    const effect_pass_result result = run_effect_pass(pass);
    // Released before the result is looked at, so each way out below has already freed it.
    DisposePtr(reinterpret_cast<Ptr>(context.grid));
    if (result == effect_pass_result::failed) apply_undo(true);
    // A pass that did not finish is neither completed nor recorded, so the script holds only grids
    // that were painted.
    if (result != effect_pass_result::done) return;
    finish_effect(area);
    record_grid_paper(paper_grid());
}

bool grid_paper_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("grid_paper", grid_paper_command);
        register_command(kGridPaperId, grid_paper_command, requires_picture);
        return true;
    case op_parse:
        return parse_grid_paper(s, handler_cursor(arg));
    case op_print: {
        grid_fields f{};
        if (!get_fields(s, &f)) return false;
        print_grid_paper(f);
        return true;
    }
    case op_play: {
        grid_fields f{};
        if (!get_fields(s, &f)) return false;
        // Playback replaces the painting grid's settings, so the next options dialog opens with
        // the played values.
        paper_grid() = settings_of(f);
        make_grid_paper(true);
        return true;
    }
    case op_describe:
        return describe_grid_paper(s);
    default:
        return true;
    }
}

void toggle_grid_shown_command() {
    picture* p = current_picture;
    if (!p) return;
    const bool on = !display_flags().grid_shown;
    set_grid_shown(on);
    // Showing the grid ends the tracing view and reloads the frame; hiding it leaves the tracing
    // view alone.
    if (on && display_flags().tracing_view) {
        set_tracing_view(false);
        frame_stack_reload_frame();
    }
    if (p->port) {
        SetPort(p->port);
        invalidate_image_rect(p, nullptr);
    }
}

void grid_options_command() {
    const bool ok = grid_options_dialog(view_grid(), true);
    adjust_menus();
    picture* p = current_picture;
    // The dialog runs without a picture too; a redraw is needed only when new settings were stored
    // and the overlay is on show.
    if (ok && p && display_flags().grid_shown && p->port) {
        SetPort(p->port);
        invalidate_image_rect(p, nullptr);
    }
}
