/*
 * Keeps a table of folder references in memory and converts it to and from a resource made of a
 * marker followed by 128-byte path slots. Loading registers each stored path to get a reference;
 * writing resolves each reference back to a path. The table order differs from the slot order, so
 * both directions go through the same mapping.
 */
#include "shell/prefs/saved_folders.h"

#include <cstring>
#include <string>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "ui/prefs_file.h"

namespace {

constexpr ResType folders_type = four_cc("SVSF");
constexpr int32_t slot_size = 128;
constexpr char separator = '/';
const unsigned char folders_name[] = "\x0e" "Saved SF State";

// Slot of folder reference n + 1.
constexpr int slot_of_ref[saved_folder_count] = {0, 1, 6, 7, 3, 4, 5};

// A slot's path to a folder reference; zero when the folder is not usable.
folder_ref path_to_directory_ref(const uint8_t* slot) {
    size_t n = slot[0];
    // Byte 0 is the length, which leaves at most 127 bytes for the path.
    if (n == 0 || n >= size_t(slot_size)) return {};
    std::string path(reinterpret_cast<const char*>(slot + 1), n);
    while (path.size() > 1 && path.back() == separator) path.pop_back();
    int16_t volume = 0;
    int32_t dir = 0;
    if (register_folder(path, &volume, &dir) != noErr) return {};
    // References hold the negated volume number, and directory_ref_to_path negates it again.
    // Volume 0 marks an unset reference.
    return folder_ref{uint32_t(dir), int16_t(-volume)};
}

// A folder reference's path into a slot; zero bytes when unknown or too long.
void directory_ref_to_path(const folder_ref& ref, uint8_t* slot) {
    std::memset(slot, 0, slot_size);
    if (ref.volume == 0) return;
    std::string path;
    if (resolve_folder_path(int16_t(-ref.volume), int32_t(ref.dir_id), &path) != noErr) return;
    // Stored paths end in a separator, which counts towards the 127 bytes; loading strips it
    // again.
    if (path.empty() || path.back() != separator) path += separator;
    if (path.size() > size_t(slot_size - 1)) return;
    slot[0] = uint8_t(path.size());
    std::memcpy(slot + 1, path.data(), path.size());
}

}  // namespace

saved_folders_state& saved_folders() {
    static saved_folders_state state;
    return state;
}

void reset_saved_folders() { saved_folders() = saved_folders_state{}; }

// References count from 1. A number out of range gets a scratch entry, cleared on each such call,
// so writing through it cannot touch the table.
folder_ref& folder_reference(int n) {
    static folder_ref scratch;
    if (n < 1 || n > saved_folder_count) {
        scratch = {};
        return scratch;
    }
    return saved_folders().refs[n - 1];
}

int saved_folder_slot(int n) {
    return n >= 1 && n <= saved_folder_count ? slot_of_ref[n - 1] : -1;
}

void load_saved_folders(const folder_ref& home) {
    {
        prefs_file_scope scope;
        Handle h = Get1Resource(folders_type, 0);
        if (h) {
            Size size = *h ? GetHandleSize(h) : 0;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*h);
            if (size < 4 || be::get32(bytes) != saved_folders_marker) {
                RemoveResource(h);
                // RemoveResource leaves the handle with the caller, so it is disposed of here; an
                // accepted resource is released instead.
                DisposeHandle(h);
                update_prefs_file();
            } else {
                for (int i = 0; i < saved_folder_count; ++i) {
                    // Reference 3 (i = 2) uses slot 6, at byte 4 + 128 * 6 = 772. A slot that does
                    // not fit whole in a shorter resource is skipped.
                    int32_t at = 4 + slot_size * slot_of_ref[i];
                    if (at + slot_size <= size) saved_folders().refs[i] = path_to_directory_ref(bytes + at);
                }
                ReleaseResource(h);
            }
        }
    }
    // Runs even when no resource was found, so these two get `home` whenever they are still unset.
    for (int n : {int(folder_libraries), 6})
        if (folder_reference(n).volume == 0) folder_reference(n) = home;
}

// Opens no prefs_file_scope of its own: the caller must have made the preferences file current, as
// save_prefs does.
bool write_saved_folders() {
    Handle h = Get1Resource(folders_type, 0);
    if (!h) {
        h = NewHandleClear(saved_folders_size);
        if (!h) return false;
        AddResource(h, folders_type, 0, folders_name);
        if (ResError() != noErr) {
            DisposeHandle(h);
            return false;
        }
    } else if (GetHandleSize(h) != saved_folders_size) {
        Size old = *h ? GetHandleSize(h) : 0;
        SetHandleSize(h, saved_folders_size);
        if (MemError() != noErr || GetHandleSize(h) != saved_folders_size) {
            ReleaseResource(h);
            return false;
        }
        // Clears the bytes gained by growing, which would otherwise be undefined.
        if (old < saved_folders_size) std::memset(*h + old, 0, size_t(saved_folders_size - old));
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*h);
    be::put32(bytes, saved_folders_marker);
    for (int i = 0; i < saved_folder_count; ++i)
        directory_ref_to_path(saved_folders().refs[i], bytes + 4 + slot_size * slot_of_ref[i]);
    // WriteResource writes only a resource marked as changed, and detaching must come before
    // DisposeHandle so that the resource map does not keep a dead handle.
    ChangedResource(h);
    WriteResource(h);
    DetachResource(h);
    DisposeHandle(h);
    return true;
}
