#pragma once
// The brush sample: a stroke the user drew once in the sample window, replayed into a small
// picture with the current brush after every brush change, stored as 'BSDP' (id 0 in the
// user's preferences, or under a look's name in the look library).
//
// 'BSDP' (big-endian): u16 height, u16 width, i16 count n (0..180), i16 background style,
// u32 colour A, u32 colour B, 36 zero bytes, then n points of six 32-bit words.
#include <cstdint>
#include <vector>

#include "brush/stroke/stroke_records.h"
#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"

struct picture;

constexpr int kBrushSamplePoints = 180;
constexpr int kBrushSampleHeader = 52;
constexpr int16_t kBrushSampleDialog = 92;

struct brush_sample_state {
    Handle points = nullptr;  // kBrushSamplePoints stroke points
    int16_t count = 0;
    int16_t height = 128, width = 130;
    int16_t style = 0;               // 1..5 (0 in an empty sample: as 1)
    uint32_t colour_a = 0xFFFFFF;    // background
    uint32_t colour_b = 0;           // drawing colour
    picture* sample_picture = nullptr;
    DialogPtr window = nullptr;
    Point last_position{-1, -1};     // the window's top-left on screen when it last closed
    int32_t redraws = 0;             // replays into the sample picture (tests)
    // Runs once a pass of a press in the sample area, a tick apart (tests move the pen here).
    void (*tracking_step)() = nullptr;
};
brush_sample_state& brush_sample();
// Frees the points and the picture (tests, quit).
void reset_brush_sample();

// Start-up: the point handle, 'BSDP' id 0 of the current resource file, the sample picture
// (numbered alert 249 when it cannot be made).
void init_brush_sample();
// Stores the sample as 'BSDP' `id` under `name` in the current resource file.
void save_brush_sample(int16_t id, ConstStr255Param name);
// Takes a 'BSDP' resource's sample; false when it is damaged (nothing changes then).
bool load_brush_sample_resource(Handle h);
std::vector<uint8_t> brush_sample_bytes();

picture* brush_sample_picture();
// True while a stroke is drawn in the sample window (the current port is it).
bool drawing_in_brush_sample();
void brush_sample_reset();
void brush_sample_add_point(const stroke_point& p);
void brush_sample_end();

void clear_brush_sample();
// Replays the sample with the current brush into the open window's sample picture.
void redraw_brush_sample();
// The replay itself, into the sample picture whether or not the window is open: nothing
// without points or with the brush's dabs out of date.
void replay_brush_sample();
void brush_sample_dialog();
void draw_brush_sample_item(DialogPtr d, int16_t item);
void highlight_sample_style(int16_t style);
// The chooser cell a press at h falls in (0..4) for a chooser rectangle.
int16_t sample_style_cell(const Rect& chooser, int16_t h);
// The background colour of sample pixel (row, column) for a style.
uint32_t sample_background_at(int16_t style, uint32_t a, uint32_t b, int16_t row, int16_t column);

// The preferences dialog's cursor previews (items 21 to 25, 35 and 37; with erase set items 21
// and 22 are erased) and its bevelled frames. A preview pixel is black where the cursor's data
// bit is set, grey 0xB0 where its mask bit is clear (not in item 21), else the face colour.
uint32_t cursor_preview_colour(const uint16_t data[16], const uint16_t mask[16], int16_t row, int16_t column,
                               int16_t item);
void draw_cursor_preview(DialogPtr d, int16_t item, const uint16_t data[16], const uint16_t mask[16], bool erase);
void draw_bevel_frame(GrafPtr port, const Rect& r);
