#include "brush/commands/variant_commands.h"

#include <cstdio>
#include <cstring>

#include "base/fixed_math.h"
#include "brush/brush_sample.h"
#include "brush/brush_setup.h"
#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/library/variant_library.h"
#include "brush/stores/clone_source.h"
#include "brush/variant/brush_variant.h"
#include "picture/tiles/picture.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "shell/prefs/preferences.h"
#include "shell/services/alerts.h"
#include "shell/windows/current_document.h"

namespace {

constexpr uint16_t kVariantId = 4;
constexpr uint16_t kRequirements = 513;
constexpr int16_t kCloneSourceAlert = 114;
constexpr int16_t kMessageWetPaintOff = 218;
constexpr Fixed kOne = 0x10000;

// A length-prefixed name followed by a zero byte when needed to make it even.
struct padded {
    uint8_t bytes[258] = {};
    uint16_t size = 0;
    explicit padded(ConstStr255Param name) {
        std::memcpy(bytes, name, size_t(name[0]) + 1);
        size = uint16_t(padded_pstring_size(name));
    }
};

template <typename Write>
void write_variant(ConstStr255Param library, ConstStr255Param brush, ConstStr255Param variant,
                   Write write) {
    Str255 old_form;
    map_library_name(library, old_form, true);
    const padded names[3] = {padded(old_form), padded(brush), padded(variant)};
    uint32_t length = 8;
    for (const padded& n : names) length += n.size;
    write(names, length);
}

void pstring_to_text(const unsigned char* p, char* out) {
    std::memcpy(out, p + 1, p[0]);
    out[p[0]] = 0;
}

bool play_variant(script_session* s, const playback_record* r) {
    Str255 library, brush, variant;
    if (session_get_pstring(s, library) || session_get_pstring(s, brush) ||
        session_get_pstring(s, variant))
        return false;
    if (!select_variant_by_names(library, brush_setup().variant_library_volume, brush, variant, true)) {
        set_user_abort(1);
        return false;
    }
    if (r && r->map && r->mapping.scale_x > 0 && r->mapping.scale_x != kOne) {
        set_size_value(brush_sizes().size_value + fixed_ln(r->mapping.scale_x));
        build_brush_dabs(current_pen());
    }
    const dab_store store = kernel_selection().current_dab_store;
    if ((store == dab_store::pen_store_clone || current_method().use_clone_color) &&
        !clone_state().clone_source) {
        stop_alert_centered(kCloneSourceAlert);
        set_user_abort(1);
        return false;
    }
    if (store == dab_store::pen_store_wet && current_picture && !current_picture->wet_paint_on) {
        message_alert(kMessageWetPaintOff);
        set_user_abort(1);
        return false;
    }
    redraw_brush_sample();
    return true;
}

}  // namespace

void record_variant(ConstStr255Param library, ConstStr255Param brush, ConstStr255Param variant) {
    write_variant(library, brush, variant, [](const padded* names, uint32_t length) {
        record_header(kVariantId, 0, length);
        for (int i = 0; i < 3; ++i) record_bytes(names[i].bytes, names[i].size, bo_raw);
    });
}

void record_variant_to_session(script_session* s, ConstStr255Param library, ConstStr255Param brush,
                               ConstStr255Param variant) {
    if (!s) return;
    write_variant(library, brush, variant, [s](const padded* names, uint32_t length) {
        emit_header(s, kVariantId, 0, length);
        for (int i = 0; i < 3; ++i) session_put_bytes(s, names[i].bytes, names[i].size, bo_raw);
    });
}

namespace {
void current_library_name(Str255 out) {
    const brush_setup_state& setup = brush_setup();
    if (setup.variant_library > 0 && setup.variant_library_name[0])
        std::memcpy(out, setup.variant_library_name, size_t(setup.variant_library_name[0]) + 1);
    else
        prefs_name_to_pstring(prefs().brush_library_name, out);
}
}  // namespace

void record_current_variant() {
    Str255 library;
    current_library_name(library);
    const variant_library_state& v = variant_library();
    record_variant(library, v.current_brush_name, v.current_variant_name);
}

void record_current_variant_to_session(script_session* s) {
    Str255 library;
    current_library_name(library);
    const variant_library_state& v = variant_library();
    record_variant_to_session(s, library, v.current_brush_name, v.current_variant_name);
}

bool variant_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("variant", variant_command);
        register_command(kVariantId, variant_command, kRequirements);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Str255 library, brush, variant;
        if (!read_string_arg(cursor, library) || !read_string_arg(cursor, brush) ||
            !read_string_arg(cursor, variant) || !expect_end_of_line(cursor))
            return false;
        record_variant_to_session(s, library, brush, variant);
        return true;
    }
    case op_print: {
        Str255 names[3];
        for (Str255& n : names)
            if (session_get_pstring(s, n)) return false;
        char text[3][256];
        for (int i = 0; i < 3; ++i) pstring_to_text(names[i], text[i]);
        char line[800];
        std::snprintf(line, sizeof line, "variant \"%s\" \"%s\" \"%s\"\n", text[0], text[1], text[2]);
        write_script_text_line(line);
        return true;
    }
    case op_play:
        return play_variant(s, handler_playback(arg));
    case op_describe: {
        for (int16_t label : {int16_t(36), int16_t(37), int16_t(38)}) {
            uint32_t address = session_get_address(s);
            Str255 name;
            if (session_get_pstring(s, name)) return false;
            if (!describe_param_string(label, address, padded_pstring_size(name))) return false;
        }
        return true;
    }
    default:
        (void)h;
        return true;
    }
}
