#pragma once
// Place: a picture file (or a pyramid file, read only as far as rendering needs) brought into
// the current document as a transformed floater at a chosen scale, without opening it as a
// document; dialog 65 asks for the scale and a click in the document places it. Recorded as
// `place` with the file's path and the transform.
#include <cstdint>

#include "picture/tiles/picture.h"
#include "platform/files/file_paths.h"
#include "script/handler.h"

constexpr uint16_t place_command_id = 179;

// File > Place (menu 186 item 3).
void do_place_command();
// Dialog 65 for a picture or a pyramid (null picture), then the placing; true when placed.
bool place_dialog(picture* source, void* pyramid, const unsigned char* path);
// The scale dialog 65 starts at: the largest that fits nine tenths of the document's visible
// area, at most 1.0 (16.16).
Fixed initial_place_scale(const picture* document, int16_t height, int16_t width);
// Places centred on the window point (document window coordinates) with the scales; records
// `place` when `record` is set. False when nothing was placed.
bool place_floater(Point window_point, picture* source, void* pyramid, Fixed h_scale, Fixed v_scale,
                   uint8_t retain_mask, bool make_pyramid, const unsigned char* path, bool record);
// The placing with a given transform (played `place`).
bool place_with_transform(picture* source, void* pyramid, const floater_transform& t, uint8_t retain_mask,
                          bool make_pyramid, const unsigned char* path, bool record);

void record_place(const unsigned char* path, const floater_transform& t, uint8_t retain_mask, uint8_t pyramid);
bool place_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
void reset_place_command();
