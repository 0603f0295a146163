#pragma once
// The one current paper: its library, its name, and its grain buffer of `height` rows of
// `grain_stride` bytes, each row the paper's row repeated cyclically (byte k = column k mod
// width), so that a reader may take up to 120 values from any column below the width without
// a wrap test. Brushes read the buffer straight through current_paper_grain() (the grain
// position added); effects read it through read_grain_row (the position subtracted).
// Main thread only.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct current_paper_state {
    Str63 library_name{};     // the open paper library's file name
    int16_t library_file = -1;
    int16_t library_volume = 0;
    bool old_style = false;   // the library holds 'QVFP' papers
    Str63 paper_name{};
    Handle grain = nullptr;   // height x grain_stride bytes; null before the first load
    int16_t width = 0, height = 0;
    int32_t grain_stride = 0;
    int16_t row_offset = 0, column_offset = 0;  // the grain position
    // The frame-stack runs' base grain offsets, which a paper loaded during a run starts from;
    // 0 outside a run.
    int16_t movie_row_offset = 0, movie_column_offset = 0;
    Fixed scale = 0x10000;    // the paper scale slider
    uint8_t inverted = 0;
    uint8_t suppress_record = 0;
};

current_paper_state& current_paper();
// Back to start-up: no library, no grain, scale 1.0, not inverted, position 0.
void reset_current_paper();

// max(300, width + 120).
int32_t grain_stride_for(int32_t width);

// Loads the named paper of the current library at the current scale and inversion. Missing or
// unreadable: message 15; width or height 0: message 91; no memory for the grain: message 11.
// On every failure the previous grain stays whole and current.
bool load_paper(ConstStr255Param name);
// Builds the grain buffer from width x height values (the last step of load_paper; also what a
// captured or generated paper goes through). False, nothing changed, when memory runs out.
bool set_paper_grain(const uint8_t* values, int16_t width, int16_t height);

// count values of picture row `row` from `column` on, the grain position subtracted, wrapping
// at the paper's edges; nothing for count < 1. Before any paper: the flat grain.
void read_grain_row(int16_t row, int16_t column, int16_t count, uint8_t* out);
// The same values, each as the pixel whose four bytes all equal it.
void read_grain_pixels(int16_t row, int16_t column, int16_t count, uint32_t* out);

void set_grain_position(int16_t row, int16_t column);
// A frame-stack run's grain offsets for the frame: the base offsets and the grain position both
// (0, 0 when the run ends).
void set_movie_grain_offsets(int16_t row, int16_t column);
// Every value g becomes (min + max) - g over the paper's values.
void invert_grain();
// Nothing when unchanged; else sets the flag, check box 5, and inverts the buffer.
void set_grain_inverted(bool flag);
// The random-grain bit of the current brush method, and check box 6.
void set_random_grain(bool flag);
// The scale slider's value held to 0.25 .. 4.0.
Fixed clamp_paper_scale(Fixed scale);

// Draws the pixel map repeated across the rectangle of the current port, tiles from its top
// left, the last ones cut at its edges.
void draw_tiled_pixmap(PixMapHandle map, const Rect* rect);

// The paper swatch: row i of the rectangle shows read_grain_pixels(i, 0, its width).
void draw_paper_swatch(const Rect* rect);

// The swatch (rect program 3) and the name and size read-outs (texts 68, 1 and 2) redrawn.
void refresh_paper_controls();
// Palette actions: the scale slider (reloads the paper and records setting 7) and the
// inverted check box (records setting 4).
void paper_scale_action(Fixed scale);
void grain_inverted_action(bool flag);

// Opens a paper library as the current one (library_openers keeps its resource file) and
// remembers its name, volume and kind. False, the old library kept, when it cannot be opened.
bool open_paper_library(ConstStr255Param name, int16_t volume);
// Makes the named paper of the current library current at scale 1.0, not inverted.
bool select_paper(ConstStr255Param name);
// The first paper of the current library, selected (start-up); false when there is none.
bool select_first_paper();
// After the library changed on disk (the library mover): the current paper loaded again at its
// scale and inversion, or the first paper when it is gone. The argument is not used.
void reload_paper_library(int16_t unused);
