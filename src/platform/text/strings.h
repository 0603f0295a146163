#pragma once
// Length-prefixed strings: string resources, alert parameters, numbers, and the conversions
// between length-prefixed and C strings at the layer's edges.
//
// Every call writes at most the 256 bytes of a Str255 (or the size it is given); longer
// texts are cut, never wrapped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/types.h"

// Entry `index` (from 1) of the 'STR#' list `id`, searched down the resource chain. An empty
// string when the list is missing or damaged or the index is out of range.
void GetIndString(Str255 out, int16_t id, int16_t index);

// The 'STR ' resource `id` (a resource handle holding a length-prefixed string), or null.
StringHandle GetString(int16_t id);

// The alert parameters ^0 to ^3. A null parameter leaves that one as it was.
void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3);
void GetParamText(int index, Str255 out);  // empty for an index outside 0..3

// `text` with every ^0..^3 replaced by its parameter. A parameter's own ^0..^3 are replaced
// too, once (so a message holding ^3 set as ^0 shows the name set as ^3). Other '^' stay.
std::string substitute_param_text(const unsigned char* text, size_t length);
// The same for a length-prefixed text, cut to 255 bytes.
void substitute_param_text(ConstStr255Param text, Str255 out);

// Decimal text of `value`, with a '-' when negative.
void NumToString(int32_t value, Str255 out);
// The value of a decimal text: an optional '+' or '-', then digits up to the first other
// character. Values past the 32-bit range wrap around. Empty text gives 0.
void StringToNum(ConstStr255Param text, int32_t* value);

// Conversions. A source longer than 255 bytes is cut to 255.
void c_to_pstring(const char* src, Str255 out);
// Orders two texts as a user reads them: letters without regard to case, then by byte; -1, 0, 1.
int16_t IUCompString(ConstStr255Param a, ConstStr255Param b);
void std_to_pstring(const std::string& src, Str255 out);
std::string pstring_to_std(ConstStr255Param src);
// Zero-terminated into `out` of `out_size` bytes (cut to fit; nothing when out_size is 0).
void pstring_to_c(ConstStr255Param src, char* out, size_t out_size);
