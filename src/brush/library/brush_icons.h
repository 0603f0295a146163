#pragma once
// Brush icons: the 65 x 64 picture of the current document a new brush is shown by, kept as a
// 'PICT' of the open variant library under the brush's name. Main thread only.
#include "platform/core/types.h"

inline constexpr int16_t kBrushIconWidth = 65, kBrushIconHeight = 64;
inline constexpr int16_t kLookIconSize = 30;
// The largest frame a picture made into an icon may have.
inline constexpr int32_t kLargestIconSource = 1024;

// The 30 x 30 quick pic a drawer shows for the picture `pic` ('PICT' data): drawn whole on
// white at its frame's size, then resampled. Null for a frame of no size or past 1024 pixels,
// or when memory runs out.
Handle make_look_icon(Handle pic);

// A picture of the current document's selection rectangle (the whole picture without a
// selection), sampled 65 across and 64 down; null without a document or memory.
Handle make_brush_icon();
// The same size all white: the icon of a brush a script installs.
Handle make_blank_icon();
// The icon's 65 x 64 pixels (0x00RRGGBB, a handle the call takes over) recorded as a picture
// through a port of our own; null when memory runs out.
Handle record_brush_icon(Handle pixels);
// In the current resource file: a blank icon named `brush` with the first free id of 32 or
// above, unless an icon of that name exists. True when one was added.
bool add_blank_brush_icon(ConstStr255Param brush);
// Stores the icon under `name` in the open library: an icon of that name is replaced after
// caution alert 8 (declined: the old one stays), keeping its id; a new one takes the first
// free id of 32 or above. False when nothing was stored.
bool save_brush_icon(ConstStr255Param name);

// Keeps the drawer icons of the library `file` in step with its brush icons: a 'PICT' without
// a 'QVBI' of its id gets one made from it, under its name; a 'QVBI' whose 'PICT' has gone is
// removed. The file is written when anything changed.
void update_brush_icons(int16_t file);
