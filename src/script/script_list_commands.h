#pragma once
// The script list's commands: a new empty script, choosing one, selecting, cut, copy, paste
// and clear of whole records through the script clipboard, the byte moves they rest on, and
// the editors of one field.
#include <cstdint>

#include "platform/core/types.h"
#include "script/text_print.h"

struct script_session;

// Push buttons of the scripts palette.
constexpr int16_t list_cut_button = 5, list_copy_button = 32, list_paste_button = 33,
                  list_clear_button = 35, list_choose_button = 43, list_deselect_button = 50;

struct script_list_commands_state {
    Handle clipboard = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    bool failed = false;
    bool held_back = false;  // update_script_controls does nothing while set
};
script_list_commands_state& script_list_commands();
void reset_script_list_commands();

void update_script_controls(bool rebuild);
// The Script List menu (31) as the chosen script, its selection and the clipboard allow.
void adjust_script_list_menu();
void do_new_script();
void do_choose_script();
void deselect_script();
void refresh_script_list();
void do_cut_script_entries();
void do_copy_script_entries();
void do_paste_script_entries();
void do_clear_script_entries();
void copy_script_entries();
void delete_script_entries();
// In-place byte moves of a writable paged session, in pieces of 32,000 bytes. False, with the
// script as it was, when the moves cannot be made.
bool delete_script_bytes(script_session* s, uint32_t address, uint32_t count);
bool insert_script_bytes(script_session* s, uint32_t address, const void* bytes, uint32_t count);
// The double-click editor of a row's field; true when the field was rewritten.
bool edit_script_list_row(int row, const param_descriptor& d);

// Field editors (dialogs 310 to 314): true when the user accepted the value.
bool edit_check_param(const param_descriptor& d, uint32_t* value);
bool edit_int16_param(const param_descriptor& d, int16_t* value, int32_t lower, int32_t upper, bool limited);
bool edit_int32_param(const param_descriptor& d, int32_t* value, int32_t lower, int32_t upper);
bool edit_fixed_param(const param_descriptor& d, int32_t* value, int32_t lower, int32_t upper);
bool edit_fract_param(const param_descriptor& d, int32_t* value, int32_t lower, int32_t upper);
bool edit_float_param(const param_descriptor& d, float* value, double lower, double upper);
bool edit_double_param(const param_descriptor& d, double* value, double lower, double upper);
bool edit_color_param(const param_descriptor& d, uint32_t* value);
bool edit_string_param(const param_descriptor& d, unsigned char* value);
