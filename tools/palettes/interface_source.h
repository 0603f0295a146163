#pragma once
// The interface as text: pictures as character maps with a colour key, the description
// documents (a file name, a size, the background note and a tree of layers with names,
// bounds, pixels and notes), the backdrop patterns and the interface settings.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "palette/model/interface_resources.h"

namespace interface_source {

struct picture_map {
    int16_t rows = 0, columns = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB: the fourth byte is the layer's coverage
};

struct layer {
    bool group = false;
    std::string name, note;
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    std::string picture;     // a layer without one is white
    std::vector<std::unique_ptr<layer>> children;  // a group's, in the order they are compiled
};

struct document {
    std::string name;  // Palette.pMain or Palette.State
    int16_t width = 0, height = 0;
    std::string note;
    std::vector<std::unique_ptr<layer>> layers;  // in the order they are compiled
};

struct pattern {
    int16_t id = 0;
    bool gray = true;
    uint32_t first = 0, second = 0xFFFFFF;
    std::string picture;
};

struct source {
    std::map<std::string, picture_map> pictures;
    std::vector<std::unique_ptr<document>> documents;
    std::vector<pattern> patterns;
    bool has_settings = false;
    interface_settings settings;
};

// Parses the files in order; an error names the file and line ("" when sound).
std::string parse_files(const std::vector<std::string>& paths, source* out);

}  // namespace interface_source
