#pragma once
// The interface as readable text: pictures as character maps with a colour key, each palette
// as its records (states, groups, drawers, items, objects), the standard button pieces, the
// backdrop patterns and the interface settings. Parsed into the program's own records.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "palette/model/interface_resources.h"
#include "palette/model/palette_records.h"

namespace interface_text {

struct picture_map {
    int16_t rows = 0, columns = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, the fourth byte 255 where the key says clear
};

struct piece {
    OSType type = 0;
    int16_t id = 0;
    std::string name;
    std::string picture;
};

struct pattern {
    int16_t id = 0;
    bool gray = true;
    uint32_t first = 0, second = 0xFFFFFF;
    std::string picture;
};

struct document {
    std::map<std::string, picture_map> pictures;
    std::vector<palette_record*> palettes;
    std::vector<piece> pieces;
    std::vector<pattern> patterns;
    bool has_settings = false;
    interface_settings settings;
};

// Parses the files in order into `out`; an error names the file and line ("" when sound).
std::string parse_files(const std::vector<std::string>& paths, document* out);

// The quick pic of a picture (32-bit), or an 8-bit one from its red channel; null when absent.
Handle make_picture(const document& doc, const std::string& name, bool eight_bit);

// Every object's extent widened by its shadow, relief and selection square.
void widen_extents(palette_record* palette, const interface_settings& look);

}  // namespace interface_text
