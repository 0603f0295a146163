#pragma once
// Items of the resource-file libraries as the library mover moves them: each item resource with
// its companions (a brush's variants, their previews and its drawer icon; a brush look's or a
// session's continuation chunks and preview; a gradation's, weave's or light set's preview),
// listed, copied, deleted and renamed together. Items are found by name compared byte for byte,
// the first in file order winning. Every change is written to the file at once.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

// Opens a library file read-write for the mover: -1 after message 19 when it cannot be opened,
// after message 148 when it is `other_reference`, the file open on the other side.
int16_t open_library_resource_file(ConstStr255Param name, int16_t volume, int16_t other_reference);

// The item names of mover kind `kind` (1-4, 5 with resource files, 7-9) in `file`: brushes in
// ascending id order, the others in file order, each at most 63 characters.
std::vector<std::string> build_resource_item_list(int16_t kind, int16_t file);

// The first item of the name: its id, or false when there is none.
bool find_resource_item(int16_t kind, int16_t file, ConstStr255Param name, int16_t* id);

// Copies the named item with its companions, replacing an item of that name in the destination
// (which may ask first and refuse). False when nothing was copied.
bool copy_resource_item(int16_t kind, int16_t source, int16_t destination, ConstStr255Param name);
// Deletes the named item with its companions. A brush below id 32 asks with caution alert 49;
// the settings file's (the main support file's) gradation named by message 339 is kept. False when refused or absent.
bool delete_resource_item(int16_t kind, int16_t file, ConstStr255Param name);
// Renames the named item and its companions. A brush below id 32 asks with caution alert 50.
bool rename_resource_item(int16_t kind, int16_t file, ConstStr255Param old_name, ConstStr255Param new_name);

// Dialog 48: the brush's current picture beside `picture` (a 'PICT' the caller gives up); OK
// stores it as the brush's picture under the same id and name and drops the drawer icon of
// that id. Message 11 when the dialog cannot be loaded.
void replace_brush_icon_dialog(int16_t file, ConstStr255Param name, Handle picture);
