#pragma once
// The commands round a transformed floater: starting free transform on an image floater,
// committing the transform into the floater's own pixels, setting the twelve words (played
// set_transform, the dialog), the transform parameters and their script records.
#include <cstdint>

#include "picture/tiles/picture.h"
#include "script/handler.h"

// Scale, turn and slant of a transform: h and v scale 16.16, angle and slant 16.16 radians.
struct transform_parameters {
    Fixed h_scale = 0x10000, v_scale = 0x10000;
    Fixed angle = 0, slant = 0;
};

void decompose_transform(const floater_transform& t, transform_parameters* out);
// Sets words 2-9 from the parameters; false (nothing changed) when the slant's cosine is 0
// or a word would overflow 16.16. A singular result keeps the old backward words.
bool compose_transform(const transform_parameters& p, floater_transform* t);

// The transform the shapes' duplicate-with-transform command applies; set by
// set_duplicate_transform.
floater_transform& duplicate_transform();

// The current node as a transformed image floater, or null.
picture* current_transformed_floater();
// The current node as an image floater holding its own pixels, or null.
picture* current_plain_image_floater();

// Menu 168 item 7 and played free_transform: the current image floater becomes a transformed
// floater of itself at the identity, one undo step (184).
void begin_free_transform();
// Menu 168 item 9, played commit_transform, and the commands that change the current
// floater's pixels: a transformed floater is replaced by a bilinear copy with pixels of its
// own, one undo step (185). A floater that is not transformed is left alone.
void commit_floater_transform();
// The commit itself, unrecorded: with begin_record its own undo step, else logged into the
// document's newest (object) record; the copy takes the floater's place and, when the floater
// was current (always with begin_record), becomes current. Null when nothing was committed.
picture* commit_transform_in_place(picture* floater, bool begin_record);
// Played set_transform: the words, retain mask and interpolation of the current transformed
// floater, one undo step (183). False when there is no such floater or the words are refused.
bool apply_set_transform(const floater_transform& t, uint8_t retain_mask, uint16_t interpolation);
// After the floater's words changed (the dialog, the handle drags): the masking flag, the
// pixels, the working rectangle and the redraws. `previous` comes back when the words are
// refused.
bool finish_transform_change(picture* floater, const floater_transform& previous, bool set_masking);

void record_free_transform();
void record_commit_transform();
void record_set_transform(const floater_transform& t, uint8_t retain_mask, uint16_t interpolation);
void record_set_duplicate_transform(double h_offset, double v_offset, Fixed h_scale, Fixed v_scale, double slant,
                                    double angle);

bool free_transform_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool commit_transform_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool set_transform_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool set_duplicate_transform_command(int16_t op, script_session* s, script_record_header* h, void* arg,
                                     uint8_t variant);
