/*
 * Keeps the preferences and application file references and replaces resources in the preferences
 * file. A scope object makes that file current and restores the previous one on every return path.
 */
#include "ui/prefs_file.h"

#include <cstring>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/resource_updates.h"
#include "ui/volumes.h"

prefs_file_state& prefs_file() {
    static prefs_file_state state;
    return state;
}

void reset_prefs_file() { prefs_file() = prefs_file_state{}; }

void set_prefs_files(int16_t prefs_ref, int16_t app_ref, int16_t volume) {
    prefs_file_state& s = prefs_file();
    s.file = prefs_ref;
    s.app_file = app_ref;
    s.volume = volume;
}

// The current file is saved in the initialiser, before the body switches away from it.
prefs_file_scope::prefs_file_scope() : saved_(CurResFile()) { use_prefs(); }

prefs_file_scope::~prefs_file_scope() { UseResFile(saved_); }

void prefs_file_scope::use_app() { UseResFile(prefs_file().app_file); }

void prefs_file_scope::use_prefs() { UseResFile(prefs_file().file); }

bool update_prefs_file() {
    const bool written = update_resource_file(prefs_file().file);
    // The volume is flushed even when the update failed; only the update's result is returned.
    flush_volume(prefs_file().volume);
    return written;
}

bool replace_prefs_resource(ResType type, int16_t id, ConstStr255Param name, const void* data,
                            Size size) {
    prefs_file_scope scope;
    // Allocated before the old resource is removed, so running out of memory leaves the stored one
    // intact.
    Handle h = NewHandle(size);
    if (!h) return false;
    if (size > 0) std::memcpy(*h, data, size_t(size));
    // The old data is not needed, so only its handle is fetched; loading must be switched on again
    // straight afterwards.
    SetResLoad(false);
    Handle old = Get1Resource(type, id);
    SetResLoad(true);
    if (old) {
        RemoveResource(old);
        DisposeHandle(old);
    }
    static const unsigned char empty[1] = {0};
    AddResource(h, type, id, name ? name : empty);
    if (ResError() != noErr) {
        DisposeHandle(h);
        return false;
    }
    WriteResource(h);
    // Detached first, because a handle still owned by the resource map must not be disposed of.
    DetachResource(h);
    DisposeHandle(h);
    return update_prefs_file();
}
