#pragma once
// Library files of the resource-file kinds: creating and opening one and finding its items. Items are found by name compared byte for byte, the first in file order winning.
#include <cstdint>

#include "materials/library_kinds.h"
#include "platform/core/types.h"

// Restores the current resource file on every way out.
class saved_res_file {
public:
    saved_res_file();
    ~saved_res_file();
    saved_res_file(const saved_res_file&) = delete;
    saved_res_file& operator=(const saved_res_file&) = delete;

private:
    int16_t saved_;
};

// Creates (replacing) an empty resource-file library of `file_type` with the creator QVX3.
// False when it cannot be made or the type is not a resource-file library's.
bool create_resource_library(ConstStr255Param name, int16_t volume, OSType file_type);

// Whether a file chosen in an open dialog may be opened as a library of the kind: its type is
// one of the kind's (or `also`, when not 0). Otherwise the numbered message 19 with the name
// as text ^3, and false. A file of no known type, or whose information cannot be read, is left
// to the opener.
bool check_library_file_type(ConstStr255Param name, int16_t volume, int16_t kind, OSType also = 0);

// Opens a library's resource file read-write, else read-only, keeping the current resource
// file. On failure: -1, after the numbered message `open_message` with the name as text ^3.
int16_t open_library_file(ConstStr255Param name, int16_t volume, int16_t open_message);

// Opens a resource-file library read-write, else read-only, and checks that it holds at least
// one resource of `item_type` (or of `other_item_type` when that is not 0; *found_type says
// which). On failure: -1, with `open_message` (numbered, the name as text ^3) when the file
// does not open or is damaged, message 143 when it holds no items. The current resource
// file is the same afterwards.
int16_t open_resource_library(ConstStr255Param name, int16_t volume, OSType item_type,
                              OSType other_item_type, int16_t open_message, OSType* found_type);

// The first item of `type` named `name` in `file`, loaded and detached (the caller owns it),
// with its id; null when there is none or it cannot be read. An item shorter than `min_size`
// is damaged: a text alert names it and the result is null.
Handle read_library_item(int16_t file, OSType type, ConstStr255Param name, int16_t* id,
                         Size min_size = 0);
