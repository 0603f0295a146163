/*
 * Decides whether the program may end and, if so, takes it down in a fixed order. The refusals
 * come first, then the documents are closed one by one, and only when none is left are the shared
 * parts released. The quitting flag in the event loop's state is set last and makes a repeated
 * call return at once.
 */
#include "shell/startup/quit.h"

#include "brush/brush_setup.h"
#include "colour/colour_set.h"
#include "colour/colour_set_window.h"
#include "palette/palette_table.h"
#include "document/document_setup.h"
#include "mosaic/mosaic_pool.h"
#include "network/ring_session.h"
#include "picture/tiles/scratch_file.h"
#include "platform/draw/regions.h"
#include "platform/menus/menus.h"
#include "plugin/scanner_source.h"
#include "script/script_setup.h"
#include "shape/text_fonts.h"
#include "shape/shape_buffers.h"
#include "shell/prefs/preferences.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/startup.h"
#include "shell/startup/tablet_detection.h"
#include "shell/windows/clipboard.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"

namespace {

constexpr int16_t file_menu_id = 186;
constexpr int16_t quit_item = 24;

// The File menu, or its Quit item, is disabled.
bool quit_disabled() {
    MenuHandle file = GetMHandle(file_menu_id);
    if (!file) return false;
    int32_t flags = (*file)->enableFlags;
    // Bit 0 enables the whole menu and bit n item n, so item 24 is tested with 0x1000000.
    return !(flags & 1) || !(flags & (int32_t(1) << quit_item));
}

void dispose_region(RgnHandle* r) {
    if (*r) DisposeRgn(*r);
    *r = nullptr;
}

}  // namespace

bool do_quit() {
    event_loop_globals& loop = event_loop_state();
    if (loop.quitting) return true;
    if (document_setup().movie_playing || mosaic_dialog_up() || !confirm_save_color_set())
        return false;
    if (quit_disabled()) return false;
    while (document_windows().current_document_window && current_picture) {
        // A cancelled close leaves earlier windows closed but nothing else released, so the
        // program runs on and do_quit can be called again.
        if (!close_document_window()) return false;
        record_close();
    }
    stop_ring_session();
    end_background_recording();
    startup_state& s = startup();
    dispose_region(&s.desktop_copy);
    for (RgnHandle& r : s.work_regions) dispose_region(&r);
    dispose_region(&s.mouse_region);
    // The loop held the same handle that was just disposed.
    loop.mouse_region = nullptr;
    save_prefs();
    dispose_all_palettes();  // their places are saved
    dispose_colour_set_window();
    reset_clipboard();
    reset_shape_buffers();
    reset_text_fonts();
    dispose_tool_choices();
    close_scratch_file();
    remove_sample_task();
    close_tablet();
    shutdown_twain();  // SANE is let go before exit, while its modules are whole
    loop.quitting = 1;
    return true;
}
