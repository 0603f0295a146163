#include "script/library.h"

#include <cstring>

#include "platform/resources/resources.h"
#include "script/chunks.h"
#include "script/neighbours.h"

library_state& script_library() {
    static library_state s;
    return s;
}

void reset_script_library() { script_library() = library_state{}; }

namespace {

void close_previous(int16_t previous, int16_t current) {
    if (previous > 0 && previous != current && previous != app_res_file()) CloseResFile(previous);
}

}  // namespace

void use_script_library_file(int16_t ref, ConstStr255Param name, int16_t volume) {
    library_state& lib = script_library();
    int16_t previous = lib.kind == 0 ? lib.file : -1;
    lib.kind = 0;
    lib.file = ref;
    lib.session_library = nullptr;
    std::memcpy(lib.name, name, size_t(name[0]) + 1);
    lib.volume = volume;
    close_previous(previous, ref);
}

bool open_script_library(ConstStr255Param name, int16_t volume, bool paged) {
    if (paged) {
        // The paged script file is not available in this build.
        message_alert(174);
        return false;
    }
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
    if (lib.kind != 0) return -1;
    return find_named_chunk(lib.file, four_cc("RECS"), name);
}

bool name_library_script(int16_t script_number, ConstStr255Param name) {
    const library_state& lib = script_library();
    if (lib.kind != 0) return false;
    return set_chunk_name(lib.file, four_cc("RECS"), script_number, name);
}

uint32_t script_library_size(int16_t script_number) {
    const library_state& lib = script_library();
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
