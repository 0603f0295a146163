/*
 * Owns the preferences record and saves it as a byte image, not as the struct's own memory layout.
 */
#include "ui/preferences.h"

#include "ui/prefs_file.h"

prefs_state& prefs_module() {
    static prefs_state state;
    return state;
}

void reset_prefs() { prefs_module() = prefs_state{}; }

bool store_prefs() {
    const unsigned char empty_name[1] = {0};
    uint8_t image[prefs_record_size];
    prefs_record_to_bytes(prefs(), image);
    return replace_prefs_resource(prefs_record_type, 2, empty_name, image, prefs_record_size);
}
