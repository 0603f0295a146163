#pragma once
// Inside the file layer: the volume table, directory ids, working directories and the default
// directory, shared by the file calls. Not for callers outside src/platform/files/.
#include <cstdint>
#include <string>

#include "platform/core/types.h"

namespace files_internal {

struct VolumeInfo {
    int16_t vRefNum = 0;
    std::string name;  // without the colon
    std::string root;  // real folder
    bool locked = false;
};

// Volume refs, working-directory refs, and 0 for the default directory's volume.
bool volume_by_ref(int16_t vRefNum, VolumeInfo* out);
// "Name" or "Name:" (anything after the first colon is ignored), compared case-insensitively.
bool volume_by_name(const std::string& name, VolumeInfo* out);
// Volumes from 1 in table order.
bool volume_by_index(int index, VolumeInfo* out);
// The volume a real path lies on.
int16_t volume_of_path(const std::string& path);

// The directory id of a real folder (registered when new); 2 for a volume root.
int32_t folder_dir_id(const std::string& folder);

// The default directory.
void get_default_dir(int16_t* vRefNum, int32_t* dirID);
OSErr set_default_dir(int16_t vRefNum, int32_t dirID);

// Working directories: the same (volume, directory, owner) gives back the same reference.
OSErr open_working_dir(int16_t vRefNum, int32_t dirID, int32_t procID, int16_t* wdRefNum);
OSErr close_working_dir(int16_t wdRefNum);
bool working_dir_info(int16_t wdRefNum, int16_t* vRefNum, int32_t* dirID, int32_t* procID);
bool is_working_dir_ref(int16_t ref);

// Resolve (vRefNum, dirID) to a volume ref and directory id that name one folder.
OSErr concrete_folder(int16_t vRefNum, int32_t dirID, int16_t* outVRefNum, int32_t* outDirID);

}  // namespace files_internal
