#include "colour/current_colors.h"

#include "picture/pixelops/colour_math.h"

namespace {
printable_colors_state printable;

// While on, the colours just chosen become the copies that turning it off puts back.
void note_chosen_colors() {
    if (!printable.printable_colors_only) return;
    printable.saved_color = current_colors().current_color;
    printable.saved_background_color = current_colors().current_background_color;
}
}  // namespace

current_colors_state& current_colors() {
    static current_colors_state s;
    return s;
}

void take_current_colors() {
    current_colors_state& c = current_colors();
    c.primary_color_rgb = c.current_color & 0xFFFFFF;
    c.primary_color_hls = rgb_to_hls(c.primary_color_rgb);
    c.secondary_color_rgb = c.current_background_color & 0xFFFFFF;
    note_chosen_colors();
}

printable_colors_state& printable_colors() { return printable; }

void set_printable_colors_only(bool on) {
    current_colors_state& c = current_colors();
    if (printable.printable_colors_only) {
        c.current_color = printable.saved_color;
        c.current_background_color = printable.saved_background_color;
    }
    printable.printable_colors_only = on ? 1 : 0;
    // The copies are taken before limiting; with no gamut to limit to, they are the colours.
    take_current_colors();
}

void reset_current_colors() {
    current_colors() = current_colors_state{};
    printable = printable_colors_state{};
}
