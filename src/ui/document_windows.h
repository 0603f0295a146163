#pragma once
// The document windows as every module sees them: which window is current, the open documents
// and the untitled counter, and the requests that open, close, retitle and re-lay a document's
// window. The shell's document windows (shell/windows/document_window.h) handle the requests;
// until they are installed each does nothing and answers false.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "platform/windows/windows.h"

struct picture;
struct document_file_record;

struct document_window_state {
    WindowPtr current_document_window = nullptr;
    std::vector<picture*> open_documents;  // in the order their windows opened
    int16_t untitled_counter = 1;
    bool titles_suppressed = false;
};
document_window_state& document_windows();
void reset_document_windows();  // forgets the state (tests); windows are not closed

struct document_request_handlers {
    void (*next_untitled_file)(document_file_record* file) = nullptr;
    bool (*create_new_picture)(int16_t width, int16_t height, double resolution, uint16_t setting1,
                               uint16_t setting2, uint16_t setting3, uint32_t paper_colour,
                               int16_t no_picture_alert) = nullptr;
    bool (*open_document_window)(picture* p) = nullptr;
    bool (*close_document_window)(bool ask) = nullptr;
    void (*refresh_view_geometry)(picture* p) = nullptr;
    void (*update_window_scroll_bars)(WindowPtr window) = nullptr;
    void (*update_window_title)(WindowPtr window, picture* p) = nullptr;
    bool (*document_visible_rect)(const picture* p, Rect* visible) = nullptr;
};
void install_document_request_handlers(const document_request_handlers& handlers);

// The next untitled name ("Untitled-N", the counter then one on) on the default volume.
void next_untitled_file(document_file_record* file);
// Makes an untitled picture filled with the paper colour (made opaque) and opens its window.
// The settings are the width, height and resolution units. False when it could not be made;
// a picture record that cannot be had is told with `no_picture_alert`.
bool create_new_picture(int16_t width, int16_t height, double resolution, uint16_t setting1,
                        uint16_t setting2, uint16_t setting3, uint32_t paper_colour, int16_t no_picture_alert = 73);
// Opens the window of a picture that has none; on failure the picture is freed.
bool open_document_window(picture* p);
// Closes the current document; false when there is none (or the user keeps it). `ask` false
// closes a document that holds nothing yet without the question.
bool close_document_window(bool ask = true);
// The view's extents, visible rectangle and scroll bars after the picture or its view changed;
// the window is marked for redrawing.
void refresh_view_geometry(picture* p);
void update_window_scroll_bars(WindowPtr window);
void update_window_title(WindowPtr window, picture* p);
// The part of the view rectangle of a picture's window that the picture covers; false (and
// `visible` unchanged) when the picture has no document window.
bool document_visible_rect(const picture* p, Rect* visible);
