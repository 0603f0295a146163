/*
 * Converts between folder paths and volume and directory pairs, and builds file paths from them.
 * Failures are told by a zero reference or a false result. The default directory is kept here and
 * also handed to the file manager.
 */
#include "ui/folder_refs.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"

namespace {

struct default_directory_state {
    int16_t volume = 0;
    int32_t directory = 0;
};
default_directory_state defaults;

}  // namespace

void path_to_directory_ref(const char* path, folder_ref* ref) {
    if (!ref) return;
    *ref = folder_ref{};
    if (!path || !*path) return;
    // Floppy drives are never remembered.
    if (std::isalpha(uint8_t(path[0])) && path[1] == ':' && (std::toupper(uint8_t(path[0])) == 'A' || std::toupper(uint8_t(path[0])) == 'B'))
        return;
    int16_t volume = 0;
    int32_t directory = 0;
    if (register_folder(path, &volume, &directory) != noErr) return;
    ref->directory = uint32_t(directory);
    // Negated for storage, so volume -3 is kept as 3; directory_ref_to_path negates it again
    // before resolving.
    ref->volume = int16_t(-volume);
}

bool directory_ref_to_path(const folder_ref& ref, unsigned char* path, size_t capacity) {
    if (!path || capacity == 0) return false;
    std::memset(path, 0, capacity);
    if (ref.volume == 0) return false;
    std::string folder;
    if (resolve_folder_path(int16_t(-ref.volume), int32_t(ref.directory), &folder) != noErr) return false;
    folder += '/';
    // One byte holds the length, so 255 is the limit, slash included; a path of 20 characters
    // needs a capacity of 21.
    if (folder.size() > 255 || folder.size() + 1 > capacity) return false;
    path[0] = uint8_t(folder.size());
    std::memcpy(path + 1, folder.data(), folder.size());
    return true;
}

bool build_file_path(ConstStr255Param name, int16_t volume, int32_t directory, char* path, size_t capacity) {
    if (!path || capacity == 0 || !name) return false;
    path[0] = 0;
    std::string folder;
    if (resolve_folder_path(volume, directory, &folder) != noErr) return false;
    if (folder.size() > 255) return false;
    const std::string full = folder + "/" + std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    // The extra byte is the ending zero: a folder of 10 and a name of 5 make 16 characters and
    // need 17 bytes.
    if (full.size() + 1 > capacity) return false;
    std::memcpy(path, full.c_str(), full.size() + 1);
    return true;
}

void set_default_directory(int16_t volume, int32_t directory) {
    defaults.volume = volume;
    defaults.directory = directory;
    // Keeps the file manager's default in step with the stored pair, which get_default_directory
    // reads without asking it.
    HSetVol(nullptr, volume, directory);
}

void get_default_directory(int16_t* volume, int32_t* directory) {
    if (volume) *volume = defaults.volume;
    if (directory) *directory = defaults.directory;
}
