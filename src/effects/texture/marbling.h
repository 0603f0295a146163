#pragma once
// Apply marbling: the target dragged as if combs (rakes) were drawn through paint floating on
// water. A recipe is an ordered list of rake passes; the picture is rendered by inverse
// mapping, every destination pixel followed back through the passes, last to first, to where
// its paint came from, and sampled there at one of four qualities. All in 16.16 fixed point.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct picture;
struct script_session;
struct script_record_header;

constexpr uint16_t marbling_command_id = 61;

// One pass of a recipe, as the dialog makes it (the renderer's work fields are its own).
struct rake_pass {
    uint8_t horizontal = 1;  // 1: tine lines horizontal, pulled along x; 0: vertical, along y
    Fixed spacing = 10923;   // between tine lines, a fraction of the extent across the lines
    Fixed offset = 0;        // shift of the lines, a fraction of the spacing
    Fixed waviness = 0x8000; // amplitude of the lines' wave, in spacings
    Fixed wavelength = 0x4000;  // of the wave, a fraction of the extent along the lines
    Fixed pull = 0x8000;     // signed, in spacings
    Fixed phase = 0;
};
bool operator==(const rake_pass& a, const rake_pass& b);

// The remembered settings: the recipe the dialog edits and the single-pass settings of the
// script record (with the quality, 1 to 4).
struct marbling_settings {
    std::vector<rake_pass> recipe;
    rake_pass single;
    // The passes of the played record, the single pass first; what a replay renders.
    std::vector<rake_pass> played;
    int16_t quality = 1;
};
marbling_settings& marbling_state();
void reset_marbling();

// The work of one pass over a rectangle: the pass with its derived terms and wave table.
struct rake_work {
    rake_pass pass;
    Fixed along_start = 0, along_end = 0, across_start = 0, across_end = 0;
    Fixed s = 0, start = 0, amplitude = 0, pull = 0, omega = 0, phi = 0;
    Fixed margin = 0, threshold = 0;
    std::vector<Fixed> wave;  // one entry per pixel of the along extent, and two beyond
};
// The terms of `pass` over `rect` (the wave table made; false when memory is short).
bool prepare_rake_work(const rake_pass& pass, const Rect& rect, rake_work* work);
// The 1024-entry log-sine table, made on first use: L[i] = -ln(sin(pi (i + 0.5) / 1024)).
const Fixed* rake_log_sine_table();

Fixed rake_wave_offset(Fixed a, const rake_work& pass);
// Maps one destination point (a along the lines, c across, 16.16) back through one pass.
void rake_inverse_map(Fixed a, Fixed c, Fixed* out_a, Fixed* out_c, const rake_work& pass);

enum class marbling_result : uint8_t { done, cancelled, failed };
// Renders the recipe over the rectangle of the target (its canvas changes, every pixel keeping
// its mask byte; with blend, the result goes in through the mask). The document's newest undo
// record must be the command's: its tiles hold the rows while they are worked. Failed: memory
// short or no such record (told), nothing changed.
marbling_result render_marbling(picture* target, picture* document, const Rect& rect,
                                const std::vector<rake_pass>& recipe, int16_t quality, bool blend);

// The command (menu 172 item 1; from playback with 1: no dialog, the record's passes).
void do_apply_marbling(uint8_t from_playback);
// Dialog 80 over the target's rectangle: true on OK (the recipe and quality stored).
bool marbling_dialog(picture* target, const Rect& rect, std::vector<rake_pass>* recipe, int16_t* quality);
// The record of a run: the first pass and the quality (the 36-byte record of one pass), then
// each further pass in the same 26-byte form, so that a replay renders the whole recipe.
void record_apply_marbling(const std::vector<rake_pass>& passes);
bool apply_marbling(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t flag);
