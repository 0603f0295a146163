/*
 * Carries one script command between a live run, script text and stored records. A run is recorded
 * directly, while the handler's parse step builds the same body, category then name, into a
 * session. Printing, playing and describing all read it back through read_names, which refuses a
 * body whose length disagrees. The writers and that reader therefore have to change together.
 */
#include "plugin/plugin_filter_command.h"

#include <cstdio>
#include <cstring>

#include "platform/core/types.h"
#include "platform/text/strings.h"
#include "plugin/plugin_host.h"
#include "plugin/plugin_run.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"

namespace {

constexpr uint16_t requirements = 0x200 | 0x2;  // names a plug-in; a target picture
constexpr uint32_t missing_code = four_cc("MISS");

// The buffer starts zeroed and is larger than a full 256-byte Pascal string, so padding after a
// short name is zero bytes, not stray memory.
struct padded {
    uint8_t bytes[258] = {};
    uint16_t size = 0;
    explicit padded(const std::string& text) {
        c_to_pstring(text.c_str(), bytes);
        size = uint16_t(padded_pstring_size(bytes));
    }
};

// The 8 must match the one in read_names: padded sizes of 6 and 8 give 22 here, and reading
// accepts only 22.
uint32_t record_length(const padded& a, const padded& b) { return 8u + a.size + b.size; }

// The two names of a record whose length says exactly that much.
bool read_names(script_session* s, const script_record_header* h, Str255 category, Str255 name) {
    // A nonzero result from the session means failure, and the category has to be read first
    // because it is stored first.
    if (session_get_pstring(s, category) || session_get_pstring(s, name)) return false;
    return !h || h->length == 8u + padded_pstring_size(category) + padded_pstring_size(name);
}

bool play(script_session* s, const script_record_header* h) {
    Str255 category, name;
    if (!read_names(s, h, category, name)) return false;
    const plugin_command* c = find_plugin_filter(pstring_to_std(category), pstring_to_std(name));
    if (!c) {
        const std::string detail = "The script asks for the plug-in filter \"" + pstring_to_std(name) +
                                   "\" of \"" + pstring_to_std(category) + "\", which is not installed.";
        alert_with_code(1, missing_code, detail.c_str());
        set_user_abort(1);
        return false;
    }
    // The found command lives in the host's vectors, which a folder scan empties, so the run works
    // from a copy.
    const plugin_command command = *c;
    run_plugin_filter(command, true);
    return true;
}

}  // namespace

void record_plugin_filter(const std::string& category, const std::string& name) {
    const padded a(category), b(name);
    record_header(plugin_filter_command_id, 0, record_length(a, b));
    record_bytes(a.bytes, a.size, bo_raw);
    record_bytes(b.bytes, b.size, bo_raw);
}

bool plugin_filter(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("plugin_filter", plugin_filter);
        register_command(plugin_filter_command_id, plugin_filter, requirements);
        set_command_flags(plugin_filter_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Str255 category, name;
        // Nothing is emitted until both names and the line's end are accepted, so a bad line
        // leaves no partial record.
        if (!read_string_arg(cursor, category) || !read_string_arg(cursor, name) || !expect_end_of_line(cursor))
            return false;
        const padded a(pstring_to_std(category)), b(pstring_to_std(name));
        emit_header(s, plugin_filter_command_id, 0, record_length(a, b));
        session_put_bytes(s, a.bytes, a.size, bo_raw);
        session_put_bytes(s, b.bytes, b.size, bo_raw);
        return true;
    }
    case op_print: {
        Str255 category, name;
        if (!read_names(s, h, category, name)) return false;
        // Two names of at most 255 bytes, 20 bytes of fixed text and the terminator need 531.
        char line[600];
        std::snprintf(line, sizeof line, "plugin_filter \"%s\" \"%s\"\n", pstring_to_std(category).c_str(),
                      pstring_to_std(name).c_str());
        write_script_text_line(line);
        return true;
    }
    case op_play:
        return play(s, h);
    case op_describe: {
        // Nothing to edit: the names are read past.
        Str255 category, name;
        return read_names(s, h, category, name);
    }
    default:
        return true;
    }
}
