/*
 * Converts between file specs and path strings, and tests where a spec's file lies. On the way out
 * the resolved path's slashes become backslashes and then colons; on the way back
 * path_to_file_spec splits off the name and registers the folder to get its volume and directory.
 * The strings carry their length in the first byte, which limits a path to 255 characters, and
 * set_name cuts names to 63. The folder tests compare resolved paths as text.
 */
#include "document/files/file_specs.h"

#include <cstring>
#include <string>

#include "platform/files/file_manager.h"

namespace {

void set_name(FSSpec* spec, const unsigned char* chars, size_t n) {
    if (n > 63) n = 63;
    spec->name[0] = uint8_t(n);
    if (n) std::memcpy(spec->name + 1, chars, n);
}

// True when `path` is `folder` or lies below it.
bool inside(const std::string& path, std::string folder) {
    // An empty folder would be a prefix of any path, so it is taken to contain nothing.
    if (folder.empty()) return false;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (path.compare(0, folder.size(), folder) != 0) return false;
    // The prefix must end at a separator: "/home/annex" begins with "/home/ann" but does not lie
    // in it. The root is tested apart, since its only character is the separator itself.
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}


}  // namespace

void file_spec_in_default_dir(FSSpec* spec_out, ConstStr255Param name) {
    int16_t volume = 0;
    int32_t directory = 0;
    HGetVol(nullptr, &volume, &directory);
    *spec_out = FSSpec{};
    // A working-directory reference names its folder's volume and directory.
    int16_t vref = volume;
    int32_t dir = directory, proc = 0;
    // When the reference is not a working directory, the values from HGetVol stand.
    if (GetWDInfo(volume, &vref, &dir, &proc) == noErr) {
        volume = vref;
        directory = dir;
    }
    spec_out->vRefNum = volume;
    spec_out->parID = directory;
    set_name(spec_out, name + 1, name[0]);
}

void backslashes_to_colons(unsigned char* name) {
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] == '\\') name[i] = ':';
}

// ":home:ann:photo.RIF" gives the name "photo.RIF" in "/home/ann". In a pair the first colon
// belongs to the text and the second separates, so ":home:ann::b.RIF" gives "b.RIF" in the folder
// "/home/ann:".
void path_to_file_spec(ConstStr255Param path, FSSpec* spec_out) {
    std::string text(reinterpret_cast<const char*>(path + 1), path[0]);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ':') continue;
        if (i + 1 < text.size() && text[i + 1] == ':') {
            text[i + 1] = '\\';  // the first of a pair stays a colon
            ++i;
            continue;
        }
        text[i] = '\\';
    }
    size_t last = text.rfind('\\');
    // No backslash means there was no colon either, as a single colon or a pair leaves at least
    // one.
    if (last == std::string::npos) {
        file_spec_in_default_dir(spec_out, path);
        return;
    }
    std::string name = text.substr(last + 1);
    std::string folder = text.substr(0, last);
    for (char& c : folder)
        if (c == '\\') c = '/';
    // For ":photo.RIF" nothing stands before the last separator, which means the root.
    if (folder.empty()) folder = "/";
    *spec_out = FSSpec{};
    set_name(spec_out, reinterpret_cast<const unsigned char*>(name.data()), name.size());
    int16_t volume = 0;
    int32_t directory = 0;
    if (register_folder(folder, &volume, &directory) == noErr) {
        spec_out->vRefNum = volume;
        spec_out->parID = directory;
    }
}

// path_out needs room for 256 bytes, the length and up to 255 characters. Its length is set to 0
// first, so it reads as empty after a failure.
bool build_file_path(int16_t volume, int32_t directory, ConstStr255Param name, unsigned char* path_out) {
    path_out[0] = 0;
    std::string path;
    if (!resolve_file_path(volume, directory, name, &path)) return false;
    if (path.size() > 255) return false;
    for (char& c : path)
        if (c == '/') c = '\\';
    path_out[0] = uint8_t(path.size());
    std::memcpy(path_out + 1, path.data(), path.size());
    return true;
}

bool file_spec_to_colon_path(const FSSpec& spec, unsigned char* path_out) {
    if (!build_file_path(spec.vRefNum, spec.parID, spec.name, path_out)) return false;
    backslashes_to_colons(path_out);
    return true;
}

// real_path may be null and is written only on success.
bool spec_names_regular_file(const FSSpec& spec, std::string* real_path) {
    std::string path;
    if (!resolve_file_path(spec.vRefNum, spec.parID, spec.name, &path)) return false;
    if (!path_is_regular_file(path)) return false;
    if (real_path) *real_path = path;
    return true;
}

bool spec_inside_folder(const FSSpec& spec, int16_t folder_volume) {
    std::string path, folder;
    if (folder_volume == 0 || !spec_names_regular_file(spec, &path) ||
        resolve_folder_path(folder_volume, 0, &folder) != noErr)
        return false;
    // Both sides go through resolved_real_path, so that the text comparison works on paths in the
    // same form.
    return inside(resolved_real_path(path), resolved_real_path(folder));
}

// Being inside either the home folder or the application folder is enough; a spec that names no
// regular file is in neither.
bool spec_inside_program_folders(const FSSpec& spec) {
    std::string path;
    if (!spec_names_regular_file(spec, &path)) return false;
    std::string real = resolved_real_path(path);
    for (const std::string& folder : {HomeFolderPath(), ApplicationFolderPath()})
        if (inside(real, resolved_real_path(folder))) return true;
    return false;
}
