#pragma once
// The path library: a resource file ('QVPF') of stored outlines, one 'QVKT' resource per path
// (a frisket chunk, or in older files a bare closed polygon of 8-byte points) named by the
// user, beside a 30 by 30 'QVPI' preview of the same id and name. One library is current; its
// paths are placed into pictures as friskets in the mask, and recorded as path_library_change,
// path_body (the path's data itself) and place_path.
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "platform/core/types.h"
#include "script/handler.h"

struct script_session;

constexpr uint16_t id_place_path = 233;
constexpr uint16_t id_path_body = 236;
constexpr uint16_t id_path_library_change = 238;
constexpr int16_t path_preview_side = 30;

// The default library's file name (string list 3 item 6) and record name (item 5) swapped in;
// a file name gets the library extension.
void library_file_name(const unsigned char* name, unsigned char* out);
void library_record_name(const unsigned char* name, unsigned char* out);

// 16.16 left, top, right, bottom of every point of a path's data; false without points.
bool path_bounds(const uint8_t* data, size_t size, LongRect* bounds);
// The path filled into a side by side square of bits (1 inside), fitted and centred as the
// drawer shows it; false (and a beep) for a chunk that cannot be read.
bool draw_path_thumbnail(const uint8_t* data, size_t size, std::vector<uint8_t>& bits, int16_t side);
// (Re)writes the preview of the current library's path resource.
void make_path_preview(Handle path);
// Every path has a matching preview; previews without a path go.
void sync_path_previews();

// Stores the selected friskets of the current picture under the name (alert 25 when the
// name is taken: answer 2 keeps the library as it was). False when nothing was stored.
bool add_friskets_named(const unsigned char* name);
// Dialog 24 for the name (the first named selected frisket's, which takes the new one), then
// add_friskets_named.
void add_friskets_to_library();
// The open-library button: a 'QVPF' file asked for, made current and recorded.
void open_path_library_dialog();
// The path in the library (opening or creating its file); true when it is (now) there.
bool store_path_in_library(bool check_only, const unsigned char* library_name, int16_t volume,
                           const unsigned char* path_name, const uint8_t* data, size_t size);
// Places the current library's path `id` into the current picture moved by the vector.
void place_path_by_id(FixedPoint vector, int16_t id);
// Drawer 8's place: the path placed moved by the vector, recorded as path_body and place_path.
bool place_library_path_by_name(const unsigned char* name, FixedPoint vector = FixedPoint{0, 0});

void record_path_library_change();
void write_path_library_change(script_session* session);
bool record_path_body(const unsigned char* path_name);
void record_place_path(FixedPoint vector, const unsigned char* path_name);

bool path_library_change_handler(int16_t op, script_session* s, script_record_header* h, void* arg,
                                 uint8_t variant);
bool place_path_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool path_body_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
