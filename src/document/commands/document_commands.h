#pragma once
// The document commands of the File menu and their scripts: opening a picture file as a new
// document, cloning the current document, opening a file as a clone, reverting the current
// document to its file and closing it. Each records itself when it ran.
#include <cstdint>

#include "platform/files/file_paths.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t id_open = 55;
constexpr uint16_t id_clone_open = 56;
constexpr uint16_t id_close = 57;
constexpr uint16_t id_clone = 58;
constexpr uint16_t id_revert = 230;
constexpr uint16_t clone_from_file = 0x100;

struct document_commands_state {
    int16_t open_volume = 0;       // the folder the open dialog last showed
    int32_t open_directory = 0;
    int16_t native_volume = 0;     // the same for the dialog of native files only
    int32_t native_directory = 0;
    uint8_t loading = 0;           // set while load_picture runs
};
document_commands_state& document_commands();
void reset_document_commands();

// Reads a picture file: `spec` null (or ask_only) asks with the open dialog first. A file
// already open only brings its document forward (none returned). With ask_only the chosen
// file goes into *spec and the non-null value 1 comes back, nothing read.
picture* load_picture(FSSpec* spec, bool into_current, bool native_only, bool allow_pyramid, bool ask_only);
// Reads the file and opens its document window; true when a document was opened.
bool open_picture(const FSSpec& spec, int16_t open_mode = 0);
// Clones the current document; with clone_from_file opens `spec` as the clone of it.
void clone_document(uint16_t flags, const FSSpec* spec);

// The File menu's Open, Close, Clone and Revert.
void open_command();
void close_command();
void clone_command();
void revert_command();
// Revert is offered for a modified document read from a file.
bool revert_available(const picture* p);
// The played revert: reverts only such a document; true (the script goes on) either way.
bool play_revert();

void record_open(const unsigned char* path);
void record_clone_open(const unsigned char* name);
void record_close();
void record_clone();
void record_revert();

bool open_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool clone_open_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool close_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool clone_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool revert_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
