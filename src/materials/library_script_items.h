#pragma once
// Scripts of a paged script file as the library mover moves them: listed in slot order, copied
// with their picture block into another file, deleted and renamed, each found by name.
#include <string>
#include <vector>

#include "platform/core/types.h"

struct script_file;

std::vector<std::string> build_script_item_list(const script_file* f);
// Copies the named script (its bytes and picture block) into `destination`, replacing a script
// of that name there. False when there is none or it could not be written.
bool copy_script_item(script_file* source, script_file* destination, ConstStr255Param name);
bool delete_script_item(script_file* f, ConstStr255Param name);
bool rename_script_item(script_file* f, ConstStr255Param old_name, ConstStr255Param new_name);
