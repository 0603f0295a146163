#pragma once
// Horizontal sliders of dialogs, bound to a 16.16 program value between a minimum and a
// maximum: dragged by the thumb, jumped to by a press on the track, stepped by the square
// boxes at both ends. All open sliders are on one list.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct dialog_slider;
using slider_change_proc = void (*)();
using slider_readout_proc = void (*)(Fixed value, unsigned char* text);

struct dialog_slider {
    dialog_slider* next = nullptr;
    dialog_slider* previous = nullptr;
    GrafPtr port = nullptr;
    Rect track{};
    uint8_t covered = 0;
    uint8_t palette = 0;
    Rect frame{};
    Rect thumb{};
    uint8_t has_label = 0;
    uint8_t has_picture = 0;
    int16_t picture_id = 0;
    unsigned char label[16]{};
    int16_t position = 0;
    int16_t track_width = 0;
    Fixed minimum = 0, maximum = 0, range = 0;
    Fixed* bound = nullptr;
    Fixed step = 0;
    slider_change_proc change = nullptr;
    slider_readout_proc readout = nullptr;
    Fixed last_shown = 0;
    int16_t readout_width = 4;
    void* owner = nullptr;
};

// Null when memory is short. `label` zero-terminated or null; `bound` may be null.
dialog_slider* new_dialog_slider(const Rect* rect, Fixed minimum, Fixed maximum, Fixed* bound, GrafPtr port,
                                 slider_change_proc change, const char* label, slider_readout_proc readout,
                                 Fixed step);
void dispose_dialog_slider(dialog_slider* slider);
bool dialog_slider_hit(Point where, const dialog_slider* slider);
void track_dialog_slider(dialog_slider* slider, Point where);
void set_dialog_slider_value(dialog_slider* slider, Fixed value);
// The same without drawing: for a slider whose palette state is not shown.
void place_dialog_slider(dialog_slider* slider, Fixed value);
void update_dialog_slider(dialog_slider* slider);

dialog_slider* dialog_slider_list();  // the first open slider

// Slider labels are drawn in this font and size.
constexpr int16_t slider_label_font = 3;
constexpr int16_t slider_label_size = 9;
// The widest slider label a dialog has measured; a dialog clears it before measuring.
int16_t& slider_label_width();
// The slider's rectangle in a dialog item that holds its label and read-out too: the widest
// label measured at the left, room for `readout_characters` at the right.
Rect slider_rect_in_item(const Rect& item, int16_t readout_characters = 5);
// A slider on dialog item rectangle `item` with `label` (null: none), laid out by
// slider_rect_in_item once the label is measured into slider_label_width. Null when memory
// is short.
dialog_slider* new_item_slider(GrafPtr dialog, const Rect& item, const char* label, Fixed minimum, Fixed maximum,
                               Fixed* bound, slider_change_proc change, slider_readout_proc readout, Fixed step,
                               int16_t readout_characters = 5);
// The same labelled by string `label` of string list `list` (0: none).
dialog_slider* new_item_slider(GrafPtr dialog, const Rect& item, int16_t list, int16_t label, Fixed minimum,
                               Fixed maximum, Fixed* bound, slider_change_proc change, slider_readout_proc readout,
                               Fixed step, int16_t readout_characters = 5);
// The width of a read-out character: "M" in font 4 at size 9. The port's font is kept.
int16_t readout_digit_width();
// Lays the slider out again over `rect` as new_dialog_slider does, keeping its value; nothing
// is drawn, and the next update draws the read-out too.
void place_dialog_slider_rect(dialog_slider* slider, const Rect* rect);
// Measures string `item` of string list `list` at the font and size and raises
// slider_label_width when wider. Font 0, size 12 afterwards.
void measure_slider_label(int16_t list, int16_t item, int16_t font, int16_t size);
// The same for a zero-terminated label (null: nothing), in the labels' font and size.
void measure_slider_text(const char* label);
// The width of a length-prefixed string at the font and size. Font 0, size 12 afterwards.
int16_t dialog_string_width(ConstStr255Param text, int16_t font, int16_t size);
// Each slider's covered flag: set when its track meets a shown floating palette window.
void mark_covered_sliders();
void reset_dialog_sliders();
