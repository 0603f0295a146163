#pragma once
// The computed-image language: an expression is a list of tokens picked in the expression
// editor (never typed), compiled into a short list of row instructions. Values are signed
// 16-bit fixed point, 4096 = 1.0. Main thread only; compilation is not re-entrant.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct expression_token {
    uint8_t selected = 0;
    uint8_t pane = 0;      // the pane the entry came from (0..4; 1 on the end token)
    int16_t code = 0;      // 0..90
    int16_t value = 0;     // of a number token, 4096 = 1.0
    unsigned char text[32] = {};  // length byte and up to 31 characters
};
using expression_tokens = std::vector<expression_token>;

constexpr int16_t token_end = 0, token_statement = 1, token_argument = 2, token_open = 3, token_close = 4,
                  token_variable = 5, token_number = 6, token_assign = 7;
constexpr int16_t highest_token_code = 90;

struct expression_operand {
    uint8_t kind = 0;
    uint8_t reg = 0;
    uint16_t flags = 0;  // 0x8000 the layer's pixel row, 0x4000 the canvas row
    int16_t value = 0;   // the number of kind 15
};
constexpr uint16_t layer_row_flag = 0x8000, canvas_row_flag = 0x4000;
constexpr uint8_t kind_number = 15, kind_register = 16;

struct expression_instruction {
    int16_t opcode = 0;
    int16_t arg_count = 0;
    expression_operand dest;
    expression_operand src[3];
};

constexpr int16_t expression_code_size = 64;    // instructions of the code buffer
constexpr int16_t expression_frame_depth = 32;  // frames of the frame stack
constexpr int16_t expression_frame_slots = 10;  // operands, and operators, of one frame

// Compile errors (entries of message list 12). 1 to 3 are ours: what the fixed buffers cannot
// hold, and parentheses that do not pair.
constexpr int16_t error_too_long = 1, error_unpaired = 2, error_too_many_operands = 4, error_assign = 5,
                  error_arithmetic = 6, error_compound = 7, error_too_many_operators = 9,
                  error_argument_count = 10, error_no_enclosing = 11, error_not_one_value = 12,
                  error_canvas_without_floater = 13, error_unassigned = 14;

// Compiles the list; the instructions stay valid until the next compilation. An empty list
// gives no instructions and true. False when any error was reported.
bool compile_expression(const expression_tokens& tokens, const expression_instruction** code, int16_t* count);

// Where errors and hints go: with a view (the editor's expression line, in its port), message
// n is drawn under the token at x; without, it is the text of caution alert 6.
struct expression_error_view {
    GrafPtr port = nullptr;
    Rect line{};
};
void set_expression_error_view(const expression_error_view* view);  // null: none
// The x of the first token and the width a token's chip takes (its text's width + 1, font 3
// size 9), as the editor lays the line out.
int16_t expression_line_start(const Rect& line);
int16_t expression_token_width(const expression_token& token);

// Reports compile error n at the current token (n is an entry of message list 12).
void expression_error(int16_t n);
// Shows message n of message list 12 at horizontal position x (the view's line, or alert 6).
void expression_message_at(int16_t n, int16_t x);

// Every message reported since the log was cleared, with its x: for tests.
struct expression_report {
    int16_t message;
    int16_t x;
    int16_t token;  // the index of the token being compiled (hints: of the token shown under)
};
const std::vector<expression_report>& expression_reports();
void clear_expression_reports();
