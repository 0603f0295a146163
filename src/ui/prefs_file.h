#pragma once
// The preferences file: the resource file (the main support file) that start-up opens and
// keeps open until quitting. Every access makes it the current resource file and restores the
// previous one afterwards; every write is followed by an update of the file and a flush of
// its volume.
#include <cstdint>

#include "platform/core/types.h"

struct prefs_file_state {
    int16_t file = 0;      // resource file reference of the preferences file; 0 when none
    int16_t app_file = 0;  // the application's own resource file
    int16_t volume = 0;    // the volume (or folder reference) the file was opened on
};
prefs_file_state& prefs_file();
void reset_prefs_file();

// Start-up hands over the files once they are open.
void set_prefs_files(int16_t prefs_file, int16_t app_file, int16_t volume);

// Makes the preferences file current for the scope; the previous file is current again at
// its end. `use_app()` switches to the application's file within the scope, `use_prefs()`
// back.
class prefs_file_scope {
public:
    prefs_file_scope();
    ~prefs_file_scope();
    prefs_file_scope(const prefs_file_scope&) = delete;
    prefs_file_scope& operator=(const prefs_file_scope&) = delete;
    void use_app();
    void use_prefs();

private:
    int16_t saved_;
};

// Updates the preferences file on disk and flushes its volume; false (after one alert) when
// the disk refused it.
bool update_prefs_file();

// Replaces resource (type, id) of the preferences file with a copy of `size` bytes of `data`,
// named `name` (null or empty for none): any existing one is found with automatic loading off,
// removed and freed; the new one is added, written, detached and freed; the file is updated
// and its volume flushed. False (nothing stored) when the handle cannot be allocated or the
// resource cannot be added, and false after one alert when the file could not be written.
// The previous current file is restored.
bool replace_prefs_resource(ResType type, int16_t id, ConstStr255Param name, const void* data,
                            Size size);
