#pragma once
// Inside the file layer: the Finder information of a file (type, creator, flags) as the layer
// answers and keeps it. Not for callers outside src/platform/files/.
#include <string>

#include "platform/files/file_types.h"

namespace files_internal {

// The information of the file at a real path: what SetFInfo set this session, else the
// type from the extension (or the stored attribute) with the table's creator.
FInfo file_info_for(const std::string& path);
void set_file_info_for(const std::string& path, const FInfo& info);
// Forgets what was set for a path (the file was deleted or created anew).
void forget_file_info(const std::string& path);
void forget_all_file_info();

}  // namespace files_internal
