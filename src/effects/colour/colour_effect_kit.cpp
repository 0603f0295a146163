/*
 * Carries a colour effect from its menu or script entry through dialog, undo record, pixel pass
 * and script record, and supplies the dialog and modulation pieces the effects share. One pass
 * function serves both the preview and the final run, told apart by its preview flag. A dialog is
 * used in a fixed order: open the kit, add sliders and the pop-up, then run it, which also tears
 * it down. While it is open, a file-level pointer lets the item procedure find the kit. Modulation
 * rows are allocated once per pass and refilled for each row.
 */
#include "effects/colour/colour_effect_kit.h"

#include <cmath>

#include "brush/stores/clone_source.h"
#include "colour/colour_editing.h"
#include "floater/composite_row.h"
#include "materials/paper_texture.h"
#include "palette/dialog_slider.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/menus/menus.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "effects/effect_preview.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t out_of_memory_alert = 11;

// Borrowed, not owned: item procedures receive just a dialog and an item number, so they reach the
// kit through this pointer. It is set once opening has succeeded and cleared at teardown, so the
// kit must outlive the dialog loop.
effect_dialog_kit* open_kit = nullptr;

// Works on a copy of the kit's area, redirected to the preview's picture and rectangle, so the
// area kept for the dialog stays as it was chosen.
void run_kit_preview(picture* shown, const Rect& rect, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    effect_area a = kit->area;
    a.target = shown;
    a.rect = rect;
    kit->pass(a, true);
}

}  // namespace

modulation_source source_of_using(int16_t v) {
    switch (v) {
    case 2: return modulation_source::paper_grain;
    case 3: return modulation_source::mask;
    case 4: return modulation_source::luminance;
    case 5: return modulation_source::clone_luminance;
    default: return modulation_source::none;
    }
}

// Shifts the screen's numbering up by one to share the other table: 3 becomes 4, luminance. The
// range test comes first, so 0, negatives and 5 upwards give none without being shifted.
modulation_source source_of_screen_using(int16_t v) {
    return v >= 1 && v <= 4 ? source_of_using(int16_t(v + 1)) : modulation_source::none;
}

modulation_rows::~modulation_rows() {
    if (values) DisposePtr(reinterpret_cast<Ptr>(values));
    if (clone_row) DisposePtr(reinterpret_cast<Ptr>(clone_row));
}

bool alloc_modulation_rows(modulation_rows* rows, modulation_source source, int16_t width) {
    rows->source = source;
    // An empty or negative width still asks for one byte, so a null pointer can mean failure
    // alone.
    const Size n = Size(width > 0 ? width : 1);
    rows->values = reinterpret_cast<uint8_t*>(NewPtr(n));
    if (rows->values && source == modulation_source::clone_luminance)
        rows->clone_row = reinterpret_cast<uint32_t*>(NewPtr(n * 4));
    if (!rows->values || (source == modulation_source::clone_luminance && !rows->clone_row)) {
        // The pointer is nulled after disposal because the destructor runs on this object too and
        // would otherwise free the block twice.
        if (rows->values) DisposePtr(reinterpret_cast<Ptr>(rows->values));
        rows->values = nullptr;
        message_alert(out_of_memory_alert);
        return false;
    }
    return true;
}

// The count must not exceed the width given to alloc_modulation_rows, since nothing here checks
// it. Mask and luminance come from the target's own pixels in `row`, while grain and clone are
// looked up by position.
void fill_modulation_row(const modulation_rows& rows, int16_t y, int16_t left, int16_t count, const uint32_t* row) {
    uint8_t* m = rows.values;
    switch (rows.source) {
    case modulation_source::paper_grain:
        read_grain_row(y, left, count, m);
        break;
    case modulation_source::mask:
        // The mask is the top byte of each pixel, above the three colour bytes.
        for (int16_t i = 0; i < count; ++i) m[i] = uint8_t(row[i] >> 24);
        break;
    case modulation_source::luminance:
        for (int16_t i = 0; i < count; ++i) m[i] = luminance_of(row[i]);
        break;
    case modulation_source::clone_luminance:
        read_source_row_clear(y, left, count, rows.clone_row);
        for (int16_t i = 0; i < count; ++i) m[i] = luminance_of(rows.clone_row[i]);
        break;
    case modulation_source::none:
        for (int16_t i = 0; i < count; ++i) m[i] = 0;
        break;
    }
}

Fixed setting_to_fixed(double v) {
    // To the nearest, halves away from zero: adding one half and truncating would move every
    // negative value one step toward zero at each round trip through a record.
    const double f = v * 65536.0 + (v < 0 ? -0.5 : 0.5);
    // Written as a negated comparison so that NaN, which fails every ordered comparison, lands
    // here too instead of reaching an undefined conversion. For ordinary input, -0.5 gives
    // -32768.5 and truncates to -32768.
    if (!(f > -2147483648.0)) return Fixed(0x80000000u);
    if (f >= 2147483647.0) return 0x7FFFFFFF;
    return Fixed(f);
}

// The step through float keeps 24 significant bits, so settings of magnitude 256 and above can
// lose their lowest fraction bits.
double fixed_to_setting(Fixed v) { return double(float(v) * (1.0f / 65536.0f)); }

bool clone_source_exists() { return clone_state().clone_source != nullptr; }

bool picture_has_mask(const picture* p) {
    return p && (p->mask_changed || picture_has_frisket_selection(const_cast<picture*>(p)));
}

effect_pass pass_over(const effect_area& a, bool preview, int16_t message) {
    effect_pass pass;
    pass.target = a.target;
    pass.rect = a.rect;
    pass.through_mask = a.through_mask;
    pass.preview = preview;
    pass.message = message;
    return pass;
}

// The order matters: the dialog precedes the undo record, so cancelling leaves no undo step, and
// the script record comes last, so a pass that fails or stops early is never recorded.
void run_colour_effect(const colour_effect& e, int16_t from_script) {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    if (!from_script && e.dialog && !e.dialog(area)) {
        adjust_menus();
        DrawMenuBar();
        return;
    }
    if (!begin_effect_undo(area, e.command_id, e.mask_undo || (e.mask_undo_in_mask_view && area.target->mask_view))) {
        adjust_menus();
        return;
    }
    if (e.pass(area, false) != effect_pass_result::done) {
        adjust_menus();
        return;
    }
    finish_effect(area);
    if (e.record) e.record();
}

effect_dialog_kit* open_effect_dialog() { return open_kit; }

// The kit's pass and preview_item must be set before this call, as they decide whether a preview
// frame is made. If the preview cannot start, the dialog is disposed of here and the caller has
// nothing to close.
bool open_effect_dialog_kit(effect_dialog_kit* kit, int16_t dialog_id, const effect_area& area) {
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    SetPort(d);
    clear_dialog_popups(d);
    kit->dialog = d;
    kit->area = area;
    if (kit->pass) {
        const Rect frame = effect_dialog_user_item(d, kit->preview_item, effect_kit_item_proc);
        if (!preview_begin(d, area.target, &area.rect, &frame)) {
            DisposeDialog(d);
            kit->dialog = nullptr;
            return false;
        }
    }
    // The label width is shared by all sliders and grows as they are added, so each dialog starts
    // it again from zero.
    slider_label_width() = 0;
    open_kit = kit;
    return true;
}

bool add_effect_slider(effect_dialog_kit* kit, int16_t item, int16_t label, Fixed minimum, Fixed maximum,
                       Fixed* bound, void (*change)(), void (*readout)(Fixed, unsigned char*), Fixed step,
                       int16_t readout_width_of_99) {
    // The kit's arrays hold twelve sliders; a further one is refused before anything is created.
    if (kit->slider_count >= int16_t(sizeof kit->sliders / sizeof kit->sliders[0])) return false;
    const int16_t widest = slider_label_width();
    dialog_slider* s = effect_dialog_slider(kit->dialog, item, label, minimum, maximum, bound, change, readout,
                                            step, effect_kit_item_proc);
    if (!s) return false;
    if (readout_width_of_99) s->readout_width = 5;  // "99.00"
    kit->sliders[kit->slider_count] = s;
    kit->slider_items[kit->slider_count] = item;
    ++kit->slider_count;
    // A wider label moves every slider made before it, so that all stay aligned.
    if (slider_label_width() != widest) {
        // The newest slider is already counted, and i + 1 leaves it out because it was laid out
        // with the new width. Each earlier one is placed again from its item's box, then the box
        // is erased and invalidated for redrawing.
        for (int16_t i = 0; i + 1 < kit->slider_count; ++i) {
            int16_t type = 0;
            Handle h = nullptr;
            Rect box{};
            GetDItem(kit->dialog, kit->slider_items[i], &type, &h, &box);
            const Rect bar = slider_rect_in_item(box);
            place_dialog_slider_rect(kit->sliders[i], &bar);
            EraseRect(&box);
            InvalRect(&box);
        }
    }
    return true;
}

void add_effect_popup(effect_dialog_kit* kit, int16_t item, int16_t label_item, int16_t menu_id, int16_t value,
                      const int16_t* disabled) {
    // The pop-up keeps its choice in the kit's popup_value, which is filled first so that
    // installation finds the starting value there.
    kit->popup_value = uint16_t(value);
    install_dialog_popup(&kit->popup, kit->dialog, 0, item, label_item, menu_id, nullptr, &kit->popup_value, nullptr,
                         true);
    kit->has_popup = true;
    if (MenuHandle m = kit->popup.menu) {
        const int16_t n = CountMItems(m);
        // Enabling everything first makes the menu's state depend on this list alone. With
        // clone_item_off for item 5, the list is {5, 0} without a clone source and {0, 0} with
        // one, which disables nothing.
        for (int16_t i = 1; i <= n; ++i) EnableItem(m, i);
        for (const int16_t* d = disabled; d && *d; ++d) DisableItem(m, *d);
    }
    fit_dialog_popup(&kit->popup);
}

dialog_slider* effect_slider_of(effect_dialog_kit* kit, int16_t item) {
    for (int16_t i = 0; i < kit->slider_count; ++i)
        if (kit->slider_items[i] == item) return kit->sliders[i];
    return nullptr;
}

bool track_effect_slider(effect_dialog_kit* kit, int16_t item) {
    dialog_slider* s = effect_slider_of(kit, item);
    if (!s) return false;
    SetPort(kit->dialog);
    // Where the button went down: the mouse may have moved on before the item was reported.
    const Point where = effect_dialog_press();
    if (!dialog_slider_hit(where, s)) return false;
    track_dialog_slider(s, where);
    return true;
}

bool track_effect_popup(effect_dialog_kit* kit) {
    if (!kit->has_popup) return false;
    return track_dialog_popup(&kit->popup) > 0;
}

// Teardown mirrors the opening: the preview ends only if a pass started one, and sliders and
// pop-ups go before the dialog they belong to. The result of the loop is held until all of that is
// done.
bool run_effect_dialog_kit(effect_dialog_kit* kit, const effect_dialog_calls& calls) {
    bool ok = run_effect_dialog(kit->dialog, calls);
    if (kit->pass) preview_end();
    for (int16_t i = 0; i < kit->slider_count; ++i) dispose_dialog_slider(kit->sliders[i]);
    kit->slider_count = 0;
    dispose_dialog_popups(kit->dialog);
    DisposeDialog(kit->dialog);
    kit->dialog = nullptr;
    open_kit = nullptr;
    // The current port may still be the disposed dialog's, so drawing is pointed back at the
    // document window when there is one.
    if (WindowPtr w = document_windows().current_document_window) SetPort(w);
    return ok;
}

void effect_kit_item_proc(DialogPtr, int16_t item) {
    effect_dialog_kit* kit = open_kit;
    if (!kit) return;
    // The preview item is tested first; other items are matched against the sliders, and an item
    // belonging to neither draws nothing.
    if (item == kit->preview_item && kit->pass) {
        preview_effect_run(run_kit_preview, kit);
        return;
    }
    if (dialog_slider* s = effect_slider_of(kit, item)) update_dialog_slider(s);
}

void set_radio_group(DialogPtr d, int16_t first, int16_t last, int16_t on) {
    // Item numbers in the group must be consecutive; those without a handle are skipped. An `on`
    // outside the range clears the whole group.
    for (int16_t i = first; i <= last; ++i)
        if (ControlHandle c = reinterpret_cast<ControlHandle>(dialog_item_handle(d, i))) SetCtlValue(c, i == on);
}

void set_check_box(DialogPtr d, int16_t item, bool on) {
    if (ControlHandle c = reinterpret_cast<ControlHandle>(dialog_item_handle(d, item))) SetCtlValue(c, on ? 1 : 0);
}

// The top byte is stripped, leaving the three colour bytes. With no current picture the result is
// 0, the same value as black, and the edited colour is left alone.
uint32_t pick_document_colour(Point image) {
    picture* p = current_picture;
    if (!p) return 0;
    const uint32_t c = composite_pixel_at(p, image.h, image.v) & 0x00FFFFFFu;
    set_edited_colour(c);
    return c;
}
