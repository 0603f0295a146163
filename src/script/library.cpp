#include "script/library.h"

#include <cstring>

#include "platform/resources/resources.h"
#include "script/chunks.h"
#include "script/neighbours.h"
#include "script/script_file.h"

library_state& script_library() {
    static library_state s;
    return s;
}

void reset_script_library() { script_library() = library_state{}; }

namespace {

void close_previous(int16_t previous, int16_t current) {
    if (previous > 0 && previous != current && previous != app_res_file()) CloseResFile(previous);
}

script_file* paged(const library_state& lib) {
    return lib.kind == 1 ? static_cast<script_file*>(lib.session_library) : nullptr;
}

// One user of the previous paged library less, unless it stays current.
void release_previous_paged(void* previous, void* current) {
    auto* f = static_cast<script_file*>(previous);
    if (!f || f == current) return;
    if (f->user_count > 0) --f->user_count;
    if (f->user_count == 0) close_script_file(f);
}

}  // namespace

script_file* paged_script_library() { return paged(script_library()); }

void use_script_library_file(int16_t ref, ConstStr255Param name, int16_t volume) {
    library_state& lib = script_library();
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
    if (!f) {
        message_alert(174);
        return false;
    }
    library_state& lib = script_library();
    int16_t previous = lib.kind == 0 ? lib.file : -1;
    void* previous_paged = lib.session_library;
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
    int16_t saved = CurResFile();
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    if (ref <= 0) ref = OpenRFPerm(name, volume, fsRdPerm);
    UseResFile(saved);
    if (ref <= 0) {
        message_alert(174);
        return false;
    }
    use_script_library_file(ref, name, volume);
    return true;
}

int16_t find_library_script(ConstStr255Param name) {
    const library_state& lib = script_library();
    if (script_file* f = paged(lib)) return find_script_by_name(f, name);
    if (lib.kind != 0) return -1;
    return find_named_chunk(lib.file, four_cc("RECS"), name);
}

bool name_library_script(int16_t script_number, ConstStr255Param name) {
    const library_state& lib = script_library();
    if (script_file* f = paged(lib)) {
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
    for (int id = script_number + 1; id <= INT16_MAX; ++id) {
        int32_t size = chunk_size(lib.file, four_cc("RECC"), int16_t(id));
        if (size < 0) break;
        total += uint32_t(size);
    }
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}
