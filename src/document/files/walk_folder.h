#pragma once
// Walking a folder tree for files of given types: the folder's own files first, then each
// subfolder in the order found, depth first. A folder reached twice (through a symbolic link)
// is walked once.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/files/file_manager.h"

using walk_folder_callback = void (*)(ConstStr255Param name, int16_t volume, const CInfoPBRec* info,
                                      void* user_data);

// Calls `callback` for every file whose type is one of `types`. Command-period ends the walk.
void walk_folder(int16_t volume, int32_t directory, int16_t type_count, const OSType* types,
                 walk_folder_callback callback, void* user_data);
