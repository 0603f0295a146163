/*
 * Keeps the current gradation and weave library files open and swaps them one kind at a time. A
 * new file is opened first; only when that succeeds does it take the slot, the previous file get
 * closed if unused, and the drawer refresh.
 */
#include "colour/colour_libraries.h"

#include "colour/colour_set.h"
#include "colour/colour_set_window.h"
#include "colour/gradation.h"
#include "colour/gradation_library.h"
#include "colour/paint_bucket.h"
#include "colour/weave.h"
#include "colour/weave_library.h"
#include "materials/library_files.h"
#include "platform/resources/resources.h"
#include "script/script_setup.h"

namespace {
colour_libraries_state state;

// The library file before this one is closed unless something else still reads it.
void replace_library(int16_t* library, int16_t ref) {
    const int16_t previous = *library;
    *library = ref;
    // The slot already holds the new file here, so comparing with both slots shows whether the
    // other kind still reads the old one. A file serving as both libraries thus stays open until
    // its second slot changes too.
    if (previous > 0 && previous != ref && previous != script_setup().main_support_file &&
        previous != state.gradation_library && previous != state.weave_library)
        CloseResFile(previous);
}
}  // namespace

colour_libraries_state& colour_libraries() { return state; }
void reset_colour_libraries() {
    state = colour_libraries_state{};
    dispose_colour_set_window();
    reset_color_set();
    reset_gradation();
    reset_weave();
    reset_paint_bucket();
}

bool open_gradation_library(ConstStr255Param name, int16_t volume) {
    int16_t ref = open_library_file(name, volume, 314);
    if (ref == -1) return false;
    replace_library(&state.gradation_library, ref);
    refresh_gradation_drawer();
    return true;
}

bool open_weave_library(ConstStr255Param name, int16_t volume) {
    int16_t ref = open_library_file(name, volume, 313);
    if (ref == -1) return false;
    replace_library(&state.weave_library, ref);
    refresh_weave_drawer();
    return true;
}
