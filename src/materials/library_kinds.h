#pragma once
// The library kinds: which files are libraries, their extension, how they store their items
// and how an item's preview is found. Every opener, creator and file-type check reads this table.
#include <cstdint>

#include "platform/core/types.h"

inline constexpr OSType kLibraryCreator = four_cc("QVX3");

// The kind numbers.
enum : int16_t {
    library_kind_brushes = 1, library_kind_papers, library_kind_friskets, library_kind_brush_looks,
    library_kind_sessions, library_kind_portfolio, library_kind_gradations, library_kind_weavings,
    library_kind_lighting, library_kind_patterns, library_kind_nozzles,
};

enum class library_storage : uint8_t { resource_file, paged_script_file, block_store };

// How an item's preview is found and drawn.
enum class library_preview : uint8_t {
    item_picture,        // the 'PICT' item itself
    paper_grain,         // drawn from the QVPG item
    frisket_outlines,    // the QVKT item's outlines, inset by 2 pixels
    picture_by_name,     // a picture resource (preview_type) of the item's name
    image_by_id,         // an image resource (preview_type) of the item's id
    script_image_block,  // the image block stored with the script
    icon_record,         // the item's 32 x 32 icon record
};

struct library_kind {
    int16_t kind;        // the mover's kind number, 1 to 11
    OSType file_type;
    char extension[4];   // ".BRS" without the dot
    library_storage storage;
    OSType item_type;    // 0 for a paged script file (its items are scripts)
    library_preview preview;
    OSType preview_type; // the preview resource's type, when it is one
};
// The kind of a library file type, or null.
const library_kind* library_kind_for_file_type(OSType file_type);
// Every row, in kind order (kind 5 has two).
const library_kind* library_kinds(int* count);
// The file type of a kind's first row; 0 for a number that is no kind.
OSType library_file_type(int16_t kind);
// Whether a file type is one of the kind's rows.
bool library_file_type_is_kind(OSType file_type, int16_t kind);
// Whether a file type is a recorded-sessions row kept as a paged script file.
bool library_file_type_is_paged_script(OSType file_type);
