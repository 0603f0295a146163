#pragma once
// The script list: the records of the chosen script of the paged library as rows, built anew
// by every walk from the script's start and handed to a visitor. What lasts lives in the
// script itself: bit 15 of a record header's flags word opens the record (or group), bit 14
// selects it.
#include <cstdint>

#include "script/text_print.h"

struct script_session;

constexpr uint16_t no_chosen_script = 65535;
// Rows are counted in 32 bits: a long recording lists far more than 65,535 of them.
constexpr int32_t list_walk_stopped = -1;
constexpr uint16_t header_open_bit = 0x8000;
constexpr uint16_t header_selected_bit = 0x4000;

struct script_list_state {
    uint16_t chosen_script = no_chosen_script;
    int32_t limit = 0;                   // where walks stop in the script being recorded
    script_session* session = nullptr;   // the walk under way
    bool stop = false;
};
script_list_state& script_list();
void reset_script_list();

using list_visitor = describe_callback;
// Walks `script`, handing each shown row to the visitor; the rows handed over, list_walk_stopped when
// the walk stopped early, 0 when the script cannot be opened.
int32_t walk_script_list(int16_t script, list_visitor visitor, void* context, uint16_t start_level, bool writable);
// The chosen script opened for one change (writable), and closed with its page and the file's
// header written back.
script_session* open_chosen_script(bool writable);
void close_list_session(script_session* s);
int32_t count_script_list_rows();
uint32_t script_list_record_address(int row);
bool get_script_list_row(int row, param_descriptor* out);
void select_script_list_rows(int first, int last);
bool get_script_list_selection(int* count, int* first_row, uint32_t* first_address);
void deselect_script_list_rows(int row_count);
void do_select_all_script_entries();
// Header rewriting of one record or setting-record row.
void toggle_script_list_row(const param_descriptor& row);
void select_script_list_row(const param_descriptor& row);
