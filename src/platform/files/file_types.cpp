/*
 * Works out a file's type and creator from what was set this session, its extension, an extended
 * attribute and finally its contents. The program hands over the type table first; until then no
 * name yields a type. Table, creator and session entries share one mutex, and type_for_name_locked
 * expects it held. Setting a type also writes the attribute, but only for names the table cannot
 * type, since lookup tries the name before the attribute.
 */
#include "platform/files/file_types.h"

#include <strings.h>
#include <sys/xattr.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/files/file_contents.h"
#include "platform/files/file_info.h"

namespace {

constexpr const char* kTypeAttribute = "user.tessaro.type";

struct TypesState {
    std::mutex lock;
    std::vector<FileTypeRow> rows;
    OSType creator = 0;
    std::map<std::string, FInfo> set_this_session;  // by real path
};

TypesState& state() {
    static TypesState s;
    return s;
}

std::string row_extension(const FileTypeRow& r) {
    // A three-character extension fills the array with no NUL after it, so the length is bounded
    // by the array's size.
    size_t n = 0;
    while (n < sizeof r.extension && r.extension[n]) ++n;
    return std::string(r.extension, n);
}

// The dot must come after the leaf's first character and before its last: "a.tar.gz" gives "gz",
// while ".profile", "a." and "/x.d/file" give nothing.
std::string extension_of(const std::string& name) {
    size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= start || dot + 1 >= name.size()) return {};
    return name.substr(dot + 1);
}

// The other common extensions of three picture kinds, and the table's extension each stands for.
struct extension_alias {
    const char* alias;
    const char* extension;
};
constexpr extension_alias kAliases[] = {{"tiff", "TIF"}, {"jpeg", "JPG"}, {"jpe", "JPG"}, {"pict", "PCT"}};

// An alias is swapped for the table's spelling first, so "photo.jpeg" is looked up as JPG. The
// first row with a matching extension wins.
OSType type_for_name_locked(TypesState& s, const std::string& name) {
    std::string ext = extension_of(name);
    if (ext.empty()) return 0;
    for (const extension_alias& a : kAliases)
        if (strcasecmp(ext.c_str(), a.alias) == 0) ext = a.extension;
    for (const auto& r : s.rows) {
        std::string re = row_extension(r);
        if (!re.empty() && strcasecmp(re.c_str(), ext.c_str()) == 0) return r.type;
    }
    return 0;
}

// Anything but exactly four bytes counts as no type. A longer value does not fit the buffer and
// makes getxattr fail.
OSType stored_type(const std::string& path) {
    uint8_t buf[4];
    ssize_t n = getxattr(path.c_str(), kTypeAttribute, buf, sizeof buf);
    return n == 4 ? be::get32(buf) : 0;
}

}  // namespace

// Null rows leave the table empty. Replacing it invalidates the pointers FileTypeTableRow gave
// out.
void SetFileTypeTable(const FileTypeRow* rows, size_t count, OSType creator) {
    TypesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.rows.clear();
    for (size_t i = 0; rows && i < count && rows[i].type != 0; ++i) s.rows.push_back(rows[i]);
    s.creator = creator;
}

size_t FileTypeTableSize() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().rows.size();
}

// The pointer leads into the table itself and is used after the lock is released, so it lasts only
// until the next SetFileTypeTable.
const FileTypeRow* FileTypeTableRow(size_t index) {
    std::lock_guard<std::mutex> g(state().lock);
    return index < state().rows.size() ? &state().rows[index] : nullptr;
}

OSType file_type_for_name(const std::string& name) {
    std::lock_guard<std::mutex> g(state().lock);
    return type_for_name_locked(state(), name);
}

std::string extension_for_file_type(OSType type) {
    std::lock_guard<std::mutex> g(state().lock);
    for (const auto& r : state().rows)
        if (r.type == type) return row_extension(r);
    return {};
}

// The table's spelling comes first: a type listed as JPG gives "JPG", "jpeg", "jpe". The lookup
// takes the lock itself, so it must not be held here.
std::vector<std::string> extensions_for_file_type(OSType type) {
    std::vector<std::string> all;
    std::string ext = extension_for_file_type(type);
    if (ext.empty()) return all;
    all.push_back(ext);
    for (const extension_alias& a : kAliases)
        if (strcasecmp(ext.c_str(), a.extension) == 0) all.push_back(a.alias);
    return all;
}

namespace files_internal {

FInfo file_info_for(const std::string& path) {
    TypesState& s = state();
    FInfo info{};
    OSType creator = 0;
    {
        std::lock_guard<std::mutex> g(s.lock);
        auto it = s.set_this_session.find(path);
        if (it != s.set_this_session.end()) return it->second;
        info.fdType = type_for_name_locked(s, path);
        creator = s.creator;
    }
    if (info.fdType == 0) info.fdType = stored_type(path);
    if (info.fdType == 0) info.fdType = file_type_from_contents(path);
    // A file of unknown type gets no creator either.
    if (info.fdType != 0) info.fdCreator = creator;
    return info;
}

void set_file_info_for(const std::string& path, const FInfo& info) {
    TypesState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.set_this_session[path] = info;
    // A type of 0 is kept for the session but not written to the file.
    if (type_for_name_locked(s, path) == 0 && info.fdType != 0) {
        uint8_t buf[4];
        be::put32(buf, info.fdType);
        setxattr(path.c_str(), kTypeAttribute, buf, sizeof buf, 0);  // not kept where unsupported
    }
}

// Only the session entry goes; a type kept in the attribute stays with the file.
void forget_file_info(const std::string& path) {
    std::lock_guard<std::mutex> g(state().lock);
    state().set_this_session.erase(path);
}

void forget_all_file_info() {
    std::lock_guard<std::mutex> g(state().lock);
    state().set_this_session.clear();
}

}  // namespace files_internal
