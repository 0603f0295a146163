// The Resource Manager's open files, lookups and changes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/memory.h"
#include "platform/resources/resource_error.h"
#include "platform/resources/resource_io.h"
#include "platform/resources/resource_map.h"
#include "platform/resources/resources.h"

namespace {

struct ResFile;

// One resource of an open file. Its handle may be missing, or present but empty, and is then
// filled from the stored bytes. The changed flag means the handle may hold newer data than those
// bytes; take_copy brings them up to date and clears it.
struct Entry {
    ResFile* file = nullptr;
    ResType type = 0;
    int16_t id = 0;
    bool named = false;
    std::string name;
    uint8_t attrs = 0;  // as stored (resChanged is kept apart)
    bool changed = false;
    Handle handle = nullptr;
    // The stored bytes (file order): a copy taken by WriteResource, else a span of the image.
    bool has_copy = false;
    std::vector<uint8_t> copy;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct TypeList {
    ResType type = 0;
    // Held by pointer, so that the Entry addresses in by_handle stay valid while the vector grows.
    std::vector<std::unique_ptr<Entry>> entries;
};

// An open file, kept whole in memory. Entries without a copy point into image by offset, so image
// may be replaced only together with their offsets and sizes, as save_or_throw does.
struct ResFile {
    int16_t ref = 0;
    std::string path;
    resio::FileId id;
    bool writable = false;
    bool dirty = false;  // the map or some data differs from the file
    int holds = 0;       // while above 0, UpdateResFile leaves the file for one save later
    std::vector<uint8_t> image;
    std::array<uint8_t, resmap::kHeaderArea - resmap::kHeaderSize> reserved{};
    uint16_t map_attrs = 0;
    std::vector<TypeList> types;
};

struct ResourceState {
    // Resource lookups begin at the current file and go on to older ones, so files opened after
    // the current one are not searched.
    std::vector<std::unique_ptr<ResFile>> chain;  // most recently opened first
    // A reference number, or 0 when no file is open.
    int16_t current = 0;
    int16_t next_ref = 1;
    OSErr error = noErr;
    bool load = true;
    std::vector<uint32_t> hooked_types;
    ResourceFlipHook hook = nullptr;
    // Decides whether a handle is a resource. Code that gives up or disposes of an entry's handle
    // must erase it here too, or the map would lead to a dead entry.
    std::unordered_map<Handle, Entry*> by_handle;
    uint32_t unique_seed = 0x2545F491;
};

ResourceState& rs() {
    static ResourceState s;
    return s;
}

OSErr set_error(OSErr e) {
    rs().error = e;
    return e;
}

ResFile* find_file(int16_t ref) {
    for (auto& f : rs().chain)
        if (f->ref == ref) return f.get();
    return nullptr;
}

// Index in the chain of the current file, or chain size when there is none.
size_t current_index() {
    auto& s = rs();
    for (size_t i = 0; i < s.chain.size(); ++i)
        if (s.chain[i]->ref == s.current) return i;
    return s.chain.size();
}

ResFile* current_file() {
    size_t i = current_index();
    return i < rs().chain.size() ? rs().chain[i].get() : nullptr;
}

Entry* entry_of(Handle h) {
    if (!h) return nullptr;
    auto it = rs().by_handle.find(h);
    return it == rs().by_handle.end() ? nullptr : it->second;
}

// The entry of a resource handle; null, with ResError `missing`, when it is not a resource.
Entry* resource_entry(Handle h, OSErr missing = resNotFound) {
    Entry* e = entry_of(h);
    if (!e) set_error(missing);
    return e;
}

// The pointer goes into the types vector, so adding or removing a type makes it invalid.
TypeList* find_type(ResFile* f, ResType type) {
    for (auto& t : f->types)
        if (t.type == type) return &t;
    return nullptr;
}

Entry* find_by_id(ResFile* f, ResType type, int16_t id) {
    if (TypeList* t = find_type(f, type))
        for (auto& e : t->entries)
            if (e->id == id) return e.get();
    return nullptr;
}

// Compares with a Pascal string, whose first byte is its length. Case is folded for the ASCII
// letters a to z; accented characters must match exactly.
bool same_name(const std::string& a, ConstStr255Param b) {
    if (a.size() != b[0]) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = uint8_t(a[i]), y = b[i + 1];
        if (x >= 'a' && x <= 'z') x = uint8_t(x - 32);
        if (y >= 'a' && y <= 'z') y = uint8_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

Entry* find_by_name(ResFile* f, ResType type, ConstStr255Param name) {
    if (TypeList* t = find_type(f, type))
        for (auto& e : t->entries)
            if (e->named && same_name(e->name, name)) return e.get();
    return nullptr;
}

// The type's position in the hooked table, which the hook receives as its index, or -1 when there
// is no hook or the type is not listed.
int hook_index(ResType type) {
    auto& s = rs();
    if (!s.hook) return -1;
    for (size_t i = 0; i < s.hooked_types.size(); ++i)
        if (s.hooked_types[i] == type) return int(i);
    return -1;
}

// The pointer is good until the entry's copy or the file's image is replaced.
const uint8_t* stored_bytes(const Entry* e) {
    return e->has_copy ? e->copy.data() : e->file->image.data() + e->offset;
}
uint32_t stored_size(const Entry* e) {
    return e->has_copy ? uint32_t(e->copy.size()) : e->size;
}

// Reads the stored bytes into the entry's handle (made when missing); false when memory is short.
bool load_entry(Entry* e) {
    auto& s = rs();
    if (!e->handle) {
        Handle h = NewEmptyHandle();
        if (!h) return set_error(memFullErr), false;
        e->handle = h;
        s.by_handle[h] = e;
    }
    // Data in memory is kept, since it may hold edits. A null master pointer means the block is
    // not loaded or was purged; refilling the same handle keeps the program's copies of it valid.
    if (*e->handle) return true;
    const uint32_t size = stored_size(e);
    ReallocateHandle(e->handle, Size(size));
    if (!*e->handle) return set_error(memFullErr), false;
    if (size) std::memcpy(*e->handle, stored_bytes(e), size);
    int index = hook_index(e->type);
    // Runs on the handle's bytes, with 1 for loading, while the stored bytes stay in file order.
    // take_copy passes 0 for the way back.
    if (index >= 0) s.hook(1, uint16_t(index), int32_t(size), *e->handle);
    if (e->attrs & resPurgeable) HPurge(e->handle);
    if (e->attrs & resLocked) HLock(e->handle);
    return true;
}

// Takes a file-order copy of a changed resource's bytes for the next save.
void take_copy(Entry* e) {
    // Without data in memory there is nothing newer to take, so the stored bytes stand.
    if (!e->changed || !e->handle || !*e->handle) return;
    const Size size = GetHandleSize(e->handle);
    try {
        e->copy.assign(reinterpret_cast<uint8_t*>(*e->handle),
                       reinterpret_cast<uint8_t*>(*e->handle) + size);
    } catch (...) {
        set_error(memFullErr);
        return;
    }
    int index = hook_index(e->type);
    // The hook works on the copy, so the program can go on using its handle after a save.
    if (index >= 0) rs().hook(0, uint16_t(index), int32_t(size), e->copy.data());
    e->has_copy = true;
    e->changed = false;
    e->file->dirty = true;
}

// Looks the resource up (made when asked and allowed); sets ResError.
Handle give(Entry* e) {
    if (!e) return set_error(resNotFound), nullptr;
    // With loading off, the caller gets an empty handle that is registered all the same, so
    // LoadResource can fill it later.
    if (rs().load) {
        if (!load_entry(e)) return nullptr;
    } else if (!e->handle) {
        Handle h = NewEmptyHandle();
        if (!h) return set_error(memFullErr), nullptr;
        e->handle = h;
        rs().by_handle[h] = e;
    }
    set_error(noErr);
    return e->handle;
}

// Unlinks the handle without disposing of it; the caller must dispose of it or leave it to the
// program.
void forget_handle(Entry* e) {
    if (e->handle) rs().by_handle.erase(e->handle);
    e->handle = nullptr;
}

OSErr save_or_throw(ResFile* f);

// Writes the file when something changed.
OSErr save(ResFile* f) {
    try {
        return save_or_throw(f);
    } catch (...) {
        return memFullErr;
    }
}

OSErr save_or_throw(ResFile* f) {
    // This comes before the dirty test because ChangedResource marks just the entry, and it is
    // take_copy that marks the file. Testing first would miss edited data.
    for (auto& t : f->types)
        for (auto& e : t.entries) take_copy(e.get());
    if (!f->dirty) return noErr;
    if (!f->writable) return permErr;
    std::vector<resmap::OutType> out;
    for (auto& t : f->types) {
        resmap::OutType ot;
        ot.type = t.type;
        for (auto& e : t.entries) {
            resmap::OutRef r;
            r.id = e->id;
            r.named = e->named;
            r.name = &e->name;
            r.attrs = uint8_t(e->attrs & ~resChanged);
            // Unchanged resources are read from the present image, so f->image must stay in place
            // until build has finished.
            r.data = stored_bytes(e.get());
            r.size = stored_size(e.get());
            ot.refs.push_back(r);
        }
        out.push_back(std::move(ot));
    }
    std::vector<uint8_t> image;
    OSErr err = resmap::build(out, f->reserved, f->map_attrs, &image);
    if (err == noErr) err = resio::write_atomically(f->path, image);
    if (err != noErr) return err;
    // The new file is now the stored copy of every resource.
    for (size_t i = 0; i < f->types.size(); ++i) {
        for (size_t j = 0; j < f->types[i].entries.size(); ++j) {
            Entry* e = f->types[i].entries[j].get();
            // out was filled in the order of types and entries, so equal indexes mean the same
            // resource.
            e->offset = out[i].refs[j].offset;
            e->size = out[i].refs[j].size;
            e->has_copy = false;
            e->copy.clear();
            e->copy.shrink_to_fit();
        }
    }
    f->image = std::move(image);
    // The rename put a new inode at the path. With the old identity, opening the file again would
    // not find it in the chain and would add it a second time.
    resio::identify(f->path, &f->id);
    f->dirty = false;
    return noErr;
}

// Saves a writable file whatever its hold count, then disposes of the handles still attached to
// it. The file leaves the chain even when the save fails, and the save's result becomes ResError.
void close_file(ResFile* f) {
    auto& s = rs();
    OSErr err = f->writable ? save(f) : OSErr(noErr);
    for (auto& t : f->types)
        for (auto& e : t.entries)
            if (e->handle) {
                s.by_handle.erase(e->handle);
                DisposeHandle(e->handle);
            }
    size_t at = 0;
    while (s.chain[at].get() != f) ++at;
    // With references 3, 2, 1 in the chain, closing 2 while it is current selects 1, and closing 1
    // while it is current selects 3.
    if (s.current == f->ref) {
        // The next older file becomes current, else the newest left.
        if (at + 1 < s.chain.size())
            s.current = s.chain[at + 1]->ref;
        else if (at > 0)
            s.current = s.chain[0]->ref;
        else
            s.current = 0;
    }
    s.chain.erase(s.chain.begin() + long(at));
    set_error(err);
}

bool writable_file(ResFile* f, OSErr refusal) {
    if (f->writable) return true;
    set_error(refusal);
    return false;
}

// One xorshift step on the shared seed, which must not be zero, since zero would give zero for
// ever.
uint32_t next_random() {
    uint32_t& x = rs().unique_seed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Starts at the current file; without `chain` it stops after that one.
bool id_used(ResType type, int16_t id, bool chain) {
    auto& s = rs();
    for (size_t i = current_index(); i < s.chain.size(); ++i) {
        if (find_by_id(s.chain[i].get(), type, id)) return true;
        if (!chain) break;
    }
    return false;
}

int16_t unique_id(ResType type, bool chain) {
    set_error(noErr);
    for (int tries = 0; tries < 100000; ++tries) {
        // The remainder is 0 to 32639, so ids run from 128 to 32767; a remainder of 5 gives 133.
        int16_t id = int16_t(128 + next_random() % (32768 - 128));
        if (!id_used(type, id, chain)) return id;
    }
    // When the random picks keep hitting used ids, counting through the range settles whether one
    // is free. If none is, the result is -1 with addResFailed.
    for (int id = 128; id < 32768; ++id)
        if (!id_used(type, int16_t(id), chain)) return int16_t(id);
    set_error(addResFailed);
    return -1;
}

}  // namespace

void resmgr::set_error(OSErr err) {
    rs().error = err;
}

// Copies the table up to its closing zero, at most 65536 types, so an index fits the 16 bits
// handed to the hook. A null table or hook turns the hook off. Data already loaded is not
// converted again, so this belongs before the first load.
void SetResourceByteOrderHook(const uint32_t* type_table, ResourceFlipHook hook) {
    auto& s = rs();
    s.hooked_types.clear();
    s.hook = nullptr;
    if (!type_table || !hook) return;
    for (size_t i = 0; i < 0x10000 && type_table[i] != 0; ++i)
        s.hooked_types.push_back(type_table[i]);
    s.hook = hook;
}

void ResetResourceManager() {
    auto& s = rs();
    while (!s.chain.empty()) close_file(s.chain.front().get());
    // The hook goes after the files are closed, because closing saves them and still needs it to
    // put changed data in file order.
    s.hooked_types.clear();
    s.hook = nullptr;
    s.load = true;
    s.current = 0;
    s.error = noErr;
    s.unique_seed = ResourceState{}.unique_seed;
}

OSErr ResError() {
    return rs().error;
}

// Builds the new ResFile apart and puts it in the chain near the end, so a failure leaves the open
// files and the current one as they were. A newly opened file becomes current.
int16_t OpenResFileAtPath(const std::string& path, int8_t permission) {
    auto& s = rs();
    if (permission < 0 || permission > fsRdWrShPerm) return set_error(paramErr), -1;
    const std::string real = resio::real_path(path);
    resio::FileId id;
    OSErr err = resio::identify(real, &id);
    if (err != noErr) return set_error(err), -1;
    // fsCurPerm takes what it can get: writable when the file can be replaced, else read-only.
    // Permissions that ask for writing fail with permErr instead.
    const bool wants_write = permission != fsRdPerm && permission != fsCurPerm;
    const bool can_write = resio::replaceable(real);
    if (wants_write && !can_write) return set_error(permErr), -1;

    for (auto& f : s.chain) {
        // Device and inode are compared, so another path to the same file matches too. The current
        // file does not change here.
        if (f->id == id) {
            // Open already: the same reference, unless it must now be written and cannot.
            if (wants_write && !f->writable) return set_error(opWrErr), -1;
            set_error(noErr);
            return f->ref;
        }
    }
    if (s.chain.size() >= 1000) return set_error(tmfoErr), -1;

    auto f = std::make_unique<ResFile>();
    f->path = real;
    err = resio::read_all(f->path, &f->image);
    if (err != noErr) return set_error(err), -1;
    resmap::Map map;
    try {
        err = resmap::parse(f->image.data(), f->image.size(), &map);
        if (err != noErr) return set_error(err), -1;
        f->id = id;
        f->writable = can_write && permission != fsRdPerm;
        f->reserved = map.reserved;
        f->map_attrs = map.attrs;
        for (auto& t : map.types) {
            TypeList list;
            list.type = t.type;
            for (auto& r : t.refs) {
                auto e = std::make_unique<Entry>();
                e->file = f.get();
                e->type = t.type;
                e->id = r.id;
                e->named = r.named;
                e->name = std::move(r.name);
                // A changed bit stored in the file is dropped, because that state belongs to the
                // running program.
                e->attrs = uint8_t(r.attrs & ~resChanged);
                e->offset = r.offset;
                e->size = r.size;
                list.entries.push_back(std::move(e));
            }
            f->types.push_back(std::move(list));
        }
        // Reference numbers are 1 and up, reused only after wrapping.
        int16_t ref = s.next_ref;
        while (find_file(ref)) ref = int16_t(ref >= 32767 ? 1 : ref + 1);
        // After 32767 comes 1, which keeps clear of 0 for no file and -1 for failure. The limit of
        // 1000 open files ensures that a free number is found.
        s.next_ref = int16_t(ref >= 32767 ? 1 : ref + 1);
        f->ref = ref;
        s.chain.insert(s.chain.begin(), std::move(f));
    } catch (...) {
        return set_error(memFullErr), -1;
    }
    s.current = s.chain.front()->ref;
    set_error(noErr);
    return s.current;
}

// Writes a file with an empty map but does not open it; OpenResFileAtPath has to follow.
OSErr CreateResFileAtPath(const std::string& path) {
    std::vector<resmap::OutType> none;
    std::vector<uint8_t> image;
    std::array<uint8_t, resmap::kHeaderArea - resmap::kHeaderSize> reserved{};
    OSErr err = resmap::build(none, reserved, 0, &image);
    if (err == noErr) err = resio::create_new(path, image);
    return set_error(err);
}

void CloseResFile(int16_t refNum) {
    ResFile* f = find_file(refNum);
    if (!f) {
        set_error(resFNotFound);
        return;
    }
    close_file(f);
}

// A held file gives noErr without being written and keeps its changes for a later update or the
// close.
void UpdateResFile(int16_t refNum) {
    ResFile* f = find_file(refNum);
    if (!f) {
        set_error(resFNotFound);
        return;
    }
    set_error(f->holds > 0 ? OSErr(noErr) : save(f));
}

// Holds nest: two holds need two releases, and one release too many leaves the count at 0.
// Releasing does not save, so UpdateResFile or a close must follow.
void HoldResFileUpdates(int16_t refNum, bool hold) {
    ResFile* f = find_file(refNum);
    if (!f) {
        set_error(resFNotFound);
        return;
    }
    f->holds = hold ? f->holds + 1 : std::max(f->holds - 1, 0);
    set_error(noErr);
}

// Turning writing off leaves changes in memory, but an update then fails with permErr and closing
// does not write them.
OSErr SetResFileWritable(int16_t refNum, Boolean writable) {
    ResFile* f = find_file(refNum);
    if (!f) return set_error(resFNotFound), resFNotFound;
    if (writable && !resio::replaceable(f->path)) return set_error(permErr), permErr;
    f->writable = writable;
    set_error(noErr);
    return noErr;
}

bool GetResFilePath(int16_t refNum, std::string* path) {
    ResFile* f = find_file(refNum);
    if (!f) return set_error(resFNotFound), false;
    if (path) *path = f->path;
    set_error(noErr);
    return true;
}

int16_t CurResFile() {
    set_error(noErr);
    return rs().current;
}

void UseResFile(int16_t refNum) {
    if (!find_file(refNum)) {
        set_error(resFNotFound);
        return;
    }
    rs().current = refNum;
    set_error(noErr);
}

int16_t HomeResFile(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return -1;
    set_error(noErr);
    return e->file->ref;
}

void SetResLoad(Boolean load) {
    rs().load = load;
    set_error(noErr);
}

// The first match wins, so a resource in the current file hides one of the same type and id in an
// older file. With no current file the loop does not run.
Handle GetResource(ResType type, int16_t id) {
    auto& s = rs();
    for (size_t i = current_index(); i < s.chain.size(); ++i)
        if (Entry* e = find_by_id(s.chain[i].get(), type, id)) return give(e);
    return set_error(resNotFound), nullptr;
}

Handle Get1Resource(ResType type, int16_t id) {
    ResFile* f = current_file();
    return give(f ? find_by_id(f, type, id) : nullptr);
}

Handle GetNamedResource(ResType type, ConstStr255Param name) {
    auto& s = rs();
    if (!name) return set_error(paramErr), nullptr;
    for (size_t i = current_index(); i < s.chain.size(); ++i)
        if (Entry* e = find_by_name(s.chain[i].get(), type, name)) return give(e);
    return set_error(resNotFound), nullptr;
}

Handle Get1NamedResource(ResType type, ConstStr255Param name) {
    if (!name) return set_error(paramErr), nullptr;
    ResFile* f = current_file();
    return give(f ? find_by_name(f, type, name) : nullptr);
}

int16_t Count1Resources(ResType type) {
    set_error(noErr);
    ResFile* f = current_file();
    TypeList* t = f ? find_type(f, type) : nullptr;
    return t ? int16_t(std::min<size_t>(t->entries.size(), 32767)) : 0;
}

int16_t Count1Types() {
    set_error(noErr);
    ResFile* f = current_file();
    return f ? int16_t(std::min<size_t>(f->types.size(), 32767)) : 0;
}

// Indexes start at 1. Removing a type's last resource moves later types down by one, so a loop
// that removes should count backwards.
void Get1IndType(ResType* type, int16_t index) {
    ResFile* f = current_file();
    if (!f || index < 1 || size_t(index) > f->types.size()) {
        if (type) *type = 0;
        set_error(resNotFound);
        return;
    }
    if (type) *type = f->types[size_t(index) - 1].type;
    set_error(noErr);
}

Handle Get1IndResource(ResType type, int16_t index) {
    ResFile* f = current_file();
    TypeList* t = f ? find_type(f, type) : nullptr;
    if (!t || index < 1 || size_t(index) > t->entries.size())
        return set_error(resNotFound), nullptr;
    return give(t->entries[size_t(index) - 1].get());
}

int16_t UniqueID(ResType type) {
    return unique_id(type, true);
}
int16_t Unique1ID(ResType type) {
    return unique_id(type, false);
}

void GetResInfo(Handle resource, int16_t* id, ResType* type, Str255 name) {
    Entry* e = resource_entry(resource);
    if (!e) return;
    if (id) *id = e->id;
    if (type) *type = e->type;
    // A Pascal string: a length byte, then up to 255 characters. An unnamed resource gives length
    // 0.
    if (name) {
        size_t len = e->named ? std::min<size_t>(e->name.size(), 255) : 0;
        name[0] = uint8_t(len);
        std::memcpy(name + 1, e->name.data(), len);
    }
    set_error(noErr);
}

void SetResInfo(Handle resource, int16_t id, ConstStr255Param name) {
    Entry* e = resource_entry(resource);
    if (!e) return;
    if (!writable_file(e->file, permErr)) return;
    // Finding the entry itself is no conflict, so a call that keeps the id and changes the name
    // succeeds.
    Entry* other = find_by_id(e->file, e->type, id);
    if (other && other != e) {
        set_error(resAttrErr);
        return;
    }
    e->id = id;
    // A null name keeps the present one, while an empty string removes it.
    if (name) {
        e->named = name[0] > 0;
        e->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    e->file->dirty = true;
    set_error(noErr);
}

int16_t GetResAttrs(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return 0;
    set_error(noErr);
    return int16_t(e->attrs | (e->changed ? resChanged : 0));
}

void SetResAttrs(Handle resource, int16_t attrs) {
    Entry* e = resource_entry(resource);
    if (!e) return;
    if (!writable_file(e->file, permErr)) return;
    e->attrs = uint8_t(attrs & ~resChanged);
    // The changed state can be set here but not cleared; leaving the bit out keeps it as it was.
    if (attrs & resChanged) e->changed = true;
    e->file->dirty = true;
    set_error(noErr);
}

void LoadResource(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return;
    if (load_entry(e)) set_error(noErr);
}

// Changed data is copied before the handle goes, so the next save can still write it. A later
// lookup makes a new handle.
void ReleaseResource(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return;
    set_error(noErr);
    take_copy(e);
    forget_handle(e);
    DisposeHandle(resource);
}

// The handle passes to the program, and closing the file no longer disposes of it. The resource
// stays in the file, and another lookup gives a separate handle.
void DetachResource(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return;
    set_error(noErr);
    take_copy(e);
    forget_handle(e);
}

Size SizeResource(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return -1;
    set_error(noErr);
    // A resource that is not loaded or was purged has no block to measure, so the stored size is
    // given.
    if (*resource) return GetHandleSize(resource);
    return Size(stored_size(e));
}

Size GetResourceSizeOnDisk(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return -1;
    set_error(noErr);
    return Size(stored_size(e));
}

// Makes the program's handle a resource of the current file, which then disposes of it on closing.
// A handle that is already a resource is refused, as is a type and id this file already has; the
// same pair in another file is no obstacle.
void AddResource(Handle data, ResType type, int16_t id, ConstStr255Param name) {
    auto& s = rs();
    ResFile* f = current_file();
    if (!data || !f || entry_of(data) || !writable_file(f, addResFailed) ||
        find_by_id(f, type, id)) {
        set_error(addResFailed);
        return;
    }
    // Starts at 1 for the resource being added: a file holding 3 is tested for 4, with one more
    // type when this type is new to it.
    size_t refs = 1;
    for (auto& t : f->types) refs += t.entries.size();
    TypeList* t = find_type(f, type);
    if (!resmap::map_fits(f->types.size() + (t ? 0 : 1), refs)) {
        set_error(addResFailed);
        return;
    }
    try {
        auto e = std::make_unique<Entry>();
        e->file = f;
        e->type = type;
        e->id = id;
        if (name && name[0]) {
            e->named = true;
            e->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        }
        // Makes the next save take the bytes from the handle in place of the empty copy.
        e->changed = true;
        e->handle = data;
        e->has_copy = true;  // nothing stored yet: an empty copy until it is written
        if (!t) {
            f->types.push_back(TypeList{type, {}});
            t = &f->types.back();
        }
        s.by_handle[data] = e.get();
        t->entries.push_back(std::move(e));
    } catch (...) {
        set_error(memFullErr);
        return;
    }
    f->dirty = true;
    set_error(noErr);
}

// The handle is not disposed of and belongs to the program from here on. The file on disk keeps
// the resource until the next save.
void RemoveResource(Handle resource) {
    Entry* e = resource_entry(resource, rmvResFailed);
    if (!e) return;
    ResFile* f = e->file;
    if (!writable_file(f, rmvResFailed)) return;
    // This must come before the erase, which destroys the entry.
    forget_handle(e);
    for (size_t i = 0; i < f->types.size(); ++i) {
        auto& list = f->types[i].entries;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == e; });
        if (it == list.end()) continue;
        list.erase(it);
        // A type with no resources left is dropped, so Count1Types and Get1IndType do not report
        // it.
        if (list.empty()) f->types.erase(f->types.begin() + long(i));
        break;
    }
    f->dirty = true;
    set_error(noErr);
}

// Marks the resource without copying it. The bytes are taken from the handle at WriteResource,
// release, detach or save, so edits made up to then are included.
void ChangedResource(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return;
    if (!writable_file(e->file, permErr)) return;
    e->changed = true;
    // A purge would lose the edits before they are copied, and the next load would bring back the
    // old bytes.
    HNoPurge(resource);
    set_error(noErr);
}

// Takes the bytes into memory; the disk is written when the file is updated or closed. A resource
// not marked changed is left alone.
void WriteResource(Handle resource) {
    Entry* e = resource_entry(resource);
    if (!e) return;
    set_error(noErr);
    if (e->changed) take_copy(e);
}
