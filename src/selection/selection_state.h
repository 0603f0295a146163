#pragma once
// A document's selection, held in its own picture record: `selected` and `bounds` of its node
// (a rectangle selection, right and bottom exclusive), `selection_floating` with the floater in
// `current_cruiser`, or the friskets in the mask shown as outlines. These are the tests nearly
// every command makes first, the read-outs of the selection rectangle and the zoom steps the
// selection tools work in.
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct frisket;

// Kinds of selection: a rectangle (is_rect 1, is_floating 0); a floater with friskets (0, 1);
// any other floating selection (1, 1); friskets in the mask shown as outlines, nothing
// `selected` (0, 0). False, with both flags 0, when nothing is selected, for a null picture
// and for a layer node that is not an image. Null outputs are allowed.
bool get_selection_kind(picture* p, bool* is_rect, bool* is_floating);
// The same, but where nothing is selected the whole picture becomes `bounds` (true, 1, 0);
// `selected` is left alone.
bool get_selection_kind_or_all(picture* p, bool* is_rect, bool* is_floating);
// Whether a window point lies in the selection; the flags are set as get_selection_kind's
// when it is tested.
bool point_in_selection(picture* p, Point window_point, bool* is_rect, bool* is_floating);

// Flag 0x0002 (selected) and 0x2000 (in the mask), groups by any member, recursively.
bool frisket_is_selected(const frisket* f);
bool picture_has_selected_frisket(picture* p);
bool frisket_in_selection(const frisket* f);
bool picture_has_frisket_selection(picture* p);

// Read-outs of the current picture: 0 nothing, 1 `bounds`, 2 `mask_bounds`.
int16_t selection_readout_kind();
enum selection_readout : int16_t {
    readout_width,
    readout_height,
    readout_top,
    readout_left,
    readout_bottom,
    readout_right,
};
// The value a read-out shows, and its text (format strings 376 to 381 of the messages).
int32_t selection_readout_value(selection_readout which);
void format_selection_readout(selection_readout which, char* out, size_t size);
// Called whenever the selection changes (flag 1 while a drag runs, drawn at once).
void refresh_selection_readouts(int16_t flag);
// The read-outs' format procedures in the palettes' binding tables.
void bind_selection_readouts();

// `selected` of the current picture set or cleared, then the menus adjusted.
void mark_selection_present();
void mark_selection_absent();
// Tool 6 unless tool 6 or 7 is current.
void ensure_selection_tool();
// The selection tool's palette action with nothing selected: the visible part of the picture.
void commit_marquee_selection();
// `selection_window_rect` from `bounds`.
void update_selection_window_rect(picture* p);

// Picture pixels per window step (12 ... 2 at zoom -8 ... -1, 1 from 0 to 8) and window pixels
// per picture pixel (1 up to 0, then 2 ... 12); 0 outside -8..8.
int16_t zoom_pixel_step(const picture* p);
int16_t zoom_magnification(const picture* p);
// Whether the current picture's selection_window_rect is wider or taller than the threshold
// of its zoom (4 up to zoom 3, then 5, 6, 8, 10, 12).
bool marquee_big_enough();
// Keeps a picture point within 0..height - m, 0..width - m.
void pin_point_to_picture(const picture* p, Point* pt, int16_t m);
// True while the document shows its guides and snaps to them: a drag's points go to
// snap_to_guides or snap_rect_to_guides then.
bool snapping_to_guides(const picture* p);

// After a filter has changed the rectangle: its new pixels show only where the mask selects,
// blended over the newest undo record's saved copy by each pixel's mask byte. Nothing changes
// without an undo record or row buffers.
void blend_with_undo_copy(picture* p, const Rect& rect);

// The selection forgotten without a record: nothing selected or floating, the working
// rectangle the whole picture.
void clear_selection(picture* p);
// A rectangle selection of the canvas.
void set_rect_selection(picture* p, const Rect& r);
// The current item becomes the floating selection with that rectangle.
void set_floating_selection(picture* p, const Rect& bounds);

// Drops the selection: the marquee erased, a floating selection left as an ordinary floater,
// the friskets deselected; records `deselect`.
void deselect_picture(picture* document);
void record_rectangle_selection();
void record_deselect();
