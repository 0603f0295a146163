// The text-script reader on arbitrary text: the tokenizer, the argument readers and the
// reader loop, through handlers that use every reader. What compiles must print, through the
// printer's own helpers where the program has them, and the printed text must compile to the
// same records again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "script/text_reader.h"

namespace {

enum : uint16_t { id_numbers = 200, id_strings = 201, id_stamp = 202, id_lines = 203 };
// The settings, one per way of writing a value.
// (A slider printed in whole numbers, text kind 4, is left out: it reads a decimal and prints
// it rounded, so a fraction does not come back.)
enum : uint16_t { set_percent = 1, set_angle = 2, set_fixed = 3, set_box = 5, set_count = 6 };
const char* const setting_names[] = {"", "percent_slider", "angle_slider", "fixed_slider", "", "box", "count"};

// numbers a <short -100..100> <long> d <double> <fixed -10..10> [more <hex byte>]: the short,
// the long and the 16.16 value are kept (the double is read, and printed as 0).
bool numbers(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    if (op == op_parse) {
        char** c = handler_cursor(arg);
        int16_t a;
        int32_t b, f;
        double d;
        if (!read_short_arg(c, "a", &a, -100, 100) || !read_long_arg(c, nullptr, &b, 1, 0) ||
            !read_double_arg(c, "d", &d, 1, 0) || !read_fixed_arg(c, nullptr, &f, -10, 10))
            return false;
        uint8_t x = 0;
        const bool more = match_keyword(c, "more") && parse_hex_byte(c, &x);
        if (!expect_end_of_line(c)) return false;
        emit_header(s, id_numbers, more ? x : 0x100, 18);
        session_put_bytes(s, &a, 2, bo_short);
        const int32_t longs[2] = {b, f};
        session_put_bytes(s, longs, 8, bo_long);
        return true;
    }
    if (op != op_print) return true;
    int16_t a;
    int32_t longs[2];
    if (session_get_bytes(s, &a, 2, bo_short) || session_get_bytes(s, longs, 8, bo_long)) return false;
    char line[200];
    int n = std::snprintf(line, sizeof line, "numbers a %d %d d 0 %10.5f", a, longs[0], double(longs[1]) / 65536.0);
    if (h->sub < 0x100) n += std::snprintf(line + n, sizeof line - size_t(n), " more %2.2X", h->sub);
    std::snprintf(line + n, sizeof line - size_t(n), "\n");
    write_script_text_line(line);
    return true;
}

bool strings(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_parse) {
        char** c = handler_cursor(arg);
        unsigned char text[256];
        if (!read_string_arg(c, text) || !expect_end_of_line(c)) return false;
        emit_command_pstring(s, id_strings, text);
        return true;
    }
    if (op != op_print) return true;
    unsigned char text[256];
    if (session_get_pstring(s, text)) return false;
    write_script_text_line(("strings \"" + std::string(reinterpret_cast<char*>(text + 1), text[0]) + "\"\n").c_str());
    return true;
}

// stamp <date and time>: the fields its text carries, year to minute (the text form has no
// seconds, and the day of the week follows from the date).
bool stamp(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    date_time_record when;
    if (op == op_parse) {
        char** c = handler_cursor(arg);
        if (!read_date_time_arg(c, &when) || !expect_end_of_line(c)) return false;
        emit_header(s, id_stamp, 0, 8 + 10);
        session_put_bytes(s, &when, 10, bo_short);
        return true;
    }
    if (op != op_print) return true;
    if (session_get_bytes(s, &when, 10, bo_short)) return false;
    unsigned char text[256];
    format_date_time_text(when, text);
    write_script_text_line(("stamp " + std::string(reinterpret_cast<char*>(text + 1), text[0]) + "\n").c_str());
    return true;
}

// lines next next ...: each "next" takes the following line, "hex_data" and its bytes.
bool lines(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    if (op == op_parse) {
        char line[text_line_max + 2];
        char* c = *handler_cursor(arg);
        std::vector<uint8_t> bytes;
        while (match_keyword(&c, "next")) {
            char* at = nullptr;
            if (!expect_keyword_line(&at, line, "hex_data")) return false;
            uint8_t n = 0, b[128];
            while (n < 64 && parse_hex_byte(&at, &b[n])) ++n;
            if (!expect_end_of_line(&at)) return false;
            bytes.push_back(n);
            bytes.insert(bytes.end(), b, b + n);
        }
        if (!expect_end_of_line(&c)) return false;
        if (bytes.size() & 1) bytes.push_back(0);
        emit_header(s, id_lines, 0, uint32_t(8 + bytes.size()));
        if (!bytes.empty()) session_put_bytes(s, bytes.data(), uint16_t(bytes.size()), bo_raw);
        return true;
    }
    if (op != op_print) return true;
    std::vector<uint8_t> bytes(h->length - 8);
    if (!bytes.empty() && session_get_bytes(s, bytes.data(), uint16_t(bytes.size()), bo_raw)) return false;
    std::string head = "lines", rest;
    for (size_t at = 0; at < bytes.size() && (bytes.size() - at > 1 || bytes[at] != 0);) {
        const size_t n = bytes[at++];
        if (n > bytes.size() - at) return false;
        head += " next";
        rest += "  hex_data  ";
        for (size_t i = 0; i < n; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%2.2X", bytes[at + i]);
            rest += hex;
        }
        rest += "\n";
        at += n;
    }
    write_script_text_line((head + "\n" + rest).c_str());
    return true;
}

// The settings: a slider of each kind, a check box and a count, read and printed by the
// program's own helpers.
bool settings(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    if (op == op_parse) {
        char** c = handler_cursor(arg);
        switch (variant) {
        case set_box: return read_checkbox_param(s, c, set_box);
        case set_count: return read_short_param(s, c, set_count);
        default: return read_slider_param(s, c, variant, variant);
        }
    }
    if (op != op_print) return true;
    const uint16_t setting = h->sub & 0xFF;
    if (setting < set_percent || setting > set_count || !*setting_names[setting]) return false;
    if (h->id == 5) {
        int32_t v;
        if (session_get_bytes(s, &v, 4, bo_long)) return false;
        write_slider_text_line(setting_names[setting], v, setting);
        return true;
    }
    int16_t v;
    if (session_get_bytes(s, &v, 2, bo_short)) return false;
    if (setting == set_box) write_checkbox_text_line(setting_names[setting], v);
    else write_int_text_line(setting_names[setting], v);
    return true;
}

template <uint8_t Variant>
bool setting(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return settings(op, s, h, arg, Variant);
}

void register_all() {
    reset_script_registry();
    register_keyword("numbers", numbers);
    register_command(id_numbers, numbers, 1);
    register_keyword("strings", strings);
    register_command(id_strings, strings, 1);
    register_keyword("stamp", stamp);
    register_command(id_stamp, stamp, 1);
    register_keyword("lines", lines);
    register_command(id_lines, lines, 1);
    const script_handler handlers[] = {nullptr, setting<1>, setting<2>, setting<3>, nullptr, setting<5>, setting<6>};
    for (uint16_t k = set_percent; k <= set_count; ++k) {
        if (!handlers[k]) continue;
        register_keyword(setting_names[k], handlers[k]);
        register_setting(k, handlers[k], k <= set_fixed ? 1 : 0);
    }
}

std::vector<uint8_t> compile(const std::string& text, bool* ok) {
    std::vector<uint8_t> out;
    script_session* s = new_script_session(session_kind_memory, 1);
    if (!s) {
        *ok = false;
        return out;
    }
    *ok = compile_text_script(s, text.data(), text.size()).ok;
    session_finish(s);
    Handle h = session_block(s);
    const uint32_t n = session_used_bytes(s);
    if (h && n) out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + n);
    dispose_script_session(s);
    return out;
}

std::string print(const std::vector<uint8_t>& records, bool* whole) {
    std::string out;
    script_session* s = open_memory_session(records.data(), uint32_t(records.size()));
    *whole = s && convert_session_to_text(s, out);
    if (s) {
        session_close(s);
        dispose_script_session(s);
    }
    return out;
}

void check(bool ok, const char* what, const std::string& text) {
    if (ok) return;
    std::fprintf(stderr, "script_text_fuzz: %s\n%s\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = false;
    if (!registered) {
        register_all();
        registered = true;
    }
    bool ok = false;
    const std::vector<uint8_t> first = compile(std::string(reinterpret_cast<const char*>(data), size), &ok);
    if (!ok || first.empty()) return 0;
    bool whole = false;
    const std::string printed = print(first, &whole);
    check(whole, "a compiled script does not print to its end", printed);
    const std::vector<uint8_t> again = compile(printed, &ok);
    check(ok, "the printed script does not compile", printed);
    check(again == first, "the printed script compiles to other records", printed);
    return 0;
}
