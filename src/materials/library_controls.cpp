/*
 * Connects the pattern and nozzle controls of the library palette to the current library items.
 * bind_library_controls stores the functions in the shared binding tables under control numbers,
 * which is how the palette reaches them. The functions that supply slots, choices and read-outs
 * look up the shared library and image hose state afresh on each call and keep no copy, so a
 * control shows a changed item once it is redrawn. Sliders are bound to the shared values
 * themselves; their release and tracking functions then apply the value and redraw what depends on
 * it.
 */
#include "materials/library_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brush/stores/clone_source.h"
#include "materials/image_hose.h"
#include "materials/material_libraries.h"
#include "materials/pattern_commands.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "platform/cursors/cursors.h"
#include "platform/text/strings.h"

namespace {

// The controls' numbers in the binding tables.
constexpr int16_t kWrapGroup = 33;
constexpr int16_t kPatternPreview = 23;
constexpr int16_t kPatternHeightText = 40, kPatternWidthText = 41, kPatternNameText = 42;
constexpr int16_t kNozzleNameText = 51, kNozzleItemsText = 73;
constexpr int16_t kNozzleScaleSlider = 22, kPatternScaleSlider = 54, kPatternOffsetSlider = 55;
constexpr int16_t kPatternPopup = 11, kNozzlePopup = 12;
constexpr int16_t kMessages = 1, kHeightFormat = 374, kWidthFormat = 375;

// The slot that shows the named item in the drawer; 0 when none does.
int16_t slot_showing(int16_t drawer, ConstStr255Param name) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(drawer, &p, &s);
    // An empty name ends the search here, so an item with an empty text is not taken for the
    // current one.
    if (!d || !name[0]) return 0;
    // The length bytes are compared first, so memcmp runs only over names of equal length: "Oak"
    // and "Oak 2" already differ at 3 against 5. The first bound match decides, and a number of
    // zero or less becomes 0, the same answer as no match.
    for (const drawer_item* i : d->items)
        if (i->bound() && i->text[0] == name[0] && std::memcmp(i->text + 1, name + 1, name[0]) == 0)
            return i->number() > 0 ? i->number() : 0;
    return 0;
}

int16_t current_pattern_slot() { return slot_showing(kPatternDrawer, material_libraries().patterns.item_name); }
int16_t current_nozzle_slot() { return slot_showing(kNozzleDrawer, material_libraries().nozzles.item_name); }

// The slider is given the address of the shared value, not a copy, so that value must stay in
// place for as long as the slider is bound to it.
void bind_pattern_scale(dialog_slider* s) { s->bound = &material_libraries().patterns.scale; }
void bind_nozzle_scale(dialog_slider* s) { s->bound = &material_libraries().nozzles.scale; }
void bind_pattern_offset(dialog_slider* s) { s->bound = &material_libraries().pattern_offset_fraction; }

void refresh_pattern_size() {
    refresh_rect_program_object(kPatternPreview, true);
    refresh_text_object(kPatternHeightText, true);
    refresh_text_object(kPatternWidthText, true);
}

// Bound to the release of the slider only. The rescale comes before the redraw because the size
// read-outs take height and width from the library pattern; InitCursor then ends the watch cursor.
void pattern_scale_changed() {
    show_watch_cursor();
    rescale_library_item(material_kind::pattern);
    refresh_pattern_size();
    InitCursor();
}

void nozzle_scale_changed() { rescale_library_item(material_kind::nozzle); }

// The offset from the fraction: across for brick rows, down for brick columns.
void apply_offset_fraction() { set_pattern_offset_fraction(material_libraries().pattern_offset_fraction); }

void pattern_offset_changed() {
    show_watch_cursor();
    apply_offset_fraction();
    refresh_rect_program_object(kPatternPreview, true);
    InitCursor();
}

// Bound to the changes of the offset slider, so the preview follows it; unlike the release
// function it leaves the cursor alone.
void pattern_offset_tracking() {
    apply_offset_fraction();
    refresh_rect_program_object(kPatternPreview, true);
}

// Wrap modes 1 to 3 become choices 0 to 2: mode 3 gives choice 2, and a stored 0 is clamped to 1
// and gives choice 0. Without a library pattern the answer is choice 1.
int16_t pattern_wrap_choice() {
    const picture* p = material_libraries().library_pattern;
    return p ? int16_t(std::clamp<int>(p->wrap_mode, 1, 3) - 1) : 1;
}

// Rows are packed without gaps, so in a preview 50 columns wide row 2 starts at pixel 100. The
// pixel block must therefore have exactly the size of the rectangle.
void draw_pattern_preview(Handle pixels, const Rect* rect) {
    const int16_t rows = int16_t(rect->bottom - rect->top), columns = int16_t(rect->right - rect->left);
    uint32_t* px = quick_pic_pixels(pixels);
    for (int16_t y = 0; y < rows; ++y) read_source_row(y, 0, columns, px + size_t(y) * size_t(columns));
}

// Writes a length byte and at most 63 characters, so the label needs room for 64 bytes. Longer
// text is cut, and no terminating zero is added.
void put_text(unsigned char* label, const char* text) {
    const size_t n = std::min<size_t>(std::strlen(text), 63);
    label[0] = uint8_t(n);
    std::memcpy(label + 1, text, n);
}

// The length is cleared first, so without a picture the label becomes empty instead of keeping its
// previous text.
void put_name(unsigned char* label, const picture* p) {
    label[0] = 0;
    if (!p) return;
    const uint8_t n = p->node.name[0] < 63 ? p->node.name[0] : 63;
    label[0] = n;
    std::memcpy(label + 1, p->node.name + 1, n);
}

void put_side(unsigned char* label, bool height) {
    const picture* p = material_libraries().library_pattern;
    side_text(label, height, p ? int(height ? p->height : p->width) : 0);
}

void pattern_height_text(unsigned char* label) { put_side(label, true); }
void pattern_width_text(unsigned char* label) { put_side(label, false); }
void pattern_name_text(unsigned char* label) { put_name(label, material_libraries().library_pattern); }
void nozzle_name_text(unsigned char* label) { put_name(label, image_hose().library_nozzle); }

// The counts of the library nozzle's saved description, by its dimension count.
void nozzle_items_text(unsigned char* label) {
    label[0] = 0;
    if (!image_hose().library_nozzle) return;
    const nozzle_description& d = material_libraries().saved_nozzle;
    char text[64];
    // The last branch also takes a dimension count of 0. Two dimensions with counts 4 and 6 read
    // "4 X 6 items"; a third count is printed only from three dimensions up.
    if (d.dimensions >= 3)
        std::snprintf(text, sizeof text, "%d X %d X %d items", d.counts[0], d.counts[1], d.counts[2]);
    else if (d.dimensions == 2)
        std::snprintf(text, sizeof text, "%d X %d items", d.counts[0], d.counts[1]);
    else
        std::snprintf(text, sizeof text, "%d items", d.counts[0]);
    put_text(label, text);
}

void pattern_popup() { refresh_popup_choice(kPatternDrawer); }
void nozzle_popup() { refresh_popup_choice(kNozzleDrawer); }

}  // namespace

void side_text(unsigned char* label, bool height, int value) {
    Str255 f;
    GetIndString(f, kMessages, height ? kHeightFormat : kWidthFormat);
    char fmt[256];
    pstring_to_c(f, fmt, sizeof fmt);
    char text[300];
    // The message text itself is the format, so it has to contain one conversion that takes an
    // int. When the message is empty the number is printed alone.
    std::snprintf(text, sizeof text, fmt[0] ? fmt : "%d", value);
    put_text(label, text);
}

void choose_pattern_wrap_mode(int16_t choice) {
    if (!material_libraries().library_pattern || choice < 0 || choice > 2) return;
    // The mode is set before the redraws, which depend on it, and the command is recorded last. A
    // choice refused above therefore neither redraws nor records anything.
    set_pattern_wrap_choice(choice);
    refresh_rect_program_object(kPatternPreview, true);
    refresh_slider(kPatternOffsetSlider, true);
    record_pattern_options();
}

void bind_library_controls() {
    palette_binding_tables& t = binding_tables();
    t.group_value[kPatternSlotGroup] = current_pattern_slot;
    t.group_value[kNozzleSlotGroup] = current_nozzle_slot;
    t.group_value[kWrapGroup] = pattern_wrap_choice;
    t.group_change[kWrapGroup] = choose_pattern_wrap_mode;
    t.slider_bind[kPatternScaleSlider] = bind_pattern_scale;
    t.slider_bind[kNozzleScaleSlider] = bind_nozzle_scale;
    t.slider_bind[kPatternOffsetSlider] = bind_pattern_offset;
    t.slider_release[kPatternScaleSlider] = pattern_scale_changed;
    t.slider_release[kNozzleScaleSlider] = nozzle_scale_changed;
    t.slider_release[kPatternOffsetSlider] = pattern_offset_changed;
    // Of the three sliders only the offset has a change function besides its release function; the
    // two scales are applied when the slider is let go.
    t.slider_change[kPatternOffsetSlider] = pattern_offset_tracking;
    t.rect_program_draw[kPatternPreview] = draw_pattern_preview;
    t.text_format[kPatternHeightText] = pattern_height_text;
    t.text_format[kPatternWidthText] = pattern_width_text;
    t.text_format[kPatternNameText] = pattern_name_text;
    t.text_format[kNozzleNameText] = nozzle_name_text;
    t.text_format[kNozzleItemsText] = nozzle_items_text;
    t.popup_change[kPatternPopup] = pattern_popup;
    t.popup_change[kNozzlePopup] = nozzle_popup;
    // The image hose's two options on the nozzle page.
    t.check_box_toggle[8] = [](int16_t, uint8_t on) { use_brush_grid_action(on != 0); };
    t.check_box_toggle[9] = [](int16_t, uint8_t on) { add_to_mask_action(on != 0); };
}
