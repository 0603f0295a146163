/*
 * Carries a block of bytes between three forms: hex_data text lines, a session record and a
 * std::vector in memory. Parsing turns text into a record, recording sends a vector out through
 * record_bytes, and reading brings a record back into a vector that can be printed as text again.
 * Writers and reader share one layout: a 32-bit size, then the bytes.
 */
#include "script/hex_data.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "script/handler.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"

namespace {
constexpr size_t bytes_per_line = 64;
constexpr uint16_t bad_hex_pair = 22;
constexpr uint16_t odd_block_size = 23;
}  // namespace

// A line may hold fewer than 64 bytes, or none, because the running total `at` alone ends the
// outer loop. Reading stops at `size`, and what is left on that line goes to expect_end_of_line.
bool read_hex_data_lines(char** cursor, uint8_t* data, int32_t size) {
    char line[256];
    for (int32_t at = 0; at < size;) {
        if (!expect_keyword_line(cursor, line, "hex_data")) return false;
        skip_blanks(cursor);
        while (at < size && !at_end_of_line(cursor)) {
            if (!parse_hex_byte(cursor, &data[at])) {
                set_parse_error(bad_hex_pair);
                return false;
            }
            ++at;
            skip_blanks(cursor);
        }
    }
    return expect_end_of_line(cursor);
}

void print_hex_data_lines(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size; at += bytes_per_line) {
        std::string hex = "  hex_data  ";
        char pair[3];
        // The last line is cut at `size`: 100 bytes print as one line of 64 and one of 36.
        for (size_t i = at; i < size && i < at + bytes_per_line; ++i) {
            std::snprintf(pair, sizeof pair, "%2.2X", data[i]);
            hex += pair;
        }
        hex += "\n";
        write_script_text_line(hex.c_str());
    }
}

void record_sized_block(uint16_t id, const std::vector<uint8_t>& block) {
    record_header(id, 0, uint32_t(block.size() + 12));
    const uint32_t size = uint32_t(block.size());
    record_bytes(&size, 4, bo_long);
    for (size_t at = 0; at < block.size();) {
        // A piece's length has to fit in uint16_t, so 70,000 bytes go out as 32,000, 32,000 and
        // 6,000.
        const uint16_t n = uint16_t(std::min<size_t>(block.size() - at, 32000));
        record_bytes(block.data() + at, n, bo_raw);
        at += n;
    }
}

bool parse_sized_block(script_session* s, char** cursor, uint16_t id, int32_t most) {
    int32_t size = 0;
    if (!read_long_arg(cursor, "size", &size, 0, most) || !expect_end_of_line(cursor)) return false;
    // Records keep even lengths: the reader refuses an odd one.
    if (size & 1) {
        set_parse_error(odd_block_size);
        return false;
    }
    std::vector<uint8_t> data;
    try {
        data.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        message_alert(11);
        return false;
    }
    // The text is parsed to its end before emit_header, so a bad line leaves no half-written
    // record in the session.
    if (!read_hex_data_lines(cursor, data.data(), size)) return false;
    emit_header(s, id, 0, uint32_t(data.size() + 12));
    const uint32_t n = uint32_t(data.size());
    session_put_bytes(s, &n, 4, bo_long);
    for (size_t at = 0; at < data.size();) {
        const uint16_t piece = uint16_t(std::min<size_t>(data.size() - at, 32000));
        session_put_bytes(s, data.data() + at, piece, bo_raw);
        at += piece;
    }
    return true;
}

bool read_sized_block(script_session* s, const script_record_header* h, int32_t most, std::vector<uint8_t>* block) {
    uint32_t size = 0;
    // session_get_bytes is true on failure, the reverse of this function's own result.
    if (session_get_bytes(s, &size, 4, bo_long)) return false;
    // The size is checked before memory is taken, so a damaged record cannot ask for more than
    // `most` bytes; a null header skips just the length comparison.
    if (size > uint32_t(most) || (h && h->length != size + 12)) return false;
    try {
        block->assign(size, 0);
    } catch (const std::bad_alloc&) {
        message_alert(11);
        return false;
    }
    for (size_t at = 0; at < block->size();) {
        const uint16_t piece = uint16_t(std::min<size_t>(block->size() - at, 32000));
        if (session_get_bytes(s, block->data() + at, piece, bo_raw)) return false;
        at += piece;
    }
    return true;
}

void print_sized_block(const char* keyword, const std::vector<uint8_t>& block) {
    char line[128];
    std::snprintf(line, sizeof line, "%s size %ld\n", keyword, long(block.size()));
    write_script_text_line(line);
    print_hex_data_lines(block.data(), block.size());
}
