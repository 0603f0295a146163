#pragma once
// The selection into something else: stroked with the current brush along its edge (the
// rectangle, or every outline in the mask) as if drawn by hand, so the strokes record and
// replay as hand-drawn ones; or every selected frisket turned into a path shape in its place.
#include <cstdint>

#include "script/handler.h"

struct frisket;
struct list_node;

constexpr uint16_t stroke_selection_command = 151;
constexpr uint16_t id_convert_to_shape = 229;

// Menu 26 item 5.
void do_stroke_selection();
// Every outline of the list in the mask, groups entered; each outline and each of its
// children a stroke of its own, the points half a pixel up and left.
void stroke_frisket_list(list_node* list);
void stroke_frisket(frisket* f);

// Menu 26 item 3 and the `convert_to_shape` record: one undo step, tool 7 chosen, recorded.
void do_convert_to_shape();
void record_convert_to_shape();
bool convert_to_shape(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
