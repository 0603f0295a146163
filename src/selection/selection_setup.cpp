/*
 * Holds the one selection_setup_state that the frisket tool, the colour-range code and the path
 * library share, and creates, empties and releases what it owns. The init functions allocate only
 * what is still missing, so they can be called again.
 */
#include "selection/selection_setup.h"

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "selection/color_range.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "ui/alerts.h"

namespace {
selection_setup_state state;
constexpr Size scratch_points_bytes = 10000;
constexpr Size scratch_values_bytes = 5000;
}

selection_setup_state& selection_setup() { return state; }

void reset_selection_setup() {
    // Everything owned is released before the state is overwritten, as the assignment would lose
    // the pointers.
    if (state.scratch_frisket) dispose_frisket(state.scratch_frisket);
    if (state.scratch_values) DisposeHandle(state.scratch_values);
    if (state.colour_range_tables) DisposePtr(state.colour_range_tables);
    if (state.path_library > 0) CloseResFile(state.path_library);
    state = selection_setup_state{};
}

void init_frisket_tool() {
    if (!state.scratch_frisket) {
        state.scratch_frisket = new_frisket();
        if (!state.scratch_frisket) return;
        state.scratch_frisket->points = NewHandle(scratch_points_bytes);
        name_frisket(state.scratch_frisket);
    }
    if (!state.scratch_values) state.scratch_values = NewHandle(scratch_values_bytes);
}

void reset_scratch_frisket() {
    frisket* f = state.scratch_frisket;
    if (!f) return;
    f->flags = 0;
    f->is_group = 0;
    f->group_open = 0;
    // The curve is freed but the points handle stays, ready for the next outline; only its count
    // goes to 0.
    if (f->curve) DisposeHandle(f->curve);
    f->curve = nullptr;
    f->curve_count = 0;
    f->point_count = 0;
    dispose_frisket_list(&f->children);
    while (!list_is_empty(&f->blocks)) {
        list_node* b = f->blocks.next;
        list_remove(b);
        DisposePtr(reinterpret_cast<Ptr>(b));
    }
    name_frisket(f);
}

void init_color_range_tables() {
    if (!state.colour_range_tables) state.colour_range_tables = NewPtrClear(7 * 256);
    color_range() = color_range_state{};  // outline counter 1, group counter 0
}

bool open_path_library(ConstStr255Param name, int16_t volume) {
    // Opening a resource file makes it the current one, so the caller's is put back.
    int16_t saved = CurResFile();
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    if (ref == -1) ref = OpenRFPerm(name, volume, fsRdPerm);
    UseResFile(saved);
    if (ref == -1) {
        if (state.path_library > 0) return false;
        ParamText(nullptr, nullptr, nullptr, name);
        message_alert(119);
        return false;
    }
    // Reopening the same file can yield the same reference, and closing that would close the
    // library just opened.
    if (state.path_library > 0 && state.path_library != ref) CloseResFile(state.path_library);
    state.path_library = ref;
    // A Str63 holds a length byte and 63 characters, so longer names are cut.
    const uint8_t n = name[0] > 63 ? 63 : name[0];
    state.path_library_name[0] = n;
    for (uint8_t i = 1; i <= n; ++i) state.path_library_name[i] = name[i];
    state.path_library_volume = volume;
    return true;
}
