#pragma once
// Making patterns: a selection or floater captured into the pattern library (with a dialog
// that previews the repeat), the current document turned into a repeating clone source, and
// the "capture_pattern", "define_pattern" and "pattern_options" script commands.
#include <cstdint>

#include "platform/core/types.h"

struct script_session;
struct script_record_header;

// The remembered capture settings: repeat type 1 to 3 and the offset fraction 0 to 1.
struct pattern_capture_settings {
    int16_t type = 1;
    double fraction = 0.0;
};
pattern_capture_settings& pattern_capture();
void reset_pattern_capture();

// The capture command: with `skip_dialog` false the dialog asks the type, offset and name.
// Nothing without a document, an open writable pattern library or a selection.
void do_capture_pattern(bool skip_dialog);
// The capture without dialog or name question (the play of "capture_pattern"): the current
// selection, the remembered settings and the default name.
void capture_pattern_now();
// Selects the new pattern's item in the pattern drawer where a palette shows it (message 299
// when it is missing).
void select_captured_pattern(ConstStr255Param name);

// The open capture dialog's preview image: its size while the dialog is up, 0 x 0 otherwise.
struct pattern_preview_size {
    int16_t width = 0, height = 0;
};
pattern_preview_size capture_preview_size();
// count pixels of row `row` of the preview repeated by the dialog's type and offset, from
// `column` on.
void read_pattern_preview_row(int32_t row, int32_t column, int32_t count, uint32_t* destination);

// With a current document: it becomes the clone source at offsets 0, aligned, and repeats
// plainly (wrap mode 1); its pixels stay as they are. Recorded as command 129.
void do_define_pattern();
bool define_pattern_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
// The "pattern_options" record of the current pattern (its wrap mode and the palette's offset
// fraction), to every recording script or into one session; nothing without a current pattern.
void record_pattern_options();
void write_pattern_options(script_session* s);
bool pattern_options_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool capture_pattern_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
