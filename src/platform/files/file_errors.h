#pragma once
// Inside the platform layer: the result code of a failed POSIX call, shared by the file calls
// and the Resource Manager's file reads and saves.
#include <cerrno>

#include "platform/core/types.h"

namespace files_internal {

inline OSErr errno_result(int e) {
    switch (e) {
        case ENOENT:
            return fnfErr;
        case ENOTDIR:
            return dirNFErr;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return permErr;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return dskFulErr;
        case EMFILE:
        case ENFILE:
            return tmfoErr;
        case EEXIST:
            return dupFNErr;
        case ENAMETOOLONG:
            return bdNamErr;
        default:
            return ioErr;
    }
}

}  // namespace files_internal
