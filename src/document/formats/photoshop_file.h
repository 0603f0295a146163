#pragma once
// Photoshop files ('8BPS') read into a document: the merged image into the canvas, the
// resolution, the saved paths as friskets and the layers as image floaters; and the picture
// size of such a file. The old '8BIM' form keeps its header in a resource fork, which files
// on this system do not have: it is not read.
#include <cstdint>

#include "base/lists.h"
#include "document/formats/picture_reader.h"
#include "platform/core/types.h"

struct FSSpec;
struct picture;
struct file_block;

// One layer that becomes a floater.
struct photoshop_layer {
    Rect rect{};               // in document pixels
    uint16_t opacity = 0;      // the file's byte x 257
    int16_t method = 0;        // the compositing method of its blend key
    bool has_mask = false;     // a transparency or user mask channel
    unsigned char name[33]{};  // length-prefixed, at most 32 characters
};

// Where a Photoshop read puts what it decodes, beside the canvas rows of picture_sink.
struct photoshop_target : picture_sink {
    // The bytes the read's buffers need made free; false when they cannot be (alert 11).
    virtual bool make_room(int64_t need) = 0;
    // The paper colour of new pictures (0x00RRGGBB).
    virtual uint32_t paper_colour() = 0;
    // A new floater of the layer's size, appended after the others; false (alert 249) when its
    // picture cannot be made.
    virtual bool add_layer(const photoshop_layer& layer) = 0;
    // Reads or writes count pixels of row y from column x: of the canvas (layer -1, document
    // coordinates) or of floater `layer` (its own coordinates). The run lies inside.
    virtual void layer_row(int layer, int16_t y, int16_t x, int16_t count, uint32_t* pixels, bool write) = 0;
    // Takes every outline of the list, in order, onto the document's frisket list.
    virtual void take_outlines(list_node* outlines) = 0;
    // A source over the same bytes for one channel plane: slice index of count of the shared
    // buffer, positioned at start. Valid until the next call with the same index.
    virtual picture_source& plane(int16_t index, int16_t count, int32_t start) = 0;
};

// The decoding, from any source into any target. The target's picture is started once.
decode_outcome decode_photoshop(picture_source& source, photoshop_target& target);

// The file is open in the shared reader; into_current refills the current document. has_header
// is false for '8BIM' files, which are refused (alert 19).
picture* read_photoshop_file(const FSSpec& spec, bool into_current, bool has_header);

// With data_open, the rows and columns of the header read through the open block when it is a
// version 1 '8BPS' header; otherwise (a resource-fork file) nothing. The outputs stay untouched
// when nothing is found.
void photoshop_picture_size(file_block* block, int16_t volume, int32_t directory, ConstStr255Param name,
                            uint16_t* height_out, uint16_t* width_out, bool data_open);

// The 32-bit sum of a table of 16-bit counts; 0 for rows below 1.
uint32_t sum_row_byte_counts(const uint16_t* table, int32_t rows);
