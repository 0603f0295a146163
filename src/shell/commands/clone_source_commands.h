#pragma once
// Setting the clone source: the brush tool's shift press and the clone_click command (a
// point of the current picture), the clone-source submenu and the set_clone_source command
// (a whole picture, aligned with the one painted).
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;
struct window_object;
struct EventRecord;

constexpr uint16_t id_set_clone_source = 76;
constexpr uint16_t id_clone_click = 254;

// The current picture becomes the clone source with (h, v) its point; the submenu is rebuilt
// and the click recorded.
void clone_click_at(int16_t h, int16_t v);
// The press's window-local point, mapped into the document's image.
void set_clone_source_by_click(window_object* self, EventRecord* event);
// The picture becomes the clone source, aligned: offsets 0, fixed again at the next dab.
void set_aligned_clone_source(picture* source);

void record_clone_click(int16_t h, int16_t v);
void record_set_clone_source(const unsigned char* name);

// Menu 192: the document of the item becomes the clone source.
void clone_source_item(int16_t item, uint16_t modifiers);

bool clone_click_command(int16_t op, script_session* script, script_record_header* header, void* arg,
                         uint8_t variant);
bool set_clone_source_command(int16_t op, script_session* script, script_record_header* header,
                              void* arg, uint8_t variant);
