#pragma once
// What a scan asks of its source, kept as TWAIN capability containers (the form the
// acquisition code hands a source): the pixel type, an enumeration of the types the source
// offers with the one asked for current; the resolution across and down, one value each; the
// unit, millimetres; and the area, an enumeration of one frame. Resolutions and the frame's
// sides are TW_FIX32 values (a 16-bit whole part, then a 16-bit fraction).
#include <cstdint>

#include "platform/scanner/scanner.h"
#include "script/twain_containers.h"

// The settings the Acquire dialog shows and edits.
struct scan_choice {
    bool colour = true;
    double resolution = 0;  // dots per inch
    double left = 0, top = 0, width = 0, height = 0;  // millimetres
};

struct scan_request {
    twain_capability pixel_type, x_resolution, y_resolution, units, frames;
};

// The request for `choice` from a source that offers `offered`. False, with nothing left
// allocated, when a container cannot be had.
bool make_scan_request(const scanner::device_options& offered, const scan_choice& choice, scan_request* out);
// The choice the containers hold: each container checked (its type, size and item type) and
// left out of the choice (at its default) when it is not as made.
scan_choice read_scan_request(const scan_request& request);
void dispose_scan_request(scan_request* request);

// The request as the scanner layer takes it.
scanner::scan_settings scan_settings_of(const scan_request& request);
