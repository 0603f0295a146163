// The frisket_selection record's reader and its text parser on arbitrary bytes. An odd first
// byte makes the rest a binary record, printed and described; an even one makes it the text
// of the command (the first line after the keyword, then the item blocks). What parses must
// print, and its printed text must compile to the same record again once the numbers have
// taken their printed precision.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "script/records.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket_selection_text.h"
#include "shape/shape_buffers.h"

namespace {

#define check(ok) \
    do { \
        if (!(ok)) { \
            std::fprintf(stderr, "frisket_selection_fuzz.cpp:%d: %s\n", __LINE__, #ok); \
            std::abort(); \
        } \
    } while (0)

struct lines {
    std::vector<std::string> all;
    size_t next = 1;
    static bool read(void* context, char* buffer) {
        auto* l = static_cast<lines*>(context);
        if (l->next >= l->all.size()) return false;
        const std::string& s = l->all[l->next++];
        const size_t n = std::min<size_t>(s.size(), text_line_max - 2);
        std::memcpy(buffer, s.data(), n);
        buffer[n] = 13;
        buffer[n + 1] = 0;
        return true;
    }
};

std::vector<uint8_t> bytes_of(script_session* s) {
    std::vector<uint8_t> out;
    Handle h = session_block(s);
    const uint32_t n = session_used_bytes(s);
    if (h && n) out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + n);
    return out;
}

// Compiles the text (its first line without the keyword); empty when it does not parse.
std::vector<uint8_t> compile(const std::string& text) {
    lines l;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        l.all.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    parsing().next_line = lines::read;
    parsing().next_line_context = &l;
    clear_parse_error();
    char first[text_line_max];
    lines head{{l.all[0]}, 0};
    lines::read(&head, first);
    char* c = first;
    script_session* s = new_script_session(session_kind_memory, 1);
    const bool ok = parse_frisket_selection(s, &c);
    session_finish(s);
    std::vector<uint8_t> out = ok ? bytes_of(s) : std::vector<uint8_t>{};
    dispose_script_session(s);
    parsing().next_line = nullptr;
    return out;
}

// Prints one record (header included); false when the reader refuses it.
bool print(const uint8_t* data, size_t size, std::string* out) {
    script_session* s = open_memory_session(data, uint32_t(size));
    script_record_header h;
    bool ok = false;
    if (s && session_get_header(s, &h) == 0 && h.id == 26) {
        set_text_output(out);
        ok = print_frisket_selection(s, h);
        set_text_output(nullptr);
    }
    if (s) {
        session_close(s);
        dispose_script_session(s);
    }
    return ok;
}

// The printed text without its keyword, as the reader hands the rest of the line.
std::string after_keyword(const std::string& printed) { return printed.substr(printed.find(' ') + 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alloc_flatten_buffers();
    init_parsing();
    if (size == 0 || size > 200000) return 0;
    if (data[0] & 1) {
        std::string out;
        print(data + 1, size - 1, &out);
        script_session* s = open_memory_session(data + 1, uint32_t(size - 1));
        script_record_header h;
        reset_describing();
        if (s && session_get_header(s, &h) == 0 && h.id == 26) describe_frisket_selection(s, h);
        if (s) {
            session_close(s);
            dispose_script_session(s);
        }
        return 0;
    }
    const std::vector<uint8_t> first = compile(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (first.empty()) return 0;
    std::string printed;
    check(print(first.data(), first.size(), &printed));
    const std::vector<uint8_t> second = compile(after_keyword(printed));
    check(!second.empty());
    std::string again;
    check(print(second.data(), second.size(), &again));
    check(compile(after_keyword(again)) == second);
    return 0;
}
