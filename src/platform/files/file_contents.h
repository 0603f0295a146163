#pragma once
// Inside the file layer: the type of a picture file told by its first bytes, for files whose
// name says nothing. Not for callers outside src/platform/files/.
#include <string>

#include "platform/core/types.h"

namespace files_internal {

// The picture kind a regular file's contents show, by signature ('TIFF', 'GIFf', 'JPEG',
// 'BMP ', '8BPS', 'AVI ', 'PCX ', the native 'RIFF' header, 'PICT' by its version opcode after
// the 512-byte header) and, last, 'TPIC' by its footer or a plausible header; 0 when none
// fits or the file cannot be read.
OSType file_type_from_contents(const std::string& path);

}  // namespace files_internal
