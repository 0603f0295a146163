#pragma once
// The standard open and save dialogs with the program's type filter, the open dialog that can
// also make a new file, file types and creators, and a whole text file read for parsing line
// by line (one at a time).
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

struct file_reply {
    Str63 name{};           // length-prefixed, at most 63 characters
    int16_t volume = 0;
};

struct text_files_state {
    OSType types[2] = {0, 0};  // accepted types (0: none)
    OSType creator = 0;        // 0: any
    Ptr text = nullptr;        // the whole file and a spare byte
    int32_t length = 0;
    int32_t position = 0;
    int16_t last_volume = 0;
    bool new_file_asked = false;
};
text_files_state& text_files();
void reset_text_files();  // frees the text

// The open dialog's filter: true hides a file of that type and creator.
bool file_type_filter(OSType type, OSType creator);
bool ask_open_file(ConstStr255Param prompt, file_reply* reply);
bool ask_save_file(ConstStr255Param prompt, ConstStr255Param default_name, file_reply* reply);
// The open dialog for up to two types with a button that asks for a new file instead; a new
// file is named through the save dialog, made, given its type and creator and returned as if
// opened. False when cancelled.
bool open_or_new_file_dialog(OSType type1, OSType type2, OSType creator, file_reply* reply, int16_t* volume);
OSErr set_file_type_creator(ConstStr255Param name, int16_t volume, OSType type, OSType creator);

// Who can give memory back when a text does not fit (the tile manager sets itself here when
// its pool starts): how many bytes it could release, and releasing them. Without a keeper the
// room is the free memory alone.
struct text_memory_keeper {
    int32_t (*releasable)() = nullptr;
    bool (*make_available)(int32_t bytes) = nullptr;
};
void set_text_memory_keeper(const text_memory_keeper& keeper);

enum : int16_t { text_read = 0, text_cancelled = 1, text_no_memory = 2, text_cannot_open = 3 };
// Reads a 'TEXT' or 'PCST' file whole (asking for it first when a prompt is given): 0, or
// 1 cancelled, 2 not enough memory, 3 the file cannot be opened or read. A name over 63
// characters is refused (3).
int16_t read_text_file(ConstStr255Param name, int16_t volume, ConstStr255Param prompt);
void rewind_text_file();
enum : int16_t { line_read = 0, line_at_end = 1, line_too_long = 2 };
// The next line (CR, LF and runs of them end it; empty lines are skipped), zero-terminated in
// `line` of `capacity` bytes: 0; 1 at the end; 2 when the line does not fit (nothing is
// copied and the position stays).
int16_t next_text_line(char* line, size_t capacity);
void free_text_file();
