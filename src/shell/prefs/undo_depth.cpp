/*
 * Carries the number of undo levels between a one-byte resource and the undo pool: loading reads,
 * limits and applies it, writing stores the pool's current number.
 */
#include "shell/prefs/undo_depth.h"

#include <algorithm>

#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/prefs_file.h"

namespace {

constexpr ResType depth_type = four_cc("UNPR");
const unsigned char depth_name[] = "\x0e" "Undo Max Level";

}  // namespace

int16_t load_undo_levels() {
    int16_t levels = default_undo_levels;
    {
        // Get1Resource looks in the current file alone, so the scope has to cover both the lookup
        // and the release.
        prefs_file_scope scope;
        Handle h = Get1Resource(depth_type, 0);
        if (h) {
            // The byte is signed: 40 is brought down to 32, while 200 reads as -56 and becomes 1.
            if (*h && GetHandleSize(h) >= 1) {
                // A stored byte outside the pool's range is brought into it.
                levels = std::clamp<int16_t>(int8_t((*h)[0]), 1, undo_pool_size);
            }
            ReleaseResource(h);
        }
    }
    set_undo_levels(levels);
    return levels;
}

bool write_undo_depth() {
    Handle h = Get1Resource(depth_type, 0);
    if (!h) {
        h = NewHandleClear(1);
        if (!h) return false;
        AddResource(h, depth_type, 0, depth_name);
        if (ResError() != noErr) {
            // A handle that was not added still belongs to this function.
            DisposeHandle(h);
            return false;
        }
    } else if (!*h || GetHandleSize(h) < 1) {
        SetHandleSize(h, 1);
        if (MemError() != noErr || GetHandleSize(h) < 1) {
            ReleaseResource(h);
            return false;
        }
    }
    (*h)[0] = char(uint8_t(undo_levels()));
    ChangedResource(h);
    WriteResource(h);
    // Detaching after the write turns the resource into a plain handle, which DisposeHandle may
    // then free.
    DetachResource(h);
    DisposeHandle(h);
    return true;
}
