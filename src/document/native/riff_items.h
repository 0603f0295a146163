#pragma once
// The items of a native picture file: the 64-byte item header, the Huffman tree, coded and raw
// rows with their prediction, and the tagged records. Every length, count and offset read from
// the file is checked against what it may address; a bad item is a read error of that item.
//
// One item reader reads at a time; the tree table it loads into is shared.
#include <cstdint>

#include "document/files/file_stream.h"
#include "platform/core/types.h"

enum : uint16_t {
    riff_uncoded = 0x0001,
    riff_per_cm = 0x0004,
    riff_wet_channel = 0x0008,
    riff_no_colour_table = 0x0010,
    riff_current_layer = 0x0200,
    riff_frisket_section = 0x0400,
    riff_mask_flag_a = 0x0800,
    riff_mask_flag_b = 0x1000,
    riff_selection_flag = 0x2000,
    riff_no_pixels = 0x4000,
};

constexpr int16_t riff_tree_max_nodes = 511;
constexpr int32_t riff_item_header_size = 64;
constexpr int32_t riff_record_header_size = 18;

struct riff_item_header {
    int16_t rows = 0;
    int16_t row_length = 0;
    uint16_t flags = 0;
    uint16_t pixel_type = 0;
    uint16_t colours = 0;
    uint32_t channel_offset[4] = {};
    int16_t resolution_whole = 0;  // for a floater: the opacity, taken as unsigned
    uint16_t resolution_fraction = 0;
    int16_t tree_nodes = 0;
    int16_t top = 0, left = 0;
    Rect wet_rect{};
    uint32_t record_area = 0;
    uint32_t next_item = 0;
    uint32_t floater_value = 0;
};

// Decodes the 64 header bytes.
riff_item_header parse_riff_item_header(const uint8_t* bytes);

enum class riff_status : uint8_t {
    ok,
    no_memory,   // the tree is too big, or a buffer could not be had
    read_error,  // the file is short, damaged or out of range
};

// A tree in loaded form: two children per node, a node index or a leaf as value | 0x8000.
// Beside it, where the first 8 bits of a code lead from the root: a leaf with the bits it took,
// or the node reached after all 8.
struct riff_tree {
    int16_t nodes[2 * 512] = {};
    int16_t count = 0;
    int16_t root_step[256] = {};
    uint8_t root_bits[256] = {};
};
// Fills the root steps of a valid tree.
void riff_tree_prepare(riff_tree* tree);

struct riff_item_reader {
    file_stream* stream = nullptr;
    int32_t item_position = 0;
    riff_item_header header{};
    bool has_pixels = false;       // rows and row buffers exist
    int16_t channel = 0;
    int32_t row_size = 0;          // bytes of one row of the current channel
    int32_t row_length = 0;        // pixels of one row of the current channel
    bool first_row = true;
    uint8_t* row = nullptr;        // decoded bytes of the current row
    uint8_t* previous = nullptr;   // the row above, for the prediction
    uint8_t* coded = nullptr;      // one coded row as stored
    int32_t buffer_bytes = 0;      // size of each of the three buffers
    uint8_t remap[256] = {};
    bool remapping = false;
    riff_tree* tree = nullptr;     // the tree in force for this item
};

// The tree table shared by the item readers and the default tree for items that store none.
riff_tree& riff_shared_tree();
void set_riff_default_tree(const int16_t* nodes, int16_t count);  // loaded form
// Checks a tree in loaded form: every reference is a leaf or an index below count.
bool riff_tree_valid(const riff_tree& tree);

// Reads and checks the header at `position`, skips the colour table, loads the tree and makes
// the row buffers (for items with pixels).
riff_status riff_item_open(riff_item_reader* reader, file_stream* stream, int32_t position);
void riff_item_close(riff_item_reader* reader);
// Positions at the channel's rows (0 the image, 1 the wet paint) and restarts the prediction.
riff_status riff_item_seek_channel(riff_item_reader* reader, int16_t channel);
// Decodes the next row of the channel into `pixels` (row_length 32-bit pixels).
riff_status riff_item_read_row(riff_item_reader* reader, uint32_t* pixels);

// The data of the record of `type` and `id` in the item's record area, converted by its type,
// as a new handle with its size; null when absent (status ok) or damaged (read_error).
Handle riff_item_find_record(riff_item_reader* reader, OSType type, uint16_t id, riff_status* status,
                             int32_t* position_out = nullptr);

// Turns a record's data, as riff_item_find_record gives it, back into its stored order.
void riff_record_to_stored_order(OSType type, Handle data);

// The bytes of a shape item after its header (and colour table), to the next item or the end
// of the file, in a new handle; null with read_error when there are none or more than
// riff_shape_bytes_max, with no_memory when the handle cannot be had.
constexpr int32_t riff_shape_bytes_max = 16 << 20;
Handle riff_item_shape_bytes(riff_item_reader* reader, riff_status* status);

// Decodes one coded row payload by method into out[1..row_size-1] (out[0] is the first byte);
// false when the payload is damaged or runs past the row.
bool riff_decode_payload(uint8_t method, const uint8_t* payload, int32_t payload_size, const riff_tree& tree,
                         uint8_t* out, int32_t row_size);
