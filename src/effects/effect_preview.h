#pragma once
// The live preview of an effect dialog: a frame in the dialog shows part of the area the
// effect works on, centred at first and panned by dragging with the hand cursor. The effect
// fetches the shown source pixels into the work buffer, computes into it and finishes the
// result into the display buffer, which the frame draws. One preview at a time, main thread.
#include <cstdint>

#include "platform/dialogs/dialogs.h"
#include "platform/draw/draw_types.h"
#include "platform/events/events.h"

struct picture;

struct preview_state {
    DialogPtr dialog = nullptr;
    picture* previewed = nullptr;  // null: preview off
    Rect frame{};                  // in the dialog's port
    Rect area{};                   // the picture rectangle the effect works on
    int16_t offset_h = 0, offset_v = 0;  // the frame's top-left from the area's, in pixels
    uint8_t blank = 0;             // the frame shows grey while set
    PixMapHandle display = nullptr, work = nullptr;
    int16_t work_row_width = 0;
};
const preview_state& preview();
// Frees what a preview holds and turns it off (tests).
void reset_preview();

constexpr uint32_t preview_white = 0xFFFFFF;
constexpr uint32_t preview_grey = 0x808080;

// With no picture the preview is off and this is true; false (preview off, nothing kept) when
// the buffers of the frame's size cannot be had.
bool preview_begin(DialogPtr dialog, picture* p, const Rect* area, const Rect* frame);
bool preview_on();
void preview_set_blank(bool blank);
// The picture and the rectangle the frame shows (its offsets clamped into the area first);
// null with preview off.
picture* preview_source_rect(Rect* out);
// Fills the work buffer from the shown rectangle; its first pixel, or null with preview off.
// Rows are work_row_width pixels apart.
uint32_t* preview_fetch_source();
// Rows of the picture's rectangle into the map (the current picture's canvas, or another
// picture's layers composited); an active mask shows as its grey levels; white beyond.
void preview_fill(picture* p, const Rect* rect, PixMapHandle map);
// White from `column` to the row's end; the row's width.
int16_t preview_pad_row(uint32_t* row, int16_t column);
// The rows from rows_done on are white; then the work buffer goes to the display buffer.
void preview_finish_result(uint32_t* buffer, int16_t rows_done);
// The display buffer in the frame (dithered copy), or grey while off or blank.
void preview_draw();
void preview_invalidate();
void preview_end();
// The hand cursor over the frame, the arrow elsewhere; then the ring network's turn.
void preview_set_cursor(EventRecord* event);
// A press in the frame pans the unprocessed source under the mouse while the button is down,
// then the frame is invalidated so that the dialog computes the effect again.
void preview_track_drag(EventRecord* event);
// Passed where a preview procedure is wanted and none is needed.
void preview_stub();
