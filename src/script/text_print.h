#pragma once
// Printing text scripts (handlers at op_print) and parameter descriptors (op_describe).
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/text_args.h"

struct script_session;

// The text output of the conversion that runs; lines are appended to it.
void set_text_output(std::string* out);
std::string* text_output();

void write_script_text_line(const char* text);
void write_slider_text_line(const char* name, int32_t value, int kind);
void write_checkbox_text_line(const char* name, int state);
void write_int_text_line(const char* name, int16_t value);
// "date <long date> time <time without seconds>"; read back by read_date_time_arg.
void format_date_time_text(const date_time_record& record, unsigned char* out);

// Prints every record of `script` from its position into `out`; stops silently at the first
// record it cannot read or has no handler for. True when it reached the end of the script.
bool convert_session_to_text(script_session* script, std::string& out);
// Opens a stored script of the current library and prints it.
bool convert_script_to_text(int16_t script_number, int16_t library_kind, std::string& out);

// Parameter descriptors.
struct param_descriptor {
    unsigned char label[64] = {};
    uint32_t address = 0;
    uint32_t size = 0;
    uint16_t flags = 0;
    uint16_t kind = 0;
    uint16_t level = 0;
    uint16_t first = 0;
    uint16_t second = 0;
    uint32_t lower = 0;
    uint32_t upper = 0;
    double lower_double = 0;
    double upper_double = 0;
};

using describe_callback = bool (*)(const param_descriptor& d, int row, void* context);
struct describe_state {
    uint16_t level = 0;
    uint8_t shown[32] = {};  // per level
    describe_callback callback = nullptr;
    void* context = nullptr;
    int row = 0;
};
describe_state& describing();
void reset_describing();

void init_param_descriptor(param_descriptor& d, const unsigned char* label, uint32_t address,
                           uint32_t size, uint16_t kind);
bool submit_param_descriptor(param_descriptor& d);

bool describe_param_check8(int16_t label, uint32_t address);
bool describe_param_check16(int16_t label, uint32_t address);
bool describe_param_int16(int16_t label, uint32_t address, uint16_t arg);
bool describe_param_menu_item(int16_t menu_id, uint32_t address);
bool describe_param_int16_range(int16_t label, uint32_t address, uint16_t lower, uint16_t upper);
bool describe_param_fixed_range(int16_t label, uint32_t address, uint16_t arg, int32_t lower,
                                int32_t upper);
bool describe_param_wide_k7(int16_t label, uint32_t address, uint16_t arg, double lower,
                            double upper);
bool describe_param_sint16_range(int16_t label, uint32_t address, uint16_t arg, int16_t lower,
                                 int16_t upper);
bool describe_param_float_range(int16_t label, uint32_t address, uint16_t arg, double lower,
                                double upper);
bool describe_param_float_int_range(int16_t label, uint32_t address, uint16_t arg,
                                    int16_t lower, int16_t upper);
bool describe_param_fixed_k10(int16_t label, uint32_t address, uint32_t lower, uint32_t upper);
bool describe_param_int32_range(int16_t label, uint32_t address, uint32_t lower, uint32_t upper);
bool describe_param_fixed_k12(int16_t label, uint32_t address, uint32_t lower, uint32_t upper);
bool describe_param_float_k13(int16_t label, uint32_t address, float lower, float upper);
bool describe_param_wide_k14(int16_t label, uint32_t address, uint32_t a, uint32_t b,
                             uint32_t c, uint32_t d);
bool describe_param_color(int16_t label, uint32_t address);
bool describe_param_string(int16_t label, uint32_t address, uint32_t size);
bool describe_param_kind17(int16_t label, uint32_t address, uint32_t size);
bool describe_param_kind20(int16_t label, uint32_t address, uint32_t size);
bool describe_param_kind18(int16_t label, uint32_t address, bool wide, bool expanded,
                           bool selected);
bool describe_param_kind0(int16_t label, uint32_t address, uint32_t size, bool list26,
                          bool expanded, bool selected);
