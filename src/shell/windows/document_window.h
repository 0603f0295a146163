#pragma once
// Document windows: a picture shown in a platform window with two scroll bars, its view state
// (zoom, scroll space and positions, view and visible rectangles) and its life from creation
// to closing.
#include <cstdint>
#include <vector>

#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/core/types.h"
#include "shell/windows/window_objects.h"

struct picture;
struct document_file_record;

// Scroll-space state of one document view. Scroll space is the picture in window pixels with
// a margin of 4/5 of the view on every side.
struct document_view {
    int16_t scroll_divisor = 1;         // scroll-bar units are scroll-space pixels / this
    int32_t v_extent = 0, h_extent = 0; // size of the scroll space
    int32_t v_pos = 0, h_pos = 0;       // scroll-space row and column at the view's top left
    int32_t v_end = 0, h_end = 0;       // position plus view size, at most the extent
    Rect visible_rect{};                // the part of the view rectangle the picture covers
    int32_t v_margin = 0, h_margin = 0;
    // View rotation (the picture's rotated-view flag says it is in force).
    Fixed rotation = 0;   // 16.16 radians, 0 when not rotated
    Fixed tangent = 0;    // sine / cosine
    Fixed cotangent = 0;  // cosine / sine
    Fixed2x2 base{0x10000, 0, 0, 0x10000};  // cosine, sine, -sine, cosine
};

// The object of a document window: the window object first, then the view and scroll bars.
struct document_window_record {
    window_object object{};
    document_view view{};
    ControlHandle v_bar = nullptr;  // reference value 0
    ControlHandle h_bar = nullptr;  // reference value 1
};

struct document_window_state {
    WindowPtr current_document_window = nullptr;
    std::vector<picture*> open_documents;  // in the order their windows opened
    int16_t untitled_counter = 1;
    bool titles_suppressed = false;
};
document_window_state& document_windows();
void reset_document_windows();  // forgets the state (tests); windows are not closed

// The record of a document window's object, or null for another window.
document_window_record* document_record(WindowPtr window);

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
void make_document_current(picture* p, WindowPtr window);
void select_document_window(WindowPtr window);
// Erases the stroke playback marker while the stroke playback tool is chosen.
void hide_brush_playback_marker();

void compute_view_extents(picture* p);
void compute_visible_rect(picture* p);
void refresh_view_geometry_ex(picture* p, bool invalidate);
inline void refresh_view_geometry(picture* p) { refresh_view_geometry_ex(p, true); }
void layout_window_scroll_bars(WindowPtr window);
void update_window_scroll_bars(WindowPtr window);
void update_window_title(WindowPtr window, picture* p);

// Paints the view rectangle outside the visible rectangle in the margin colour.
void erase_view_margins(picture* p);

// Scroll space: a 16.16 picture point as a 16.16 scroll-space point (vertical, horizontal)
// and back. The picture's top left lies at the margins.
void image_to_scroll_space(const picture* p, Fixed x, Fixed y, int64_t* v, int64_t* h);
void scroll_space_to_image(const picture* p, int64_t v, int64_t h, Fixed* x, Fixed* y);
// The scroll origin in scroll space, rounded to whole pixels.
void scroll_origin_in_scroll_space(const picture* p, int32_t* v, int32_t* h);
// Makes the document of a window current and brings its window forward (as an activation).
void activate_document_window(WindowPtr window);
// Draws what is waiting in the window's update region at once, without interruption.
void draw_document_update_now(WindowPtr window);
