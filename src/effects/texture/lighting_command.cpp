/*
 * Carries the lighting command between its forms: script text, a binary record, and the light list
 * with its settings. Parsing turns text into a record, printing turns a record back into text, and
 * playing loads a record into the list and lights the target without the dialog. From the menu the
 * dialog fills the list instead, and the same path then lights and records. The record holds
 * exposure, three ambient values, a count and 36 bytes per light; parse, read_record, describe and
 * record_apply_lighting must agree on that order.
 */
#include "effects/texture/lighting_command.h"

#include <cmath>
#include <cstdio>

#include "effects/effect_frame.h"
#include "effects/texture/lights.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"

namespace {

constexpr uint32_t header_bytes = 26, light_bytes = 36;
constexpr int16_t max_lights = 1000;
constexpr double spread_limit = 3.142592653589793;  // pi + 0.001

// Empties the light list at whichever return do_apply_lighting takes, a cancelled dialog included.
struct lights_freed {
    ~lights_freed() { free_lights(); }
};

// Eight floats and a colour make the 36 bytes of light_bytes. The colour is read and written apart
// from the floats because it has another byte-order code.
struct stored_light {
    float f[8];  // x, y, distance, vx, vy, vz, spread, brightness
    uint32_t color;
};

bool finite_all(const float* f, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

// session_get_bytes returns true on failure, hence the negations.
bool read_light(script_session* s, stored_light* l) {
    return !session_get_bytes(s, l->f, sizeof l->f, bo_float) && !session_get_bytes(s, &l->color, 4, bo_fixed);
}

// For 0x00FF8000, shifts of 16, 8 and 0 give red 255, green 128 and blue 0.
uint32_t byte_of(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

bool parse_light(script_session* s, char** c) {
    char line[256];
    double v[8];
    int16_t rgb[3];
    // Just below the largest float, so the narrowing to float further down stays finite.
    const double huge = 3.0e38;
    if (!expect_keyword_line(c, line, "light") || !read_double_arg(c, "x", &v[0], -huge, huge) ||
        !read_double_arg(c, "y", &v[1], -huge, huge) || !read_double_arg(c, "dist", &v[2], 0.0999, 10.0) ||
        !read_double_arg(c, "vx", &v[3], -huge, huge) || !read_double_arg(c, "vy", &v[4], -huge, huge) ||
        !read_double_arg(c, "vz", &v[5], -huge, huge) ||
        !read_double_arg(c, "spread", &v[6], 0.000999, spread_limit) ||
        !read_double_arg(c, "brightness", &v[7], 0.0, 2.0) || !expect_keyword(c, "color") ||
        !read_short_arg(c, "red", &rgb[0], 0, 255) || !read_short_arg(c, "green", &rgb[1], 0, 255) ||
        !read_short_arg(c, "blue", &rgb[2], 0, 255) || !expect_end_of_line(c))
        return false;
    // Reached once the whole line has been accepted, so a bad line puts no part of its light into
    // the record.
    stored_light l{};
    for (int i = 0; i < 8; ++i) l.f[i] = float(v[i]);
    l.color = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
    session_put_bytes(s, l.f, sizeof l.f, bo_float);
    session_put_bytes(s, &l.color, 4, bo_fixed);
    return true;
}

bool parse(script_session* s, char** c) {
    double e = 0, a[3] = {};
    int16_t n = 0;
    if (!read_double_arg(c, "exposure", &e, 0.0, 2.0) || !expect_keyword(c, "ambient") ||
        !read_double_arg(c, "red", &a[0], 0.0, 1.0) || !read_double_arg(c, "green", &a[1], 0.0, 1.0) ||
        !read_double_arg(c, "blue", &a[2], 0.0, 1.0) || !read_short_arg(c, "lights", &n, 0, max_lights) ||
        !expect_end_of_line(c))
        return false;
    // The length is fixed from the stated count before any light line is read: two lights give 26
    // + 2 * 36 = 98. Exactly that many light lines must follow.
    emit_header(s, apply_lighting_command_id, 0, header_bytes + light_bytes * uint32_t(n));
    const float f[4] = {float(e), float(a[0]), float(a[1]), float(a[2])};
    session_put_bytes(s, f, sizeof f, bo_float);
    session_put_bytes(s, &n, 2, bo_short);
    for (int16_t i = 0; i < n; ++i)
        if (!parse_light(s, c)) return false;
    char line[256];
    // Requiring the closing line here also rejects text with more lights than it stated.
    return expect_keyword_line(c, line, "end_lighting") && expect_end_of_line(c);
}

// Reads the record; false (nothing kept) when it is short, its length disagrees with its
// count or a value is not finite. With `play`, the settings and the lights are taken.
bool read_record(script_session* s, const script_record_header* h, bool play) {
    float f[4];
    int16_t n = 0;
    if (session_get_bytes(s, f, sizeof f, bo_float) || session_get_bytes(s, &n, 2, bo_short)) return false;
    // A negative count is refused first, since converted to unsigned it would become huge. Without
    // a header the length cannot be compared, and short data shows up as a failed read instead.
    if (n < 0 || (h && h->length != header_bytes + light_bytes * uint32_t(n))) return false;
    if (!play) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "apply_lighting exposure %5.2f ambient red %5.2f green %5.2f blue %5.2f lights %d\n", f[0],
                      f[1], f[2], f[3], int(n));
        write_script_text_line(text);
        for (int16_t i = 0; i < n; ++i) {
            stored_light l;
            if (!read_light(s, &l)) return false;
            std::snprintf(text, sizeof text,
                          "  light x %5.2f y %5.2f dist %5.2f vx %5.2f vy %5.2f vz %5.2f spread %5.2f brightness "
                          "%5.2f color red %d green %d blue %d\n",
                          l.f[0], l.f[1], l.f[2], l.f[3], l.f[4], l.f[5], l.f[6], l.f[7], int(byte_of(l.color, 16)),
                          int(byte_of(l.color, 8)), int(byte_of(l.color, 0)));
            write_script_text_line(text);
        }
        write_script_text_line("end_lighting\n");
        return true;
    }
    // Tested before the present lights are freed, so bad settings leave the list as it was.
    if (!finite_all(f, 4)) return false;
    free_lights();
    for (int16_t i = 0; i < n; ++i) {
        stored_light l;
        if (!read_light(s, &l) || !finite_all(l.f, 8) ||
            !append_light(l.f[0], l.f[1], l.f[2], l.f[3], l.f[4], l.f[5], l.f[6], l.f[7], l.color & 0x00FFFFFFu)) {
            // A light that cannot be read or added empties the list, so that no partial set
            // remains.
            free_lights();
            return false;
        }
    }
    // Settings are taken after the last light has been read, so a record that fails earlier leaves
    // them unchanged.
    lighting_settings& set = lighting();
    set.lighting_exposure = f[0];
    set.ambient_red = f[1];
    set.ambient_green = f[2];
    set.ambient_blue = f[3];
    return true;
}

bool describe(script_session* s) {
    // Reading with a null buffer is used to step past a value. Each value is described at its
    // address first and skipped afterwards, as the skip moves that address on.
    auto skip = [s](uint16_t n, int16_t type) { return !session_get_bytes(s, nullptr, n, type); };
    if (!describe_param_float_range(191, session_get_address(s), 0, 0.0, 2.0) || !skip(4, bo_float)) return false;
    for (int16_t label : {192, 193, 194})
        if (!describe_param_float_range(label, session_get_address(s), 0, 0.0, 1.0) || !skip(4, bo_float))
            return false;
    const uint32_t count_at = session_get_address(s);
    int16_t n = 0;
    // The count is described and then really read, because the loop below needs it.
    if (!describe_param_int16_range(195, count_at, 1, 0) || session_get_bytes(s, &n, 2, bo_short)) return false;
    struct field {
        int16_t label;
        double lo, hi;
        uint16_t code;
    };
    // In the order of the floats in the record; the colour follows them and is described
    // separately.
    static const field fields[8] = {{196, -1.0, 2.0, 3},         {197, -1.0, 2.0, 3},  {198, 0.00999, 10.0, 3},
                                    {199, -1.0, 1.0, 3},         {200, -1.0, 1.0, 3},  {201, -1.0, 1.0, 3},
                                    {202, 0.000999, spread_limit, 0}, {203, 0.0, 2.0, 0}};
    for (int16_t i = 0; i < n; ++i) {
        for (const field& f : fields)
            if (!describe_param_float_range(f.label, session_get_address(s), f.code, f.lo, f.hi) ||
                !skip(4, bo_float))
                return false;
        if (!describe_param_color(204, session_get_address(s)) || !skip(4, bo_fixed)) return false;
    }
    return true;
}

}  // namespace

void do_apply_lighting(int16_t from_playback) {
    lights_freed freed;
    effect_area area;
    if (!choose_effect_area(&area)) return;
    // Lighting changes colours only, in mask view too; a floater is lit whole.
    if (area.floating) area.through_mask = false;
    // On playback read_record has already filled the list and settings, so the dialog is passed
    // over.
    if (!from_playback && !lighting_dialog(area.target, area.rect, area.through_mask)) return;
    // The undo has to be set up before light_rect changes pixels. Recording comes after the
    // lighting has succeeded, and before the list it reads is emptied on return.
    if (!begin_effect_undo(area, apply_lighting_command_id, false)) return;
    if (!light_rect(area.target, area.rect, area.through_mask)) return;
    record_apply_lighting();
    finish_effect(area, false);  // colours only: the mask outline stands
}

void record_apply_lighting() {
    const int16_t n = light_count();
    // The length is announced from light_count, so the loop below must write exactly that many
    // lights. read_record refuses a record whose length and count disagree.
    record_header(apply_lighting_command_id, 0, header_bytes + light_bytes * uint32_t(n));
    const lighting_settings& s = lighting();
    const float f[4] = {s.lighting_exposure, s.ambient_red, s.ambient_green, s.ambient_blue};
    record_bytes(f, sizeof f, bo_float);
    record_bytes(&n, 2, bo_short);
    for (light_source* l = first_light(); l; l = next_light(l)) {
        const float v[8] = {l->x, l->y, l->distance, l->vx, l->vy, l->vz, l->spread, l->brightness};
        record_bytes(v, sizeof v, bo_float);
        record_bytes(&l->color, 4, bo_fixed);
    }
}

bool apply_lighting(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("apply_lighting", apply_lighting);
        register_command(apply_lighting_command_id, apply_lighting, 2);
        set_command_flags(apply_lighting_command_id, 6);
        return true;
    case op_parse: return parse(script, handler_cursor(arg));
    case op_print: return read_record(script, header, false);
    case op_play:
        if (!read_record(script, header, true)) return false;
        do_apply_lighting(1);
        return true;
    case op_describe: return describe(script);
    default: return true;
    }
}
