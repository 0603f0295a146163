/*
 * Compiles script text into records by looking up the first word of each line that isn't blank and
 * running that keyword's handler on the rest. The in-memory entry points wrap their text in a
 * line_source, whose three functions feed the shared loop in compile_text_source; another reader
 * can supply its own three. During a run the source and the line counter also sit in the shared
 * parse state, so runs must not nest. The keyword hash is built before the first lookup and freed
 * on the way out.
 */
#include "script/text_reader.h"

#include <algorithm>
#include <cstring>


#include "script/handler.h"
#include "script/keyword_hash.h"
#include "script/neighbours.h"
#include "script/registry.h"
#include "script/text_args.h"

namespace {

constexpr size_t line_chars_max = 255;

struct line_source {
    const char* text;
    size_t size;
    size_t pos = 0;
    bool too_long = false;
};

// Copies the next line into `buffer` (room for 255 characters, CR and zero) ended by 13 and 0.
// CR LF and LF CR end one line. False at the end of the text, or (too_long set) when a line
// does not fit.
bool next_line(void* context, char* buffer) {
    auto* src = static_cast<line_source*>(context);
    // Text that ends with a line end gives no extra empty line, while a last line without one is
    // still delivered.
    if (src->pos >= src->size) return false;
    size_t start = src->pos, end = start;
    while (end < src->size && src->text[end] != '\r' && src->text[end] != '\n') ++end;
    size_t length = end - start;
    size_t next = end;
    if (next < src->size) {
        // CR LF is one line end but CR CR is two, so the blank line between them is still
        // delivered and counted.
        char pair = src->text[next] == '\r' ? '\n' : '\r';
        next += next + 1 < src->size && src->text[next + 1] == pair ? 2 : 1;
    }
    if (length > line_chars_max) {
        // pos stays at the start of the long line, so a further call fails in the same way.
        src->too_long = true;
        return false;
    }
    std::memcpy(buffer, src->text + start, length);
    buffer[length] = 13;
    buffer[length + 1] = 0;
    src->pos = next;
    return true;
}

bool memory_too_long(void* context) { return static_cast<line_source*>(context)->too_long; }

uint16_t memory_progress(void* context) {
    auto* src = static_cast<line_source*>(context);
    // Multiplied in 64 bits, since pos * 65535 outgrows 32 bits just past 64 KB of text. Position
    // 50 of 200 gives 16383.
    return src->size ? uint16_t(std::min<uint64_t>(65535, uint64_t(src->pos) * 65535 / src->size)) : 0;
}

}  // namespace

text_compile_result compile_text_source(script_session* script, const text_line_source& source, bool progress) {
    text_compile_result result;
    parse_state& p = parsing();
    init_parsing();
    clear_parse_error();
    p.line_number = 0;
    if (!build_keyword_hash()) return result;
    p.next_line = source.next;
    p.next_line_context = source.context;
    char line[line_chars_max + 2];
    bool ok = true;
    if (progress) {
        unsigned char caption[256];
        get_ind_string(1, 242, caption);
        progress_start(caption);
    }
    for (;;) {
        // Counted before the read, so a line that cannot be read is reported under its own number.
        ++p.line_number;
        // A cancel returns ok false with error 0 and bypasses the alert at the end.
        if (progress && progress_update(source.progress(source.context))) {
            progress_end();
            p.next_line = nullptr;
            p.next_line_context = nullptr;
            free_keyword_hash();
            result.line = p.line_number;
            return result;
        }
        if (!source.next(source.context, line)) {
            if (source.too_long(source.context)) {
                set_parse_error(parse_line_too_long);
                ok = false;
            }
            break;
        }
        char* cursor = line;
        skip_blanks(&cursor);
        if (at_end_of_line(&cursor)) continue;
        char word[parse_word_max + 1];
        if (!parse_word(&cursor, word, false)) {
            set_parse_error(parse_no_word);
            ok = false;
            break;
        }
        int16_t index;
        if (!lookup_keyword_hash(word, &index)) {
            set_parse_error(parse_unknown_keyword);
            ok = false;
            break;
        }
        const keyword_entry* entry = keyword_at(index);
        if (!entry || !entry->handler) {
            ok = false;
            break;
        }
        bool handled = entry->handler(op_parse, script, nullptr, &cursor, uint8_t(entry->variant & 1));
        // A handler reports failure by its result or through error_flag; either ends the run, and
        // nothing here takes back what earlier lines wrote.
        if (!handled || p.error_flag) {
            ok = false;
            break;
        }
    }
    // The context can be a local of the caller, as in compile_text_script, and would dangle after
    // the return.
    p.next_line = nullptr;
    p.next_line_context = nullptr;
    free_keyword_hash();
    if (progress) progress_end();
    result.ok = ok;
    result.error = ok ? 0 : p.error_code;
    result.line = p.line_number;
    if (!ok && p.error_code > 0) show_parse_error(p.error_code, p.line_number, p.expected, p.found);
    return result;
}

text_compile_result compile_text_script(script_session* script, const char* text, size_t size, bool progress) {
    line_source source{text ? text : "", text ? size : 0};
    return compile_text_source(script, text_line_source{next_line, &source, memory_too_long, memory_progress},
                               progress);
}

bool read_text_script(script_session* script, const char* text, size_t size) {
    return compile_text_script(script, text, size).ok;
}
