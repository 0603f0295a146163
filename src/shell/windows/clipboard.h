#pragma once
// The clipboard: cut, copy, paste, paste into a new picture and clear for the current
// document, the program's own clipboard content and the exchange with the system scrap.
#include <cstdint>

#include "platform/core/types.h"

struct cruiser;
struct script_session;
struct script_record_header;

struct clipboard_state {
    cruiser* clipboard_picture = nullptr;  // a picture made for a copy, or a copied layer node
    Handle clipboard_shapes = nullptr;
    uint8_t scrap_owned = 0;               // the system scrap was last written by us
    int16_t scrap_count = 0;               // the scrap count when we last looked
    uint8_t paste_in_place = 0;            // a paste keeps the copied node's own position
};
clipboard_state& clipboard();
// Frees the content and forgets the state (quit, tests).
void reset_clipboard();

void cut();
void copy();
void paste(bool at_given_position, int16_t left, int16_t top);
bool paste_into_new_picture();
void clear();

// The menu and key entries.
inline void do_cut() { cut(); }
inline void cut_copy_selection() { copy(); }
inline void do_clear() { clear(); }
void do_paste(int16_t at_given_position, int16_t left, int16_t top);
bool do_paste_into_new_picture();

void clear_clipboard();
// Takes in the system scrap when its count changed since we last looked.
void check_system_clipboard();
void note_scrap_owned();
// ZeroScrap; -42 gets alert 18. Returns the result.
int32_t zero_scrap();
void import_system_clipboard();
// The hook the scrap calls: 3 suspend and 4 resume hide and show the floating windows.
int32_t clipboard_hook(int16_t selector);
void install_clipboard_hook();
bool export_clipboard_on_suspend();

// The clipboard picture of a 'PICT' scrap entry (10-byte header, then a DIB): null, with
// nothing made, when the data is damaged, a side is 1 or over 32,767, or it holds more than
// 16,000,000 pixels. The rows come out top row first.
cruiser* picture_from_pict(const uint8_t* data, int32_t size);

bool cut_script_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flag);
bool copy_script_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flag);
bool paste_script_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flag);
bool paste_into_new_picture_script_command(int16_t op, script_session* s, script_record_header* h, void* arg,
                                           uint8_t flag);
bool clear_script_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flag);
