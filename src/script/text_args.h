#pragma once
// Reading text scripts: the tokenizer and the argument readers that handlers use at op_parse.
//
// A text cursor is a pointer to a pointer into the current line; the line ends with a carriage
// return (13) and a zero byte. Readers skip blanks before and after and move the cursor on
// success; on failure they return false and leave a parse error code (parse_error()).
#include <cstdint>

struct script_session;

enum : uint16_t {
    parse_no_word = 1,
    parse_unknown_keyword = 2,
    parse_value_missing = 6,
    parse_not_a_number = 7,
    parse_string_missing = 8,
    parse_no_closing_quote = 9,
    parse_bad_date = 10,
    parse_bad_time = 11,
    parse_extra_text = 12,
    parse_negative_percent = 13,
    parse_not_checkbox = 14,
    parse_below_minimum = 15,
    parse_above_maximum = 16,
    parse_keyword_missing = 17,
    parse_wrong_keyword = 18,
    parse_no_further_line = 19,
    parse_wrong_line_keyword = 20,
};

constexpr int parse_word_max = 62;
constexpr int text_line_max = 256;

struct parse_state {
    uint16_t error_code = 0;
    uint8_t error_flag = 0;
    int32_t line_number = 0;
    char expected[64] = {};  // alert parameter ^2 of codes 17, 18, 20
    char found[64] = {};     // alert parameter ^3 of codes 18, 20
    uint8_t char_class[256] = {};
    double powers[37] = {};
    bool powers_ready = false;
    // The source of continuation lines (expect_keyword_line); set by the reader loop.
    bool (*next_line)(void* context, char* buffer) = nullptr;
    void* next_line_context = nullptr;
};
parse_state& parsing();
void set_parse_error(uint16_t code);
uint16_t parse_error();
void clear_parse_error();

// Tokenizer; none sets an error.
void init_parsing();
void skip_blanks(char** cursor);
bool at_end_of_line(char* const* cursor);  // at 13 or 0 (after skip_blanks)
bool parse_word(char** cursor, char* buffer, bool upper);  // buffer of 63 bytes
bool parse_string(char** cursor, char* buffer);            // buffer of 256 bytes
bool parse_long(char** cursor, int32_t* out);
bool parse_short(char** cursor, int16_t* out);
bool parse_hex_byte(char** cursor, uint8_t* out);
bool parse_float(char** cursor, double* out);

// Argument readers.
bool match_keyword(char** cursor, const char* keyword);
bool expect_keyword(char** cursor, const char* keyword);
bool read_short_arg(char** cursor, const char* keyword, int16_t* out, int32_t min, int32_t max);
bool read_long_arg(char** cursor, const char* keyword, int32_t* out, int32_t min, int32_t max);
bool read_double_arg(char** cursor, const char* keyword, double* out, double min, double max);
bool read_fixed_arg(char** cursor, const char* keyword, int32_t* out, double min, double max);
bool expect_end_of_line(char** cursor);
bool read_string_arg(char** cursor, unsigned char* out);  // length-prefixed, 256 bytes

// The 7 x i16 date-time record: year, month, day, hour, minute, second, day of week.
struct date_time_record {
    int16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, day_of_week = 0;
};
bool read_date_time_arg(char** cursor, date_time_record* out);
// Reads the next line of the script (through parsing().next_line) into a 256-byte buffer,
// which must begin with the keyword; the cursor is then just past it.
bool expect_keyword_line(char** cursor, char* line_buffer, const char* keyword);

// Readers that also write a setting record into the script being compiled.
bool read_slider_param(script_session* script, char** cursor, uint16_t setting, int kind);
bool read_short_param(script_session* script, char** cursor, uint16_t setting);
bool read_checkbox_param(script_session* script, char** cursor, uint16_t setting);
