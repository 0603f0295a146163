#include "colour/colour_libraries.h"

#include "colour/colour_set.h"
#include "colour/colour_set_window.h"
#include "colour/gradation.h"
#include "colour/gradation_library.h"
#include "colour/paint_bucket.h"
#include "colour/weave.h"
#include "colour/weave_library.h"
#include "materials/library_files.h"

namespace {
colour_libraries_state state;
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
    state.gradation_library = ref;
    rebuild_library_menu();
    return true;
}

bool open_weave_library(ConstStr255Param name, int16_t volume) {
    int16_t ref = open_library_file(name, volume, 313);
    if (ref == -1) return false;
    state.weave_library = ref;
    rebuild_weave_menu();
    return true;
}
