#pragma once
// Whole-file reads and atomic whole-file writes for resource files.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace resio {

// Identity of a file on disk (device and inode), to find a file that is open already.
struct FileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// noErr and the file's identity, or fnfErr when it does not exist (or is not a regular file).
OSErr identify(const std::string& path, FileId* id);
// The path with symbolic links resolved (saves then replace the file, not the link), or the
// path itself when it cannot be resolved.
std::string real_path(const std::string& path);
OSErr read_all(const std::string& path, std::vector<uint8_t>* out);
// True when the file may be replaced: it and its folder are writable.
bool replaceable(const std::string& path);
// Writes `bytes` to a new file beside `path`, then renames it over `path`.
OSErr write_atomically(const std::string& path, const std::vector<uint8_t>& bytes);
// Creates the file with these bytes; dupFNErr when it exists already with content.
OSErr create_new(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace resio
