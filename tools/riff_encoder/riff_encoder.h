#pragma once
// A small encoder of native picture files for the tests and the build-time tools (the program
// writes none): items with any flags, the default or an own tree, a coding method per row, a
// wet-paint channel, item chains and tagged records ('IPAR' parameters, 'NOTE' texts).
// Pixels are 0xAARRGGBB (the fourth byte on top: 0 covered, 255 clear).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace riff_encoding {

using bytes = std::vector<uint8_t>;

enum : uint8_t { huffman = 0, stored = 1, runs = 2, raw = 255 };

struct record {
    std::string type;  // four characters
    uint16_t id = 0;
    std::string name;
    bytes data;        // as stored (big-endian)
};

struct item {
    int16_t rows = 0, row_length = 0;
    uint16_t flags = 0x0010;        // no colour table by default
    uint16_t pixel_type = 7;
    uint16_t colours = 256;
    std::vector<uint32_t> pixels;   // type 5 and 7: rows x row_length
    bytes levels;                   // types 0 to 4: the stored byte of each pixel
    std::vector<uint8_t> methods;   // per row; empty: every row `method`
    uint8_t method = stored;
    bool own_tree = false;          // store the inverted tree (every code is ~value)
    int16_t tree_nodes = -1;        // stored count; -1: 511 with own_tree, else 0
    int16_t top = 0, left = 0;
    int16_t resolution = 72;        // whole pixels per unit; for a floater the opacity
    uint16_t resolution_fraction = 0;
    int16_t wet_rect[4] = {};       // top, left, bottom, right
    std::vector<uint32_t> wet;      // the wet channel's pixels (with flag 0x0008)
    std::vector<record> records;
    uint32_t floater_value = 0;
    bool next_points_back = false;  // the chain's next offset points at this item again
    bytes payload;                  // a shape item (flag 0x4000): its node bytes after the header
};

// A shape item of the layer tree holding `node` (a native shape node as stored).
item shape(const bytes& node, uint16_t flags = 0x0010);

// The file: the items one after another, each one's next offset at the following one.
bytes encode(const std::vector<item>& items);

// 'IPAR' data as stored: depth, name, composite method, opacity, selected, reference kind.
bytes ipar(int16_t depth, const std::string& name, int16_t method = 0, uint16_t opacity = 0xFFFF,
           uint8_t selected = 0, uint8_t reference_kind = 0);
// A group item of the layer tree with its 'IPAR'.
item group(int16_t depth, const std::string& name, uint16_t flags = 0x0010);
// An image floater item with its 'IPAR'.
item floater(int16_t top, int16_t left, int16_t rows, int16_t row_length, uint32_t colour, int16_t depth,
             const std::string& name);

// A 'NOTE' record: the text as a length-prefixed string (at most 255 characters).
record note(const std::string& text);

// A 'MOSA' section's data. A tile's points are 16.16 (x, y) pairs without the closing point;
// its stored counts are the lists' sizes unless given.
struct mosaic_tile {
    uint32_t colour = 0;
    uint16_t style = 1;                     // version 2
    std::vector<int32_t> settings = std::vector<int32_t>(8, 0x10000);  // version 1: the eight values
    std::vector<std::pair<int32_t, int32_t>> outline, grout;
    int32_t points = -1, grout_points = -1;
};
struct mosaic_style {
    uint16_t number = 1;
    std::vector<int32_t> settings = std::vector<int32_t>(8, 0x10000);
};
// Version 2 (first word 0xFFFE) with its style records; version 1 (0xFFFF) without.
bytes mosaic_section_v2(const std::vector<mosaic_style>& styles, const std::vector<mosaic_tile>& tiles);
bytes mosaic_section_v1(const std::vector<mosaic_tile>& tiles);
// An axis-aligned square tile of `side` pixels at (x, y), its grout outline one pixel out.
mosaic_tile square_tile(double x, double y, double side, uint32_t colour);

void put16(bytes& b, size_t at, uint16_t v);
void put32(bytes& b, size_t at, uint32_t v);
bool write_file(const std::string& path, const bytes& data);

}  // namespace riff_encoding
