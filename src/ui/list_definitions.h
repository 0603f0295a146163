#pragma once
// List definitions drawn by the program: a list that names an 'LDEF' id is drawn and hit
// through the procedure routed to that id.
#include <cstdint>

#include "platform/core/types.h"

// The list definition's messages and arguments: message, selected flag, the cell's rectangle,
// the cell, the data's offset and length, and the list.
using list_definition_proc = void (*)(int16_t message, bool selected, Rect* cell_rect, Point cell,
                                      int16_t data_offset, int16_t data_length, Handle list);

// Routes the list definition `id` to `proc` and returns the 'LDEF' resource of that id, loaded
// and locked (null when there is none; the route holds all the same).
Handle set_ldef_proc(int16_t id, list_definition_proc proc);
// The procedure routed to `id`, or null.
list_definition_proc ldef_proc(int16_t id);

void reset_list_definitions();  // tests
