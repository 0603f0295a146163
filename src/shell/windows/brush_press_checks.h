#pragma once
// What a brush press in a document needs before it paints: dabs built for the current pen, a
// clone source for cloning, wet paint for the wet methods, a layer or the frisket shown for the
// layer methods, a nozzle for the image hose, and a layer it can paint on. Each refusal shows
// its alert and leaves the picture as it was.
#include <cstdint>

struct picture;

// Where another command that paints with the brush (stroking the selection) differs from a
// press: it goes on after building the brush or preparing the image hose, and stops at a shape
// that paints nothing.
struct brush_press_options {
    bool go_on_after_rebuild = false;
    bool go_on_after_nozzle = false;
    bool shape_must_paint = false;
};

// True when the press may go on to paint.
bool brush_press_checks(picture* p, const brush_press_options& options = {});
// The layer a stroke paints on: a current shape that paints becomes a floater (the first one
// made from it current, the conversion recorded when asked), a floater with a pending
// transform has it committed. False when the stroke cannot paint there (a group, a failed
// conversion, or a shape that paints nothing when it must).
bool prepare_stroke_layer(picture* p, bool shape_must_paint, bool record_conversion);

// The stop alert of a brush whose method lays bristle strokes, which this build cannot paint.
