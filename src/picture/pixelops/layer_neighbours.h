#pragma once
// What resizing and enlarging pictures ask of the friskets, annotations and list heads:
// friskets are scaled; annotations are copied, moved and scaled.
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"

struct picture;

// A picture's note between two points: 48 bytes on disk (list links, source point,
// destination point, 32 bytes of text).
struct annotation_record {
    list_node links;
    Point source;
    Point destination;
    char text[32];
};

// The contents of two list heads change places (an empty side becomes an empty head).
void swap_list_heads(list_node* a, list_node* b);
// Appends a copy of every element of `source` (plain pointer blocks) to `dest`; false, with
// what was copied disposed of, when memory runs out.
bool copy_block_list(list_node* dest, const list_node* source);
void dispose_block_list(list_node* head);

// Scales every point of the friskets, their curves and their holes, 16.16 factors.
void scale_frisket_list(list_node* list, Fixed x_factor, Fixed y_factor);

// Every coordinate v of both points becomes (v x new + old / 2) / old.
void scale_annotations(picture* p, int16_t old_height, int16_t old_width, int16_t new_height, int16_t new_width);
void offset_annotations(picture* p, int16_t dh, int16_t dv);
