#pragma once
// Volumes, folders and names: how volume reference numbers and directory ids map onto real
// folders.
//
// The program sees four volumes, each a real folder with directory id 2 (fsRtDirID) at its
// root:
//   -1 "Tessaro"      the user's Tessaro folder: the default volume and home folder
//   -2 "Application"  the folder beside the executable (read-only resources; locked)
//   -3 "Cache"        the cache folder (the scratch file)
//   -4 "Computer"     the file system's root, for folders the user picks elsewhere
// Any other folder gets a directory id of its own the first time it is named (by a file
// dialog, a catalogue enumeration or a path); the id stays valid for the session. A folder
// belongs to the volume whose root holds it most closely.
//
// Names handed to the file calls are leaf names: 1 to 255 bytes, no '/', no NUL, not "." or
// "..", and no ':' except one leading ':' (which means "in this folder"). Any other name
// resolves to nothing and the calls answer bdNamErr.
#include <cstdint>
#include <string>

#include "platform/core/types.h"

struct FSSpec {
    int16_t vRefNum;
    int32_t parID;
    Str63 name;
};

enum : int16_t {
    kHomeVRefNum = -1,
    kApplicationVRefNum = -2,
    kCacheVRefNum = -3,
    kRootVRefNum = -4,
};

enum : int32_t {
    fsRtParID = 1,
    fsRtDirID = 2,
};

// Sets the program's folders (tests point them at temporary folders). The Tessaro and cache
// folders are created when missing. Forgets every directory id and working directory handed
// out before and makes the Tessaro folder the default directory.
void SetProgramFolders(const std::string& home, const std::string& application,
                       const std::string& cache);
// The usual folders: $XDG_DATA_HOME/tessaro (else ~/.local/share/tessaro), the folder of the
// executable (or $TESSARO_RESOURCE_DIR when set), $XDG_CACHE_HOME/tessaro (else
// ~/.cache/tessaro), created when missing. Until one of these is called the usual folders are
// used without creating them.
void SetDefaultProgramFolders();
// Back to the usual folders, taken on next use without creating anything (tests end with it).
void ForgetProgramFolders();
std::string HomeFolderPath();
std::string ApplicationFolderPath();
std::string CacheFolderPath();

// The real path of the file `name` in the folder (vRefNum, dirID). vRefNum 0 is the default
// directory, a working-directory reference its folder; dirID 0 takes the folder from vRefNum
// alone. False for a bad name, an unknown volume or an unknown directory id.
bool resolve_file_path(int16_t vRefNum, int32_t dirID, ConstStr255Param name, std::string* path);

// The same with the reason: noErr, bdNamErr, nsvErr or dirNFErr.
OSErr resolve_file_path_err(int16_t vRefNum, int32_t dirID, ConstStr255Param name,
                            std::string* path);

// The real path of the folder (vRefNum, dirID) itself.
OSErr resolve_folder_path(int16_t vRefNum, int32_t dirID, std::string* path);

// The volume and directory id of a real folder, registering it when it is new. dirNFErr when
// it is not an existing folder, bdNamErr for an empty path.
OSErr register_folder(const std::string& folder, int16_t* vRefNum, int32_t* dirID);

// The FSSpec of a real file path (for files the user chose in a dialog): its folder
// is registered and the leaf becomes the name. bdNamErr when the leaf is not a valid name or
// longer than 63 bytes, dirNFErr when its folder does not exist. The file need not exist.
OSErr path_to_fsspec(const std::string& path, FSSpec* spec);

// True when `name` (length-prefixed) is a valid leaf name; the leaf without a leading ':'
// goes to *leaf.
bool valid_leaf_name(ConstStr255Param name, std::string* leaf);

// True when the real path names a regular file (not a folder, device or pipe).
bool path_is_regular_file(const std::string& path);
// The path with links and dots resolved, or the path itself when that cannot be done.
std::string resolved_real_path(const std::string& path);
// A key that is the same for every path of one folder (through links too); false when the
// folder cannot be found.
bool folder_identity(const std::string& folder, uint64_t* device, uint64_t* node);
