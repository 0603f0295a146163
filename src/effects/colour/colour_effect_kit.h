#pragma once
// What the colour effects share beside the effect frame: the per-pixel modulation sources of
// their `using` choices, the pieces of their dialogs (sliders on items, the `using` pop-up,
// the preview frame, the picking of a colour in the document), one run of an effect from its
// entry, and the conversion of settings to the 16.16 fields of records and sliders.
#include <cstdint>

#include "effects/effect_frame.h"
#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"
#include "ui/dialog_popups.h"

struct picture;
struct dialog_slider;

enum class modulation_source : uint8_t { none, paper_grain, mask, luminance, clone_luminance };

// `using` of the overlay, adjust colours and dye: 2 grain, 3 mask, 4 luminance, 5 the clone
// source's luminance; 1 and every value naming no source are uniform (none).
modulation_source source_of_using(int16_t using_value);
// The screen's numbering: 1 grain, 2 mask, 3 luminance, 4 clone; other values none, m = 0.
modulation_source source_of_screen_using(int16_t using_value);

inline uint8_t luminance_of(uint32_t p) {
    return uint8_t((30 * ((p >> 16) & 0xFF) + 59 * ((p >> 8) & 0xFF) + 11 * (p & 0xFF)) / 100);
}

// The modulation bytes of one row, and the clone source's row they are read from.
struct modulation_rows {
    modulation_source source = modulation_source::none;
    uint8_t* values = nullptr;
    uint32_t* clone_row = nullptr;
    modulation_rows() = default;
    modulation_rows(const modulation_rows&) = delete;
    modulation_rows& operator=(const modulation_rows&) = delete;
    ~modulation_rows();
};
// Width bytes (and, for the clone source, width pixels) from NewPtr; false with alert 11 and
// nothing held when memory is short.
bool alloc_modulation_rows(modulation_rows* rows, modulation_source source, int16_t width);
// values[0 .. count) for row y from column `left`; `row` is the pixels as read. None: zeros.
void fill_modulation_row(const modulation_rows& rows, int16_t y, int16_t left, int16_t count, const uint32_t* row);

// A setting as a 16.16 field or slider value: times 65536 to the nearest, held inside 32 bits.
Fixed setting_to_fixed(double v);
// A slider's 16.16 value as its setting.
double fixed_to_setting(Fixed v);

bool clone_source_exists();
// A mask to modulate by: friskets rendered into it, or a mask made by a mask command.
bool picture_has_mask(const picture* p);

// The frame's pass over the area (its target, rectangle and mask flag), the rule still to set.
effect_pass pass_over(const effect_area& area, bool preview, int16_t message);

// One rule over a row with its modulation bytes: the frame calls `row_start`, then `rule`.
template <typename Rule>
struct modulated {
    Rule rule;
    bool uniform;
    modulation_rows* mod;
    static void start(int16_t y, int16_t left, int16_t count, const uint32_t* row, const void* c) {
        const auto& self = *static_cast<const modulated*>(c);
        if (!self.uniform) fill_modulation_row(*self.mod, y, left, count, row);
    }
    static void run(uint32_t* row, int32_t count, const void* c) {
        const auto& self = *static_cast<const modulated*>(c);
        const uint8_t* m = self.mod->values;
        for (int32_t i = 0; i < count; ++i) row[i] = self.rule(row[i], m[i]);
    }
};

template <typename Rule>
effect_pass_result run_modulated(const effect_area& a, bool preview, modulation_source source, bool uniform,
                                 int16_t message, Rule rule, bool rule_apart = false) {
    modulation_rows mod;
    if (!alloc_modulation_rows(&mod, source, int16_t(a.rect.right - a.rect.left))) return effect_pass_result::failed;
    const modulated<Rule> m{rule, uniform, &mod};
    effect_pass pass = pass_over(a, preview, message);
    pass.rule = modulated<Rule>::run;
    // A uniform rule that touches nothing shared takes its rows apart (its values stay zero).
    pass.rows_apart = uniform && rule_apart;
    pass.row_start = pass.rows_apart ? nullptr : modulated<Rule>::start;
    pass.context = &m;
    return run_effect_pass(pass);
}

// The pop-up item of the clone source's luminance, disabled without a clone source.
inline const int16_t* clone_item_off(int16_t item, int16_t* list) {
    list[0] = clone_source_exists() ? 0 : item;
    list[1] = 0;
    return list;
}

// One effect as the kit runs it from its entry.
struct colour_effect {
    uint16_t command_id = 0;
    bool mask_undo = false;  // the undo record saves the mask variant
    bool mask_undo_in_mask_view = false;  // ... only while the target shows its mask
    // The dialog; true for OK. Null: none.
    bool (*dialog)(const effect_area& area) = nullptr;
    effect_pass_result (*pass)(const effect_area& area, bool preview) = nullptr;
    void (*record)() = nullptr;
};
// The frame's run: the area, the dialog unless from a script, the undo record, the pass, the
// redraw and the record. Ends with the menus adjusted whatever happened.
void run_colour_effect(const colour_effect& effect, int16_t from_script);

// One open effect dialog: its preview, sliders and pop-up, disposed of together.
struct effect_dialog_kit {
    DialogPtr dialog = nullptr;
    effect_area area{};
    dialog_slider* sliders[12] = {};
    int16_t slider_items[12] = {};
    int16_t slider_count = 0;
    dialog_popup popup{};
    uint16_t popup_value = 0;
    bool has_popup = false;
    // The effect's pass for the preview frame; null: no preview.
    effect_pass_result (*pass)(const effect_area& area, bool preview) = nullptr;
    int16_t preview_item = 3;
};
// The open dialog (one at a time), null when none.
effect_dialog_kit* open_effect_dialog();

// Loads the dialog, turns the preview item into the preview frame over the area. False
// (nothing left open) when the dialog or the preview cannot be had.
bool open_effect_dialog_kit(effect_dialog_kit* kit, int16_t dialog_id, const effect_area& area);
// A slider on `item`, drawn with the kit's item procedure. False when memory is short.
bool add_effect_slider(effect_dialog_kit* kit, int16_t item, int16_t label, Fixed minimum, Fixed maximum,
                       Fixed* bound, void (*change)(), void (*readout)(Fixed, unsigned char*), Fixed step,
                       int16_t readout_width_of_99 = 0);
// The `using` pop-up on `item` with its label, menu `menu_id`, showing `value`; items of the
// menu listed in `disabled` (0-terminated) are disabled, the others enabled.
void add_effect_popup(effect_dialog_kit* kit, int16_t item, int16_t label_item, int16_t menu_id, int16_t value,
                      const int16_t* disabled);
dialog_slider* effect_slider_of(effect_dialog_kit* kit, int16_t item);
// Tracks a press on the slider of `item`; true when the press was on it.
bool track_effect_slider(effect_dialog_kit* kit, int16_t item);
// Tracks the pop-up; true when an item was chosen (popup_value holds it).
bool track_effect_popup(effect_dialog_kit* kit);
// Runs the dialog loop; then disposes of everything and puts the document's port back.
bool run_effect_dialog_kit(effect_dialog_kit* kit, const effect_dialog_calls& calls);
// The item procedure of the kit's items: the preview frame, or a slider redrawn.
void effect_kit_item_proc(DialogPtr dialog, int16_t item);
// A radio group of items first .. last: `on` set, the others cleared.
void set_radio_group(DialogPtr dialog, int16_t first, int16_t last, int16_t on);
void set_check_box(DialogPtr dialog, int16_t item, bool on);

// A press in the document while a dialog is open: the colour shown there becomes the picked
// colour and the colour the colour palette edits. The colour picked.
uint32_t pick_document_colour(Point image);
