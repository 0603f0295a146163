#pragma once
// Flip horizontal and flip vertical: a rectangle selection's colours mirrored in place (mask
// bytes stay), a floating image mirrored whole with its mask and its outline friskets, a
// frisket selection floated first. Each keeps an undo record and records itself.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;
struct list_node;

void flip_horizontal_command();
void flip_vertical_command();
// The colour bytes of the rectangle mirrored, mask bytes staying; 0, or what apply_undo gave
// after a cancel (the record dropped).
int flip_rect_horizontal(picture* p, const Rect& r);
int flip_rect_vertical(picture* p, const Rect& r);
// Every polygon point of the list (groups and holes entered) mirrored about the rectangle's
// middle line, bounds recomputed.
void mirror_frisket_list(list_node* list, const Rect& r, bool horizontal);

bool flip_horizontal(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flags);
bool flip_vertical(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t flags);
