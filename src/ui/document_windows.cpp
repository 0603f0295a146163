/*
 * Holds the shared document-window state and passes window requests on to whatever handlers are
 * installed. Each request tests its own handler first, so calls made before installation do
 * nothing, and those with a result answer false.
 */
#include "ui/document_windows.h"

namespace {

document_window_state state;
document_request_handlers handlers;

}  // namespace

document_window_state& document_windows() { return state; }
// The installed handlers are kept; only the window state goes back to its defaults.
void reset_document_windows() { state = document_window_state{}; }

// The whole table is copied over the old one, so a member left null switches that request off.
void install_document_request_handlers(const document_request_handlers& h) { handlers = h; }

void next_untitled_file(document_file_record* file) {
    if (handlers.next_untitled_file) handlers.next_untitled_file(file);
}

bool create_new_picture(int16_t width, int16_t height, double resolution, uint16_t setting1,
                        uint16_t setting2, uint16_t setting3, uint32_t paper_colour, int16_t no_picture_alert) {
    return handlers.create_new_picture && handlers.create_new_picture(width, height, resolution, setting1, setting2,
                                                                      setting3, paper_colour, no_picture_alert);
}

bool open_document_window(picture* p) { return handlers.open_document_window && handlers.open_document_window(p); }

bool close_document_window(bool ask) { return handlers.close_document_window && handlers.close_document_window(ask); }

void refresh_view_geometry(picture* p) {
    if (handlers.refresh_view_geometry) handlers.refresh_view_geometry(p);
}

void update_window_scroll_bars(WindowPtr window) {
    if (handlers.update_window_scroll_bars) handlers.update_window_scroll_bars(window);
}

void update_window_title(WindowPtr window, picture* p) {
    if (handlers.update_window_title) handlers.update_window_title(window, p);
}

bool document_visible_rect(const picture* p, Rect* visible) {
    // Without a handler `visible` is not written, so the caller must test the result before using
    // it.
    return handlers.document_visible_rect && handlers.document_visible_rect(p, visible);
}
