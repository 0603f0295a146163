#pragma once
// The picture browser: the pictures of one folder as a grid of thumbnails with their names,
// formats and sizes, to pick one to open. Thumbnails are 'PICT' resources named after the
// files in the folder's thumbnail file; a picture without one is read and shown reduced, and
// one that cannot be read shows a placeholder.
#include <cstdint>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"

struct browser_entry {
    OSType type = 0;
    uint16_t width = 0, height = 0;  // 0 when the file has no size probe or does not open
    unsigned char name[64]{};        // length-prefixed
};

constexpr int16_t browser_cell_width = 127, browser_cell_height = 151;

// The file's type and the size its probe gives; false when the file does not open.
bool read_picture_file_info(int16_t volume, int32_t directory, ConstStr255Param name, browser_entry* entry_out);

// The sort's order: true when a's name sorts after b's, bytes compared as signed values, a name
// that begins the other first.
bool compare_browser_names(const void* a, const void* b);

// While the dialog is up (tests read it).
struct picture_browser_state {
    DialogPtr dialog = nullptr;
    int16_t thumbnails = 0;           // the thumbnail file's reference, 0 or less when it did not open
    int16_t columns = 0, visible_rows = 0, list_rows = 0, top_row = 0;
    Rect list_rect{};
    int16_t selected = -1;
    ControlHandle scroll_bar = nullptr;  // of the rows; owned by the dialog
    std::vector<browser_entry> entries;  // sorted by name; entry i in column i % columns, row i / columns
    int16_t volume = 0;                  // the folder listed
    int32_t directory = 0;
    // Each entry's picture reduced into the thumbnail area (`drawn`: where in it, inset by 1),
    // read when its cell is first drawn without a thumbnail; no pixels when it could not be read.
    struct preview {
        bool read = false;
        Rect drawn{};
        std::vector<uint32_t> pixels;  // preview_side square, as drawn
    };
    std::vector<preview> previews;
};
picture_browser_state& picture_browser();

// True when a picture was chosen (OK, Return, Enter or a double click), its name (or an empty
// one when the chosen cell holds none) in name_out; false on Cancel or Escape, or when dialog
// 61 cannot be made.
bool picture_browser_dialog(int16_t volume, int32_t directory, unsigned char* name_out, bool native_only);

// One cell: white when empty, else grey with its thumbnail, name and description.
void draw_browser_cell(const browser_entry* entry, const Rect& cell, bool selected);
