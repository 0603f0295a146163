/*
 * Carries out the classic Mac file calls over POSIX files: a call fills a parameter block, its PB
 * routine resolves the block's name to a real path or its reference number to an open file, a
 * helper works on that, and the result goes into ioResult as well as being returned. One
 * FilesState behind a mutex holds the open files, a cached folder listing and the faults that
 * tests inject. Helpers that take FilesState& expect the lock to be held already; the mutex is not
 * recursive, so they must not call the public routines. Volumes, working directories, name
 * resolution and Finder information come from other modules of the file layer.
 */
#include "platform/files/file_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/file_errors.h"
#include "platform/files/file_faults.h"
#include "platform/files/file_info.h"
#include "platform/files/file_volumes.h"
#include "platform/time/date_time.h"

using files_internal::errno_result;
using files_internal::VolumeInfo;

namespace {

// Also the value that ResetFileManager and a test limit of zero or less go back to.
constexpr int kDefaultOpenLimit = 100;

// One slot of the open file table. A closed slot goes back to these defaults and may be handed out
// again under the same reference number.
struct OpenFile {
    bool used = false;
    int fd = -1;
    std::string path;
    // Device and inode identify the file itself, so two paths that lead to one file are still seen
    // as the same file by the writer and busy checks.
    dev_t dev = 0;
    ino_t ino = 0;
    // What the open really obtained, not what was asked for: an open with fsCurPerm may end up
    // read-only.
    bool write = false;
    // Set for fsRdWrShPerm alone; a second writer is let in only when both it and the writer
    // already there asked for shared access.
    bool shared = false;
    // Offset in bytes of the next transfer, kept here because pread and pwrite leave the
    // descriptor's own position alone. It may lie past the end of the file after the file shrinks
    // or after a write that only pretended to succeed.
    int64_t mark = 0;
};

// The last folder listed, with the modification time it had then. One folder is remembered at a
// time; listing another replaces the names.
struct Listing {
    std::string folder;
    struct timespec mtime {};
    std::vector<std::string> names;
};

// Everything the file calls share, guarded by lock. The fault fields are set through files_test
// and used up by decide_write and set_length.
struct FilesState {
    std::mutex lock;
    std::vector<OpenFile> files;  // index = reference number - 1
    // Bounds the slots that open_path hands out. Reference numbers are int16_t, so it has to stay
    // at or below 32767.
    int open_limit = kDefaultOpenLimit;
    // Number of coming writes still to fail; each of them puts at most write_failure_bytes before
    // it reports the disk full.
    int write_failures = 0;
    int32_t write_failure_bytes = 0;
    // Number of coming SetEOF calls that lengthen a file which are to fail; shortening or keeping
    // the length uses none up.
    int grow_failures = 0;
    // A crash at a write: the write numbered crash_at (counting from 1) puts crash_bytes and
    // fails; from then on writes, length changes and deletes change nothing on disk.
    int64_t writes_made = 0;
    // An absolute write number, comparable with writes_made; 0 means no crash is planned.
    int64_t crash_at = 0;
    int32_t crash_bytes = 0;
    bool crashed = false;
    // One failed write: the write numbered fail_at puts fail_at_bytes and fails; the others go on.
    int64_t fail_at = 0;
    int32_t fail_at_bytes = 0;
    // Free space to report by volume reference number in place of the real figure; a negative
    // entry counts as no override.
    std::map<int16_t, int64_t> free_bytes;
    Listing listing;
};

// Built on first use, so it is ready even for a call made during static initialisation. Taking the
// reference does not take the lock.
FilesState& state() {
    static FilesState s;
    return s;
}

// Writes a Pascal string: a length byte, then at most 63 bytes, so the caller's buffer needs room
// for 64. A longer name is cut, and a null buffer means the caller does not want the name.
void put_name(StringPtr out, const std::string& name) {
    if (!out) return;
    size_t n = std::min<size_t>(name.size(), 63);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, name.data(), n);
}

std::string leaf_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of a path: "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A path whose volume cannot be looked up counts as not locked.
bool on_locked_volume(const std::string& path) {
    VolumeInfo v;
    return files_internal::volume_by_ref(files_internal::volume_of_path(path), &v) && v.locked;
}

// Turns a reference number into its slot: 1 is slot 0, and 0, negative, too large or closed
// numbers give null. The pointer is good only while the lock is held, since open_path may grow the
// vector.
OpenFile* file_of(FilesState& s, int16_t refNum) {
    if (refNum < 1 || size_t(refNum) > s.files.size()) return nullptr;
    OpenFile& f = s.files[size_t(refNum) - 1];
    return f.used ? &f : nullptr;
}

// The open path that writes to a file, 0 when there is none.
int16_t writer_of(FilesState& s, dev_t dev, ino_t ino, bool* shared) {
    // The first match is enough, because several writers can coexist only when all of them are
    // shared.
    for (size_t i = 0; i < s.files.size(); ++i) {
        const OpenFile& f = s.files[i];
        if (f.used && f.write && f.dev == dev && f.ino == ino) {
            if (shared) *shared = f.shared;
            return int16_t(i + 1);
        }
    }
    return 0;
}

// Asks about any open path, readers included, which is what makes delete_path refuse a file that
// is merely being read.
bool is_open(FilesState& s, dev_t dev, ino_t ino) {
    for (const auto& f : s.files)
        if (f.used && f.dev == dev && f.ino == ino) return true;
    return false;
}

// With several paths open on the file, the lowest reference number is the answer.
int16_t open_ref_of(FilesState& s, dev_t dev, ino_t ino) {
    for (size_t i = 0; i < s.files.size(); ++i)
        if (s.files[i].used && s.files[i].dev == dev && s.files[i].ino == ino)
            return int16_t(i + 1);
    return 0;
}

// Whole seconds only; the nanoseconds are dropped.
uint32_t mac_time(const struct timespec& t) {
    return mac_seconds_from_unix(int64_t(t.tv_sec));
}

// Caps a 64-bit value for the 32-bit fields of the parameter blocks, so a 3 GB length reads as
// 0x7FFFFFFF instead of turning negative. Only the upper end is bounded.
int32_t clamp32(int64_t v) {
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(v);
}

// The entries of a folder that the program can name, in name order (cached while the folder
// is unchanged).
OSErr list_folder(FilesState& s, const std::string& folder, const std::vector<std::string>** out) {
    struct stat st;
    // What is missing here is a folder, so ENOENT becomes dirNFErr and not the fnfErr that
    // errno_result would give.
    if (stat(folder.c_str(), &st) != 0)
        return errno == ENOENT ? OSErr(dirNFErr) : errno_result(errno);
    if (!S_ISDIR(st.st_mode)) return dirNFErr;
    Listing& l = s.listing;
    // An empty cache has an empty folder name, which never gets this far because stat fails on an
    // empty path. The pointer handed out refers to the cache itself and lasts until another folder
    // is listed or the listing is forgotten.
    if (l.folder == folder && l.mtime.tv_sec == st.st_mtim.tv_sec &&
        l.mtime.tv_nsec == st.st_mtim.tv_nsec) {
        *out = &l.names;
        return noErr;
    }
    DIR* d = opendir(folder.c_str());
    if (!d) return errno_result(errno);
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Dot names, which include "." and "..", are left out, as are names too long for a 63-byte
        // name field and names with a colon, the Mac path separator.
        if (n.empty() || n[0] == '.' || n.size() > 63 || n.find(':') != std::string::npos) continue;
        names.push_back(n);
    }
    closedir(d);
    // Case is ignored first and the byte order then breaks ties, so "A.txt" always comes before
    // "a.txt". Without the tie break, readdir's order could decide and an index might mean another
    // file after a new listing.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    l.folder = folder;
    // The time taken before the folder was read: if an entry changes during the reading, the
    // stored time is the older one and the next call lists again.
    l.mtime = st.st_mtim;
    l.names = std::move(names);
    *out = &l.names;
    return noErr;
}

// Called after this layer creates, deletes or renames an entry. The folder's time alone is not
// enough, since two changes within one tick of the file system clock can leave the same stamp.
void forget_listing(FilesState& s) {
    s.listing = Listing{};
}

struct Dates {
    uint32_t created, modified;
};

// The creation date falls back to the modification date where the file system keeps no birth time.
// The mask has to be tested because statx can succeed without supplying that field.
Dates dates_of(const std::string& path, const struct stat& st) {
    Dates d{mac_time(st.st_mtim), mac_time(st.st_mtim)};
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec b {};
        b.tv_sec = time_t(sx.stx_btime.tv_sec);
        d.created = mac_time(b);
    }
    return d;
}

// The file fields shared by FileParam, HFileParam and HFileInfo.
template <typename P>
void fill_file_fields(FilesState& s, P& p, const std::string& path, const struct stat& st) {
    int16_t ref = open_ref_of(s, st.st_dev, st.st_ino);
    p.ioFRefNum = ref;
    uint8_t attr = 0;
    // Locked here means this process cannot write the file or its volume is locked; it is worked
    // out anew on each call and not stored.
    if (access(path.c_str(), W_OK) != 0 || on_locked_volume(path)) attr |= kioFlAttribLockedMask;
    if (ref) attr |= kioFlAttribFileOpenMask;
    p.ioFlAttrib = SInt8(attr);
    p.ioFlFndrInfo = files_internal::file_info_for(path);
    p.ioFlStBlk = 0;
    p.ioFlLgLen = clamp32(int64_t(st.st_size));
    // st_blocks counts units of 512 bytes whatever the block size of the file system, so a sparse
    // file can show a physical length below its logical one.
    p.ioFlPyLen = clamp32(int64_t(st.st_blocks) * 512);
    // No resource fork is reported: its start block and both its lengths are zero.
    p.ioFlRStBlk = 0;
    p.ioFlRLgLen = 0;
    p.ioFlRPyLen = 0;
    Dates d = dates_of(path, st);
    p.ioFlCrDat = d.created;
    p.ioFlMdDat = d.modified;
}

// Stores the result in the parameter block and hands it back, so callers that read ioResult and
// callers that read the return value see the same code.
OSErr finish(OSErr* result, OSErr err) {
    *result = err;
    return err;
}

// ---- open, read, write, close ----

OSErr open_path(FilesState& s, const std::string& path, SInt8 perm, int16_t* refNum) {
    // Relies on the order of the permission constants, from fsCurPerm as the lowest to
    // fsRdWrShPerm as the highest; the test for writing below does too.
    if (perm < fsCurPerm || perm > fsRdWrShPerm) return paramErr;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno_result(errno);
    if (S_ISDIR(st.st_mode)) return fnfErr;
    bool cur = perm == fsCurPerm;
    bool write = perm >= fsWrPerm;
    bool shared_writer = false;
    int16_t writer = writer_of(s, st.st_dev, st.st_ino, &shared_writer);
    bool locked = on_locked_volume(path);
    if (write) {
        // A second writer is refused with opWrErr unless both sides are shared, and the caller
        // then gets the reference number of the path that already writes. Readers are not held
        // back by a writer.
        if (writer && !(perm == fsRdWrShPerm && shared_writer)) {
            *refNum = writer;
            return opWrErr;
        }
        if (locked) return permErr;
    }
    // fsCurPerm takes what it can get: read and write when nobody else writes and the volume is
    // unlocked, otherwise read only, without an error.
    if (cur) write = !writer && !locked;
    // The table only grows. After the limit is lowered, files in higher slots stay usable, but the
    // search below gives out no slot beyond the new limit.
    if (s.files.size() < size_t(s.open_limit)) s.files.resize(size_t(s.open_limit));
    size_t slot = 0;
    while (slot < size_t(s.open_limit) && s.files[slot].used) ++slot;
    if (slot >= size_t(s.open_limit)) return tmfoErr;
    // Write-only permission also opens for reading, so reads on such a path work. O_CLOEXEC keeps
    // the descriptor out of programs this process starts.
    int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    // Only fsCurPerm steps down to reading when the system refuses to write; an explicit request
    // for writing fails with the system's reason.
    if (fd < 0 && cur && write && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        write = false;
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return errno_result(errno);
    OpenFile& f = s.files[slot];
    // Clears what an earlier file left in the slot, which also puts the mark at 0.
    f = OpenFile{};
    f.used = true;
    f.fd = fd;
    f.path = path;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.write = write;
    f.shared = perm == fsRdWrShPerm;
    *refNum = int16_t(slot + 1);
    return noErr;
}

// Asks the system each time, so a length changed through another path or by another process is
// seen.
OSErr file_length(const OpenFile& f, int64_t* length) {
    struct stat st;
    if (fstat(f.fd, &st) != 0) return ioErr;
    *length = int64_t(st.st_size);
    return noErr;
}

// Where a transfer or SetFPos goes: posErr before the start.
OSErr target_position(const OpenFile& f, int16_t mode, int32_t offset, int64_t* pos) {
    int64_t base = 0;
    // The low two bits choose the base and higher bits of the mode are ignored. With the mark at
    // 100, fsFromMark and an offset of -30 give 70, while -130 gives -30 and so posErr. fsAtMark
    // ignores the offset altogether.
    switch (mode & 3) {
        case fsAtMark:
            *pos = f.mark;
            return noErr;
        case fsFromStart:
            base = 0;
            break;
        case fsFromLEOF: {
            // Kept in braces because a case label may not jump over the initialisation of err.
            OSErr err = file_length(f, &base);
            if (err) return err;
            break;
        }
        case fsFromMark:
            base = f.mark;
            break;
    }
    *pos = base + offset;
    return *pos < 0 ? posErr : noErr;
}

// Where a transfer starts: the block's position mode and offset, or `at` when given.
OSErr transfer_position(const OpenFile& f, const IOParam& p, const int64_t* at, int64_t* pos) {
    // The 64-bit calls pass their own offset, since ioPosOffset holds only 32 bits.
    if (!at) return target_position(f, p.ioPosMode, p.ioPosOffset, pos);
    if (*at < 0) return posErr;
    *pos = *at;
    return noErr;
}

// Reads up to ioReqCount bytes and leaves the mark after the last byte read, also when an error
// ends the transfer early. A caller must look at ioActCount as well as at the result.
OSErr read_file(FilesState& s, IOParam& p, const int64_t* at = nullptr) {
    p.ioActCount = 0;
    OpenFile* f = file_of(s, p.ioRefNum);
    if (!f) return rfNumErr;
    if (p.ioReqCount < 0 || (p.ioReqCount > 0 && !p.ioBuffer)) return paramErr;
    int64_t pos, length;
    OSErr err = transfer_position(*f, p, at, &pos);
    if (err) return err;
    if ((err = file_length(*f, &length))) return err;
    // A start past the end is moved back to it, so the read yields eofErr with no bytes and the
    // mark at the end.
    if (pos > length) pos = length;
    int64_t done = 0;
    // pread may return less than asked, so the loop goes on until the count is met or it returns 0
    // at the end of the file. Asking for 10 bytes at 95 in a file of 100 gives 5, eofErr and a
    // mark of 100. A request for zero bytes skips the loop and succeeds even at the end.
    while (done < p.ioReqCount) {
        ssize_t n = pread(f->fd, p.ioBuffer + done, size_t(p.ioReqCount - done), off_t(pos + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = ioErr;
            break;
        }
        if (n == 0) {
            err = eofErr;
            break;
        }
        done += n;
    }
    p.ioActCount = int32_t(done);
    f->mark = pos + done;
    p.ioPosOffset = clamp32(f->mark);
    return err;
}

// Numbers one write and picks its fate. The order of the tests matters: a crash that has happened
// outranks everything, then come the planned crash, the single numbered failure and last the run
// of failing writes, so one write uses up at most one of them.
files_internal::write_fault decide_write(FilesState& s, int64_t want) {
    files_internal::write_fault out;
    out.put = want;
    ++s.writes_made;
    if (s.crashed) {
        out.after_crash = true;
        out.put = 0;
    } else if (s.crash_at > 0 && s.writes_made == s.crash_at) {
        s.crashed = true;
        out.fails = true;
        // Never more than the write wanted and never below zero: a fault set for 8 bytes on a
        // write of 5 puts all 5 and still reports failure.
        out.put = std::min<int64_t>(want, std::max<int32_t>(s.crash_bytes, 0));
    } else if (s.fail_at > 0 && s.writes_made == s.fail_at) {
        // Cleared once used, so later writes go on normally; crash_at needs no clearing because
        // crashed takes over.
        s.fail_at = 0;
        out.fails = true;
        out.put = std::min<int64_t>(want, std::max<int32_t>(s.fail_at_bytes, 0));
    } else if (s.write_failures > 0) {
        --s.write_failures;
        out.fails = true;
        out.put = std::min<int64_t>(want, std::max<int32_t>(s.write_failure_bytes, 0));
    }
    return out;
}

// Writes from the given position without holding it to the file's length, so a start past the end
// leaves a gap that reads as zeros. Even a request for zero bytes counts as a write for the fault
// hooks.
OSErr write_file(FilesState& s, IOParam& p, const int64_t* at = nullptr) {
    p.ioActCount = 0;
    OpenFile* f = file_of(s, p.ioRefNum);
    if (!f) return rfNumErr;
    if (!f->write) return wrPermErr;
    if (p.ioReqCount < 0 || (p.ioReqCount > 0 && !p.ioBuffer)) return paramErr;
    int64_t pos;
    OSErr err = transfer_position(*f, p, at, &pos);
    if (err) return err;
    // Asked only after the checks have passed, so calls refused for a bad reference, permission,
    // count or position do not shift the write numbers that tests rely on.
    const files_internal::write_fault fault = decide_write(s, p.ioReqCount);
    // After the simulated crash the caller must notice nothing: the count and the mark advance as
    // if the bytes had been put, while the file keeps its contents from the moment of the crash.
    if (fault.after_crash) {
        p.ioActCount = p.ioReqCount;
        f->mark = pos + p.ioReqCount;
        p.ioPosOffset = clamp32(f->mark);
        return noErr;
    }
    const bool injected = fault.fails;
    const int64_t want = fault.put;
    int64_t done = 0;
    while (done < want) {
        ssize_t n = pwrite(f->fd, p.ioBuffer + done, size_t(want - done), off_t(pos + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Running out of space keeps its own code, because a caller can act on it; other
            // failures collapse into ioErr.
            err = errno_result(errno) == dskFulErr ? dskFulErr : ioErr;
            break;
        }
        done += n;
    }
    // The injected failure is reported after its partial bytes have really been written; a real
    // error from the loop takes precedence.
    if (!err && injected) err = dskFulErr;
    p.ioActCount = int32_t(done);
    f->mark = pos + done;
    p.ioPosOffset = clamp32(f->mark);
    return err;
}

OSErr close_file(FilesState& s, int16_t refNum) {
    OpenFile* f = file_of(s, refNum);
    if (!f) return rfNumErr;
    // errno is saved before the slot is cleared, since freeing the path string could change it.
    // The slot is released even when close fails, because on Linux the descriptor is gone either
    // way; that is also why EINTR counts as success.
    int rc = close(f->fd);
    int e = errno;
    *f = OpenFile{};
    if (rc != 0 && e != EINTR) return errno_result(e) == dskFulErr ? dskFulErr : ioErr;
    return noErr;
}

// Shared by the 32-bit and 64-bit length calls. Growing reserves the space, shrinking cuts the
// file, and an equal length touches nothing on disk.
OSErr set_length(FilesState& s, int16_t refNum, int64_t want) {
    OpenFile* f = file_of(s, refNum);
    if (!f) return rfNumErr;
    if (!f->write) return wrPermErr;
    if (want < 0) return paramErr;
    // After a simulated crash the call claims success and changes neither the file nor the mark.
    if (s.crashed) return noErr;
    int64_t length;
    OSErr err = file_length(*f, &length);
    if (err) return err;
    if (want > length) {
        if (s.grow_failures > 0) {
            --s.grow_failures;
            return dskFulErr;
        }
        // Take the space now, so running out of room shows here and not on a later write.
        if (fallocate(f->fd, 0, off_t(length), off_t(want - length)) != 0) {
            // A full disk is final, but other refusals, such as a file system without fallocate,
            // fall back to ftruncate, which sets the length without reserving space.
            int e = errno;
            if (e == ENOSPC || e == EDQUOT || e == EFBIG) return dskFulErr;
            if (ftruncate(f->fd, off_t(want)) != 0)
                return errno_result(errno) == dskFulErr ? dskFulErr : ioErr;
        }
    } else if (want < length) {
        if (ftruncate(f->fd, off_t(want)) != 0) return ioErr;
    }
    // Keeps this path's mark inside the shortened file. Other paths open on the same file keep
    // their marks, and read_file brings those back to the end when they are next used.
    if (f->mark > want) f->mark = want;
    return noErr;
}

OSErr set_eof(FilesState& s, IOParam& p) { return set_length(s, p.ioRefNum, p.ioMisc); }

// ---- names ----

OSErr path_for(int16_t vRefNum, int32_t dirID, ConstStr255Param name, std::string* path) {
    return resolve_file_path_err(vRefNum, dirID, name, path);
}

OSErr create_path(FilesState& s, const std::string& path) {
    if (on_locked_volume(path)) return wPrErr;
    // O_EXCL makes the test for an existing file and the creation one step; a name already taken
    // comes back as EEXIST and so dupFNErr.
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        int e = errno;
        // Since the file is expected to be absent, ENOENT can only mean that a folder on the way
        // to it is missing.
        if (e == ENOENT || e == ENOTDIR) return dirNFErr;
        if (e == EACCES || e == EPERM || e == EROFS) return wPrErr;
        return errno_result(e);
    }
    close(fd);
    // A file deleted behind this layer's back may have left a type and creator under the same
    // path, and the new file must not inherit them.
    files_internal::forget_file_info(path);
    forget_listing(s);
    return noErr;
}

OSErr delete_path(FilesState& s, const std::string& path) {
    if (on_locked_volume(path)) return wPrErr;
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is treated as the link and not as what
    // it points to.
    if (lstat(path.c_str(), &st) != 0) return errno_result(errno);
    if (is_open(s, st.st_dev, st.st_ino)) return fBsyErr;
    // Placed after the checks, so a missing or busy file still reports its usual error after a
    // simulated crash.
    if (s.crashed) return noErr;
    int rc = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    if (rc != 0) {
        int e = errno;
        // A folder can be removed only when it is empty; one that still has entries reports
        // fBsyErr, like a file that is open.
        if (e == ENOTEMPTY || e == EEXIST || e == EBUSY) return fBsyErr;
        if (e == EACCES || e == EPERM || e == EROFS) return wPrErr;
        return errno_result(e);
    }
    files_internal::forget_file_info(path);
    forget_listing(s);
    return noErr;
}

// The n-th file (not folder) of a folder.
OSErr indexed_file(FilesState& s, const std::string& folder, int index, std::string* path) {
    const std::vector<std::string>* names;
    OSErr err = list_folder(s, folder, &names);
    if (err) return err;
    int seen = 0;
    for (const auto& n : *names) {
        std::string p = folder == "/" ? "/" + n : folder + "/" + n;
        struct stat st;
        // Folders and entries that cannot be examined, such as dangling links, take up no number.
        // In a folder holding a, the folder b, and c, index 2 is therefore c. PBGetCatInfo counts
        // differently and includes folders.
        if (stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (++seen == index) {
            *path = p;
            return noErr;
        }
    }
    return fnfErr;
}

template <typename P>
OSErr get_file_info(FilesState& s, P& p, int32_t dirID) {
    std::string path;
    OSErr err;
    // With a positive index the name buffer is output and receives the name found, so it must
    // exist; with zero or a negative index it is input and names the file.
    if (p.ioFDirIndex > 0) {
        if (!p.ioNamePtr) return paramErr;
        std::string folder;
        if ((err = resolve_folder_path(p.ioVRefNum, dirID, &folder))) return err;
        if ((err = indexed_file(s, folder, p.ioFDirIndex, &path))) return err;
        put_name(p.ioNamePtr, leaf_of(path));
    } else if ((err = path_for(p.ioVRefNum, dirID, p.ioNamePtr, &path))) {
        return err;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno_result(errno);
    if (S_ISDIR(st.st_mode)) return fnfErr;
    fill_file_fields(s, p, path, st);
    return noErr;
}

template <typename P>
OSErr set_file_info(P& p, int32_t dirID) {
    std::string path;
    OSErr err = path_for(p.ioVRefNum, dirID, p.ioNamePtr, &path);
    if (err) return err;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno_result(errno);
    if (S_ISDIR(st.st_mode)) return fnfErr;
    if (on_locked_volume(path)) return wPrErr;
    // Only the Finder information is taken from the block; its dates and other fields are not
    // applied.
    files_internal::set_file_info_for(path, p.ioFlFndrInfo);
    return noErr;
}

// ---- volumes ----

bool find_volume(StringPtr name, int16_t vRefNum, bool by_name, VolumeInfo* v) {
    // A name counts only when the caller allows it and it is not empty; otherwise the reference
    // number decides.
    if (by_name && name && name[0]) {
        std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
        return files_internal::volume_by_name(n, v);
    }
    return files_internal::volume_by_ref(vRefNum, v);
}

OSErr volume_info(FilesState& s, VolumeParam& p) {
    VolumeInfo v;
    // A positive index walks the volumes, a negative one looks up by name, falling back to the
    // reference number when the name is empty, and zero uses the reference number alone.
    bool found = p.ioVolIndex > 0 ? files_internal::volume_by_index(p.ioVolIndex, &v)
                                  : find_volume(p.ioNamePtr, p.ioVRefNum, p.ioVolIndex < 0, &v);
    if (!found) return nsvErr;
    put_name(p.ioNamePtr, v.name);
    p.ioVRefNum = v.vRefNum;
    struct statvfs fsv {};
    int64_t total = 0, avail = 0, frsize = 512;
    if (statvfs(v.root.c_str(), &fsv) == 0) {
        frsize = fsv.f_frsize ? int64_t(fsv.f_frsize) : int64_t(fsv.f_bsize);
        if (frsize <= 0) frsize = 512;
        total = int64_t(fsv.f_blocks) * frsize;
        avail = int64_t(fsv.f_bavail) * frsize;
    }
    // Only the reported figures change; writes are not limited by them. The total is raised when
    // needed so that the free space never exceeds it.
    auto it = s.free_bytes.find(v.vRefNum);
    if (it != s.free_bytes.end() && it->second >= 0) {
        avail = it->second;
        total = std::max(total, avail);
    }
    // Block counts are 16-bit, so the block size doubles until the count fits. For 4 GB in blocks
    // of 4096 the doubling stops at 131072, which gives 32768 blocks; at 65536 there would be
    // 65536, one too many. The cap at 2^30 keeps the size within int32_t, and the counts below are
    // then cut to 0xFFFF.
    int64_t block = std::max<int64_t>(frsize, 512);
    while (total / block > 0xFFFF && block < (int64_t(1) << 30)) block *= 2;
    p.ioVAlBlkSiz = int32_t(block);
    p.ioVClpSiz = int32_t(block);
    p.ioVNmAlBlks = uint16_t(std::min<int64_t>(total / block, 0xFFFF));
    p.ioVFrBlk = uint16_t(std::min<int64_t>(avail / block, 0xFFFF));
    uint16_t attr = 0;
    if (v.locked) attr |= kSoftwareLockMask;
    if (access(v.root.c_str(), W_OK) != 0) attr |= kHardwareLockMask;
    p.ioVAtrb = attr;
    struct stat st {};
    // The modification time of the root folder stands in for the creation date, with 0 when it
    // cannot be read.
    p.ioVCrDate = stat(v.root.c_str(), &st) == 0 ? mac_time(st.st_mtim) : 0;
    p.ioVLsBkUp = 0;
    const std::vector<std::string>* names = nullptr;
    uint16_t files = 0;
    // Counts the files directly in the root and not in its subfolders. A root that cannot be
    // listed gives 0 and not an error.
    if (list_folder(s, v.root, &names) == noErr) {
        for (const auto& n : *names) {
            struct stat fst;
            std::string fp = v.root == "/" ? "/" + n : v.root + "/" + n;
            if (stat(fp.c_str(), &fst) == 0 && !S_ISDIR(fst.st_mode) && files < 0xFFFF) ++files;
        }
    }
    p.ioVNmFls = files;
    p.ioVDirSt = 0;
    p.ioVBlLn = 0;
    p.ioAlBlSt = 0;
    p.ioVNxtFNum = 0;
    return noErr;
}

OSErr flush_volume(FilesState& s, StringPtr name, int16_t vRefNum) {
    VolumeInfo v;
    if (!find_volume(name, vRefNum, true, &v)) return nsvErr;
    // Files open for writing are synced first, then the root folder itself, so that names added
    // directly in it reach the disk too.
    for (const auto& f : s.files) {
        if (f.used && f.write && files_internal::volume_of_path(f.path) == v.vRefNum) fsync(f.fd);
    }
    int dfd = open(v.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return noErr;
}

// ---- catalogue ----

OSErr cat_info(FilesState& s, CInfoPBRec& pb) {
    HFileInfo& h = pb.hFileInfo;
    std::string folder;
    OSErr err = resolve_folder_path(h.ioVRefNum, h.ioDirID, &folder);
    if (err) return err;
    int16_t fv;
    int32_t fdir;
    // Turns the block's reference into an actual volume and directory, which serve below to
    // recognise a volume's root and to fill in the parent of a file.
    if ((err = files_internal::concrete_folder(h.ioVRefNum, h.ioDirID, &fv, &fdir))) return err;
    std::string path, name;
    bool give_name = true;
    if (h.ioFDirIndex > 0) {
        const std::vector<std::string>* names;
        if ((err = list_folder(s, folder, &names))) return err;
        if (size_t(h.ioFDirIndex) > names->size()) return fnfErr;
        // Copied out because listing a folder further down may replace the cache that names points
        // into.
        name = (*names)[size_t(h.ioFDirIndex) - 1];
        path = folder == "/" ? "/" + name : folder + "/" + name;
    } else if (h.ioFDirIndex == 0 && h.ioNamePtr && h.ioNamePtr[0]) {
        if ((err = path_for(h.ioVRefNum, h.ioDirID, h.ioNamePtr, &path))) return err;
        name = leaf_of(path);
        // The caller supplied this name, so its buffer is left as it was.
        give_name = false;
    } else {
        path = folder;
        VolumeInfo v;
        // A volume's root answers with the name of the volume, since the last part of its real
        // path need not match it.
        if (fdir == fsRtDirID && files_internal::volume_by_ref(fv, &v))
            name = v.name;
        else
            name = leaf_of(folder);
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno_result(errno);
    if (S_ISDIR(st.st_mode)) {
        DirInfo& d = pb.dirInfo;
        int16_t vol = files_internal::volume_of_path(path);
        int32_t id = files_internal::folder_dir_id(path);
        uint8_t attr = kioFlAttribDirMask;
        if (access(path.c_str(), W_OK) != 0 || on_locked_volume(path))
            attr |= kioFlAttribLockedMask;
        d.ioFRefNum = 0;
        d.ioFlAttrib = SInt8(attr);
        d.ioACUser = 0;
        d.ioDrUsrWds = DInfo{};
        d.ioDrFndrInfo = DXInfo{};
        const std::vector<std::string>* names;
        uint16_t count = 0;
        // Files and folders both count here, the same entries that a positive index walks through,
        // so a caller can run from 1 up to this number.
        if (list_folder(s, path, &names) == noErr)
            count = uint16_t(std::min<size_t>(names->size(), 0xFFFF));
        d.ioDrNmFls = count;
        Dates dt = dates_of(path, st);
        d.ioDrCrDat = dt.created;
        d.ioDrMdDat = dt.modified;
        d.ioDrBkDat = 0;
        // The root of a volume has no folder above it within the volume, so it gets the fixed
        // parent number.
        d.ioDrParID = id == fsRtDirID ? fsRtParID : files_internal::folder_dir_id(parent_of(path));
        d.ioDrDirID = id;
        (void)vol;
    } else {
        fill_file_fields(s, h, path, st);
        h.ioACUser = 0;
        h.ioFlBkDat = 0;
        h.ioFlXFndrInfo = FXInfo{};
        h.ioFlParID = fdir;
        h.ioFlClpSiz = 0;
    }
    if (give_name) put_name(h.ioNamePtr, name);
    return noErr;
}

// ---- default and working directories ----

void default_as_ref(int16_t* ref, int16_t* vol, int32_t* dir) {
    files_internal::get_default_dir(vol, dir);
    *ref = *vol;
    // One reference number has to express both volume and folder: a volume's root is the volume
    // number itself, and any other folder needs a working directory. If none can be opened, the
    // volume number is returned.
    if (*dir != fsRtDirID && files_internal::open_working_dir(*vol, *dir, 0, ref) != noErr)
        *ref = *vol;
}

// Runs `op` (state, path) on the file that the block's name in (ioVRefNum, dirID) names, under
// the lock, and leaves the result in ioResult.
template <typename Op>
OSErr on_named_path(IOParam& p, int32_t dirID, Op op) {
    // The name is resolved and acted on under one hold of the lock, so no other call that takes it
    // comes between. op must use only the helpers that expect the lock to be held.
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    std::string path;
    OSErr err = path_for(p.ioVRefNum, dirID, p.ioNamePtr, &path);
    if (!err) err = op(s, path);
    return finish(&p.ioResult, err);
}

OSErr open_named(IOParam& p, int32_t dirID) {
    int16_t ref = 0;
    OSErr err = on_named_path(p, dirID, [&](FilesState& s, const std::string& path) {
        return open_path(s, path, p.ioPermssn, &ref);
    });
    // Stored on failure too: 0 as a rule, but with opWrErr the number of the path that already
    // writes to the file.
    p.ioRefNum = ref;
    return err;
}

// A parameter block that names the file an FSSpec names.
HParamBlockRec spec_block(const FSSpec* spec) {
    HParamBlockRec pb{};
    // The cast only satisfies the field's type. The block borrows the spec's name, so the spec has
    // to outlive it, and the block must not go to a call that writes a name back.
    pb.fileParam.ioNamePtr = const_cast<StringPtr>(spec->name);
    pb.fileParam.ioVRefNum = spec->vRefNum;
    pb.fileParam.ioDirID = spec->parID;
    return pb;
}

}  // namespace

// ---- parameter-block calls ----

OSErr PBOpen(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    return open_named(pb->ioParam, 0);
}

OSErr PBHOpen(HParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    return open_named(pb->ioParam, pb->fileParam.ioDirID);
}

OSErr PBRead(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->ioParam.ioResult, read_file(s, pb->ioParam));
}

OSErr PBWrite(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->ioParam.ioResult, write_file(s, pb->ioParam));
}

OSErr PBClose(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->ioParam.ioResult, close_file(s, pb->ioParam.ioRefNum));
}

OSErr PBCreate(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    return on_named_path(pb->ioParam, 0, create_path);
}

OSErr PBHCreate(HParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    return on_named_path(pb->ioParam, pb->fileParam.ioDirID, create_path);
}

OSErr PBDelete(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    return on_named_path(pb->ioParam, 0, delete_path);
}

OSErr PBHDelete(HParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    return on_named_path(pb->ioParam, pb->fileParam.ioDirID, delete_path);
}

OSErr PBGetEOF(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    IOParam& p = pb->ioParam;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    OpenFile* f = file_of(s, p.ioRefNum);
    if (!f) return finish(&p.ioResult, rfNumErr);
    int64_t length;
    OSErr err = file_length(*f, &length);
    // Callers with longer files need GetEOF64.
    if (!err && length > 0x7FFFFFFF) err = ioErr;  // too long for the 32-bit length
    p.ioMisc = err ? 0 : int32_t(length);
    return finish(&p.ioResult, err);
}

OSErr PBSetEOF(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->ioParam.ioResult, set_eof(s, pb->ioParam));
}

OSErr PBGetFPos(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    IOParam& p = pb->ioParam;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    OpenFile* f = file_of(s, p.ioRefNum);
    if (!f) return finish(&p.ioResult, rfNumErr);
    p.ioReqCount = 0;
    p.ioActCount = 0;
    p.ioPosMode = fsAtMark;
    p.ioPosOffset = clamp32(f->mark);
    return finish(&p.ioResult, noErr);
}

OSErr PBSetFPos(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    IOParam& p = pb->ioParam;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    OpenFile* f = file_of(s, p.ioRefNum);
    if (!f) return finish(&p.ioResult, rfNumErr);
    int64_t pos, length;
    OSErr err = target_position(*f, p.ioPosMode, p.ioPosOffset, &pos);
    if (!err) err = file_length(*f, &length);
    if (!err) {
        // Past the end the mark stops at the end and the call reports eofErr: 150 in a file of 100
        // gives 100. A position before the start gives posErr and leaves the mark where it was.
        if (pos > length) {
            pos = length;
            err = eofErr;
        }
        f->mark = pos;
    }
    p.ioPosOffset = clamp32(f->mark);
    return finish(&p.ioResult, err);
}

OSErr PBGetFInfo(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    FileParam& p = pb->fileParam;
    OSErr err = get_file_info(s, p, 0);
    if (!err) {
        // The path is worked out again because get_file_info keeps its own. After an indexed call
        // the buffer holds the name just found, so the same lookup serves both cases.
        struct stat st;
        std::string path;
        // The plain call answers the file number in ioFlNum.
        if (p.ioNamePtr && path_for(p.ioVRefNum, 0, p.ioNamePtr, &path) == noErr &&
            stat(path.c_str(), &st) == 0)
            p.ioFlNum = uint32_t(st.st_ino);
    }
    return finish(&p.ioResult, err);
}

OSErr PBHGetFInfo(HParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    HFileParam& p = pb->fileParam;
    return finish(&p.ioResult, get_file_info(s, p, p.ioDirID));
}

OSErr PBSetFInfo(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->fileParam.ioResult, set_file_info(pb->fileParam, 0));
}

OSErr PBHSetFInfo(HParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->fileParam.ioResult, set_file_info(pb->fileParam, pb->fileParam.ioDirID));
}

OSErr PBGetVInfo(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->volumeParam.ioResult, volume_info(s, pb->volumeParam));
}

OSErr PBFlushFile(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    OpenFile* f = file_of(s, pb->ioParam.ioRefNum);
    OSErr err = rfNumErr;
    // A path that cannot write has nothing of its own to flush and succeeds at once.
    if (f) err = (!f->write || fdatasync(f->fd) == 0) ? noErr : ioErr;
    return finish(&pb->ioParam.ioResult, err);
}

OSErr PBFlushVol(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->ioParam.ioResult,
                  flush_volume(s, pb->ioParam.ioNamePtr, pb->ioParam.ioVRefNum));
}

OSErr PBGetCatInfo(CInfoPBPtr pb, Boolean) {
    if (!pb) return paramErr;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return finish(&pb->hFileInfo.ioResult, cat_info(s, *pb));
}

OSErr PBHGetVol(WDPBPtr pb, Boolean) {
    if (!pb) return paramErr;
    int16_t ref, vol;
    int32_t dir;
    default_as_ref(&ref, &vol, &dir);
    VolumeInfo v;
    if (files_internal::volume_by_ref(vol, &v)) put_name(pb->ioNamePtr, v.name);
    // This may be a working directory number, while ioWDVRefNum below is the volume itself. GetVol
    // hands out the first and HGetVol the second.
    pb->ioVRefNum = ref;
    pb->ioWDProcID = 0;
    pb->ioWDVRefNum = vol;
    pb->ioWDDirID = dir;
    return finish(&pb->ioResult, noErr);
}

OSErr PBHSetVol(WDPBPtr pb, Boolean) {
    if (!pb) return paramErr;
    OSErr err;
    VolumeInfo v;
    // A volume name takes precedence and selects that volume's root; the reference number and
    // directory in the block are then ignored.
    if (pb->ioNamePtr && pb->ioNamePtr[0]) {
        err = nsvErr;
        if (find_volume(pb->ioNamePtr, 0, true, &v))
            err = files_internal::set_default_dir(v.vRefNum, fsRtDirID);
    } else {
        err = files_internal::set_default_dir(pb->ioVRefNum, pb->ioWDDirID);
    }
    return finish(&pb->ioResult, err);
}

OSErr PBOpenWD(WDPBPtr pb, Boolean) {
    if (!pb) return paramErr;
    int16_t vol = pb->ioVRefNum;
    int32_t dir = pb->ioWDDirID;
    OSErr err = noErr;
    if (pb->ioNamePtr && pb->ioNamePtr[0]) {
        // A subfolder of (vRefNum, dirID), named by a leaf.
        std::string path;
        err = path_for(vol, dir, pb->ioNamePtr, &path);
        struct stat st;
        if (!err && (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) err = dirNFErr;
        if (!err) err = register_folder(path, &vol, &dir);
    }
    int16_t wd = 0;
    if (!err) err = files_internal::open_working_dir(vol, dir, pb->ioWDProcID, &wd);
    // ioVRefNum is input as well as output, so it is replaced only on success.
    if (!err) pb->ioVRefNum = wd;
    return finish(&pb->ioResult, err);
}

OSErr PBCloseWD(WDPBPtr pb, Boolean) {
    if (!pb) return paramErr;
    return finish(&pb->ioResult, files_internal::close_working_dir(pb->ioVRefNum));
}

OSErr PBGetWDInfo(WDPBPtr pb, Boolean) {
    if (!pb) return paramErr;
    int16_t vol;
    int32_t dir, proc = 0;
    // A number that is no working directory may still be a volume, which answers with its root, or
    // 0, which answers with the default folder; anything else is nsvErr. In these cases the
    // process number is 0.
    if (!files_internal::working_dir_info(pb->ioVRefNum, &vol, &dir, &proc)) {
        VolumeInfo v;
        if (!files_internal::volume_by_ref(pb->ioVRefNum, &v) || pb->ioVRefNum == 0) {
            if (pb->ioVRefNum != 0) return finish(&pb->ioResult, nsvErr);
            files_internal::get_default_dir(&vol, &dir);
        } else {
            vol = v.vRefNum;
            dir = fsRtDirID;
        }
    }
    VolumeInfo v;
    if (files_internal::volume_by_ref(vol, &v)) put_name(pb->ioNamePtr, v.name);
    pb->ioWDVRefNum = vol;
    pb->ioWDDirID = dir;
    pb->ioWDProcID = proc;
    return finish(&pb->ioResult, noErr);
}

// ---- high-level calls ----

OSErr FSOpen(ConstStr255Param fileName, int16_t vRefNum, int16_t* refNum) {
    ParamBlockRec pb{};
    pb.ioParam.ioNamePtr = const_cast<StringPtr>(fileName);
    pb.ioParam.ioVRefNum = vRefNum;
    pb.ioParam.ioPermssn = fsCurPerm;
    OSErr err = PBOpen(&pb);
    // Set on failure too, so after opWrErr the caller holds the number of the path that already
    // writes.
    if (refNum) *refNum = pb.ioParam.ioRefNum;
    return err;
}

OSErr FSRead(int16_t refNum, int32_t* count, void* buffPtr) {
    if (!count) return paramErr;
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = refNum;
    pb.ioParam.ioBuffer = static_cast<Ptr>(buffPtr);
    // The count is both request and answer: it comes back as the bytes really read, and a short
    // read at the end of the file returns eofErr along with them.
    pb.ioParam.ioReqCount = *count;
    pb.ioParam.ioPosMode = fsAtMark;
    OSErr err = PBRead(&pb);
    *count = pb.ioParam.ioActCount;
    return err;
}

OSErr FSWrite(int16_t refNum, int32_t* count, const void* buffPtr) {
    if (!count) return paramErr;
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = refNum;
    pb.ioParam.ioBuffer = static_cast<Ptr>(const_cast<void*>(buffPtr));
    pb.ioParam.ioReqCount = *count;
    pb.ioParam.ioPosMode = fsAtMark;
    OSErr err = PBWrite(&pb);
    *count = pb.ioParam.ioActCount;
    return err;
}

OSErr FSClose(int16_t refNum) {
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = refNum;
    return PBClose(&pb);
}

OSErr GetEOF(int16_t refNum, int32_t* logEOF) {
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = refNum;
    OSErr err = PBGetEOF(&pb);
    if (logEOF) *logEOF = pb.ioParam.ioMisc;
    return err;
}

OSErr SetEOF(int16_t refNum, int32_t logEOF) {
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = refNum;
    pb.ioParam.ioMisc = logEOF;
    return PBSetEOF(&pb);
}

namespace {

// Uses a parameter block only to reach the common transfer code. The explicit offset replaces the
// mark as the start, yet the mark still moves to the end of the transfer, so a later FSRead or
// FSWrite goes on from there.
OSErr transfer_at(int16_t refNum, int64_t offset, int32_t* count, void* buffer, bool write) {
    if (!count) return paramErr;
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = refNum;
    pb.ioParam.ioBuffer = static_cast<Ptr>(buffer);
    pb.ioParam.ioReqCount = *count;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    OSErr err = write ? write_file(s, pb.ioParam, &offset) : read_file(s, pb.ioParam, &offset);
    *count = pb.ioParam.ioActCount;
    return err;
}

}  // namespace

OSErr FSReadAt(int16_t refNum, int64_t offset, int32_t* count, void* buffer) {
    return transfer_at(refNum, offset, count, buffer, false);
}

OSErr FSWriteAt(int16_t refNum, int64_t offset, int32_t* count, const void* buffer) {
    return transfer_at(refNum, offset, count, const_cast<void*>(buffer), true);
}

OSErr GetEOF64(int16_t refNum, int64_t* length) {
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    OpenFile* f = file_of(s, refNum);
    if (!f) return rfNumErr;
    int64_t n = 0;
    OSErr err = file_length(*f, &n);
    // Zero when the length cannot be read; with a bad reference number the caller's variable is
    // not touched.
    if (length) *length = err ? 0 : n;
    return err;
}

OSErr SetEOF64(int16_t refNum, int64_t length) {
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return set_length(s, refNum, length);
}

const uint8_t* FSMapFile(int16_t refNum, int64_t length) {
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    OpenFile* f = file_of(s, refNum);
    int64_t now = 0;
    // Past the file's end a view would fault.
    if (!f || length <= 0 || file_length(*f, &now) != noErr || length > now) return nullptr;
    // The view is shared with the file, so later writes show through it, and it stays valid after
    // the file is closed. The file must not become shorter than the view while it is in use, and
    // FSUnmapFile needs the same length.
    void* view = mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, f->fd, 0);
    return view == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(view);
}

void FSUnmapFile(const uint8_t* view, int64_t length) {
    if (view && length > 0) munmap(const_cast<uint8_t*>(view), size_t(length));
}

OSErr SetFPos(int16_t refNum, int16_t posMode, int32_t posOff) {
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = refNum;
    pb.ioParam.ioPosMode = posMode;
    pb.ioParam.ioPosOffset = posOff;
    return PBSetFPos(&pb);
}

OSErr GetFPos(int16_t refNum, int32_t* filePos) {
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = refNum;
    OSErr err = PBGetFPos(&pb);
    if (filePos) *filePos = pb.ioParam.ioPosOffset;
    return err;
}

OSErr Create(ConstStr255Param fileName, int16_t vRefNum, OSType creator, OSType fileType) {
    ParamBlockRec pb{};
    pb.fileParam.ioNamePtr = const_cast<StringPtr>(fileName);
    pb.fileParam.ioVRefNum = vRefNum;
    OSErr err = PBCreate(&pb);
    if (err) return err;
    // Reading the information back first keeps the Finder flags the file already answers with;
    // only type and creator are replaced. The steps take the lock separately, and a failure here
    // or later leaves the new file in place.
    if ((err = PBGetFInfo(&pb))) return err;
    pb.fileParam.ioFlFndrInfo.fdType = fileType;
    pb.fileParam.ioFlFndrInfo.fdCreator = creator;
    return PBSetFInfo(&pb);
}

OSErr FSDelete(ConstStr255Param fileName, int16_t vRefNum) {
    ParamBlockRec pb{};
    pb.ioParam.ioNamePtr = const_cast<StringPtr>(fileName);
    pb.ioParam.ioVRefNum = vRefNum;
    return PBDelete(&pb);
}

namespace {
// A rename; `over` replaces a file of the new name in one step (its info moves along).
OSErr rename_file(ConstStr255Param oldName, int16_t vRefNum, ConstStr255Param newName, bool over) {
    std::string from, to;
    OSErr err = path_for(vRefNum, 0, oldName, &from);
    if (!err) err = path_for(vRefNum, 0, newName, &to);
    if (err) return err;
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // The target's volume matters only when something there may be replaced.
    if (on_locked_volume(from) || (over && on_locked_volume(to))) return wPrErr;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return errno_result(errno);
    if (!over && lstat(to.c_str(), &st) == 0) return dupFNErr;
    // Errors found so far are still reported after a simulated crash; only the change on disk is
    // left out.
    if (s.crashed) return noErr;
    FInfo info{};
    // Read before the rename, because afterwards nothing is left at the old path to work the type
    // out from.
    if (over) info = files_internal::file_info_for(from);
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_result(errno);
    files_internal::forget_file_info(from);
    if (over) files_internal::set_file_info_for(to, info);
    forget_listing(s);
    return noErr;
}
}  // namespace

OSErr Rename(ConstStr255Param oldName, int16_t vRefNum, ConstStr255Param newName) {
    return rename_file(oldName, vRefNum, newName, false);
}

OSErr RenameOver(ConstStr255Param oldName, int16_t vRefNum, ConstStr255Param newName) {
    return rename_file(oldName, vRefNum, newName, true);
}

OSErr GetFInfo(ConstStr255Param fileName, int16_t vRefNum, FInfo* fndrInfo) {
    ParamBlockRec pb{};
    pb.fileParam.ioNamePtr = const_cast<StringPtr>(fileName);
    pb.fileParam.ioVRefNum = vRefNum;
    OSErr err = PBGetFInfo(&pb);
    if (!err && fndrInfo) *fndrInfo = pb.fileParam.ioFlFndrInfo;
    return err;
}

OSErr SetFInfo(ConstStr255Param fileName, int16_t vRefNum, const FInfo* fndrInfo) {
    if (!fndrInfo) return paramErr;
    ParamBlockRec pb{};
    pb.fileParam.ioNamePtr = const_cast<StringPtr>(fileName);
    pb.fileParam.ioVRefNum = vRefNum;
    pb.fileParam.ioFlFndrInfo = *fndrInfo;
    return PBSetFInfo(&pb);
}

OSErr GetVol(StringPtr volName, int16_t* vRefNum) {
    WDPBRec pb{};
    pb.ioNamePtr = volName;
    OSErr err = PBHGetVol(&pb);
    if (vRefNum) *vRefNum = pb.ioVRefNum;
    return err;
}

OSErr SetVol(ConstStr255Param volName, int16_t vRefNum) {
    WDPBRec pb{};
    pb.ioNamePtr = const_cast<StringPtr>(volName);
    pb.ioVRefNum = vRefNum;
    pb.ioWDDirID = 0;
    return PBHSetVol(&pb);
}

OSErr HGetVol(StringPtr volName, int16_t* vRefNum, int32_t* dirID) {
    WDPBRec pb{};
    pb.ioNamePtr = volName;
    OSErr err = PBHGetVol(&pb);
    if (vRefNum) *vRefNum = pb.ioWDVRefNum;
    if (dirID) *dirID = pb.ioWDDirID;
    return err;
}

OSErr HSetVol(ConstStr255Param volName, int16_t vRefNum, int32_t dirID) {
    WDPBRec pb{};
    pb.ioNamePtr = const_cast<StringPtr>(volName);
    pb.ioVRefNum = vRefNum;
    pb.ioWDDirID = dirID;
    return PBHSetVol(&pb);
}

OSErr FlushVol(ConstStr255Param volName, int16_t vRefNum) {
    ParamBlockRec pb{};
    pb.ioParam.ioNamePtr = const_cast<StringPtr>(volName);
    pb.ioParam.ioVRefNum = vRefNum;
    return PBFlushVol(&pb);
}

OSErr OpenWD(int16_t vRefNum, int32_t dirID, int32_t procID, int16_t* wdRefNum) {
    WDPBRec pb{};
    pb.ioVRefNum = vRefNum;
    pb.ioWDDirID = dirID;
    pb.ioWDProcID = procID;
    OSErr err = PBOpenWD(&pb);
    if (!err && wdRefNum) *wdRefNum = pb.ioVRefNum;
    return err;
}

OSErr CloseWD(int16_t wdRefNum) {
    WDPBRec pb{};
    pb.ioVRefNum = wdRefNum;
    return PBCloseWD(&pb);
}

OSErr GetWDInfo(int16_t wdRefNum, int16_t* vRefNum, int32_t* dirID, int32_t* procID) {
    WDPBRec pb{};
    pb.ioVRefNum = wdRefNum;
    OSErr err = PBGetWDInfo(&pb);
    if (!err) {
        if (vRefNum) *vRefNum = pb.ioWDVRefNum;
        if (dirID) *dirID = pb.ioWDDirID;
        if (procID) *procID = pb.ioWDProcID;
    }
    return err;
}

// ---- FSSpec calls ----

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec* spec) {
    if (!spec) return paramErr;
    std::string leaf;
    // Checked before the spec is touched, so a bad name leaves it unchanged. The limit of 63 is
    // what fits in its name field after the length byte.
    if (!valid_leaf_name(fileName, &leaf) || leaf.size() > 63) return bdNamErr;
    int16_t v;
    int32_t d;
    OSErr err = files_internal::concrete_folder(vRefNum, dirID, &v, &d);
    if (err) return err;
    // The spec stores the actual volume and directory, so it goes on meaning the same place when
    // the default folder changes.
    spec->vRefNum = v;
    spec->parID = d;
    // Clears the bytes behind the name, so nothing of an earlier, longer name stays in the field.
    std::memset(spec->name, 0, sizeof spec->name);
    spec->name[0] = uint8_t(leaf.size());
    std::memcpy(spec->name + 1, leaf.data(), leaf.size());
    std::string path;
    if ((err = resolve_file_path_err(v, d, spec->name, &path))) return err;
    struct stat st;
    // The spec is complete by now, so fnfErr still leaves one that can be passed to FSpCreate for
    // a new file.
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? OSErr(fnfErr) : errno_result(errno);
    return noErr;
}

OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, int16_t* refNum) {
    if (!spec) return paramErr;
    HParamBlockRec pb = spec_block(spec);
    pb.ioParam.ioPermssn = permission;
    OSErr err = PBHOpen(&pb);
    if (refNum) *refNum = pb.ioParam.ioRefNum;
    return err;
}

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, int16_t) {
    if (!spec) return paramErr;
    HParamBlockRec pb = spec_block(spec);
    OSErr err = PBHCreate(&pb);
    if (err) return err;
    // As in Create, the existing information is read first so that the flags survive when type and
    // creator are replaced.
    if ((err = PBHGetFInfo(&pb))) return err;
    pb.fileParam.ioDirID = spec->parID;
    pb.fileParam.ioFlFndrInfo.fdType = fileType;
    pb.fileParam.ioFlFndrInfo.fdCreator = creator;
    return PBHSetFInfo(&pb);
}

OSErr FSpDelete(const FSSpec* spec) {
    if (!spec) return paramErr;
    HParamBlockRec pb = spec_block(spec);
    return PBHDelete(&pb);
}

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo) {
    if (!spec) return paramErr;
    HParamBlockRec pb = spec_block(spec);
    OSErr err = PBHGetFInfo(&pb);
    if (!err && fndrInfo) *fndrInfo = pb.fileParam.ioFlFndrInfo;
    return err;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo) {
    if (!spec || !fndrInfo) return paramErr;
    HParamBlockRec pb = spec_block(spec);
    pb.fileParam.ioFlFndrInfo = *fndrInfo;
    return PBHSetFInfo(&pb);
}

// The path as it was when the file was opened; empty for a number that is not open.
std::string open_file_path(int16_t refNum) {
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    OpenFile* f = file_of(s, refNum);
    return f ? f->path : std::string();
}

// Closes all open files and returns the settings and fault hooks to their initial values. Every
// reference number handed out before becomes invalid.
void ResetFileManager() {
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto& f : s.files)
        if (f.used) close(f.fd);
    s.files.clear();
    s.open_limit = kDefaultOpenLimit;
    s.write_failures = 0;
    s.write_failure_bytes = 0;
    s.grow_failures = 0;
    s.writes_made = 0;
    s.crash_at = 0;
    s.crash_bytes = 0;
    s.crashed = false;
    s.fail_at = 0;
    s.fail_at_bytes = 0;
    s.free_bytes.clear();
    forget_listing(s);
    files_internal::forget_all_file_info();
}

namespace files_internal {

// Lets writers outside the file calls share the same numbering and faults. It takes the lock
// itself, so it must not be called while the lock is held.
write_fault next_write(int64_t want) {
    FilesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return decide_write(s, want);
}

}  // namespace files_internal

namespace files_test {

void fail_next_writes(int count, int32_t bytes_before_failure) {
    std::lock_guard<std::mutex> g(state().lock);
    state().write_failures = count;
    state().write_failure_bytes = bytes_before_failure;
}

void crash_at_write(int64_t k, int32_t torn_bytes) {
    std::lock_guard<std::mutex> g(state().lock);
    // k counts from now and is stored as an absolute number: after 5 writes, k = 2 crashes write
    // 7. Zero or less plans no crash, and each call also ends a crash already in effect.
    state().crash_at = k > 0 ? state().writes_made + k : 0;
    state().crash_bytes = torn_bytes;
    state().crashed = false;
}

void fail_write_at(int64_t k, int32_t bytes) {
    std::lock_guard<std::mutex> g(state().lock);
    // Relative to the writes made so far, in the same way as the crash; zero or less cancels a
    // planned failure.
    state().fail_at = k > 0 ? state().writes_made + k : 0;
    state().fail_at_bytes = bytes;
}

int64_t writes_made() {
    std::lock_guard<std::mutex> g(state().lock);
    // Includes writes that failed or that were swallowed after a crash, so a test can run once,
    // read this number and then fail each write in turn.
    return state().writes_made;
}

void fail_next_grows(int count) {
    std::lock_guard<std::mutex> g(state().lock);
    state().grow_failures = count;
}

void set_volume_free_bytes(int16_t vRefNum, int64_t bytes) {
    std::lock_guard<std::mutex> g(state().lock);
    // A negative figure brings back the real free space.
    state().free_bytes[vRefNum] = bytes;
}

void set_open_file_limit(int limit) {
    std::lock_guard<std::mutex> g(state().lock);
    // Files already open stay open under a lower limit; it only affects later opens.
    state().open_limit = limit > 0 ? limit : kDefaultOpenLimit;
}

}  // namespace files_test
