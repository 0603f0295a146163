#pragma once
// What a brush press in a document needs before it paints: dabs built for the current pen, a
// clone source for cloning, wet paint for the wet methods, a layer or frisket display for the
// layer methods, a nozzle for the image hose, and a layer it can paint on. Each refusal shows
// its alert and leaves the picture as it was.
struct picture;

// True when the press may go on to paint.
bool brush_press_checks(picture* p);

// The stop alert of a brush whose method lays bristle strokes, which this build cannot paint.
