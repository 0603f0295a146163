/*
 * Runs the surface texture command and translates it between script text, binary records and the
 * current settings. Two script commands end in the same apply routine: the newer one carries the
 * full settings and a list of lights, the older one four numbers that are converted to settings
 * and one light. Parsing builds records, while printing, describing and playing read them back, so
 * these paths must agree on field order and sizes. Playing first loads the shared settings and
 * light table, then applies without the dialog. A completed apply is recorded in the newer form,
 * whichever command started it.
 */
#include "effects/texture/surface_texture_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "effects/effect_frame.h"
#include "effects/texture/emap_lighting.h"
#include "effects/texture/relief_surface.h"
#include "picture/tiles/undo_engine.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"

namespace {

// Record lengths include the script header. The two forms differ by the 8 bytes of refl, soften
// and inv, and a light takes 4 + 2 + 12 + 12 = 30 bytes. With two lights the lengths are 94 and
// 86.
constexpr uint32_t full_header = 34, old_header = 26, light_bytes = 30;
constexpr int16_t using_menu = 111;

// Shared by the dialog route, playback and recording. The lights and the exposure are kept
// separately, in the table behind surface_lights().
surface_texture_settings settings;

// A record being compiled, emitted whole once its length is known.
struct record_builder {
    // Bytes are stored high byte first, so put16(258) adds 1 and then 2. They are later emitted
    // raw, with no further reordering.
    std::vector<uint8_t> bytes;
    void put16(int32_t v) {
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
        bytes.push_back(uint8_t(v));
    }
    void put32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(v >> s));
    }
    void put_float(double v) {
        const float f = float(v);
        uint32_t u;
        // Copies the float's bit pattern so it can be written byte by byte like an integer.
        std::memcpy(&u, &f, 4);
        put32(u);
    }
};

bool finite_float(float f) { return std::isfinite(f); }

// The fields of a played record, checked before any setting changes.
struct surface_record {
    // These defaults matter for the shorter record, which has no refl, soften or inv and so keeps
    // 0 for them.
    int16_t using_value = 1, amount = 100, picture = 0, shine = 0, count = 0, refl = 0, inv = 0;
    float zscale = 0, exposure = 1;
    Fixed soften = 0;
    surface_light lights[max_surface_lights];
};

// Reads in record order, and a non-zero result from session_get_bytes means failure. The count is
// checked before the lights are read because they go into a fixed array. The caller's settings are
// untouched, so a false result needs no clean-up.
bool read_surface_record(script_session* s, const script_record_header& h, surface_record* r) {
    if (session_get_bytes(s, &r->using_value, 2, bo_short) || session_get_bytes(s, &r->amount, 2, bo_short) ||
        session_get_bytes(s, &r->picture, 2, bo_short) || session_get_bytes(s, &r->shine, 2, bo_short) ||
        session_get_bytes(s, &r->zscale, 4, bo_float) || session_get_bytes(s, &r->exposure, 4, bo_float) ||
        session_get_bytes(s, &r->count, 2, bo_short))
        return false;
    // Refused: a count the table cannot hold, a length that fits neither form.
    if (r->count < 1 || r->count > max_surface_lights) return false;
    const uint32_t lights = light_bytes * uint32_t(r->count);
    // The count fixes both possible lengths, so the length alone tells which form this is.
    const bool full = h.length == full_header + lights;
    if (!full && h.length != old_header + lights) return false;
    if (full && (session_get_bytes(s, &r->refl, 2, bo_short) || session_get_bytes(s, &r->soften, 4, bo_long) ||
                 session_get_bytes(s, &r->inv, 2, bo_short)))
        return false;
    for (int16_t i = 0; i < r->count; ++i) {
        surface_light& l = r->lights[i];
        if (session_get_bytes(s, &l.brightness, 4, bo_float) || session_get_bytes(s, &l.k, 2, bo_short) ||
            session_get_bytes(s, l.dir, 12, bo_float) || session_get_bytes(s, l.colour, 12, bo_float))
            return false;
        // The flag is not part of the record.
        l.flag = 0;
    }
    return true;
}

// Nothing reaches the script until the closing keyword has been accepted, so a text error leaves
// no partial record. The order of the puts is the order in which read_surface_record reads.
bool parse_new_record(script_session* script, char** c) {
    record_builder b;
    int16_t v = 0, count = 0;
    double d = 0;
    if (!read_short_arg(c, "using", &v, 1, 5)) return false;
    b.put16(v);
    if (!read_short_arg(c, "amount", &v, 0, 200)) return false;
    b.put16(v);
    if (!read_short_arg(c, "picture", &v, 0, 4096)) return false;
    b.put16(v);
    if (!read_short_arg(c, "shine", &v, 0, 4096)) return false;
    b.put16(v);
    if (!read_double_arg(c, "zscale", &d, -1e30, 1e30)) return false;
    b.put_float(d);
    if (!read_double_arg(c, "exposure", &d, 0.0, 2.0)) return false;
    b.put_float(d);
    if (!read_short_arg(c, "nlights", &count, 1, 10)) return false;
    b.put16(count);
    int16_t refl = 0, inv = 0;
    int32_t soften = 0;
    // refl, soften and inv are optional as a group: once refl appears, the other two must follow.
    if (match_keyword(c, "refl")) {
        if (!parse_short(c, &refl)) return false;
        // parse_short takes no limits, so the range is tested here, with separate error numbers
        // for too low and too high.
        if (refl < 0 || refl > 4096) {
            set_parse_error(refl < 0 ? 15 : 16);
            return false;
        }
        if (!read_fixed_arg(c, "soften", &soften, 0.0, 50.0) || !read_short_arg(c, "inv", &inv, 0, 1)) return false;
    }
    // Written even when the text left them out, as zeros, so parsing produces the longer form in
    // either case.
    b.put16(refl);
    b.put32(uint32_t(soften));
    b.put16(inv);
    if (!expect_end_of_line(c)) return false;
    char line[256];
    // A light has its own line, and exactly as many lines as nlights says are expected before the
    // closing keyword.
    for (int16_t i = 0; i < count; ++i) {
        if (!expect_keyword_line(c, line, "light") || !read_double_arg(c, "brightness", &d, -1.0, 2.0)) return false;
        b.put_float(d);
        if (!read_short_arg(c, "conc", &v, 0, 255)) return false;
        b.put16(v);
        for (const char* k : {"dir_x", "dir_y", "dir_z"}) {
            if (!read_double_arg(c, k, &d, -1.0, 1.0)) return false;
            b.put_float(d);
        }
        for (const char* k : {"red", "green", "blue"}) {
            if (!read_double_arg(c, k, &d, 0.0, 1.0)) return false;
            b.put_float(d);
        }
        if (!expect_end_of_line(c)) return false;
    }
    if (!expect_keyword_line(c, line, "end_apply_surface_texture") || !expect_end_of_line(c)) return false;
    // The length covers the header as well as the body, which is why it can be emitted only after
    // the body is complete.
    emit_header(script, new_surface_texture_command_id, 0, uint32_t(script_header_size + b.bytes.size()));
    session_put_bytes(script, b.bytes.data(), uint32_t(b.bytes.size()), bo_raw);
    return true;
}

// Uses the keywords and order that parse_new_record expects, so the printed text can be parsed
// again, with values rounded to the digits shown. A shorter record prints its missing fields as 0.
// Soften is turned from 16.16 into a plain number: 163840 prints as 2.5.
void print_new_record(const surface_record& r) {
    char line[400];
    std::snprintf(line, sizeof line,
                  "new_apply_surface_texture using %d amount %d picture %d shine %d zscale %8.5f exposure %6.3f "
                  "nlights %d refl %d soften %4.1f inv %d\n",
                  r.using_value, r.amount, r.picture, r.shine, double(r.zscale), double(r.exposure), r.count, r.refl,
                  r.soften / 65536.0, r.inv);
    write_script_text_line(line);
    for (int16_t i = 0; i < r.count; ++i) {
        const surface_light& l = r.lights[i];
        std::snprintf(line, sizeof line,
                      "light brightness %6.3f conc %d dir_x %6.3f dir_y %6.3f dir_z %6.3f red %6.3f green %6.3f "
                      "blue %6.3f\n",
                      double(l.brightness), l.k, double(l.dir[0]), double(l.dir[1]), double(l.dir[2]),
                      double(l.colour[0]), double(l.colour[1]), double(l.colour[2]));
        write_script_text_line(line);
    }
    write_script_text_line("end_apply_surface_texture\n");
}

// Walks the record in place: a value is described at the session's current address, then stepped
// over. The chained tests stop at the first failure, since after it the position no longer matches
// the fields.
bool describe_new_record(script_session* s, const script_record_header& h) {
    // A null destination moves past n bytes without storing them.
    auto skip = [&](uint32_t n) { return !session_get_bytes(s, nullptr, n, n == 2 ? bo_short : bo_long); };
    int16_t count = 0;
    bool ok = describe_param_menu_item(using_menu, session_get_address(s)) && skip(2);
    for (int16_t label : {303, 304, 305})
        ok = ok && describe_param_sint16_range(label, session_get_address(s), 1, 1, 100) && skip(2);
    // The first skip passes zscale, which gets no description; the exposure is then described and
    // skipped.
    ok = ok && skip(4) && describe_param_float_range(306, session_get_address(s), 0, 0.0, 2.0) && skip(4);
    // The count is described and then really read, not skipped, because it decides the length test
    // and the light loop.
    ok = ok && describe_param_int16_range(307, session_get_address(s), 1, 0) &&
         !session_get_bytes(s, &count, 2, bo_short);
    if (!ok || count < 1 || count > max_surface_lights) return false;
    // A shorter record goes straight from the count to its lights.
    if (h.length == full_header + light_bytes * uint32_t(count))
        ok = describe_param_int16_range(317, session_get_address(s), 0, 4096) && skip(2) &&
             describe_param_fixed_range(318, session_get_address(s), 0, 0, 50 * 65536) && skip(4) &&
             describe_param_int16_range(319, session_get_address(s), 0, 1) && skip(2);
    for (int16_t i = 0; ok && i < count; ++i) {
        ok = describe_param_float_range(308, session_get_address(s), 0, 0.0, 2.0) && skip(4) &&
             describe_param_sint16_range(309, session_get_address(s), 1, 1, 100) && skip(2);
        // Labels 310 to 312 belong to the direction parts, from -1 to 1, and 313 to 315 to the
        // colours, from 0 to 1.
        for (int16_t label = 310; ok && label <= 315; ++label)
            ok = describe_param_float_range(label, session_get_address(s), 0, label <= 312 ? -1.0 : 0.0, 1.0) &&
                 skip(4);
    }
    return ok;
}

// The light of the older record's direction: eighths of a turn, 0 from above, clockwise.
void one_light_from(int16_t direction) {
    static const float angles[8] = {1.5707963f, 0.7853982f, 0.0f, 5.4977871f,
                                    4.7123890f, 3.9269908f, 3.1415927f, 2.3561945f};
    // The double remainder brings negative directions into the table: -1 becomes 7. Direction 0
    // gives an angle of pi / 2 and direction 2 an angle of 0.
    const float a = angles[((direction % 8) + 8) % 8];
    surface_light_table& t = surface_lights();
    surface_light& l = t.lights[0];
    // Starts from a default light, so nothing from an earlier light 0 survives, and the colour
    // keeps its default.
    l = surface_light{};
    l.flag = 0;
    l.brightness = 1.15f;
    l.k = 5;
    // Both the flat part and dir[2] are about 0.7071, so the direction has length 1 and stands 45
    // degrees above the surface.
    l.dir[0] = std::cos(a) * 0.7071067f;
    l.dir[1] = std::sin(a) * 0.7071067f;
    l.dir[2] = 0.7071067f;
    t.count = 1;
}

}  // namespace

// Hands out the live settings by reference; a change made through it affects the next apply and
// its record.
surface_texture_settings& surface_texture_state() { return settings; }

void reset_surface_texture() {
    settings = surface_texture_settings{};
    reset_surface_lights();
}

// given stays null here, so a caller that does not set it gets a measured gradient.
relief_job surface_texture_job() {
    relief_job job;
    job.amount = settings.amount;
    job.using_value = settings.using_value;
    job.invert = settings.inv != 0;
    job.soften = settings.soften;
    job.material = surface_material{settings.picture, settings.shine, settings.refl};
    return job;
}

// The lights and environment map come first because the shading needs them, and the undo is opened
// before any pixel changes. A playback call skips the dialog and uses the settings already loaded.
// Nothing is returned, so callers cannot tell a cancel from success.
void do_apply_surface_texture(int16_t from_playback) {
    init_surface_lights();
    if (!build_emap()) return;
    effect_area area;
    if (!choose_effect_area(&area)) return;
    if (!from_playback && !surface_texture_dialog(area)) {
        adjust_menus();
        return;
    }
    if (!begin_effect_undo(area, surface_texture_command_id, false)) {
        adjust_menus();
        return;
    }
    relief_job job = surface_texture_job();
    // A zero zscale makes surface_relief measure the gradient, while a non-zero one is used as it
    // is.
    job.given = &settings.zscale;
    float g = 0;
    const effect_pass_result result = surface_relief(area, false, job, &g);
    if (result != effect_pass_result::done) {
        // A cancel has been undone already; out of memory the record is dropped here.
        if (result == effect_pass_result::failed) apply_undo(true);
        set_user_abort(0);
        adjust_menus();
        return;
    }
    // Stored before recording, so the record carries the gradient really used and a replay need
    // not measure it again. A failed or cancelled pass leaves the old value.
    settings.zscale = g;
    record_surface_texture();
    finish_effect(area);
}

// Writes the longer form in the field order of read_surface_record. The length is announced before
// the data, so the bytes that follow must add up to it.
void record_surface_texture() {
    const surface_light_table& t = surface_lights();
    record_header(new_surface_texture_command_id, 0, full_header + light_bytes * uint32_t(t.count));
    int16_t shorts[4] = {settings.using_value, settings.amount, settings.picture, settings.shine};
    record_bytes(shorts, sizeof shorts, bo_short);
    float floats[2] = {settings.zscale, t.exposure};
    record_bytes(floats, sizeof floats, bo_float);
    int16_t more[2] = {t.count, settings.refl};
    record_bytes(more, sizeof more, bo_short);
    record_bytes(&settings.soften, 4, bo_long);
    // Copied to a 16-bit variable so the two bytes recorded do not depend on the type of the
    // setting.
    int16_t inv = settings.inv;
    record_bytes(&inv, 2, bo_short);
    for (int16_t i = 0; i < t.count; ++i) {
        const surface_light& l = t.lights[i];
        record_bytes(&l.brightness, 4, bo_float);
        record_bytes(&l.k, 2, bo_short);
        record_bytes(l.dir, 12, bo_float);
        record_bytes(l.colour, 12, bo_float);
    }
}

bool new_apply_surface_texture(int16_t op, script_session* script, script_record_header* header, void* arg,
                               uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("new_apply_surface_texture", new_apply_surface_texture);
        register_command(new_surface_texture_command_id, new_apply_surface_texture, 2);
        set_command_flags(new_surface_texture_command_id, 6);
        return true;
    case op_parse:
        return parse_new_record(script, handler_cursor(arg));
    case op_print:
    case op_play: {
        surface_record r;
        // Printing and playing share this reading step, so a malformed record fails the same way
        // for both.
        if (!header || !read_surface_record(script, *header, &r)) return false;
        if (op == op_print) {
            print_new_record(r);
            return true;
        }
        // Tested before the first setting is assigned, so a record holding an infinity or a NaN
        // changes nothing.
        if (!finite_float(r.zscale) || !finite_float(r.exposure)) return false;
        for (int16_t i = 0; i < r.count; ++i)
            for (float v : {r.lights[i].brightness, r.lights[i].dir[0], r.lights[i].dir[1], r.lights[i].dir[2],
                            r.lights[i].colour[0], r.lights[i].colour[1], r.lights[i].colour[2]})
                if (!finite_float(v)) return false;
        settings.using_value = r.using_value;
        settings.amount = r.amount;
        settings.picture = r.picture;
        settings.shine = r.shine;
        settings.zscale = r.zscale;
        settings.refl = r.refl;
        settings.soften = r.soften;
        settings.inv = r.inv != 0;
        surface_light_table& t = surface_lights();
        t.exposure = r.exposure;
        t.count = r.count;
        for (int16_t i = 0; i < r.count; ++i) t.lights[i] = r.lights[i];
        // Goes through the normal apply, which records it again. The true returned next means the
        // record was well formed, not that the area was changed.
        do_apply_surface_texture(1);
        return true;
    }
    case op_describe:
        return header && describe_new_record(script, *header);
    default:
        return true;
    }
}

// The older command's record is four 16-bit values: amount, light direction, source and shiny
// flag. Playing it overwrites the shared settings and the light table with equivalents for the
// newer code.
bool apply_surface_texture(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("apply_surface_texture", apply_surface_texture);
        register_command(surface_texture_command_id, apply_surface_texture, 2);
        set_command_flags(surface_texture_command_id, 6);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t f[4] = {};
        if (!read_short_arg(c, "amount", &f[0], -32768, 32767) ||
            !read_short_arg(c, "light_direction", &f[1], -32768, 32767) ||
            !read_short_arg(c, "using", &f[2], 1, 8))
            return false;
        // The word shiny is optional, but if anything follows the source number it must be this
        // word and end the line.
        if (!at_end_of_line(c)) {
            if (!expect_keyword(c, "shiny") || !expect_end_of_line(c)) return false;
            f[3] = 1;
        }
        // 16 is the header plus the four 16-bit values.
        emit_header(script, surface_texture_command_id, 0, 16);
        session_put_bytes(script, f, sizeof f, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        int16_t f[4] = {};
        // Fetches the four values in one read, so a short record fails before anything is printed
        // or set.
        if (session_get_bytes(script, f, sizeof f, bo_short)) return false;
        if (op == op_print) {
            char line[128];
            std::snprintf(line, sizeof line, "apply_surface_texture amount %d light_direction %d using %d%s\n", f[0],
                          f[1], f[2], f[3] ? " shiny" : "");
            write_script_text_line(line);
            return true;
        }
        settings.amount = f[0];
        settings.using_value = f[2];
        // Shiny selects picture 0 with shine 0. Otherwise picture 1 is used and the shine from
        // earlier settings remains.
        if (f[3]) {
            settings.picture = 0;
            settings.shine = 0;
        } else {
            settings.picture = 1;
        }
        one_light_from(f[1]);
        // Being non-zero, this stops the gradient from being measured, so the relief does not
        // adapt to the area. At amount 100 the scale is 0.25, and a height step of 4 gives a slope
        // of 1.
        settings.zscale = 1.0f;
        surface_lights().exposure = 1.0f;
        settings.refl = 0;
        settings.soften = 0;
        settings.inv = 0;
        do_apply_surface_texture(1);
        return true;
    }
    case op_describe: {
        auto skip = [&] { return !session_get_bytes(script, nullptr, 2, bo_short); };
        // Follows the stored order, amount, direction, source, shiny, stepping over two bytes
        // after each.
        return describe_param_sint16_range(303, session_get_address(script), 1, 1, 100) && skip() &&
               describe_param_int16(289, session_get_address(script), 0) && skip() &&
               describe_param_menu_item(using_menu, session_get_address(script)) && skip() &&
               describe_param_check16(316, session_get_address(script)) && skip();
    }
    default:
        return true;
    }
}
