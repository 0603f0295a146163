#pragma once
// Running a plug-in command: the host table a module is handed, the filter through the
// effect frame, the acquire that opens a new document, the export that reads the composite.
//
// What a module hands back is treated as input from a file: a side, a row index or a count
// out of range is refused, the run then counts as failed, the user is told once and the
// picture is left as it was.
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct plugin_command;

constexpr uint16_t plugin_filter_command_id = 77;

// The menu entry: kind 0 for an item of menu 50 (menu 0), 2 for an item of a filter menu.
void run_plugin(int16_t kind, int16_t item, int16_t menu, int16_t);

// A filter over the effect frame's working area; `record` writes its script record. True when
// the picture changed.
bool run_plugin_filter(const plugin_command& command, bool record);
// The worker over the rectangle of `target`, its undo record begun: true when done; false when
// cancelled, refused or failed (the partial change undone, the user told).
bool plugin_filter_rect(const plugin_command& command, picture* target, const Rect& rect, bool through_mask);
// Before an acquisition: without the half-pool preference, half the tile memory is released
// to make room for the new picture.
void make_room_for_acquisition();
// An acquire: true when its picture opened as a document.
bool run_plugin_acquire(const plugin_command& command);
// An export of the current picture: true when the module reported success.
bool run_plugin_export(const plugin_command& command);
