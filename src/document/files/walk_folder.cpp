/*
 * Visits a folder and the folders below it, handing files of the wanted types to a callback. Each
 * call of walk reads one folder by index, calls back for its files and keeps its subfolders for
 * later, then calls itself for those. The set of seen folders is shared by the whole recursion,
 * and a false result travels up through the levels to end the walk.
 */
#include "document/files/walk_folder.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_paths.h"
#include "ui/alerts.h"

namespace {

constexpr int max_subfolders = 199;
constexpr OSType walk_owner = 0x51565833;  // 'QVX3'

using folder_key = std::pair<uint64_t, uint64_t>;

// False when the folder was walked already (a link loop) or cannot be found.
bool first_visit(int16_t volume, int32_t directory, std::set<folder_key>* seen) {
    std::string path;
    if (resolve_folder_path(volume, directory, &path) != noErr) return false;
    folder_key key{};
    if (!folder_identity(path, &key.first, &key.second)) return false;
    return seen->insert(key).second;
}

// False when the user stopped the walk.
bool walk(int16_t volume, int32_t directory, int16_t type_count, const OSType* types,
          walk_folder_callback callback, void* user_data, std::set<folder_key>* seen) {
    // A folder seen before is not a stop: true lets the caller go on with the next one.
    if (!first_visit(volume, directory, seen)) return true;
    HSetVol(nullptr, volume, directory);
    int16_t vref = volume;
    int32_t dir = directory;
    HGetVol(nullptr, &vref, &dir);
    std::vector<int32_t> folders;
    if (check_command_period()) return false;
    // Index 1 is the first entry, and a failing PBGetCatInfo ends the listing. After 32767 the
    // index turns negative, which also ends the loop.
    for (int16_t index = 1; index > 0; ++index) {
        Str63 name{};
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = volume;
        pb.hFileInfo.ioDirID = directory;
        pb.hFileInfo.ioFDirIndex = index;
        if (PBGetCatInfo(&pb) != noErr) break;
        if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) {
            // Subfolders past the 199th of one folder are left out of the walk.
            if (folders.size() < max_subfolders) folders.push_back(pb.dirInfo.ioDrDirID);
        } else {
            OSType type = pb.hFileInfo.ioFlFndrInfo.fdType;
            for (int16_t t = 0; t < type_count; ++t) {
                if (types[t] != type) continue;
                callback(name, vref, &pb, user_data);
                // One match is enough, so a type listed twice still gives one call per file.
                break;
            }
        }
        if (check_command_period()) return false;
    }
    for (int32_t sub : folders) {
        if (check_command_period()) return false;
        int16_t wd = 0;
        if (OpenWD(volume, sub, walk_owner, &wd) != noErr) continue;
        if (!walk(wd, sub, type_count, types, callback, user_data, seen)) return false;
    }
    return true;
}

}  // namespace

void walk_folder(int16_t volume, int32_t directory, int16_t type_count, const OSType* types,
                 walk_folder_callback callback, void* user_data) {
    if (!callback || type_count < 0 || (type_count > 0 && !types)) return;
    std::set<folder_key> seen;
    walk(volume, directory, type_count, types, callback, user_data, &seen);
}
