#pragma once
// Trim and collapse: layer-tree items replaced by new image floaters. Trim shrinks an image
// floater (or each of a group's) to the rectangle of its non-empty pixels; collapse renders a
// group, its floaters and its shapes' fills and strokes, into one floater in the group's place.
// A pixel's fourth byte m is coverage 255 - m: 255 empty, 0 fully covered.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct cruiser;
struct picture;

constexpr uint16_t trim_command = 134;
constexpr uint16_t collapse_command = 136;

// Push button 17 and the `trim` record: the current item trimmed as one undo step (kind 11),
// recorded. Message 249 when the record cannot be made.
void do_trim();
void trim_item(cruiser* item);
// The new floater, or the item itself when nothing changed (groups, shapes, empty floaters,
// memory shortage).
cruiser* trim_floater(cruiser* item);

// Push button 19 and the `collapse` record: the current group collapsed, recorded.
void do_collapse();
// False, with the group kept, when the picture, a row or a shape's pixels cannot be made
// (message 11).
bool collapse_group(cruiser* group);
// The same rendering without undo or replacement: a new picture placed over the group's
// bounds (not in the tree), or null. The caller owns it.
picture* flatten_group(cruiser* group);
// Renders an item (groups recursively) into the target over its bounds; false when an item
// could not be rendered.
bool composite_item_into_picture(cruiser* item, picture* target);
// The row operator: the source over the target with the source's mask (as use_mask and
// mask_sense say) and opacity (0xFFFF full); see trim_collapse.cpp.
void composite_coverage_row(const uint32_t* source, uint32_t* target, int32_t count, bool use_mask,
                            bool mask_sense, uint16_t opacity);
// The steps of a collapse of the group (one per floater, two per painting shape); sets the
// group's bounds to the union of its members' (shapes grown by the floater margin).
int16_t count_collapse_steps(cruiser* group);

bool trim_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool collapse_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
