/*
 * Turns POSIX file calls into Resource Manager error codes, handling a resource file as one block
 * of bytes that is read or replaced whole. A write goes to a temporary file in the target's own
 * folder and is then renamed into place, so a reader sees the old bytes or the new ones, not a
 * mixture. Creating a file ends in the same write once the path has been checked. Nothing is kept
 * between calls.
 */
#include "platform/resources/resource_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files/file_errors.h"
#include "platform/files/file_faults.h"

namespace resio {

namespace {

using files_internal::errno_result;

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes the first `count` bytes.
OSErr write_fd(int fd, const std::vector<uint8_t>& bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, bytes.data() + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_result(errno);
        }
        done += size_t(n);
    }
    return noErr;
}

}  // namespace

OSErr identify(const std::string& path, FileId* id) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno_result(errno);
    if (!S_ISREG(st.st_mode)) return fnfErr;
    id->dev = uint64_t(st.st_dev);
    id->ino = uint64_t(st.st_ino);
    return noErr;
}

std::string real_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

OSErr read_all(const std::string& path, std::vector<uint8_t>* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_result(errno);
    OSErr err = noErr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fnfErr;
    }
    try {
        out->assign(size_t(st.st_size), 0);
        size_t done = 0;
        while (done < out->size()) {
            ssize_t n = ::read(fd, out->data() + done, out->size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file became shorter after fstat measured it, which is reported as
            // eofErr.
            if (n <= 0) {
                err = n < 0 ? errno_result(errno) : OSErr(eofErr);
                break;
            }
            done += size_t(n);
        }
    } catch (...) {
        err = memFullErr;
    }
    ::close(fd);
    return err;
}

// The folder counts too, because a save makes its temporary file there; a writable file in a
// read-only folder is refused.
bool replaceable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0 && ::access(folder_of(path).c_str(), W_OK | X_OK) == 0;
}

OSErr write_atomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The file layer's test hooks may fail this write, or tell that a crash came before it.
    const files_internal::write_fault fault = files_internal::next_write(int64_t(bytes.size()));
    if (fault.after_crash) return noErr;
    std::string folder = folder_of(path);
    std::string leaf =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    // The same folder means the same file system, which rename requires. mkstemp replaces the X's
    // in place, so temp then holds the real name.
    std::string temp = folder + "/." + leaf + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno_result(errno);
    struct stat st;
    // mkstemp makes a file private to its owner, so the old file's permission bits are carried
    // over, or 0644 is used when there was none.
    mode_t mode = 0644;
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    OSErr err = write_fd(fd, bytes, size_t(fault.put));
    if (err == noErr && fault.fails) err = dskFulErr;
    if (err == noErr && ::fchmod(fd, mode) != 0) err = errno_result(errno);
    // The data must reach the disk before the rename; otherwise a crash could leave the name on an
    // incomplete file.
    if (err == noErr && ::fsync(fd) != 0) err = errno_result(errno);
    if (::close(fd) != 0 && err == noErr) err = errno_result(errno);
    if (err == noErr && ::rename(temp.c_str(), path.c_str()) != 0) err = errno_result(errno);
    if (err != noErr) ::unlink(temp.c_str());
    return err;
}

OSErr create_new(const std::string& path, const std::vector<uint8_t>& bytes) {
    struct stat st;
    // An empty regular file is filled in; one with content, or something that is not a regular
    // file, gives dupFNErr.
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_size > 0) return dupFNErr;
        return write_atomically(path, bytes);
    }
    if (errno != ENOENT) return errno_result(errno);
    if (::access(folder_of(path).c_str(), F_OK) != 0) return dirNFErr;
    return write_atomically(path, bytes);
}

}  // namespace resio
