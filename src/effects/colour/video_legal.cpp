/*
 * Scales down pixels whose encoded chroma, or luma plus chroma, passes a limit, using tables
 * indexed by colour byte. The dialog, script playback and video_legal_system() share one
 * system_choice, and video_legal_pass rebuilds the shared tables from it before handing limit_rule
 * to the effect frame. The tables must stay unchanged while a pass runs, because its rows may be
 * worked in parallel. Recording and text parsing write the same short that playback and printing
 * read back.
 */
#include "effects/colour/video_legal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/fixed_math.h"
#include "effects/colour/colour_effect_kit.h"
#include "platform/core/fixmath.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "effects/effect_preview.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 105, system_menu = 124, progress_message = 192;
constexpr uint32_t record_length = 10;

int16_t system_choice = 1;

// Coefficients come in threes for red, green and blue: luma first, then the two chroma axes. Setup
// is a percentage that shortens the 100-unit span in the limits.
struct system_constants {
    double coefficients[9];
    double setup;
    double gamma;
};
const system_constants systems[2] = {
    {{0.2989, 0.5866, 0.1144, 0.5959, -0.2741, -0.3218, 0.2113, -0.5227, 0.3113}, 7.5, 2.2},
    {{0.2989, 0.5866, 0.1144, -0.1473, -0.2891, 0.4364, 0.6149, -0.5145, -0.1004}, 0.0, 2.8},
};

// round(16 sqrt(t)) for the top bytes t = 64 .. 255 of a normalised value.
const std::array<uint8_t, 192> root_estimates = [] {
    std::array<uint8_t, 192> a{};
    // Both ends fit a byte: t = 64 gives 128, and t = 255 gives 255.4996, rounded to 255.
    for (int t = 64; t < 256; ++t) a[size_t(t - 64)] = uint8_t(std::lround(16.0 * std::sqrt(double(t))));
    return a;
}();

video_legal_tables tables;

void limit_rule(uint32_t* row, int32_t count, const void* context) {
    limit_video_row(*static_cast<const video_legal_tables*>(context), row, row, count);
}

effect_pass_result kit_pass(const effect_area& a, bool preview) { return video_legal_pass(a, preview); }

void item_hit(DialogPtr, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item == 5 && track_effect_popup(kit)) {
        system_choice = int16_t(kit->popup_value);
        preview_invalidate();
    }
}

// The popup changes system_choice while the dialog is still up, so the preview pass uses the new
// system; that is why a cancel must put the kept value back.
bool run_dialog(const effect_area& area) {
    const int16_t kept = system_choice;
    effect_dialog_kit kit;
    kit.pass = kit_pass;
    if (!open_effect_dialog_kit(&kit, dialog_id, area)) return false;
    add_effect_popup(&kit, 5, 4, system_menu, system_choice, nullptr);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.context = &kit;
    const bool ok = run_effect_dialog_kit(&kit, calls);
    if (!ok) system_choice = kept;
    return ok;
}

}  // namespace

int16_t& video_legal_system() { return system_choice; }
void reset_video_legal() { system_choice = 1; }

// Entries are coefficient times (v / 255)^(1 / gamma), scaled so that 1.0 is 8192 and cut toward
// zero. White in system 1 gives luma 2448 + 4805 + 937 = 8190.
void build_video_legal_tables(video_legal_tables* t, int16_t system) {
    const system_constants& s = systems[system == 2 ? 1 : 0];
    for (int k = 0; k < 9; ++k)
        for (int v = 0; v < 256; ++v)
            t->table[k][v] = int16_t(s.coefficients[k] * std::pow(v * 0.00392156862745098, 1.0 / s.gamma) * 8192.0);
    // On the same 8192 scale, system 1 gets 9963 here and 4428 for chroma; system 2 gets 9830 and
    // 4096.
    t->composite_limit = int16_t(8192.0 * (120.0 - s.setup) / (100.0 - s.setup));
    t->chroma_limit = int16_t(409600.0 / (100.0 - s.setup));
    t->chroma_limit_squared = int32_t(t->chroma_limit) * t->chroma_limit;
    t->gamma = Fixed(s.gamma * 65536.0 + 0.5);
}

// Multiplying by 4 n times brings v to at least 2^30, so its top byte is 64 to 255 and indexes the
// estimates; shifting by n undoes the scaling, and one Newton step corrects the rest. For v =
// 3000000, n is 5, the byte 183, the estimate 216, r 1728, and the step adds 4 to give 1732. The
// smallest v, 1, still gives r = 1, so the division never meets zero.
int16_t isqrt_table(int32_t v) {
    if (v <= 0) return 0;
    int64_t w = v;
    int n = 0;
    while (w < (int64_t(1) << 30)) {
        w *= 4;
        ++n;
    }
    const int32_t e = root_estimates[size_t((w >> 24) - 64)];
    const int32_t r = (e * 256) >> n;
    return int16_t(r + (v - r * r) / 2 / r);
}

void limit_video_row(const video_legal_tables& t, const uint32_t* source, uint32_t* result, int32_t count) {
    const auto& tb = t.table;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = source[i];
        const uint32_t R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
        const int16_t Y = int16_t(tb[0][R] + tb[1][G] + tb[2][B]);
        const int16_t C1 = int16_t(tb[3][R] + tb[4][G] + tb[5][B]);
        const int16_t C2 = int16_t(tb[6][R] + tb[7][G] + tb[8][B]);
        const int32_t q = int32_t(C1) * C1 + int32_t(C2) * C2;
        // Headroom left above luma. Luma peaks near 8190, below either composite limit, so d is
        // positive and comparing squares is the same as comparing values. The smaller of headroom
        // and chroma limit decides which test applies.
        const int16_t d = int16_t(t.composite_limit - Y);
        const int32_t dd = int32_t(d) * d;
        int16_t target = 0, value = 0;
        if (dd < t.chroma_limit_squared) {
            if (dd >= q) {
                result[i] = p;
                continue;
            }
            // The squares only screen out clearly legal pixels; the rounded root can still land on
            // the limit, and then the pixel stays untouched.
            const int16_t peak = int16_t(Y + isqrt_table(q));
            if (peak <= t.composite_limit) {
                result[i] = p;
                continue;
            }
            target = t.composite_limit;
            value = peak;
        } else {
            if (q <= t.chroma_limit_squared) {
                result[i] = p;
                continue;
            }
            const int16_t s = isqrt_table(q);
            if (s <= t.chroma_limit) {
                result[i] = p;
                continue;
            }
            target = t.chroma_limit;
            value = s;
        }
        // The tables hold bytes raised to 1 / gamma, so scaling a byte by ratio^gamma scales luma
        // and chroma alike by the ratio. Pure red in system 1 has chroma 5179 against 4428: the
        // ratio 0.855 to the power 2.2 is about 0.708, and 255 becomes about 181.
        const Fixed m = fixed_pow(FixRatio(target, value), t.gamma);
        auto scaled = [m](uint32_t c) { return uint32_t((int64_t(m) * c + 32768) >> 16) & 0xFF; };
        result[i] = (p & 0xFF000000u) | scaled(R) << 16 | scaled(G) << 8 | scaled(B);
    }
}

effect_pass_result video_legal_pass(const effect_area& a, bool preview) {
    build_video_legal_tables(&tables, system_choice);
    effect_pass pass = pass_over(a, preview, progress_message);
    // Allowed because limit_rule writes just its own row and reads the tables, which are complete
    // by now.
    pass.rows_apart = true;
    pass.rule = limit_rule;
    pass.context = &tables;
    return run_effect_pass(pass);
}

void enforce_video_legal_entry(int16_t from_script) {
    if (!current_picture) return;
    colour_effect e;
    e.command_id = enforce_video_legal_command_id;
    e.dialog = run_dialog;
    e.pass = kit_pass;
    e.record = record_enforce_video_legal;
    run_colour_effect(e, from_script);
}

void record_enforce_video_legal() {
    record_header(enforce_video_legal_command_id, 0, record_length);
    int16_t s = system_choice;
    record_bytes(&s, sizeof s, bo_short);
}

bool enforce_video_legal(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("enforce_video_legal", enforce_video_legal);
        register_command(enforce_video_legal_command_id, enforce_video_legal, 2);
        set_command_flags(enforce_video_legal_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t s = 0;
        if (!read_short_arg(cursor, "system", &s, 1, 2) || !expect_end_of_line(cursor)) return false;
        emit_header(script, enforce_video_legal_command_id, 0, record_length);
        session_put_bytes(script, &s, sizeof s, bo_short);
        return true;
    }
    // Both need the stored system first; a true answer from session_get_bytes means the read
    // failed.
    case op_print:
    case op_play: {
        int16_t s = 0;
        if (session_get_bytes(script, &s, sizeof s, bo_short)) return false;
        if (op == op_print) {
            char line[48];
            std::snprintf(line, sizeof line, "enforce_video_legal system %d\n", int(s));
            write_script_text_line(line);
            return true;
        }
        // A stored value outside the range is pulled in, so 7 plays as system 2.
        system_choice = std::clamp<int16_t>(s, 1, 2);
        enforce_video_legal_entry(1);
        return true;
    }
    case op_describe:
        return describe_param_menu_item(system_menu, session_get_address(script)) &&
               !session_get_bytes(script, nullptr, 2, bo_short);
    default:
        return true;
    }
}
