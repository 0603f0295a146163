/*
 * Compiles a token list into row instructions by operator precedence, over a stack of frames.
 * Statements, parentheses, arguments and function calls get frames of their own, holding operands
 * and pending operators. reduce turns pending operators into instructions, and close_frame hands a
 * frame's value to the one enclosing it. Variables, temporaries and source row buffers draw on one
 * counter of 256 registers. An error is counted and shown but does not stop the compilation, and
 * since the state is one static object, the next run overwrites the code returned.
 */
#include "effects/texture/expression_compiler.h"

#include <cstring>

#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t expression_messages = 12;  // message list of the errors and hints
constexpr int16_t expression_alert = 6;
constexpr int16_t line_font = 3, line_size = 9;

// Frame kinds.
constexpr int16_t frame_function = 1, frame_parenthesis = 8, frame_statement = 47, frame_argument = 48;

// Precedence per opcode 0..29; 1000 marks the functions, never operators.
constexpr int16_t precedence[30] = {-1, 0, 1000, 1, 1, 2, 2, 1000, 1000, 1000, 3, 1000, 1000, 1000, 1000,
                                    1000, 1000, 1000, 1000, 1000, 1000, 0, 0, 0, 0, 1000, 1000, 1000, 1000, 1000};

// `args` is the number of operands a call must have collected when it closes. A false `result`, as
// token 74 has, means the call pushes no value into the enclosing frame.
struct function_def {
    int16_t token, opcode, args;
    bool result;
};
constexpr function_def functions[] = {
    {66, 8, 2, true},   {67, 9, 2, true},   {68, 12, 2, true},  {69, 13, 1, true},  {70, 14, 1, true},
    {71, 15, 1, true},  {72, 16, 1, true},  {73, 7, 3, true},   {74, 2, 2, false},  {75, 11, 1, true},
    {76, 18, 1, true},  {77, 19, 1, true},  {78, 25, 2, true},  {79, 17, 2, true},  {81, 26, 1, true},
    {82, 20, 2, true},  {85, 27, 2, true},  {86, 28, 1, true},  {90, 29, 1, true},
};

// Channel kinds of tokens 16..29 (the layer) and 30..43 (the canvas).
constexpr uint8_t channel_kinds[14] = {1, 2, 3, 4, 7, 6, 5, 8, 9, 10, 11, 12, 13, 14};

// The operators are kept as opcodes, which index the precedence table. `result`, `arg_count` and
// `opcode` matter only to a function frame.
struct frame {
    int16_t operand_count = 0, operator_count = 0;
    int16_t kind = 0;
    bool result = false;
    int16_t arg_count = 0, opcode = 0;
    int16_t operators[expression_frame_slots] = {};
    expression_operand operands[expression_frame_slots] = {};
};

// `names` and `name_registers` run in parallel: the variable at index i lives in the register at
// index i. A depth of -1 means that no frame is open.
struct compiler_state {
    expression_instruction code[expression_code_size];
    int16_t count = 0;
    frame frames[expression_frame_depth];
    int16_t depth = -1;
    int32_t next_register = 0;
    int16_t errors = 0;
    bool overflowed = false;  // told once per compilation
    std::vector<std::vector<unsigned char>> names;
    std::vector<uint8_t> name_registers;
    int16_t token = 0;  // the index of the token being compiled
    int16_t x = 0;
    expression_error_view view;
    bool has_view = false;
    std::vector<expression_report> reports;
};

compiler_state& st() {
    static compiler_state s;
    return s;
}

void too_long() {
    if (!st().overflowed) expression_error(error_too_long);
    st().overflowed = true;
}

// Registers 0 to 255 can be given out. Past that 255 is returned as a filler, which is harmless
// because the counted error makes compile_expression return false.
uint8_t new_register() {
    compiler_state& s = st();
    if (s.next_register > 255) {
        too_long();
        return 255;
    }
    return uint8_t(s.next_register++);
}

// Needs an open frame, as a depth of -1 would index before the array.
frame& top() { return st().frames[st().depth]; }

// Returns null once the 64 instructions are used up, so callers test the result before filling it
// in. The pointer goes into a fixed array and stays good across later calls.
expression_instruction* emit(int16_t opcode, int16_t args) {
    compiler_state& s = st();
    if (s.count >= expression_code_size) {
        too_long();
        return nullptr;
    }
    expression_instruction* i = &s.code[s.count++];
    *i = expression_instruction{};
    i->opcode = opcode;
    i->arg_count = args;
    return i;
}

// A source operand as copied into an instruction: anything but a register gets the row buffer
// it is loaded into.
expression_operand source(expression_operand o) {
    if (o.kind != kind_register) o.reg = new_register();
    return o;
}

expression_operand temporary() {
    expression_operand t;
    t.kind = kind_register;
    t.reg = new_register();
    return t;
}

// An operand beyond the tenth is reported and dropped.
void push_operand(frame& f, const expression_operand& o) {
    if (f.operand_count >= expression_frame_slots) {
        expression_error(error_too_many_operands);
        return;
    }
    f.operands[f.operand_count++] = o;
}

// Emits the stacked operators whose precedence is at least p, newest first, so equal ones group
// from the left; p = -1 empties the stack. For A op3 B op5 C, op 5 (precedence 2) leaves op 3
// (precedence 1) waiting. Closing the frame then emits op 5 on B and C into a temporary, and op 3
// on A and that temporary.
void reduce(int16_t p) {
    frame& f = top();
    while (f.operator_count > 0 && precedence[f.operators[f.operator_count - 1]] >= p) {
        const int16_t op = f.operators[--f.operator_count];
        // Assignment removes the value and leaves the destination on the frame, so a finished
        // assignment still counts as one value.
        if (op == 1) {
            if (f.operand_count < 2) {
                expression_error(error_assign);
                continue;
            }
            if (expression_instruction* i = emit(1, 1)) {
                i->dest = f.operands[f.operand_count - 2];
                i->src[0] = source(f.operands[f.operand_count - 1]);
            }
            --f.operand_count;
        } else if (op >= 3 && op <= 6) {
            if (f.operand_count < 2) {
                expression_error(error_arithmetic);
                continue;
            }
            // The temporary is pushed even if the code buffer is full, which keeps the operand
            // count right and avoids follow-on errors about missing operands.
            const expression_operand t = temporary();
            if (expression_instruction* i = emit(op, 2)) {
                i->src[0] = source(f.operands[f.operand_count - 2]);
                i->src[1] = source(f.operands[f.operand_count - 1]);
                i->dest = t;
            }
            f.operand_count = int16_t(f.operand_count - 2);
            push_operand(f, t);
        } else if (op >= 21 && op <= 24) {
            if (f.operand_count < 2) {
                expression_error(error_compound);
                continue;
            }
            // A compound assignment becomes two instructions: opcodes 21 to 24 less 18 give the
            // arithmetic 3 to 6 into a temporary, then opcode 1 stores that into the left operand.
            // source() works on a copy, so `left` is still the plain destination for the second
            // one.
            const expression_operand left = f.operands[f.operand_count - 2];
            const expression_operand t = temporary();
            if (expression_instruction* i = emit(int16_t(op - 18), 2)) {
                i->src[0] = source(left);
                i->src[1] = source(f.operands[f.operand_count - 1]);
                i->dest = t;
            }
            if (expression_instruction* i = emit(1, 1)) {
                i->dest = left;
                i->src[0] = t;
            }
            --f.operand_count;
        }
    }
}

bool open_frame(int16_t kind) {
    compiler_state& s = st();
    if (s.depth + 1 >= expression_frame_depth) {
        too_long();
        return false;
    }
    // Slots of the stack are reused, so the frame is cleared of what an earlier one left there.
    frame& f = s.frames[++s.depth];
    f = frame{};
    f.kind = kind;
    return true;
}

// Emits what is pending and pops the frame. A function frame then becomes one instruction and
// pushes its temporary if it has a result; other frames pass on their first operand.
void close_frame() {
    compiler_state& s = st();
    if (s.depth < 0) return;
    reduce(-1);
    frame& f = top();
    if (f.kind == frame_function) {
        if (f.operand_count != f.arg_count) expression_error(error_argument_count);
        const int16_t n = f.arg_count;
        if (expression_instruction* i = emit(f.opcode, n)) {
            for (int16_t k = 0; k < n; ++k) {
                // Arguments are the last n operands. With 3 expected and 2 present the indexes are
                // -1, 0 and 1, and the negative one is left unfilled; the count error was already
                // reported.
                const int16_t at = int16_t(f.operand_count - n + k);
                if (at >= 0) i->src[k] = source(f.operands[at]);
            }
            if (f.result) i->dest = temporary();
            const expression_operand d = i->dest;
            --s.depth;
            if (f.result) {
                if (s.depth < 0)
                    expression_error(error_no_enclosing);
                else
                    push_operand(top(), d);
            }
        } else {
            --s.depth;
        }
        return;
    }
    // A nested frame must come down to exactly one value. The statement frame at depth 0 is exempt
    // and has nowhere to hand a value to.
    if (f.operand_count != 1 && s.depth > 0) expression_error(error_not_one_value);
    const bool hand = f.operand_count > 0;
    const expression_operand first = f.operands[0];
    --s.depth;
    if (hand && s.depth >= 0) push_operand(top(), first);
}

const function_def* function_of(int16_t code) {
    for (const function_def& d : functions)
        if (d.token == code) return &d;
    return nullptr;
}

// The operand a source token pushes; false for a token that is no operand.
bool operand_of(int16_t code, expression_operand* o) {
    *o = expression_operand{};
    // The layer and canvas ranges share one table of kinds, and the flag tells them apart: tokens
    // 16 and 30 both give kind 1.
    if (code >= 16 && code <= 29) {
        o->kind = channel_kinds[code - 16];
        o->flags = layer_row_flag;
    } else if (code >= 30 && code <= 43) {
        o->kind = channel_kinds[code - 30];
        o->flags = canvas_row_flag;
    } else if (code >= 44 && code <= 63) {
        // Tokens 44 to 63 become kinds 22 to 41, and tokens 87 to 89 below carry on with 42 to 44.
        o->kind = uint8_t(code - 22);
    } else {
        switch (code) {
        case 64: o->kind = 17; break;
        case 65: o->kind = 18; break;
        case 80: o->kind = 19; break;
        case 83: o->kind = 20; break;
        case 84: o->kind = 21; break;
        case 87: o->kind = 42; break;
        case 88: o->kind = 43; break;
        case 89: o->kind = 44; break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

int16_t expression_line_start(const Rect& line) { return int16_t(line.left + 4); }

// Masking with 31 keeps the length within the token's text field. The current port is left with
// font 3 at size 9.
int16_t expression_token_width(const expression_token& token) {
    TextFont(line_font);
    TextSize(line_size);
    return int16_t(TextWidth(token.text + 1, 0, int16_t(token.text[0] & 31)) + 1);
}

// The view is copied, so the caller's struct may be a local.
void set_expression_error_view(const expression_error_view* view) {
    st().has_view = view != nullptr;
    if (view) st().view = *view;
}

// The report is logged first, so it is there whether the message is drawn in the view or shown as
// an alert. Drawing puts back the caller's port and leaves the view's port with font 0 at size 12.
void expression_message_at(int16_t n, int16_t x) {
    compiler_state& s = st();
    s.reports.push_back({n, x, s.token});
    Str255 text{};
    GetIndString(text, expression_messages, n);
    if (s.has_view && s.view.port) {
        GrafPtr saved = current_port();
        SetPort(s.view.port);
        TextFont(line_font);
        TextSize(line_size);
        ForeColor(blackColor);
        MoveTo(x, int16_t(s.view.line.bottom - 2));
        DrawString(text);
        TextFont(0);
        TextSize(12);
        SetPort(saved);
        return;
    }
    ParamText(text, nullptr, nullptr, nullptr);
    caution_alert_centered(expression_alert);
}

// Counting here is what makes the compilation fail; a hint that calls expression_message_at
// directly is shown without being counted.
void expression_error(int16_t n) {
    ++st().errors;
    expression_message_at(n, st().x);
}

const std::vector<expression_report>& expression_reports() { return st().reports; }
void clear_expression_reports() { st().reports.clear(); }

bool compile_expression(const expression_tokens& tokens, const expression_instruction** code, int16_t* count) {
    compiler_state& s = st();
    *code = s.code;
    *count = 0;
    // Cleared before the test for an empty list, so that list yields no leftover instructions.
    s.count = 0;
    if (tokens.empty()) return true;
    s.depth = -1;
    s.next_register = 0;
    s.errors = 0;
    s.overflowed = false;
    s.names.clear();
    s.name_registers.clear();
    s.token = 0;
    s.x = s.has_view ? expression_line_start(s.view.line) : 0;
    // Token widths are measured in the current port, so the view's port is made current for the
    // whole run and the caller's is put back at the end.
    GrafPtr saved = current_port();
    if (s.has_view && s.view.port) SetPort(s.view.port);
    open_frame(frame_statement);
    for (const expression_token& t : tokens) {
        const int16_t code_of = t.code;
        if (s.depth < 0) open_frame(frame_statement);
        frame& f = top();
        expression_operand o;
        if (code_of == token_end) {
            // Tokens behind the end token are ignored.
            break;
        } else if (code_of == token_statement) {
            // Frames left open at a statement's end are reported and closed, so the next statement
            // starts again at depth 0.
            if (s.depth > 0) expression_error(error_unpaired);
            while (s.depth > 0) close_frame();
            close_frame();
            open_frame(frame_statement);
        } else if (code_of == token_argument) {
            if (f.kind != frame_parenthesis && f.kind != frame_argument) {
                expression_error(error_unpaired);
            } else {
                // In a call such as f(a, b) the function frame lies below a parenthesis frame. The
                // argument token closes that one, which pushes a into the function frame, and
                // opens an argument frame for b.
                close_frame();
                open_frame(frame_argument);
            }
        } else if (code_of == token_open) {
            open_frame(frame_parenthesis);
        } else if (code_of == token_close) {
            if (f.kind != frame_parenthesis && f.kind != frame_argument) {
                // A close with nothing open would close the statement itself.
                expression_error(error_unpaired);
            } else {
                close_frame();
                // A function frame now on top has its last argument, so the call is emitted here.
                if (s.depth >= 0 && top().kind == frame_function) close_frame();
            }
        } else if (code_of == token_variable) {
            const std::vector<unsigned char> name(t.text + 1, t.text + 1 + (t.text[0] & 31));
            size_t i = 0;
            while (i < s.names.size() && s.names[i] != name) ++i;
            o.kind = kind_register;
            // A name seen for the first time gets a register and keeps it across the statements of
            // this expression. The lists are emptied for each compilation, so nothing carries over
            // to another one.
            if (i == s.names.size()) {
                s.names.push_back(name);
                s.name_registers.push_back(new_register());
            }
            o.reg = s.name_registers[i];
            push_operand(f, o);
        } else if (code_of == token_number) {
            o.kind = kind_number;
            o.value = t.value;
            push_operand(f, o);
        } else if ((code_of >= 8 && code_of <= 15) || code_of == token_assign) {
            // Token 7 becomes opcode 1, tokens 8 to 11 become 3 to 6, and tokens 12 to 15 become
            // 21 to 24.
            const int16_t op = code_of == token_assign ? 1 : code_of <= 11 ? int16_t(code_of - 5) : int16_t(code_of + 9);
            // Stacked operators of equal or higher precedence are emitted before the new one is
            // stacked.
            reduce(precedence[op]);
            frame& g = top();
            if (g.operator_count >= expression_frame_slots)
                expression_error(error_too_many_operators);
            else
                g.operators[g.operator_count++] = op;
        } else if (const function_def* d = function_of(code_of)) {
            if (open_frame(frame_function)) {
                frame& g = top();
                g.opcode = d->opcode;
                g.arg_count = d->args;
                g.result = d->result;
            }
        } else if (operand_of(code_of, &o)) {
            push_operand(f, o);
        }
        // Moved on after the token is handled, so an error raised while handling it is shown at
        // its own left edge.
        if (s.has_view) s.x = int16_t(s.x + expression_token_width(t));
        ++s.token;
    }
    // An unclosed parenthesis would swallow the statement's assignment: told, not left.
    if (s.depth > 0) expression_error(error_unpaired);
    while (s.depth > 0) close_frame();
    close_frame();
    s.names.clear();
    s.name_registers.clear();
    if (s.has_view && s.view.port) {
        TextFont(0);
        TextSize(12);
    }
    SetPort(saved);
    *count = s.count;
    return s.errors <= 0;
}
