#pragma once
// The paint bucket (tool 8): a press in the current document samples the colour under it into
// the colour range (the one the colour-range selection uses), a drag adds the colours it
// passes over, and the release fills the connected area of the colours in range around the
// press with the current fill source (colour, gradation, pattern or weave) at the fill
// opacity, in one undo step. The range is widened by the tolerance first (0 to 1 of the whole
// scale: lightness and saturation bands grow by it, each sampled hue by half of it round the
// circle, and when the saturation band reaches grey every hue counts). With the mask as the
// region, the area is the connected pixels whose mask byte lies within the tolerance of the
// pressed one. A rectangle selection limits the area to it; a frisket selection fills through
// the mask as the fill kernels do; in mask view the fill goes into the mask. With an image
// floater as the selection the bucket samples and fills the floater's own pixels, as the fill
// command does.
//
// Records: the range as `seed_fill_data` (75), a limiting selection as
// `paint_bucket_limit_rect` (88), then `paint_bucket_click_3` (117) with the point, source,
// region and opacity; `paint_bucket_click` (52) samples at its point as a press does. The
// options: `paint_bucket_options` (51: source, region), `paint_bucket_options_3` (116: source,
// region, opacity), the tolerance as `mask_threshold_slider` (50).
#include <cstdint>

#include "platform/core/types.h"
#include "platform/events/events.h"
#include "script/handler.h"

struct picture;

enum : uint16_t { bucket_region_canvas = 0, bucket_region_mask = 1 };

struct paint_bucket_state {
    uint16_t region = bucket_region_canvas;
    Fixed tolerance = 0x1999;  // 0.1
    // The two drags: sampling colours, or a press on the mask (nothing to sample).
    uint8_t colour_drag = 0, mask_drag = 0;
    picture* target = nullptr;
    picture* pixels = nullptr;  // the target, or its current image floater the press began in
    Point seed{};         // image pixels
    Point last_sample{};  // the last pixel the drag added
    uint8_t seed_mask = 0;
    // Played records: the range a seed_fill_data gave, and a limit for the next click.
    bool range_given = false;
    bool limit_given = false;
    Rect limit{};
};
paint_bucket_state& paint_bucket();
void reset_paint_bucket();

// The press, with the event's point local to the current document's window; false when it
// is outside the picture (nothing starts).
bool paint_bucket_press(const EventRecord* event);
void paint_bucket_drag();
void paint_bucket_release(const EventRecord* event);
bool paint_bucket_dragging();
// Forgets a drag whose picture goes away.
void cancel_paint_bucket(const picture* p);

// Widens the sampled colour range by the tolerance and builds its tables.
void widen_color_range(Fixed tolerance);
// Fills the area around `seed` (document pixels) in `p` (the current picture), or in its current
// image floater when that is the selection, as the range and the region say,
// limited to `limit` when given; recorded with `command`. False when nothing could be filled
// (an alert said why) or the seed lies outside.
bool paint_bucket_fill(picture* p, Point seed, const Rect* limit, uint16_t command);

// Double click on tool button 8: dialog 422 with what to fill with, the region, the tolerance
// and the opacity; OK records the options and the tolerance.
void paint_bucket_options_dialog();
void record_paint_bucket_options();
// The controls state of tool 8: what to fill with (radio group 13), the region (12) and a
// swatch of the fill source (rect program 12).
void bind_paint_bucket_controls();
void refresh_paint_bucket_controls();

bool paint_bucket_commands(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
