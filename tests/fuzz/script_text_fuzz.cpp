// The text-script reader on arbitrary text: the tokenizer, the argument readers and the
// reader loop, through handlers that use every reader.
#include <cstddef>
#include <cstdint>

#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_reader.h"

namespace {

bool numbers(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op != op_parse) return true;
    char** c = handler_cursor(arg);
    int16_t a;
    int32_t b, f;
    double d;
    if (!read_short_arg(c, "a", &a, -100, 100) || !read_long_arg(c, nullptr, &b, 1, 0) ||
        !read_double_arg(c, "d", &d, 1, 0) || !read_fixed_arg(c, nullptr, &f, -10, 10))
        return false;
    if (match_keyword(c, "more")) {
        uint8_t x;
        parse_hex_byte(c, &x);
    }
    if (!expect_end_of_line(c)) return false;
    emit_command(s, 200);
    return true;
}

bool strings(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op != op_parse) return true;
    char** c = handler_cursor(arg);
    unsigned char text[256];
    date_time_record when;
    if (!read_string_arg(c, text)) return false;
    if (match_keyword(c, "at") && !read_date_time_arg(c, &when)) return false;
    if (!expect_end_of_line(c)) return false;
    emit_command_pstring(s, 201, text);
    return true;
}

bool settings(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t variant) {
    if (op != op_parse) return true;
    char* copy = *handler_cursor(arg);
    if (variant) read_slider_param(s, &copy, 1, 1 + (*copy & 1));
    else read_checkbox_param(s, &copy, 2);
    return true;
}

bool lines(int16_t op, script_session*, script_record_header*, void* arg, uint8_t) {
    if (op != op_parse) return true;
    char line[text_line_max + 2];
    char* c = *handler_cursor(arg);
    while (match_keyword(&c, "next"))
        if (!expect_keyword_line(&c, line, "hex_data")) return false;
    return expect_end_of_line(&c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = false;
    if (!registered) {
        reset_script_registry();
        register_keyword("numbers", numbers);
        register_keyword("strings", strings);
        register_keyword_unique("slider", settings, 1);
        register_keyword_unique("checkbox", settings, 0);
        register_keyword("lines", lines);
        registered = true;
    }
    script_session* s = new_script_session(session_kind_memory, 1);
    if (!s) return 0;
    compile_text_script(s, reinterpret_cast<const char*>(data), size);
    session_finish(s);
    dispose_script_session(s);
    return 0;
}
