#pragma once
// Folder references (a directory id and a volume, the volume stored negated) to and from
// real paths, file paths from a folder and a name, and the default directory that the shell
// and the file dialogs share.
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

struct folder_ref {
    uint32_t directory = 0;
    int16_t volume = 0;  // negated; 0: no folder
};

// The folder of a path; a zero reference for an empty path, a path on drive A: or B: or one
// that names no folder.
void path_to_directory_ref(const char* path, folder_ref* ref);
// The folder's path with a '/' after it, length-prefixed in `path` of `capacity` bytes; false
// and an empty path when the reference is zero, unknown or its path does not fit (never cut).
bool directory_ref_to_path(const folder_ref& ref, unsigned char* path, size_t capacity);
// The file's path (folder, '/', name) into `path` of `capacity` bytes, zero-terminated; false
// when it does not fit or the folder is unknown.
bool build_file_path(ConstStr255Param name, int16_t volume, int32_t directory, char* path, size_t capacity);

void set_default_directory(int16_t volume, int32_t directory);
void get_default_directory(int16_t* volume, int32_t* directory);
