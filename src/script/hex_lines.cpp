/*
 * Reads and prints the hex_data text of a block whose size the caller already knows, keeping a
 * byte offset across lines so that a block may span as many as it needs.
 */
#include "script/hex_lines.h"

#include <cstdio>
#include <string>

#include "script/text_args.h"
#include "script/text_print.h"

namespace {

constexpr size_t kBytesPerLine = 64;
constexpr uint16_t kBadHexPair = 22;

}  // namespace

// Returns once the last byte is stored and the blanks after it are skipped, leaving the rest of
// that line to the caller; with size 0 the cursor does not move.
bool parse_hex_data_lines(char** cursor, uint8_t* data, size_t size) {
    char line[256];
    for (size_t at = 0; at < size;) {
        if (!expect_keyword_line(cursor, line, "hex_data")) return false;
        skip_blanks(cursor);
        while (at < size && !at_end_of_line(cursor)) {
            if (!parse_hex_byte(cursor, &data[at])) {
                set_parse_error(kBadHexPair);
                return false;
            }
            ++at;
            skip_blanks(cursor);
        }
    }
    return true;
}

void print_hex_data_lines(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size; at += kBytesPerLine) {
        std::string hex = "  hex_data  ";
        char pair[3];
        for (size_t i = at; i < size && i < at + kBytesPerLine; ++i) {
            std::snprintf(pair, sizeof pair, "%2.2X", data[i]);
            hex += pair;
        }
        hex += "\n";
        write_script_text_line(hex.c_str());
    }
}
