#pragma once
// The Resource Manager: resource files in the classic resource-fork layout, kept as ordinary
// files (big-endian header, data area, map, type list, reference lists, names).
//
// Open files form a chain, the most recently opened first. GetResource and its relatives
// search from the current file down the chain; the Get1 calls look in the current file only.
// A resource handle is a platform handle (platform/core/memory.h); the same resource got twice
// gives the same handle until it is detached, released or its file is closed.
//
// Changes stay in memory until UpdateResFile or CloseResFile writes the file: WriteResource
// takes a copy of a changed resource's bytes at once (so the handle may then be detached and
// disposed of), and the whole file is then written to a new file and renamed over the old one.
// Every offset, count and length of a file is checked when it is opened; a damaged file is
// refused with mapReadErr or badResFileErr (eofErr for an empty file).
//
// Every call sets ResError(). Resource file reference numbers are 1 and up; 0 means none.
#include <cstdint>
#include <string>

#include "platform/core/types.h"

struct FSSpec;

// Resource attributes.
enum : int16_t {
    resSysHeap = 64,
    resPurgeable = 32,
    resLocked = 16,
    resProtected = 8,
    resPreload = 4,
    resChanged = 2,
};

// OpenRFPerm takes the file permissions of types.h; fsCurPerm opens read-write when the file
// allows it, else read-only, and fsWrPerm opens read-write (the map must be read).

// The program's byte-order conversion of resources. direction 1: the bytes were just read
// (file order to host order); direction 0: the bytes are about to be written (host to file).
using ResourceFlipHook = int (*)(int16_t direction, uint16_t type_index, int32_t size, void* data);

// Registers the program's table of hooked types (zero-terminated, first match gives the type
// index; the table is copied) and its hook. A null table or hook converts nothing.
void SetResourceByteOrderHook(const uint32_t* type_table, ResourceFlipHook hook);

// Closes every open file (writing changes of writable ones), forgets the hook and restores
// automatic loading. For tests and for quitting.
void ResetResourceManager();

OSErr ResError();

// Files by path (the name-based calls below resolve their names to these).
int16_t OpenResFileAtPath(const std::string& path, int8_t permission);  // -1 on failure
OSErr CreateResFileAtPath(const std::string& path);  // dupFNErr when a non-empty file exists

// Files by name in a folder of the file manager.
int16_t OpenRFPerm(ConstStr255Param name, int16_t vRefNum, int8_t permission);
int16_t HOpenResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param name, int8_t permission);
int16_t FSpOpenResFile(const FSSpec* spec, int8_t permission);
void CreateResFile(ConstStr255Param name);  // in the default folder
void HCreateResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param name);
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, int16_t scriptTag);

void CloseResFile(int16_t refNum);
void UpdateResFile(int16_t refNum);
// While a file's updates are held (the calls nest), UpdateResFile leaves its changes in memory
// and answers noErr: a change made of several steps, each of which updates the file, then
// reaches the disk with the one update after the last release, whole or not at all.
// CloseResFile still writes.
void HoldResFileUpdates(int16_t refNum, bool hold);
// Lets an open file be written from now on (permErr when its file cannot be), or stops its
// changes from reaching the file: they stay in memory and closing writes nothing.
OSErr SetResFileWritable(int16_t refNum, Boolean writable);
// The real path of an open file; false (resFNotFound) when no file has the reference.
bool GetResFilePath(int16_t refNum, std::string* path);
int16_t CurResFile();
void UseResFile(int16_t refNum);
int16_t HomeResFile(Handle resource);  // -1 when it is not a resource

void SetResLoad(Boolean load);

Handle GetResource(ResType type, int16_t id);
Handle Get1Resource(ResType type, int16_t id);
Handle GetNamedResource(ResType type, ConstStr255Param name);  // names compare without case
Handle Get1NamedResource(ResType type, ConstStr255Param name);
int16_t Count1Resources(ResType type);
int16_t Count1Types();
void Get1IndType(ResType* type, int16_t index);       // index from 1; 0 when none
Handle Get1IndResource(ResType type, int16_t index);  // index from 1
int16_t UniqueID(ResType type);   // an id from 128 up unused in the chain from the current file
int16_t Unique1ID(ResType type);  // the same for the current file alone

void GetResInfo(Handle resource, int16_t* id, ResType* type, Str255 name);  // any may be null
void SetResInfo(Handle resource, int16_t id, ConstStr255Param name);        // null name: kept
int16_t GetResAttrs(Handle resource);
void SetResAttrs(Handle resource, int16_t attrs);  // resChanged among them marks it changed

void LoadResource(Handle resource);
void ReleaseResource(Handle resource);  // disposes of the handle (a change is kept for saving)
void DetachResource(Handle resource);   // the handle becomes the caller's (likewise)
Size SizeResource(Handle resource);     // -1 when it is not a resource
Size GetResourceSizeOnDisk(Handle resource);

// Adds `data` (which must not be a resource already) to the current file. The name may be
// null or empty for no name. A second resource of the same type and id is refused
// (addResFailed), as is any change to a file opened read-only.
void AddResource(Handle data, ResType type, int16_t id, ConstStr255Param name);
void RemoveResource(Handle resource);  // the handle becomes the caller's
void ChangedResource(Handle resource);
void WriteResource(Handle resource);
