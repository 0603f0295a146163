#include "script/hex_data.h"

#include <cstdio>
#include <string>

#include "script/text_args.h"
#include "script/text_print.h"

namespace {
constexpr size_t bytes_per_line = 64;
constexpr uint16_t bad_hex_pair = 22;
}  // namespace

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
        for (size_t i = at; i < size && i < at + bytes_per_line; ++i) {
            std::snprintf(pair, sizeof pair, "%2.2X", data[i]);
            hex += pair;
        }
        hex += "\n";
        write_script_text_line(hex.c_str());
    }
}
