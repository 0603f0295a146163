#pragma once
// The two stages of the Photoshop reader beside its merged image: saved paths into outlines,
// layers into the canvas and floaters. Shared by the reader's modules only.
#include <cstdint>
#include <vector>

#include "base/lists.h"
#include "document/formats/photoshop_file.h"

struct frisket;

// One read in progress.
struct photoshop_read {
    picture_source* source = nullptr;
    photoshop_target* target = nullptr;
    int32_t rows = 0, columns = 0;  // the header's, checked to fit a picture
    uint16_t mode = 3;
    list_node outlines{};           // made from the paths, not yet the document's
    bool first_layer_into_canvas = false;
    bool fill_canvas_with_paper = false;
    int32_t file_length = 0;
};

// Reads the size / 26 path records at the source's position into outlines on r.outlines; the
// last outline takes the block's name (cut to 63 characters). 0, or the alert (31 for a
// record out of order or a knot count beyond the block, 11 for memory).
int16_t read_photoshop_path(photoshop_read& r, int32_t size, const unsigned char* name);

// Reads count layer records from first_record up to info_end and their channels into the
// canvas (the first layer, when it goes there) and new floaters. 0 or the alert (31, 11, 249).
int16_t read_photoshop_layers(photoshop_read& r, int32_t first_record, int32_t info_end, int16_t count);

// One row of a channel plane, packed or raw, into count bytes: false when the bytes are not
// all there or do not unpack to the row (what was had stays, the rest is 0).
bool read_channel_row(picture_source& s, bool packed, uint16_t packed_bytes, uint8_t* row, int32_t count,
                      std::vector<uint8_t>& scratch);
