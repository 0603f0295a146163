/*
 * Builds the name by replacing text, so the format never reaches a printf function.
 */
#include "selection/frisket_names.h"

#include <cstring>
#include <string>

#include "platform/text/strings.h"
#include "selection/frisket.h"

void name_frisket_numbered(frisket* f, int16_t list, int number) {
    Str255 format;
    GetIndString(format, list, 1);
    const std::string text(reinterpret_cast<const char*>(format + 1), format[0]);
    const std::string digits = std::to_string(number);
    const size_t at = text.find("%d");
    // With number 3, "Group %d" gives "Group 3" and "Group" gives "Group3".
    std::string out = at == std::string::npos ? text + digits : text.substr(0, at) + digits + text.substr(at + 2);
    if (out.size() > 63) out.resize(63);
    // Byte 0 holds the length, with no terminator.
    f->name[0] = uint8_t(out.size());
    std::memcpy(f->name + 1, out.data(), out.size());
}
