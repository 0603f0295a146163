#pragma once
// The remembered folders: seven folder references kept for the session and stored at quit in
// the preferences file as 'SVSF' 0, "Saved SF State", 1,796 bytes: the marker 'WWWW', then
// fourteen 128-byte slots, each the path of a folder as a length-prefixed string ending with
// the path separator, or zero bytes.
#include <cstdint>

#include "platform/core/types.h"

// A folder: its directory id and its volume reference negated (0: not known).
struct folder_ref {
    uint32_t dir_id = 0;
    int16_t volume = 0;
};

constexpr int saved_folder_count = 7;
constexpr int32_t saved_folders_size = 1796;
constexpr uint32_t saved_folders_marker = 0x57575757;  // 'WWWW'

// Folder references, by number: 1 documents opened, 2, 3 movies, 4 pictures of the second
// open command, 5 libraries, 6, 7 script libraries.
enum : int {
    folder_documents = 1,
    folder_movies = 3,
    folder_second_open = 4,
    folder_libraries = 5,
    folder_script_libraries = 7,
};

struct saved_folders_state {
    folder_ref refs[saved_folder_count];  // reference n at index n - 1
};
saved_folders_state& saved_folders();
void reset_saved_folders();
// Folder reference n (1..7); any other n gives a scratch entry that is never stored.
folder_ref& folder_reference(int n);

// The slot (0..13) that folder reference n (1..7) is stored in.
int saved_folder_slot(int n);

// Start-up: the folder references from 'SVSF' 0 of the preferences file. A record without
// the marker is removed from the file. References 5 and 6 fall back to `home` when unknown.
void load_saved_folders(const folder_ref& home);

// One step of save_prefs, with the preferences file current: writes 'SVSF' 0 (adding it when
// missing). False when memory ran out.
bool write_saved_folders();
