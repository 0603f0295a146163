#pragma once
// The computed-image command (key k): the expression editor (dialog 185), where the user
// builds an expression from the tokens of five panes, keeps a history of eight, stores and
// loads named expressions ('QVCM' of the settings file), and applies the expression to the
// current floater or the selected area with undo. It records nothing in scripts.
#include <cstdint>
#include <string>
#include <vector>

#include "effects/texture/expression_compiler.h"

constexpr uint16_t computed_image_command_id = 131;

// The command: the editor, then the expression compiled and applied.
void do_computed_image();
// Runs dialog 185; true when it ended with OK (the expression then ends with an end token).
bool expression_editor();

// The expression in hand (empty after the command: the editor opens empty next time).
expression_tokens& current_expression();

// The history of eight.
void remember_expression();
void recall_expression();
void reset_history_cursor();
int16_t history_count();

// Stored expressions: Save (dialog 187, alert 188), Load (dialog 189), and loading by name.
void save_expression();
void load_expression_dialog();
bool load_expression(const std::string& name);

// 'QVCM' data of the expression (host order: the byte-order hook turns them on writing), and
// the tokens read back; false (alert shown) for data whose size is not 2 + 46 x count, or a
// token whose code is outside 0..90 or whose text is longer than 31 characters.
std::vector<uint8_t> expression_resource_bytes(const expression_tokens& tokens);
bool expression_from_resource_bytes(const std::vector<uint8_t>& bytes, expression_tokens* tokens);

// The entries of pane 0..4, as the editor fills them.
expression_tokens expression_pane_entries(int16_t pane);

// Applies compiled instructions to the current picture (the floater or the working area) with
// undo 131; false when nothing was applied or the run stopped (`cancelled` set for a cancel).
bool apply_computed_image(const expression_instruction* code, int16_t count, bool* cancelled);

// Forgets the expression and the history (tests).
void reset_expression_editor();
