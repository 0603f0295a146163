/*
 * Keeps numbered chunks as resources and works on one file at a time. The functions that touch a
 * file's resources open a res_file_scope first, then use the one-file calls (Count1Resources,
 * Get1IndResource, Get1Resource), so a chunk with the same type and id in another open file is not
 * picked up. Saving takes the file and types from chunk_file_for and a number from next_chunk_id,
 * then calls store_chunk and, for a name, set_chunk_name. File numbers of zero or less mean no
 * file, and the lookups answer them with null, -1 or false.
 */
#include "script/chunks.h"

#include <cstring>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "script/library.h"


// The current file is remembered in the initialiser, before UseResFile replaces it. Passing false
// for load lets a caller walk the resource map without reading chunk data into memory.
res_file_scope::res_file_scope(int16_t file, bool load) : saved_(CurResFile()) {
    UseResFile(file);
    SetResLoad(load);
}

// Loading ends switched on, the system's normal state, whatever it was before the scope.
res_file_scope::~res_file_scope() {
    SetResLoad(true);
    UseResFile(saved_);
}

// The outputs are filled even when the result is false, so a caller must test the result before
// using the file number.
bool chunk_file_for(int16_t library_kind, int16_t* file, OSType* first_type, OSType* continuation_type) {
    if (library_kind == 1 || library_kind == 3) {
        *file = script_library().file;
        *first_type = four_cc("RECS");
        *continuation_type = four_cc("RECC");
    } else {
        *file = script_library().brush_look_file;
        *first_type = four_cc("BLKS");
        *continuation_type = four_cc("BLKC");
    }
    return *file > 0;
}

// First chunks and continuations share one number sequence, so both types are searched: with
// 'BLKS' 3 and 'BLKC' 4 and 5 the result is 6. With no chunks it gives 0 for library kind 1 and 1
// for the others. At 32767 it stays there instead of wrapping to a negative id.
int16_t next_chunk_id(int16_t file, OSType first_type, OSType continuation_type, int16_t library_kind) {
    int32_t highest = library_kind == 1 ? -1 : 0;
    res_file_scope use(file, false);
    for (OSType type : {first_type, continuation_type}) {
        int16_t count = Count1Resources(type);
        for (int16_t i = 1; i <= count; ++i) {
            Handle h = Get1IndResource(type, i);
            if (!h) continue;
            int16_t id = 0;
            GetResInfo(h, &id, nullptr, nullptr);
            if (id > highest) highest = id;
        }
    }
    return int16_t(highest < INT16_MAX ? highest + 1 : INT16_MAX);
}

// The id must be free, since no existing resource is looked for or replaced here.
bool store_chunk(int16_t file, OSType type, int16_t id, const void* data, uint32_t size) {
    Handle h = NewHandle(Size(size));
    if (!h) return false;
    if (size) std::memcpy(*h, data, size);
    res_file_scope use(file, true);
    static const unsigned char no_name[1] = {0};
    AddResource(h, type, id, no_name);
    if (ResError() != noErr) {
        // A failed AddResource leaves the handle with this function, so it has to be freed here.
        DisposeHandle(h);
        return false;
    }
    WriteResource(h);
    // The result is taken now because the resource calls that follow replace ResError. Detaching
    // must come after the write: the memory can then be freed while the resource stays in the
    // file.
    bool ok = ResError() == noErr;
    DetachResource(h);
    DisposeHandle(h);
    return ok;
}

Handle load_chunk(int16_t file, OSType type, int16_t id) {
    if (file <= 0) return nullptr;
    res_file_scope use(file, true);
    Handle h = Get1Resource(type, id);
    if (!h) return nullptr;
    // Detaching makes the handle the caller's own, so closing the file does not free it.
    DetachResource(h);
    return h;
}

// Loading is off, so the size comes from the stored resource; SizeResource is asked when the first
// call gives a negative answer. A size of 0 is an empty chunk, not a missing one.
int32_t chunk_size(int16_t file, OSType type, int16_t id) {
    if (file <= 0) return -1;
    res_file_scope use(file, false);
    Handle h = Get1Resource(type, id);
    if (!h) return -1;
    Size size = GetResourceSizeOnDisk(h);
    if (size < 0) size = SizeResource(h);
    return size < 0 ? -1 : int32_t(size);
}

void remove_chunk(int16_t file, OSType type, int16_t id) {
    if (file <= 0) return;
    res_file_scope use(file, false);
    Handle h = Get1Resource(type, id);
    if (!h) return;
    // RemoveResource takes the entry out of the map but leaves the memory behind, so the handle is
    // freed here. After a failure the map still owns it and it must be left alone. The change
    // reaches the disk when the file is next updated, for instance by flush_chunk_file.
    RemoveResource(h);
    if (ResError() == noErr) DisposeHandle(h);
}

int16_t find_named_chunk(int16_t file, OSType type, const unsigned char* name) {
    if (file <= 0) return -1;
    res_file_scope use(file, false);
    int16_t count = Count1Resources(type);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = Get1IndResource(type, i);
        if (!h) continue;
        int16_t id = 0;
        Str255 found = {0};
        GetResInfo(h, &id, nullptr, found);
        // The length bytes are compared first, so memcmp covers exactly the name's characters. The
        // match is case-sensitive, the lowest index wins among equal names, and an empty name
        // matches the first unnamed chunk.
        if (found[0] == name[0] && std::memcmp(found + 1, name + 1, name[0]) == 0) return id;
    }
    return -1;
}

bool chunk_name(int16_t file, OSType type, int16_t id, unsigned char* name) {
    // Emptied first, so the caller has a valid empty string whenever the result is false.
    name[0] = 0;
    if (file <= 0) return false;
    res_file_scope use(file, false);
    Handle h = Get1Resource(type, id);
    if (!h) return false;
    GetResInfo(h, nullptr, nullptr, name);
    return true;
}

bool set_chunk_name(int16_t file, OSType type, int16_t id, const unsigned char* name) {
    if (file <= 0) return false;
    res_file_scope use(file, true);
    Handle h = Get1Resource(type, id);
    if (!h) return false;
    SetResInfo(h, id, name);
    // Kept before UpdateResFile, which sets ResError anew; both the renaming and the write must
    // succeed.
    bool ok = ResError() == noErr;
    UpdateResFile(file);
    return ok && ResError() == noErr;
}

void flush_chunk_file(int16_t file) {
    if (file > 0) UpdateResFile(file);
}
