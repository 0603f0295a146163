/*
 * Generates, feathers, clears and inverts the mask held in the top byte of each pixel, for the
 * current picture or its current picture floater, and connects these commands to scripts. A
 * command picks its target, begins an undo record, changes the pixels, then updates the mask
 * flags, redraws and records itself. Generate, clear and invert share one row loop; feathering
 * goes through feather_area. Dialogs and played scripts both put their choices in the shared
 * settings, which the commands then read, so a played command runs the same code with the dialog
 * skipped.
 */
#include "selection/mask_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "brush/kernels/paper_grain.h"
#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_renderer.h"
#include "selection/frisket_services.h"
#include "selection/mask_dialogs.h"
#include "selection/mask_tracer.h"
#include "selection/selection_script.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// Each id marks the undo record, registers the script handler and heads the recorded command, so
// the three must agree.
enum : uint16_t {
    id_generate_mask = 104,
    id_feather_mask = 112,
    id_clear_the_mask = 142,
    id_invert_the_mask = 143,
};

constexpr int16_t no_memory_message = 11;
constexpr int16_t no_undo_message = 249;
constexpr int16_t generate_progress = 228;
constexpr int16_t invert_progress = 393;
constexpr int16_t clear_progress = 395;
constexpr double most_feather = 50.0;

mask_command_settings settings;

// The document holds the undo records and the modified flag, while target is the picture whose
// pixels and mask fields change. They are the same picture unless a floater is being edited.
struct mask_target {
    picture* document = nullptr;
    picture* target = nullptr;
    bool floater = false;
};

// The current cruiser becomes the target when its type is cruiser_picture; with another type, or
// no cruiser, the document itself is the target.
mask_target target_of(picture* p, bool images_only) {
    mask_target t{p, p, false};
    cruiser* c = p->current_cruiser;
    if (c && (!images_only || c->type == cruiser_picture) && c->type == cruiser_picture) {
        t.target = as_picture(c);
        t.floater = true;
    }
    return t;
}

// One undo record over the whole target's mask; false (abort cleared) when none was begun.
bool begin_mask_undo(const mask_target& t, uint16_t command) {
    // A Rect runs top, left, bottom, right, so the height comes before the width.
    Rect whole{0, 0, t.document->height, t.document->width};
    const bool begun = t.floater ? begin_floater_undo_all_ex(t.document, 1, command)
                                 : begin_canvas_undo_rect_ex(t.document, &whole, 1, command);
    // Tested before the record is checked, so a user's abort ends quietly and the alert is kept
    // for other failures.
    if (user_abort()) {
        set_user_abort(0);
        return false;
    }
    // The newest record must carry this command's id before any pixel changes, because a cancel in
    // change_mask_rows calls apply_undo and counts on this record being the one taken back.
    undo_record* r = newest_undo_record(t.document);
    if (!begun || !r || r->command_id != command) {
        message_alert(no_undo_message);
        return false;
    }
    // The frisket list is saved as well, since these commands can deselect or remove friskets
    // besides changing pixels.
    undo_save_frisket_list(t.document);
    return true;
}

// Every row of the target through `change`, with progress; false after a cancel (the
// partial change undone and its record dropped) or without a row buffer.
template <typename Change>
bool change_mask_rows(picture* target, int16_t progress_string, Change&& change) {
    const int16_t w = target->width;
    // A width of 0 still asks for one pixel, so a null pointer here means that memory ran out.
    auto* row = reinterpret_cast<uint32_t*>(NewPtr(Size(std::max<int16_t>(w, 1)) * 4));
    if (!row) {
        message_alert(no_memory_message);
        return false;
    }
    Str255 text;
    GetIndString(text, 1, progress_string);
    progress_start(text);
    bool cancelled = false;
    for (int16_t y = 0; y < target->height && !cancelled; ++y) {
        read_tile_row(&target->canvas, y, 0, w, row);
        change(y, row, w);
        write_tile_row(&target->canvas, y, 0, w, row);
        // Progress runs to 65535: in a target of height 200, row 99 gives 100 * 65535 / 200 =
        // 32767 and the last row gives 65535. A cancel is noticed after the row is written, even
        // on the last row. A height of 0 skips the loop and with it the division.
        cancelled = progress_update(uint16_t(int64_t(y + 1) * 65535 / target->height));
    }
    progress_end();
    DisposePtr(reinterpret_cast<Ptr>(row));
    if (cancelled) {
        // Callers must have begun their undo record by now, or this would take back an earlier
        // step.
        apply_undo(true);
        set_user_abort(0);
        return false;
    }
    return true;
}

// Outlines follow the new mask where they are shown: a floater's while its outline setting
// is on (always, for generate), the picture's in frisket display mode 2.
void trace_if_shown(const mask_target& t, const Rect& area, bool floater_always) {
    const bool shown = t.floater ? (floater_always || floater_commands().show_selection_marquee != 0)
                                 : t.document->frisket_display_mode == 2;
    if (shown) trace_mask_outline(t.target, area);
}

void invalidate_target(const mask_target& t) {
    if (t.floater) invalidate_floater_area(t.document, &t.target->node);
    else invalidate_image_rect(t.document, nullptr);
}

// Removes the friskets flagged frisket_in_mask at every depth and tells whether there were any.
// Groups stay, even when flagged or left empty, and are searched; a removed frisket's own children
// are not looked at separately. The next link is read first because the element may be freed.
bool remove_in_mask(list_node* list) {
    bool any = false;
    if (!list->next) return false;
    for (list_node* n = list->next; n != list;) {
        list_node* next = n->next;
        frisket* f = as_frisket(n);
        if (!f->is_group && (f->flags & frisket_in_mask)) {
            list_remove(n);
            dispose_frisket(f);
            any = true;
        } else {
            // The recursive call stands left of the || so that it runs even when something has
            // already been removed.
            any = remove_in_mask(&f->children) || any;
        }
        n = next;
    }
    return any;
}

}  // namespace

mask_command_settings& mask_settings() { return settings; }
void reset_mask_commands() { settings = mask_command_settings{}; }

// Gives one pixel's mask value from 0 to 255. Sources 2, 3 and 5 use source_pixel, 1 passes the
// grain through, 6 compares with the brush colour, and 4 or an unknown number falls to the pixel's
// own luminance. The top byte of a pixel plays no part except in source 3.
uint8_t generated_mask_value(uint16_t source, uint32_t pixel, uint32_t source_pixel, uint8_t grain, uint32_t brush) {
    auto channels = [](uint32_t v) {
        return std::array<int, 3>{int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    };
    auto distance = [&](uint32_t a, uint32_t b) {
        const auto x = channels(a), y = channels(b);
        // The sum of the three channel differences, from 0 to 765.
        return std::abs(x[0] - y[0]) + std::abs(x[1] - y[1]) + std::abs(x[2] - y[2]);
    };
    auto luminance = [&](uint32_t v) {
        const auto c = channels(v);
        // The weights add up to 100, so white gives 255; pure red gives 30 * 255 / 100 = 76.
        return uint8_t((30 * c[0] + 59 * c[1] + 11 * c[2]) / 100);
    };
    switch (source) {
    case 1: return grain;
    // A third of the sum fits a byte: red against black differs by 255 and gives 85, white against
    // black gives 255.
    case 2: return uint8_t(distance(pixel, source_pixel) / 3);
    case 3: return uint8_t(source_pixel >> 24);
    case 5: return luminance(source_pixel);
    // Ten times the difference, capped: a difference of 5 gives 50, and 26 or more gives 255.
    case 6: return uint8_t(std::min(255, 10 * distance(pixel, brush)));
    default: return luminance(pixel);
    }
}

void remove_mask_friskets(picture* p) {
    if (!p) return;
    remove_in_mask(&p->frisket_list);
    adjust_menus();
}

void invert_mask(int16_t) {
    picture* p = current_picture;
    if (!p) return;
    const mask_target t = target_of(p, true);
    if (!begin_mask_undo(t, id_invert_the_mask)) return;
    if (!change_mask_rows(t.target, invert_progress, [](int16_t, uint32_t* row, int16_t w) {
            // Flips the top byte alone, so a mask value of 64 becomes 191 and the colour stays.
            for (int16_t i = 0; i < w; ++i) row[i] ^= 0xFF000000u;
        }))
        return;
    // After an inversion the mask can have content anywhere, so its bounds become the whole
    // target.
    t.target->mask_bounds = Rect{0, 0, t.target->height, t.target->width};
    t.target->mask_traced = 0;
    // The flag is tested before it is set, so the old in-mask friskets are removed when the mask
    // goes from unchanged to changed. This comes before the trace, so that the removal cannot take
    // outlines the trace makes.
    if (!t.target->mask_changed) {
        t.target->mask_changed = 1;
        if (!t.floater && picture_has_frisket_selection(p)) remove_mask_friskets(p);
    }
    p->modified = 1;
    trace_if_shown(t, t.target->mask_bounds, false);
    invalidate_target(t);
    // Reached after the change has gone through, so a refused or cancelled inversion is not
    // recorded.
    record_command(id_invert_the_mask);
    adjust_menus();
}

void clear_mask(int16_t) {
    picture* p = current_picture;
    if (!p) return;
    const mask_target t = target_of(p, true);
    if (!begin_mask_undo(t, id_clear_the_mask)) return;
    if (!change_mask_rows(t.target, clear_progress, [](int16_t, uint32_t* row, int16_t w) {
            // A cleared mask is 255 in the top byte, not 0; the colour bits are left alone.
            for (int16_t i = 0; i < w; ++i) row[i] |= 0xFF000000u;
        }))
        return;
    // The marks go after the rows are done, so a cancelled clear leaves them as they were.
    if (!t.floater && picture_has_frisket_selection(p)) clear_frisket_marks(p);
    // With no mask left there is nothing to trace, so unlike the other commands this one draws no
    // outline.
    t.target->mask_changed = 0;
    if (t.floater) {
        t.target->item_masking_on = 0;
        refresh_floater_controls(0);
    }
    p->modified = 1;
    invalidate_target(t);
    if (!t.floater) deselect_picture(p);
    record_command(id_clear_the_mask);
    select_frisket_draw_mode(0);
    adjust_menus();
}

void generate_mask_dialog(int16_t from_script) {
    picture* p = current_picture;
    if (!p) return;
    picture* clone = clone_state().clone_source;
    generate_sources_offered offered;
    offered.clone_source = clone != nullptr;
    offered.clone_mask = clone && (picture_has_frisket_selection(clone) || clone->mask_changed);
    // Sources that need what the clone source does not offer fall back to the luminance.
    auto usable = [&](uint16_t source) -> uint16_t {
        if (source < 1 || source > 6) return 4;
        if (!offered.clone_source && (source == 2 || source == 3 || source == 5)) return 4;
        if (source == 3 && !offered.clone_mask) return 4;
        return source;
    };
    // Corrected before the dialog so that it opens on an available source, and again after it. The
    // corrected number is stored and later recorded, so a script asking for 3 without a clone
    // source runs and records as 4.
    settings.generate_source = usable(settings.generate_source);
    if (!from_script) {
        if (!generate_mask_choice(&settings.generate_source, &settings.generate_inverted, offered)) return;
        settings.generate_source = usable(settings.generate_source);
    }
    const uint16_t source = settings.generate_source;
    const bool inverted = settings.generate_inverted != 0;
    const mask_target t = target_of(p, false);
    const int16_t w = std::max<int16_t>(t.target->width, 1);
    // Both rows are allocated before the undo record is begun, so a shortage of memory leaves no
    // empty undo step. They start as zeros because the pixel loop indexes both, whichever one the
    // source fills.
    auto* source_row = reinterpret_cast<uint32_t*>(NewPtrClear(Size(w) * 4));
    auto* grain_row = reinterpret_cast<uint8_t*>(NewPtrClear(Size(w)));
    auto free_rows = [&] {
        if (source_row) DisposePtr(reinterpret_cast<Ptr>(source_row));
        if (grain_row) DisposePtr(reinterpret_cast<Ptr>(grain_row));
    };
    if (!source_row || !grain_row) {
        free_rows();
        message_alert(no_memory_message);
        return;
    }
    if (!begin_mask_undo(t, id_generate_mask)) {
        free_rows();
        return;
    }
    // The picture's selection is dropped after the undo record has saved the frisket list.
    if (!t.floater) {
        reset_frisket_mask();
        deselect_all_friskets();
    }
    clear_frisket_marks(t.target);
    const uint32_t brush = current_colors().current_color;
    // The grain and the clone source are read where the pixel lies in the document.
    const int32_t ox = t.floater ? t.target->node.bounds.left : 0, oy = t.floater ? t.target->node.bounds.top : 0;
    const bool done = change_mask_rows(t.target, generate_progress, [&](int16_t y, uint32_t* row, int16_t n) {
        if (source == 1) read_grain_row(current_paper_grain(), oy + y, ox, n, grain_row);
        else if (source == 5) read_source_row_clear(oy + y, ox, n, source_row);
        else if (source == 2 || source == 3) read_source_row(oy + y, ox, n, source_row);
        for (int16_t i = 0; i < n; ++i) {
            // The pixel's colour can be read from the row being changed, because only the top byte
            // is replaced below.
            uint8_t v = generated_mask_value(source, row[i], source_row[i], grain_row[i], brush);
            // Inverting turns a value of 200 into 55.
            if (inverted) v = uint8_t(255 - v);
            row[i] = (row[i] & 0xFFFFFFu) | (uint32_t(v) << 24);
        }
    });
    // The rows are released before the test, so a cancel frees them too.
    free_rows();
    if (!done) return;
    invalidate_target(t);
    p->modified = 1;
    t.target->mask_changed = 1;
    t.target->mask_traced = 0;
    t.target->mask_bounds = Rect{0, 0, t.target->height, t.target->width};
    trace_if_shown(t, t.target->mask_bounds, true);
    record_header(id_generate_mask, 0, 12);
    // Two shorts, the source and then the inverted flag: the same layout that the handler writes
    // when parsing and reads when playing.
    uint16_t fields[2] = {source, uint16_t(inverted ? 1 : 0)};
    record_bytes(fields, 4, bo_short);
    adjust_menus();
    DrawMenuBar();
}

void feather_mask_command(int16_t from_script) {
    picture* p = current_picture;
    if (!p) return;
    // Leaving the dialog without a choice returns before an undo record is begun or a frisket is
    // touched.
    if (!from_script && !feather_mask_choice(&settings.feather)) return;
    const mask_target t = target_of(p, false);
    if (!begin_mask_undo(t, id_feather_mask)) return;
    // Starts as the whole target; whatever it holds after feather_area becomes the mask bounds and
    // the area traced.
    Rect area{0, 0, t.target->height, t.target->width};
    if (t.floater) {
        clear_frisket_marks(t.target);
    } else {
        deselect_all_friskets();
        remove_mask_friskets(p);
    }
    feather_area(&area, settings.feather, t.target, false, t.floater);
    if (user_abort()) {
        set_user_abort(0);
        return;
    }
    invalidate_target(t);
    p->modified = 1;
    t.target->mask_changed = 1;
    t.target->mask_traced = 0;
    t.target->mask_bounds = area;
    trace_if_shown(t, area, false);
    record_header(id_feather_mask, 0, 12);
    int32_t value = settings.feather;
    record_bytes(&value, 4, bo_fixed);
}

// Serves one script command in every form: op_parse turns a text line into a record, op_print
// turns the record back into text, and op_play runs it. These must agree on four bytes holding two
// shorts. A false return reports a line or record that could not be read.
bool generate_mask_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("generate_mask", generate_mask_handler);
        register_command(id_generate_mask, generate_mask_handler, requires_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t source = 0;
        if (!read_short_arg(c, nullptr, &source, 1, 6)) return false;
        // The word is optional: "generate_mask 2 inverted" gives the fields 2 and 1,
        // "generate_mask 2" gives 2 and 0.
        uint16_t fields[2] = {uint16_t(source), uint16_t(match_keyword(c, "inverted") ? 1 : 0)};
        if (parse_error() || !expect_end_of_line(c)) return false;
        // Written once the whole line has been accepted, so a faulty line puts nothing in the
        // session.
        emit_header(s, id_generate_mask, 0, 12);
        session_put_bytes(s, fields, 4, bo_short);
        return true;
    }
    case op_print: {
        uint16_t fields[2];
        if (session_get_bytes(s, fields, 4, bo_short)) return false;
        char line[64];
        std::snprintf(line, sizeof line, fields[1] ? "generate_mask %d inverted\n" : "generate_mask %d\n",
                      int(fields[0]));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        uint16_t fields[2];
        if (session_get_bytes(s, fields, 4, bo_short)) return false;
        // A played source outside the six is refused.
        if (fields[0] < 1 || fields[0] > 6) return true;
        settings.generate_source = fields[0];
        settings.generate_inverted = fields[1] ? 1 : 0;
        // The argument 1 skips the dialog; the settings stored just above take its place.
        generate_mask_dialog(1);
        return true;
    }
    case op_describe:
        // Both field addresses, at offsets 0 and 2, are taken before session_get_bytes consumes
        // the four bytes, so that call must stay last.
        return describe_param_menu_item(127, session_get_address(s)) &&
               describe_param_check16(103, session_get_address(s) + 2) && session_get_bytes(s, nullptr, 4, bo_short) == 0;
    default:
        return true;
    }
}

// Works like generate_mask_handler, with one 16.16 number of four bytes as its record.
bool feather_mask_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("feather_mask", feather_mask_handler);
        register_command(id_feather_mask, feather_mask_handler, requires_picture);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        double value = 0;
        // The reader takes what the dialog takes, so a printed feather reads back.
        if (!read_double_arg(c, "feather", &value, 0.0, most_feather) || !expect_end_of_line(c)) return false;
        // The added half rounds to the nearest step: 0.1 is 6553.6 and becomes 6554, where plain
        // truncation gives 6553. The upper limit 50.0 becomes 3276800, exactly 50 << 16, and so
        // passes the range test in op_play.
        int32_t fixed = int32_t(value * 65536.0 + 0.5);
        emit_header(s, id_feather_mask, 0, 12);
        session_put_bytes(s, &fixed, 4, bo_fixed);
        return true;
    }
    case op_print: {
        int32_t fixed = 0;
        if (session_get_bytes(s, &fixed, 4, bo_fixed)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "feather_mask feather %7.3f\n", fixed / 65536.0);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        int32_t fixed = 0;
        if (session_get_bytes(s, &fixed, 4, bo_fixed)) return false;
        // A played feather outside 0 to 50 pixels is refused.
        if (fixed < 0 || fixed > (50 << 16)) return true;
        // The played value stays in the settings, so the next feather dialog is handed it as well.
        settings.feather = fixed;
        feather_mask_command(1);
        return true;
    }
    case op_describe:
        return describe_param_fixed_range(104, session_get_address(s), 0, 0, 50 << 16) &&
               session_get_bytes(s, nullptr, 4, bo_fixed) == 0;
    default:
        return true;
    }
}

// This command has no fields, so everything but registering and playing goes to the shared
// bare_script_command, which is given the id and the text line.
bool clear_the_mask(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("clear_the_mask", clear_the_mask);
        register_command(id_clear_the_mask, clear_the_mask, requires_picture);
        return true;
    case op_play:
        clear_mask(1);
        return true;
    default:
        return bare_script_command(op, s, arg, id_clear_the_mask, "clear_the_mask\n");
    }
}

// Laid out like clear_the_mask: the record is a bare id with no fields to read before playing.
bool invert_the_mask(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("invert_the_mask", invert_the_mask);
        register_command(id_invert_the_mask, invert_the_mask, requires_picture);
        return true;
    case op_play:
        invert_mask(1);
        return true;
    default:
        return bare_script_command(op, s, arg, id_invert_the_mask, "invert_the_mask\n");
    }
}
