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
#include "ui/document_windows.h"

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

// The record of a document window's object, or null for another window.
document_window_record* document_record(WindowPtr window);

// The handlers of the document requests (ui/document_windows.h says what each does).
void next_untitled_file_now(document_file_record* file);
bool create_new_picture_now(int16_t width, int16_t height, double resolution, uint16_t setting1,
                            uint16_t setting2, uint16_t setting3, uint32_t paper_colour, int16_t no_picture_alert);
bool open_document_window_now(picture* p);
bool close_document_window_now(bool ask);
void refresh_view_geometry_now(picture* p);
void update_window_scroll_bars_now(WindowPtr window);
void update_window_title_now(WindowPtr window, picture* p);
bool document_visible_rect_now(const picture* p, Rect* visible);

void make_document_current(picture* p, WindowPtr window);
void select_document_window(WindowPtr window);
// Erases the stroke playback marker while the stroke playback tool is chosen.
void hide_brush_playback_marker();

void compute_view_extents(picture* p);
void compute_visible_rect(picture* p);
void refresh_view_geometry_ex(picture* p, bool invalidate);
void layout_window_scroll_bars(WindowPtr window);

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
