#pragma once
// The current script library: a resource file holding scripts as kind-0 sessions ('RECS'
// first chunks named after their scripts, 'RECC' continuations), or a paged script file.
#include <cstdint>

#include "platform/core/types.h"

struct script_file;

struct library_state {
    int16_t kind = 0;          // script_library_kind: 0 resource file, 1 paged script file
    int16_t file = -1;         // script_library_file: the resource file of a kind-0 library
    void* session_library = nullptr;  // the open paged script file of a kind-1 library
    Str255 name = {0};
    int16_t volume = 0;
    int16_t brush_look_file = -1;  // the look library's resource file ('BLKS'/'BLKC')
    int16_t dialog_folder = 0;     // the folder last chosen in the library's open dialog
};
library_state& script_library();
void reset_script_library();

// Opens a library file as the current library: a resource file, or (paged) a paged script
// file, made new only when no file of the name exists. False, with message 174, when it cannot
// be opened; the previous library stays.
bool open_script_library(ConstStr255Param name, int16_t volume, bool paged);
bool open_paged_library(ConstStr255Param name, int16_t volume);
// The open paged script file of a kind-1 library; null for kind 0.
script_file* paged_script_library();
// Makes an already open resource file the current kind-0 library (closing the previous one).
void use_script_library_file(int16_t ref, ConstStr255Param name, int16_t volume);

// Where scripts are kept: the resource file of a kind-0 library or a paged script file. A
// recording keeps writing to the store it began in when the user chooses another library.
struct script_session;
struct script_store {
    int16_t kind = 0;
    int16_t file = -1;
    script_file* paged = nullptr;
};
script_store current_script_store();
script_store script_store_of(const script_session* s);
// The script number of the script called `name` in the store; -1 when there is none.
int16_t find_script_in(const script_store& store, ConstStr255Param name);
// Removes a stored script with its thumbnail (kind 0: 'SESP' N, 'RECS' N and the 'RECC' N+1,
// N+2, ... up to the first missing one).
void delete_script_in(const script_store& store, int16_t number);
// Closes the file of a store that is no longer the library once no session writes to it.
void release_script_store(const script_store& store);

// The script number of the library script called `name`; -1 when there is none.
int16_t find_library_script(ConstStr255Param name);
// Names a stored kind-0 script (its first chunk) and writes the library file.
bool name_library_script(int16_t script_number, ConstStr255Param name);
// The bytes of a stored script ('RECS' N and the 'RECC' N+1 ... that exist).
uint32_t script_library_size(int16_t script_number);

// The library's scripts in library order (kind 0: the 'RECS' resources by index; kind 1: the
// used slots in slot order), each with its number, name and flags (kind 1; 0 for kind 0).
struct library_script {
    int16_t number = 0;
    Str255 name = {0};
    uint16_t flags = 0;
};
#include <vector>
std::vector<library_script> list_library_scripts();
// Removes the script called `name` with its thumbnail ('SESP' N, 'RECS' N and the 'RECC'
// N+1, N+2, ... up to the first missing one); an unknown name does nothing.
void delete_library_script(ConstStr255Param name);
void delete_library_script_number(int16_t number);
// The same chain removal of a brush look ('BLKS' of that name, its 'BLKC's) in the look file.
void delete_look_item(ConstStr255Param name);
// The stored thumbnail of a script (kind 0 'SESP' N, kind 1 the script's picture block) as a
// block of an 8-byte rectangle and pixels in host order; null when it has none.
Handle read_library_thumbnail(int16_t number);
