/*
 * Holds the one current script library and finds, names, sizes, lists and deletes the scripts in
 * it. A library of kind 0 is a resource file, where a script is a RECS chunk continued in RECC
 * chunks with the numbers that follow; kind 1 is a paged script file. Opening another library
 * stores the new state first and then lets go of the previous file, which stays open while
 * something else uses it. A script_store notes one such place, so a session's script can be found
 * or deleted even after the library has changed.
 */
#include "script/library.h"

#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "script/chunks.h"
#include "script/neighbours.h"
#include "script/script_file.h"
#include "script/session.h"

library_state& script_library() {
    static library_state s;
    return s;
}

void reset_script_library() { script_library() = library_state{}; }

namespace {

// A file that a recording still writes to stays open until the recording ends.
bool written_by_a_session(int16_t file, const script_file* paged) {
    // Callers pass -1 or a null pointer for the kind of file they are not asking about.
    for (script_session* s = first_listed_session(); s; s = next_listed_session(s)) {
        if (file > 0 && s->kind == session_kind_chunks && s->res_file == file) return true;
        if (paged && s->kind == session_kind_paged && s->paged_file == paged) return true;
    }
    return false;
}

void close_previous(int16_t previous, int16_t current) {
    // A reference of -1 stands for no previous file; closing app_res_file() would take the
    // program's own resources away.
    if (previous > 0 && previous != current && previous != app_res_file() && !written_by_a_session(previous, nullptr))
        CloseResFile(previous);
}

script_file* paged(const library_state& lib) {
    return lib.kind == 1 ? static_cast<script_file*>(lib.session_library) : nullptr;
}

// One user of the previous paged library less, unless it stays current.
void release_previous_paged(void* previous, void* current) {
    auto* f = static_cast<script_file*>(previous);
    if (!f || f == current) return;
    if (f->user_count > 0) --f->user_count;
    // While the count is above zero the file still has another user, so it stays open.
    if (f->user_count == 0) close_script_file(f);
}

}  // namespace

script_file* paged_script_library() { return paged(script_library()); }

void use_script_library_file(int16_t ref, ConstStr255Param name, int16_t volume) {
    library_state& lib = script_library();
    // The old file is noted before the state is overwritten, and closed last; if both references
    // are the same, close_previous leaves the file open.
    int16_t previous = lib.kind == 0 ? lib.file : -1;
    void* previous_paged = lib.session_library;
    lib.kind = 0;
    lib.file = ref;
    lib.session_library = nullptr;
    std::memcpy(lib.name, name, size_t(name[0]) + 1);
    lib.volume = volume;
    close_previous(previous, ref);
    release_previous_paged(previous_paged, nullptr);
}

bool open_paged_library(ConstStr255Param name, int16_t volume) {
    script_file* f = open_script_file(name, volume, fsRdWrPerm);
    // A new file only where there is none: one that did not open is never made over.
    FInfo info;
    if (!f && GetFInfo(name, volume, &info) == fnfErr && create_script_file(name, volume) == noErr)
        f = open_script_file(name, volume, fsRdWrPerm);
    // A failure returns before the state is touched, so the current library stays in place.
    if (!f) {
        message_alert(174);
        return false;
    }
    library_state& lib = script_library();
    int16_t previous = lib.kind == 0 ? lib.file : -1;
    void* previous_paged = lib.session_library;
    // Reopening the current file changes no count here, as release_previous_paged returns early
    // for it too; moving from file A to file B adds a user to B and takes one from A.
    if (f != previous_paged) ++f->user_count;  // the library holds one user of its file
    lib.kind = 1;
    lib.file = -1;
    lib.session_library = f;
    std::memcpy(lib.name, name, size_t(name[0]) + 1);
    lib.volume = volume;
    close_previous(previous, -1);
    release_previous_paged(previous_paged, f);
    return true;
}

bool open_script_library(ConstStr255Param name, int16_t volume, bool paged) {
    if (paged) return open_paged_library(name, volume);
    // OpenRFPerm makes the file it opens the current resource file, so the earlier one is put back
    // afterwards.
    int16_t saved = CurResFile();
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    // A file that cannot be opened for writing is tried again for reading only.
    if (ref <= 0) ref = OpenRFPerm(name, volume, fsRdPerm);
    UseResFile(saved);
    if (ref <= 0) {
        message_alert(174);
        return false;
    }
    use_script_library_file(ref, name, volume);
    return true;
}

script_store current_script_store() {
    const library_state& lib = script_library();
    return script_store{lib.kind, lib.kind == 0 ? lib.file : int16_t(-1), paged(lib)};
}

script_store script_store_of(const script_session* s) {
    if (!s) return {};
    if (s->kind == session_kind_paged) return script_store{1, -1, static_cast<script_file*>(s->paged_file)};
    return script_store{0, s->res_file, nullptr};
}

int16_t find_script_in(const script_store& store, ConstStr255Param name) {
    if (store.kind == 1) return store.paged ? find_script_by_name(store.paged, name) : int16_t(-1);
    return store.kind == 0 ? find_named_chunk(store.file, four_cc("RECS"), name) : int16_t(-1);
}

int16_t find_library_script(ConstStr255Param name) { return find_script_in(current_script_store(), name); }

// Closes a store's file only when nothing holds it any more: it is not the current library's, no
// session writes to it and, for a paged file, its user count is zero.
void release_script_store(const script_store& store) {
    const script_store now = current_script_store();
    if (store.kind == 1 && store.paged && store.paged != now.paged && store.paged->user_count == 0 &&
        !written_by_a_session(-1, store.paged))
        close_script_file(store.paged);
    if (store.kind == 0 && store.file != now.file) close_previous(store.file, now.file);
}

bool name_library_script(int16_t script_number, ConstStr255Param name) {
    const library_state& lib = script_library();
    if (script_file* f = paged(lib)) {
        // For a paged script the header is written after the name is set, and that write decides
        // the result.
        set_script_name(f, script_number, name);
        return write_script_file_header(f);
    }
    if (lib.kind != 0) return false;
    return set_chunk_name(lib.file, four_cc("RECS"), script_number, name);
}

uint32_t script_library_size(int16_t script_number) {
    const library_state& lib = script_library();
    if (script_file* f = paged(lib)) return get_script_data_length(f, script_number);
    if (lib.kind != 0) return 0;
    int32_t first = chunk_size(lib.file, four_cc("RECS"), script_number);
    if (first < 0) return 0;
    uint64_t total = uint32_t(first);
    // Continuations have consecutive numbers and the first gap ends the script: script 128 with
    // RECC 129 and 130 but no 131 adds up three sizes. `id` is an int so that it can pass
    // INT16_MAX and end the loop.
    for (int id = script_number + 1; id <= INT16_MAX; ++id) {
        int32_t size = chunk_size(lib.file, four_cc("RECC"), int16_t(id));
        if (size < 0) break;
        total += uint32_t(size);
    }
    // The sum is kept in 64 bits and capped at the largest uint32_t instead of wrapping.
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

namespace {

// Removes the first chunk, then the continuations up to the first missing number; a chunk beyond a
// gap stays.
void remove_chain(int16_t file, OSType first, OSType continuation, int16_t number, bool thumbnail) {
    if (thumbnail) remove_chunk(file, four_cc("SESP"), number);
    remove_chunk(file, first, number);
    for (int id = number + 1; id <= INT16_MAX && chunk_size(file, continuation, int16_t(id)) >= 0; ++id)
        remove_chunk(file, continuation, int16_t(id));
}

}  // namespace

std::vector<library_script> list_library_scripts() {
    std::vector<library_script> out;
    const library_state& lib = script_library();
    if (script_file* f = paged(lib)) {
        uint16_t n = count_scripts(f);
        for (int i = 0; i < n; ++i) {
            library_script s;
            s.number = script_slot_of_index(f, i);
            if (s.number < 0) continue;
            get_script_name(f, s.number, s.name);
            s.flags = get_script_flags(f, s.number);
            out.push_back(s);
        }
        return out;
    }
    if (lib.kind != 0 || lib.file <= 0) return out;
    // Count1Resources and Get1IndResource see just the current resource file, and resource indexes
    // start at 1.
    res_file_scope use(lib.file, false);
    int16_t count = Count1Resources(four_cc("RECS"));
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = Get1IndResource(four_cc("RECS"), i);
        if (!h) continue;
        library_script s;
        OSType type = 0;
        GetResInfo(h, &s.number, &type, s.name);
        out.push_back(s);
    }
    return out;
}

void delete_script_in(const script_store& store, int16_t number) {
    if (store.kind == 1 && store.paged) delete_script(store.paged, number);
    if (store.kind == 0 && store.file > 0) remove_chain(store.file, four_cc("RECS"), four_cc("RECC"), number, true);
}

void delete_library_script_number(int16_t number) { delete_script_in(current_script_store(), number); }

void delete_library_script(ConstStr255Param name) {
    int16_t n = find_library_script(name);
    if (n >= 0) delete_library_script_number(n);
}

// Look items are chained like scripts but live in brush_look_file, apart from the script library,
// and have no SESP chunk to remove.
void delete_look_item(ConstStr255Param name) {
    int16_t file = script_library().brush_look_file;
    if (file <= 0) return;
    int16_t n = find_named_chunk(file, four_cc("BLKS"), name);
    if (n >= 0) remove_chain(file, four_cc("BLKS"), four_cc("BLKC"), n, false);
}

// Returns a new handle that the caller must dispose of, or null. A resource is copied, not handed
// out itself, because its values are stored big-endian and the copy holds them in native order.
Handle read_library_thumbnail(int16_t number) {
    const library_state& lib = script_library();
    if (script_file* f = paged(lib)) {
        Handle block = NewHandle(Size(script_block_size));
        if (block && read_script_block(f, number, block)) return block;
        if (block) DisposeHandle(block);
        return nullptr;
    }
    if (lib.kind != 0 || lib.file <= 0) return nullptr;
    res_file_scope use(lib.file, true);
    Handle r = Get1Resource(four_cc("SESP"), number);
    if (!r) return nullptr;
    Size size = GetHandleSize(r);
    // In file order: the rectangle, then 32-bit (or, in older files, 16-bit) pixels.
    if (size < 8) {
        ReleaseResource(r);
        return nullptr;
    }
    Handle out = NewHandle(size);
    if (out) {
        const auto* b = reinterpret_cast<const uint8_t*>(*r);
        auto* o = reinterpret_cast<uint8_t*>(*out);
        for (int i = 0; i < 4; ++i) {
            auto v = int16_t(be::get16(b + 2 * i));
            std::memcpy(o + 2 * i, &v, 2);
        }
        Size body = size - 8;
        int32_t rows = int16_t(be::get16(b + 4)) - int16_t(be::get16(b)),
                columns = int16_t(be::get16(b + 6)) - int16_t(be::get16(b + 2));
        // Each side can reach 65,535, so the product needs 64 bits. The body size then picks the
        // pixel width: for 10 rows by 20 columns, 800 bytes or more are read as 32-bit pixels and
        // fewer as 16-bit ones.
        int64_t pixels = rows > 0 && columns > 0 ? int64_t(rows) * columns : 0;
        const bool wide = body >= 4 * pixels;
        if (wide) {
            for (Size i = 0; i + 4 <= body; i += 4) {
                uint32_t v = be::get32(b + 8 + i);
                std::memcpy(o + 8 + i, &v, 4);
            }
        } else {
            for (Size i = 0; i + 2 <= body; i += 2) {
                uint16_t v = be::get16(b + 8 + i);
                std::memcpy(o + 8 + i, &v, 2);
            }
        }
    }
    ReleaseResource(r);
    return out;
}
