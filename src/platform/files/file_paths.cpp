/*
 * Translates between pairs of volume reference and directory id and real folders, in both
 * directions. A pair is first reduced to a concrete volume and id, then to a path; a path is
 * cleaned, matched against the volume roots and given an id when it has none. The shared state is
 * one record behind one mutex, filled with the usual folders on first use: the public functions
 * that touch it take the lock, and helpers ending in _locked expect it held. Ids and
 * working-directory references live in memory only, and setting the program folders drops them.
 */
#include "platform/files/file_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/files/file_volumes.h"

namespace fs = std::filesystem;

namespace {

struct WorkingDir {
    int16_t ref;
    int16_t vRefNum;
    int32_t dirID;
    int32_t procID;
};

// References run upward from here, at most 4000 of them, so the last possible one is -28001. That
// keeps them apart from the volume references -1 to -4 and from 0, and one int16_t can carry
// either kind.
constexpr int16_t kFirstWorkingDir = -32000;
constexpr size_t kMaxWorkingDirs = 4000;
// Above 0, fsRtParID and fsRtDirID, so an id given to a folder is never mistaken for one of the
// special values.
constexpr int32_t kFirstDirID = 16;

struct PathsState {
    std::mutex lock;
    // While false, the other fields may be empty or left over; ready_state() refills them before
    // they are used.
    bool ready = false;
    std::string home, application, cache;
    // This map and the next are inverses: both are written together in folder_id_locked and
    // cleared together.
    std::map<std::string, int32_t> ids;      // folder -> directory id
    std::map<int32_t, std::string> folders;  // directory id -> folder
    int32_t next_id = kFirstDirID;
    std::vector<WorkingDir> wds;
    int16_t default_vol = kHomeVRefNum;
    int32_t default_dir = fsRtDirID;
};

PathsState& state() {
    static PathsState s;
    return s;
}

// A clean absolute form of a folder path, symbolic links resolved where the folder exists.
std::string clean_path(const std::string& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(p), ec);
    if (ec) abs = fs::path(p);
    // Links are resolved in the leading part that exists and the rest is appended, so a folder not
    // made yet still gets a usable form: with /a/link pointing to /b, /a/link/new becomes /b/new.
    fs::path canon = fs::weakly_canonical(abs, ec);
    // Either form may end in a slash, which is cut below so that "/a/b/" and "/a/b" become one map
    // key. A lone "/" is kept.
    std::string s = (ec ? abs.lexically_normal() : canon.lexically_normal()).string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? std::string("/") : s;
}

// A variable set to nothing counts as unset, so callers need only test for an empty string.
std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string user_home() {
    std::string h = env_or_empty("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

std::string executable_folder() {
    std::error_code ec;
    // On Linux this link names the running binary. If it cannot be read, the current folder stands
    // in.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

void make_folder(const std::string& p) {
    std::error_code ec;
    fs::create_directories(p, ec);  // a folder we cannot make shows up later as fnfErr
}

// The caller holds the lock. Only the home and cache folders are ever made; the application folder
// is taken as given.
void set_folders_locked(PathsState& s, const std::string& home, const std::string& app,
                        const std::string& cache, bool create) {
    if (create) {
        make_folder(home);
        make_folder(cache);
    }
    s.home = clean_path(home);
    s.application = clean_path(app);
    s.cache = clean_path(cache);
    s.ids.clear();
    s.folders.clear();
    // Numbering starts over, so an id from before this call may later name a different folder.
    // Callers must not carry ids across it.
    s.next_id = kFirstDirID;
    s.wds.clear();
    s.default_vol = kHomeVRefNum;
    s.default_dir = fsRtDirID;
    s.ready = true;
}

// Reads the environment and no shared state, so it may run with the lock held, as in
// ready_state(), or without it, as in SetDefaultProgramFolders().
void default_folders(std::string* home, std::string* app, std::string* cache) {
    std::string data = env_or_empty("XDG_DATA_HOME");
    if (data.empty()) data = user_home() + "/.local/share";
    std::string cach = env_or_empty("XDG_CACHE_HOME");
    if (cach.empty()) cach = user_home() + "/.cache";
    std::string res = env_or_empty("TESSARO_RESOURCE_DIR");
    *home = data + "/tessaro";
    *app = res.empty() ? executable_folder() : res;
    *cache = cach + "/tessaro";
}

// The caller must hold the lock, since the first use writes the whole record. It calls
// set_folders_locked directly because SetProgramFolders would take the same non-recursive mutex
// again and hang.
PathsState& ready_state() {
    PathsState& s = state();
    if (!s.ready) {
        std::string h, a, c;
        default_folders(&h, &a, &c);
        set_folders_locked(s, h, a, c, false);
    }
    return s;
}

// Both paths must be in clean form. The character after the prefix has to be a slash, or /a/bc
// would count as lying under /a/b. The root "/" is answered first because it already ends in that
// slash.
bool under(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// root points into the shared state instead of copying it, so a Vol may be used only while the
// lock is held.
struct Vol {
    int16_t ref;
    const char* name;
    const std::string* root;
    bool locked;
};

// The order here is the order volume_by_index counts in. kSlash is static so that the pointer to
// it outlives the call.
std::vector<Vol> volumes(PathsState& s) {
    static const std::string kSlash = "/";
    return {{kHomeVRefNum, "Tessaro", &s.home, false},
            {kApplicationVRefNum, "Application", &s.application, true},
            {kCacheVRefNum, "Cache", &s.cache, false},
            {kRootVRefNum, "Computer", &kSlash, false}};
}

// The pointer goes stale as soon as wds grows or shrinks, so use it under the same lock and before
// any change to the list.
const WorkingDir* find_wd(PathsState& s, int16_t ref) {
    for (const auto& w : s.wds)
        if (w.ref == ref) return &w;
    return nullptr;
}

// A null out makes this a plain test of whether ref names a volume.
bool fill_volume(PathsState& s, int16_t ref, files_internal::VolumeInfo* out) {
    for (const auto& v : volumes(s)) {
        if (v.ref != ref) continue;
        if (out) {
            out->vRefNum = v.ref;
            out->name = v.name;
            out->root = *v.root;
            out->locked = v.locked;
        }
        return true;
    }
    return false;
}

// The volume a ref stands for: a volume, a working directory's volume, or the default's.
bool volume_of_ref_locked(PathsState& s, int16_t ref, int16_t* vol) {
    if (ref == 0) {
        *vol = s.default_vol;
        return true;
    }
    if (const WorkingDir* w = find_wd(s, ref)) {
        *vol = w->vRefNum;
        return true;
    }
    if (fill_volume(s, ref, nullptr)) {
        *vol = ref;
        return true;
    }
    return false;
}

// The longest matching root wins: with home /d/t and application /d, the path /d/t/x lies under
// both and goes to home. Roots of equal length go to the volume listed first.
int16_t volume_of_path_locked(PathsState& s, const std::string& path) {
    int16_t best = kRootVRefNum;
    size_t best_len = 0;
    for (const auto& v : volumes(s)) {
        // "Computer" holds every absolute path, so it serves as the starting answer instead of
        // competing.
        if (v.ref == kRootVRefNum) continue;
        if (under(path, *v.root) && v.root->size() > best_len) {
            best = v.ref;
            best_len = v.root->size();
        }
    }
    return best;
}

// Expects a clean path, as ids are looked up by exact string. Every volume root answers 2, so an
// id means a folder only together with its volume. The first other folder gets 16, the next 17,
// and a folder seen before gets its old id back.
int32_t folder_id_locked(PathsState& s, const std::string& folder) {
    for (const auto& v : volumes(s))
        if (*v.root == folder) return fsRtDirID;
    auto it = s.ids.find(folder);
    if (it != s.ids.end()) return it->second;
    int32_t id = s.next_id++;
    s.ids[folder] = id;
    s.folders[id] = folder;
    return id;
}

// Reduces a pair to one without 0 or a working-directory reference in it. An unknown vRefNum fails
// first, whatever dirID says. Outputs are written only on success.
OSErr concrete_locked(PathsState& s, int16_t vRefNum, int32_t dirID, int16_t* ov, int32_t* od) {
    int16_t vol = 0;
    if (!volume_of_ref_locked(s, vRefNum, &vol)) return nsvErr;
    if (dirID == 0) {
        // With no directory given, vRefNum alone decides: 0 means the default pair, a working
        // directory its own pair, and a volume its root.
        if (vRefNum == 0) {
            *ov = s.default_vol;
            *od = s.default_dir;
        } else if (const WorkingDir* w = find_wd(s, vRefNum)) {
            *ov = w->vRefNum;
            *od = w->dirID;
        } else {
            *ov = vol;
            *od = fsRtDirID;
        }
        return noErr;
    }
    // The root id means the root of the volume even when vRefNum is a working directory; that
    // directory's folder is not used.
    if (dirID == fsRtDirID) {
        *ov = vol;
        *od = fsRtDirID;
        return noErr;
    }
    // An issued id settles the folder by itself, and the volume is worked out again from its path.
    // If 17 is /srv/x, outside the three program folders, then (-1, 17) comes out as (-4, 17).
    auto it = s.folders.find(dirID);
    if (it == s.folders.end()) return dirNFErr;
    *ov = volume_of_path_locked(s, it->second);
    *od = dirID;
    return noErr;
}

OSErr folder_path_locked(PathsState& s, int16_t vRefNum, int32_t dirID, std::string* path) {
    int16_t v;
    int32_t d;
    OSErr err = concrete_locked(s, vRefNum, dirID, &v, &d);
    if (err) return err;
    // Roots are not in the folders map, so their path comes from the volume table. Any other id
    // was just found there by concrete_locked, so the lookup below cannot insert an empty entry.
    if (d == fsRtDirID) {
        files_internal::VolumeInfo info;
        fill_volume(s, v, &info);
        *path = info.root;
    } else {
        *path = s.folders[d];
    }
    return noErr;
}

}  // namespace

void SetProgramFolders(const std::string& home, const std::string& application,
                       const std::string& cache) {
    PathsState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    set_folders_locked(s, home, application, cache, true);
}

void ForgetProgramFolders() {
    std::lock_guard<std::mutex> g(state().lock);
    // Only the flag changes here. Old ids and working directories are cleared when the next call
    // goes through ready_state().
    state().ready = false;
}

void SetDefaultProgramFolders() {
    std::string h, a, c;
    default_folders(&h, &a, &c);
    // Takes the lock itself, so it must not be held here.
    SetProgramFolders(h, a, c);
}

std::string HomeFolderPath() {
    std::lock_guard<std::mutex> g(state().lock);
    // The returned string is copied before the guard lets go, so a later change of folders cannot
    // touch it.
    return ready_state().home;
}

std::string ApplicationFolderPath() {
    std::lock_guard<std::mutex> g(state().lock);
    return ready_state().application;
}

std::string CacheFolderPath() {
    std::lock_guard<std::mutex> g(state().lock);
    return ready_state().cache;
}

// The first byte is the length. A leading colon is cut before the other tests, so ":ab" gives "ab"
// while ":", ":.." and "::a" are refused.
bool valid_leaf_name(ConstStr255Param name, std::string* leaf) {
    if (!name || name[0] == 0) return false;
    std::string s(reinterpret_cast<const char*>(name + 1), name[0]);
    if (s[0] == ':') s.erase(0, 1);
    if (s.empty() || s == "." || s == "..") return false;
    for (char c : s)
        if (c == '/' || c == ':' || c == '\0') return false;
    if (leaf) *leaf = s;
    return true;
}

// The name is judged before the folder, so a bad name on an unknown volume answers bdNamErr.
// Whether the file exists is not checked.
OSErr resolve_file_path_err(int16_t vRefNum, int32_t dirID, ConstStr255Param name,
                            std::string* path) {
    std::string leaf;
    if (!valid_leaf_name(name, &leaf)) return bdNamErr;
    std::string folder;
    OSErr err = resolve_folder_path(vRefNum, dirID, &folder);
    if (err) return err;
    // The root already ends in a slash; joining it like other folders would give "//leaf".
    if (path) *path = folder == "/" ? "/" + leaf : folder + "/" + leaf;
    return noErr;
}

bool resolve_file_path(int16_t vRefNum, int32_t dirID, ConstStr255Param name, std::string* path) {
    return resolve_file_path_err(vRefNum, dirID, name, path) == noErr;
}

OSErr resolve_folder_path(int16_t vRefNum, int32_t dirID, std::string* path) {
    std::lock_guard<std::mutex> g(state().lock);
    std::string p;
    OSErr err = folder_path_locked(ready_state(), vRefNum, dirID, &p);
    if (!err && path) *path = p;
    return err;
}

OSErr register_folder(const std::string& folder, int16_t* vRefNum, int32_t* dirID) {
    if (folder.empty()) return bdNamErr;
    struct stat st;
    // stat follows links, so a link to a folder is accepted. clean_path then resolves it, and link
    // and target share one id.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
    std::string clean = clean_path(folder);
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    if (vRefNum) *vRefNum = volume_of_path_locked(s, clean);
    int32_t id = folder_id_locked(s, clean);
    if (dirID) *dirID = id;
    return noErr;
}

OSErr path_to_fsspec(const std::string& path, FSSpec* spec) {
    if (path.empty() || !spec) return bdNamErr;
    fs::path p(path);
    std::string leaf = p.filename().string();
    // A path ending in a slash has an empty leaf. The 63-byte limit is what a Str63 holds after
    // its length byte, and it also keeps the copy below inside name.
    if (leaf.empty() || leaf.size() > 63) return bdNamErr;
    unsigned char name[256];
    name[0] = uint8_t(leaf.size());
    std::memcpy(name + 1, leaf.data(), leaf.size());
    // valid_leaf_name accepts one leading colon and drops it. Kept in the spec, the name ":a"
    // would later resolve to the file "a", so it is refused here.
    if (!valid_leaf_name(name, nullptr) || leaf[0] == ':') return bdNamErr;
    std::string parent = p.parent_path().string();
    // A bare file name has no parent part and is taken from the current folder.
    if (parent.empty()) parent = ".";
    int16_t v;
    int32_t d;
    OSErr err = register_folder(parent, &v, &d);
    if (err) return err;
    spec->vRefNum = v;
    spec->parID = d;
    std::memset(spec->name, 0, sizeof spec->name);
    std::memcpy(spec->name, name, leaf.size() + 1);
    return noErr;
}

namespace files_internal {

bool volume_by_ref(int16_t vRefNum, VolumeInfo* out) {
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    int16_t vol;
    return volume_of_ref_locked(s, vRefNum, &vol) && fill_volume(s, vol, out);
}

bool volume_by_name(const std::string& name, VolumeInfo* out) {
    // Without a colon, find gives npos and the whole name is kept. ":abc" leaves nothing and
    // fails.
    std::string n = name.substr(0, name.find(':'));
    if (n.empty()) return false;
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    for (const auto& v : volumes(s))
        if (strcasecmp(v.name, n.c_str()) == 0) return fill_volume(s, v.ref, out);
    return false;
}

bool volume_by_index(int index, VolumeInfo* out) {
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    auto vols = volumes(s);
    if (index < 1 || size_t(index) > vols.size()) return false;
    return fill_volume(s, vols[size_t(index) - 1].ref, out);
}

int16_t volume_of_path(const std::string& path) {
    // Cleaning reads the disk, so it is done before the lock is taken.
    std::string clean = clean_path(path);
    std::lock_guard<std::mutex> g(state().lock);
    return volume_of_path_locked(ready_state(), clean);
}

// Unlike register_folder, this does not check that the folder exists; any path given here gets an
// id.
int32_t folder_dir_id(const std::string& folder) {
    std::string clean = clean_path(folder);
    std::lock_guard<std::mutex> g(state().lock);
    return folder_id_locked(ready_state(), clean);
}

void get_default_dir(int16_t* vRefNum, int32_t* dirID) {
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    *vRefNum = s.default_vol;
    *dirID = s.default_dir;
}

// The reduced pair is stored, not the caller's, so closing a working directory later does not
// disturb the default. On an error the old default stays.
OSErr set_default_dir(int16_t vRefNum, int32_t dirID) {
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    int16_t v;
    int32_t d;
    OSErr err = concrete_locked(s, vRefNum, dirID, &v, &d);
    if (err) return err;
    s.default_vol = v;
    s.default_dir = d;
    return noErr;
}

OSErr open_working_dir(int16_t vRefNum, int32_t dirID, int32_t procID, int16_t* wdRefNum) {
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    int16_t v;
    int32_t d;
    OSErr err = concrete_locked(s, vRefNum, dirID, &v, &d);
    if (err) return err;
    // The comparison uses the reduced pair, so different ways of naming one folder find the same
    // entry. procID must match too.
    for (const auto& w : s.wds) {
        if (w.vRefNum == v && w.dirID == d && w.procID == procID) {
            *wdRefNum = w.ref;
            return noErr;
        }
    }
    // With fewer than 4000 in use, one of the first 4000 numbers is free, so the search below ends
    // inside the range.
    if (s.wds.size() >= kMaxWorkingDirs) return -121;  // tmwdoErr
    // The lowest free number, so closed ones are reused.
    int16_t ref = kFirstWorkingDir;
    while (find_wd(s, ref)) ++ref;
    s.wds.push_back({ref, v, d, procID});
    *wdRefNum = ref;
    return noErr;
}

OSErr close_working_dir(int16_t wdRefNum) {
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    for (auto it = s.wds.begin(); it != s.wds.end(); ++it) {
        if (it->ref == wdRefNum) {
            s.wds.erase(it);
            return noErr;
        }
    }
    // Closing a volume reference succeeds and changes nothing; any other unknown number, 0
    // included, is nsvErr.
    return fill_volume(s, wdRefNum, nullptr) ? noErr : nsvErr;
}

bool working_dir_info(int16_t wdRefNum, int16_t* vRefNum, int32_t* dirID, int32_t* procID) {
    std::lock_guard<std::mutex> g(state().lock);
    PathsState& s = ready_state();
    const WorkingDir* w = find_wd(s, wdRefNum);
    if (!w) return false;
    *vRefNum = w->vRefNum;
    *dirID = w->dirID;
    *procID = w->procID;
    return true;
}

bool is_working_dir_ref(int16_t ref) {
    std::lock_guard<std::mutex> g(state().lock);
    return find_wd(ready_state(), ref) != nullptr;
}

OSErr concrete_folder(int16_t vRefNum, int32_t dirID, int16_t* outVRefNum, int32_t* outDirID) {
    std::lock_guard<std::mutex> g(state().lock);
    return concrete_locked(ready_state(), vRefNum, dirID, outVRefNum, outDirID);
}

}  // namespace files_internal

bool path_is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resolved_real_path(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which must be freed here.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

bool folder_identity(const std::string& folder, uint64_t* device, uint64_t* node) {
    struct stat st;
    // Device and inode number together identify a folder, and stat follows links, so every path to
    // it gives the same pair.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *device = uint64_t(st.st_dev);
    *node = uint64_t(st.st_ino);
    return true;
}
