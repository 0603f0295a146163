/*
 * Keeps the weaves page, the weave library, typed drafts and script records in step around one
 * shared weave state, read through weave() and changed through weave_settings() or
 * set_current_weave. A weave comes by name from the library, as text in the draft language, or as
 * bytes carried by a script; each route first builds a local draft, so one that fails to parse or
 * expand leaves the current weave alone. The callers then record the change and redraw the page.
 * bind_weave_controls ties the page's controls to these functions, and weaving_settings must see
 * op_register before the settings can be parsed or played.
 */
#include "colour/weave_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brush/slider_readouts.h"
#include "colour/colour_drawers.h"
#include "colour/colour_libraries.h"
#include "colour/colour_library_items.h"
#include "colour/colour_records.h"
#include "colour/current_colors.h"
#include "effects/effect_frame.h"
#include "materials/library_files.h"
#include "materials/library_kinds.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/name_dialog.h"
#include "ui/menu_requests.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t weaving_id = 108, weaving_draft_id = 123, weave_body_id = 168;
constexpr uint16_t setting_fiber_type = 71;
constexpr int16_t preview_rect = 17, name_text = 70, fibre_button = 35, draft_button = 36, save_button = 37;
constexpr int16_t draft_dialog_id = 423, item_draft_text = 4, name_dialog_id = 424;
constexpr int16_t preview_side = 32;
constexpr Fixed kOne = 0x10000;

const body_form body{"weave_body", weave_body_id, weave_item_type, weave_bytes_size};

// The text the draft dialog offers. It is replaced only by a draft that expanded, so a mistyped
// one is not offered again the next time the dialog opens.
std::string last_draft = "threading 1 2; treadling 1 2; tieup 1/2";

// Asks for the library file on each call instead of keeping a copy, so a library opened later is
// used at once. The drawer form holds this function itself, not its result.
int16_t library_file() { return colour_libraries().weave_library; }

// Pascal strings: the length byte is compared first, so memcmp runs only over equal lengths. The
// comparison is by bytes, so names that differ only in case are different names.
bool same_name(ConstStr255Param a, ConstStr255Param b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }
// Copies the length byte and the text, 6 bytes for a name of 5 characters. The destination must
// have room for both.
void copy_name(unsigned char* to, ConstStr255Param from) { std::memcpy(to, from, size_t(from[0]) + 1); }

// Null when no weave is current or the plain one is, so callers must test the result before
// reading its length. Otherwise the pointer leads into the shared state and its text changes with
// the current weave.
ConstStr255Param current_name() {
    const weave_state& w = weave();
    return w.current && !w.plain ? w.draft.name : nullptr;
}

// The woven pattern from the top left of the picture, as a fill lays it.
std::vector<uint32_t> woven(int16_t width, int16_t height) {
    // Must come first: the rows below are made from the current weave, and there may be none yet.
    ensure_current_weave();
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    const uint32_t gap = current_colors().current_background_color;
    // Each row starts width pixels after the one before, with no padding, so pixel (x, y) is at y
    // * width + x. The current background colour is handed on as the colour of the gaps.
    for (int16_t y = 0; y < height; ++y) weave_row(y, 0, width, gap, out.data() + size_t(y) * size_t(width));
    return out;
}

// The same for a weave that need not be current.
std::vector<uint32_t> woven_draft(const weave_draft& draft, int16_t width, int16_t height) {
    // weave_row reads only the shared state, so the draft is lent to it and the whole state is put
    // back afterwards. The copy is by value; a reference would change along with the draft. The
    // thread spacing, thickness and fibre stay those now set, so an icon or preview is drawn with
    // the page's present settings.
    const weave_state kept = weave();
    weave_settings().draft = draft;
    weave_settings().current = true;
    weave_settings().plain = false;
    std::vector<uint32_t> out = woven(width, height);
    weave_settings() = kept;
    return out;
}

// ---- the settings --------------------------------------------------------------------------

struct weave_slider {
    // One row ties together a setting's script keyword, its record number, its slider on the page
    // and the field of weave_state it changes. The limits are 16.16 values and apply to the slider
    // and to played scripts alike.
    const char* keyword;
    uint16_t setting;
    int16_t slider;
    Fixed weave_state::*field;
    Fixed lower, upper;
    slider_readout_proc readout;
};
// The row's index is the template argument of the slider functions below, so the order here must
// agree with the calls in weaving_settings and with the description numbers, which start at 391.
// Spacing runs from 1.0 to 64.0 (65536 to 4194304). The thickness starts at 65536 / 20, which
// integer division makes 3276, a hair under 5 percent.
const weave_slider sliders[] = {
    {"h_scale_slider", 67, 37, &weave_state::h_scale, kOne, 64 * kOne, one_decimal_readout},
    {"v_scale_slider", 68, 38, &weave_state::v_scale, kOne, 64 * kOne, one_decimal_readout},
    {"h_thick_slider", 69, 39, &weave_state::h_thick, kOne / 20, kOne, percent_readout},
    {"v_thick_slider", 70, 40, &weave_state::v_thick, kOne / 20, kOne, percent_readout},
};
// Must equal the number of rows in sliders: it sizes shown and sets how many sliders are bound and
// refreshed.
constexpr int slider_count = 4;
// The values the sliders are bound to. They are copies of the weave_state fields, so code that
// changes a field must copy it here as well, or the slider goes on showing the old value.
Fixed shown[slider_count]{};

Fixed held(int i, Fixed v) { return std::clamp(v, sliders[i].lower, sliders[i].upper); }

void settings_changed() {
    refresh_rect_program_object(preview_rect, false);
}

// Loads the copy from the state before the slider is pointed at it, so the slider starts at the
// present setting. The array is static, so the bound address stays good as long as the program
// runs.
template <int I>
void bind_slider(dialog_slider* s) {
    shown[I] = weave().*(sliders[I].field);
    s->bound = &shown[I];
    set_dialog_slider_value(s, shown[I]);
}
// Runs while the slider is dragged: the state and the preview follow, but nothing is recorded. The
// record is left to slider_let_go, so one drag leaves one record and not one for each step.
template <int I>
void slider_moved() {
    weave_settings().*(sliders[I].field) = held(I, shown[I]);
    settings_changed();
}
template <int I>
void slider_let_go() {
    const Fixed v = held(I, shown[I]);
    weave_settings().*(sliders[I].field) = v;
    record_setting_long(sliders[I].setting, uint32_t(v));
    settings_changed();
}

// One handler for all the operations on a setting. The index is a template argument because the
// registry takes a plain function and passes no row number; each instance therefore knows its own
// row.
template <int I>
bool slider_setting(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    const weave_slider& w = sliders[I];
    switch (op) {
    case op_register:
        register_keyword(w.keyword, slider_setting<I>);
        register_setting(w.setting, slider_setting<I>, 1);
        return true;
    case op_parse:
        return read_slider_param(s, handler_cursor(arg), w.setting, 3);
    case op_print:
    case op_play: {
        uint32_t raw = 0;
        // A result other than 0 means the four bytes could not be had, and the operation fails
        // before anything has changed.
        if (session_get_bytes(s, &raw, 4, bo_long)) return false;
        if (op == op_print) {
            write_slider_text_line(w.keyword, int32_t(raw), 3);
            return true;
        }
        // A played value outside the range is clamped, not refused. The field, the slider's copy
        // and the slider on the page are all brought to the clamped value, and that value, not the
        // raw one, is recorded again.
        const Fixed v = held(I, Fixed(raw));
        weave_settings().*(w.field) = v;
        shown[I] = v;
        refresh_slider(w.slider, false);
        record_setting_long(w.setting, uint32_t(v));
        settings_changed();
        return true;
    }
    case op_describe: {
        // The address is taken before the value's four bytes are read from the session, so it is
        // that of the value itself.
        const uint32_t address = session_get_address(s);
        return describe_param_fixed_range(int16_t(391 + I), address, 2, w.lower, w.upper) &&
               session_get_bytes(s, nullptr, 4, bo_long) == 0;
    }
    default:
        return true;
    }
}

// Shared by the button and by script play, and so records nothing itself; each caller does that.
// Any value other than 0 counts as round.
void set_fibre(uint16_t v) {
    weave_settings().fiber_type = v ? fibre_round : fibre_flat;
    set_two_state_button(fibre_button, v != 0, false);
    settings_changed();
}

bool fiber_type_setting(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("fiber_type", fiber_type_setting);
        register_setting(setting_fiber_type, fiber_type_setting, 0);
        return true;
    case op_parse:
        return read_short_param(s, handler_cursor(arg), setting_fiber_type);
    case op_print:
    case op_play: {
        uint16_t v = 0;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        if (op == op_print) {
            write_int_text_line("fiber_type", int16_t(v));
            return true;
        }
        // A fibre type is a choice, not an amount, so a value past the last one is refused where a
        // slider's would be clamped: 2 fails here and changes nothing.
        if (v > fibre_round) return false;
        set_fibre(v);
        record_setting_short(setting_fiber_type, v);
        return true;
    }
    case op_describe:
        return describe_param_int16_range(395, session_get_address(s), 0, 1) &&
               session_get_bytes(s, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

// ---- the page ------------------------------------------------------------------------------

void draw_preview(Handle pixels, const Rect* rect) {
    const int16_t w = int16_t(rect->right - rect->left), h = int16_t(rect->bottom - rect->top);
    const std::vector<uint32_t> p = woven(w, h);
    // woven packs its rows without gaps, so they go over in one copy of w * h * 4 bytes. The
    // picture behind the handle must have the size of rect.
    std::memcpy(quick_pic_pixels(pixels), p.data(), p.size() * 4);
}

void format_name(unsigned char* label) {
    ConstStr255Param name = current_name();
    const char* plain = "Plain weave of the current colours";
    // No name, or an empty one, gets the plain weave's text. Longer names are cut to 63
    // characters, and the length byte is set first because it also says how much to copy.
    if (!name || !name[0]) {
        label[0] = uint8_t(std::strlen(plain));
        std::memcpy(label + 1, plain, label[0]);
        return;
    }
    label[0] = uint8_t(std::min<int>(name[0], 63));
    std::memcpy(label + 1, name + 1, label[0]);
}

void fibre_toggled(int16_t, uint8_t on) {
    set_fibre(on ? fibre_round : fibre_flat);
    record_setting_short(setting_fiber_type, on ? fibre_round : fibre_flat);
}

// ---- the drawer ----------------------------------------------------------------------------

Handle drawer_icon(const uint8_t* bytes, size_t size) {
    weave_draft d;
    // Bytes that do not parse give no icon, and the drawer gets null for them. This runs before
    // anything is lent to the shared state.
    if (!parse_weave_bytes(bytes, size, &d)) return nullptr;
    return colour_drawer_icon(woven_draft(d, colour_drawer_icon_side, colour_drawer_icon_side));
}

const colour_drawer_form drawer_form{
    weave_drawer, 43, 18, 38, 36, library_kind_weavings, 316, weave_item_type, library_file,
    open_weave_library, drawer_icon, choose_library_weave, current_name, refresh_weave_controls};

// Works on a copy under the new name and makes it current only once it is stored. If the name
// dialog is cancelled or the store fails, the current weave keeps its old name.
void save_pressed() {
    ensure_current_weave();
    weave_draft d = weave().draft;
    unsigned char name[256]{};
    if (!ask_short_name(name_dialog_id, d.name, name)) return;
    copy_name(d.name, name);
    if (!store_library_weave(d)) return;
    set_current_weave(d);
    refresh_weave_controls();
}

// ---- records -------------------------------------------------------------------------------

void record_current_weave() {
    const weave_state& w = weave();
    record_named_body(body, w.draft.name, weave_bytes(w.draft));
    record_name_command(weaving_id, w.draft.name);
}

bool play_weaving(ConstStr255Param name) {
    // The library is read only when the current weave has another name. With "Twill" current, a
    // record naming "Twill" succeeds even if the open library has no such item.
    ConstStr255Param now = current_name();
    // A body just played brought the weave with it.
    if (!(now && same_name(now, name)) && !load_library_weave(name)) return false;
    record_name_command(weaving_id, name);
    refresh_weave_controls();
    return true;
}

bool play_weave_body(ConstStr255Param name, const std::vector<uint8_t>& bytes) {
    weave_draft d;
    // The name comes from the record and is put into the draft before the bytes are parsed, so the
    // weave that becomes current carries it and a following weaving record can match it.
    copy_name(d.name, name);
    if (!parse_weave_bytes(bytes.data(), bytes.size(), &d) || !set_current_weave(d)) {
        text_alert("The weave the script carries is damaged; it was not used.");
        return false;
    }
    record_named_body(body, name, bytes);
    refresh_weave_controls();
    return true;
}

bool play_weaving_draft(ConstStr255Param text) { return use_weave_draft(pstring_to_std(text)); }

// The draft dialog's OK: the draft must expand.
bool draft_typed(DialogPtr d, void*) {
    Str255 typed{};
    get_item_text(d, item_draft_text, typed);
    const std::string text = pstring_to_std(typed);
    weave_draft draft;
    std::string why;
    // The expanded draft is thrown away: this only checks the text while the dialog is still up,
    // so the user can mend it. weave_draft_dialog has the text woven after the dialog has closed.
    if (!expand_weave_draft(text, &draft, &why)) {
        const std::string alert = "The draft cannot be woven: " + why + ".";
        text_alert(alert.c_str());
        return false;
    }
    last_draft = text;
    return true;
}

}  // namespace

std::vector<std::string> weave_library_names() { return library_item_names(library_file(), weave_item_type); }

// Makes the weave current but neither records it nor redraws the page; choose_library_weave and
// play_weaving do that in their own ways.
bool load_library_weave(ConstStr255Param name) {
    const std::string shown_name = pstring_to_std(name);
    int16_t id = 0;
    Handle h = read_library_item(library_file(), weave_item_type, name, &id);
    if (!h) {
        const std::string text = "There is no weave \"" + shown_name + "\" in the weave library.";
        text_alert(text.c_str());
        return false;
    }
    weave_draft d;
    copy_name(d.name, name);
    const bool sound = parse_weave_bytes(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), &d);
    // The handle belongs to this function. Its bytes have been parsed into the draft by now, so it
    // can go before the result is judged, and both ways out leave nothing behind.
    DisposeHandle(h);
    if (!sound || !set_current_weave(d)) {
        const std::string text = "The weave \"" + shown_name + "\" in the library is damaged; nothing was loaded.";
        text_alert(text.c_str());
        return false;
    }
    return true;
}

bool store_library_weave(const weave_draft& draft) {
    // The name becomes the library item's name, so an empty one is refused here along with an
    // unsound draft.
    if (library_file() <= 0 || !weave_is_sound(draft) || !draft.name[0]) {
        text_alert("The weave could not be stored: there is no weave library open.");
        return false;
    }
    // The preview shows the weave to be stored.
    const std::vector<uint8_t> preview =
        preview_block(preview_side, preview_side, woven_draft(draft, preview_side, preview_side));
    if (!store_library_item(library_file(), library_kind_weavings, weave_item_type, weave_preview_type, draft.name,
                            weave_bytes(draft), preview)) {
        text_alert("The weave could not be stored; the library file is as it was.");
        return false;
    }
    refresh_weave_drawer();
    return true;
}

bool choose_library_weave(ConstStr255Param name) {
    if (!load_library_weave(name)) return false;
    // Only a weave that did load is recorded, with its body as well as its name, whereas
    // play_weaving repeats the name alone.
    record_current_weave();
    refresh_weave_controls();
    return true;
}

bool use_weave_draft(const std::string& text) {
    weave_draft d;
    std::string why;
    // The record holds the text as a Pascal string, whose length byte ends at 255; 256 characters
    // would wrap to 0. The length is therefore tested first, before the draft is expanded or made
    // current.
    if (text.size() > 255 || !expand_weave_draft(text, &d, &why) || !set_current_weave(d)) {
        const std::string alert = "The draft cannot be woven: " + (why.empty() ? std::string("it is too long") : why) + ".";
        text_alert(alert.c_str());
        return false;
    }
    Str255 t;
    t[0] = uint8_t(text.size());
    std::memcpy(t + 1, text.data(), t[0]);
    record_name_command(weaving_draft_id, t);
    refresh_weave_controls();
    return true;
}

void weave_draft_dialog() {
    SetCursor(&kArrowCursor);
    // The window pointer -1 asks for the dialog in front of all other windows.
    DialogPtr d = get_new_dialog_centered(draft_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return;
    }
    SetPort(d);
    Str255 text;
    text[0] = uint8_t(std::min<size_t>(last_draft.size(), 255));
    std::memcpy(text + 1, last_draft.data(), text[0]);
    set_item_text(d, item_draft_text, text);
    SelIText(d, item_draft_text, 0, 32767);
    effect_dialog_calls calls;
    calls.accept = draft_typed;
    const bool ok = run_effect_dialog(d, calls);
    DisposeDialog(d);
    // The dialog was the current port and is gone now, so drawing goes back to the document's
    // port, if there is one.
    if (current_picture && current_picture->port) SetPort(current_picture->port);
    adjust_menus();  // the dialog held them dimmed
    // Done only after the dialog is disposed of, with the port and the menus back in place.
    // draft_typed has put the accepted text into last_draft by then.
    if (ok) use_weave_draft(last_draft);
}

void refresh_weave_drawer() { refresh_colour_drawer(weave_drawer); }

void refresh_weave_controls() {
    refresh_rect_program_object(preview_rect, false);
    refresh_text_object(name_text, false);
    show_colour_drawer_choice(weave_drawer);
    for (int i = 0; i < slider_count; ++i) {
        // Copies the field before the redraw: the slider is bound to shown, not to the state, and
        // would otherwise keep the value of the earlier weave.
        shown[i] = weave().*(sliders[i].field);
        refresh_slider(sliders[i].slider, false);
    }
    set_two_state_button(fibre_button, weave().fiber_type == fibre_round, false);
}

// Fills the four slider slots of each row from its index. A run-time loop could not do this, since
// the index has to be a template argument; the fold writes the assignments out for 0 to 3. For
// index 0, slot 37 gets bind_slider<0>, slider_moved<0>, slider_let_go<0> and the one-decimal
// readout.
template <int... I>
void bind_sliders(std::integer_sequence<int, I...>) {
    palette_binding_tables& t = binding_tables();
    ((t.slider_bind[sliders[I].slider] = bind_slider<I>, t.slider_change[sliders[I].slider] = slider_moved<I>,
      t.slider_release[sliders[I].slider] = slider_let_go<I>, t.slider_readout[sliders[I].slider] = sliders[I].readout),
     ...);
}

void bind_weave_controls() {
    bind_sliders(std::make_integer_sequence<int, slider_count>{});
    palette_binding_tables& t = binding_tables();
    t.rect_program_draw[preview_rect] = draw_preview;
    t.text_format[name_text] = format_name;
    t.two_state_toggle[fibre_button] = fibre_toggled;
    t.push_button_action[draft_button] = weave_draft_dialog;
    t.push_button_action[save_button] = save_pressed;
    bind_colour_drawer(&drawer_form);
}

bool weaving_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return name_command(op, s, h, arg, "weaving", weaving_id, 513, weaving_command, play_weaving);
}

bool weave_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return body_command(op, s, h, arg, body, weave_body_command, play_weave_body);
}

bool weaving_draft_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    return name_command(op, s, h, arg, "weaving_draft", weaving_draft_id, 1, weaving_draft_command,
                        play_weaving_draft);
}

bool weaving_settings(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    // Only registration passes through here. It gives each setting its own handler, which then
    // receives the later operations directly; any other operation succeeds without doing anything.
    if (op != op_register) return true;
    slider_setting<0>(op, s, h, arg, variant);
    slider_setting<1>(op, s, h, arg, variant);
    slider_setting<2>(op, s, h, arg, variant);
    slider_setting<3>(op, s, h, arg, variant);
    fiber_type_setting(op, s, h, arg, variant);
    return true;
}
