/*
 * Keeps the text fonts as a sorted menu with a parallel table, and turns a choice into the typing
 * settings. build_font_menu starts afresh, enters the installed families through
 * add_font_menu_entry, seeds the recent fonts and applies a first choice. Later picks go from the
 * pop-up to choose_text_font, which settles on an item number, if need be through the list dialog,
 * and passes it to choose_font_item. With many fonts the pop-up shows the recent ones instead of
 * the full menu, so the meaning of its item numbers depends on font_popup_recent_form.
 */
#include "shape/text_fonts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "brush/slider_readouts.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "platform/controls/lists.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/text/strings.h"
#include "shape/shape_glyphs.h"
#include "shape/text_typing.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"

namespace {

// Menu item n, fonts.table[n - 1] and sort_names[n - 1] describe the same font, so the three must
// change together. fonts.recent holds such item numbers, with 0 for an unused place.
text_font_state fonts;
// The names the items sort by: the family with its style suffix, without the TrueType mark.
std::vector<std::string> sort_names;

constexpr int16_t table_full_alert = 331;
constexpr int32_t most_table_bytes = 65536;
constexpr int16_t item_ok = 1, item_cancel = 2, item_list = 20;
constexpr int16_t other_fonts_item = recent_font_count + 2;  // after a separator

MenuHandle font_menu() { return GetMHandle(font_menu_id); }

void item_text(int16_t item, Str255 text) {
    text[0] = 0;
    if (MenuHandle m = font_menu()) GetItem(m, item, text);
}

// A temporary menu of the installed families of one kind.
MenuHandle family_menu(int16_t id, ResType kind) {
    MenuHandle m = NewMenu(id, reinterpret_cast<const unsigned char*>("\x05" "Fonts"));
    if (m) AddResMenu(m, kind);
    return m;
}

// Unused places show a disabled dash, so item numbers here keep matching the places in
// fonts.recent.
void set_recent_texts() {
    MenuHandle m = GetMHandle(recent_font_menu_id);
    if (!m) return;
    for (int16_t i = 0; i < recent_font_count; ++i) {
        Str255 text;
        if (fonts.recent[i]) item_text(int16_t(fonts.recent[i]), text);
        else c_to_pstring("-", text);
        SetMenuItemText(m, int16_t(i + 1), text);
        if (fonts.recent[i]) EnableItem(m, int16_t(i + 1));
        else DisableItem(m, int16_t(i + 1));
    }
}

void build_recent_menu() {
    if (MenuHandle old = GetMHandle(recent_font_menu_id)) DisposeMenu(old);
    MenuHandle m = NewMenu(recent_font_menu_id, reinterpret_cast<const unsigned char*>("\x05" "Fonts"));
    if (!m) return;
    for (int16_t i = 0; i < recent_font_count; ++i) AppendMenu(m, reinterpret_cast<const unsigned char*>("\x01 "));
    AppendMenu(m, reinterpret_cast<const unsigned char*>("\x02(-"));
    Str255 other;
    GetIndString(other, font_style_names, 4);
    if (!other[0]) c_to_pstring("Other Fonts...", other);
    AppendMenu(m, reinterpret_cast<const unsigned char*>("\x01 "));
    SetMenuItemText(m, other_fonts_item, other);
    // Inserted before the texts are set, because set_recent_texts finds the menu by its id.
    InsertMenu(m, hierMenu);
    set_recent_texts();
}

// The first entry of the table that is the family, else the first entry.
void seed_recent_fonts() {
    std::fill(std::begin(fonts.recent), std::end(fonts.recent), uint16_t(0));
    int16_t preferred = 0;
    Str255 name;
    for (int16_t i = 0; i < fonts.count && !preferred; ++i)
        if (sort_names[size_t(i)] == "DejaVu Sans") preferred = int16_t(i + 1);
    // If the family is item 7, the list starts 7, 1, 2; with fewer fonts than places, the rest
    // stay 0.
    int16_t n = 0;
    if (preferred) fonts.recent[n++] = uint16_t(preferred);
    for (int16_t i = 1; i <= fonts.count && n < recent_font_count; ++i)
        if (i != preferred) fonts.recent[n++] = uint16_t(i);
    (void)name;
}

void use_entry(const font_table_entry& e) {
    if (e.kind == 0) {
        use_windows_font(int16_t(e.font_reference));
    } else {
        use_atm_font_mode();
        set_text_style(int16_t(e.font_reference), e.style, int16_t(e.outline_size));
    }
}

void size_readout(Fixed value, unsigned char* text) { integer_slider_readout(value, text); }
void spacing_readout(Fixed value, unsigned char* text) { decimal_readout(value, text); }

void bind_size(dialog_slider* s) { s->bound = &text_typing().size_value; }
void bind_spacing(dialog_slider* s) { s->bound = &text_typing().spacing; }
void size_changed() { set_text_size(text_typing().size_value); }
void spacing_changed() {}
void bind_font_popup(dialog_popup*) {}

}  // namespace

text_font_state& text_fonts() { return fonts; }

void reset_text_fonts() {
    // The state holds the pointer to the table, so the table is freed before the state is cleared.
    if (fonts.table) DisposePtr(reinterpret_cast<Ptr>(fonts.table));
    fonts = text_font_state{};
    sort_names.clear();
    for (int16_t id : {font_menu_id, recent_font_menu_id})
        if (MenuHandle m = GetMHandle(id)) DisposeMenu(m);
}

// Enters one font at its sorted place; on false the menu, table and names are unchanged. It has to
// run before the recent fonts are seeded, since an insertion shifts the numbers of the items after
// it.
bool add_font_menu_entry(uint8_t kind, ConstStr255Param name, uint16_t font_reference, uint8_t style,
                         uint16_t outline_size) {
    MenuHandle m = font_menu();
    if (!m || !name) return false;
    if (fonts.count >= fonts.capacity) {
        // The alert appears once per build; the flag then also ends the loops in build_font_menu.
        if (!fonts.table_full) message_alert(table_full_alert);
        fonts.table_full = true;
        return false;
    }
    std::string sort = pstring_to_std(name);
    if (style > 0) {
        Str255 suffix;
        GetIndString(suffix, font_style_names, style);
        sort += pstring_to_std(suffix);
    }
    std::string text = sort + (kind == 0 ? "*" : "");
    // Checked before the conversions below, because a Pascal string keeps its length in one byte.
    if (text.size() > 255) return false;
    Str255 sort_p;
    std_to_pstring(sort, sort_p);
    int16_t at = 0;
    while (at < fonts.count) {
        Str255 other;
        std_to_pstring(sort_names[size_t(at)], other);
        // Stops at the first name that sorts after the new one, so equal names stay in the order
        // they were added. Bodoni between Arial and Courier gives at = 1: table index 1, menu item
        // 2.
        if (IUCompString(other, sort_p) > 0) break;
        ++at;
    }
    // Placed as a blank and then named, so that no character of a name acts as a menu command.
    InsertMenuItem(m, reinterpret_cast<const unsigned char*>("\x01 "), at);
    Str255 item;
    std_to_pstring(text, item);
    SetMenuItemText(m, int16_t(at + 1), item);
    // Opens a gap at `at`; the capacity check above leaves room for the extra entry.
    std::memmove(fonts.table + at + 1, fonts.table + at, sizeof(font_table_entry) * size_t(fonts.count - at));
    fonts.table[at] = font_table_entry{font_reference, outline_size, kind, style};
    sort_names.insert(sort_names.begin() + at, sort);
    ++fonts.count;
    return true;
}

void build_font_menu() {
    reset_text_fonts();
    fonts.atm_present = outline_font_service_present();
    MenuHandle truetype = family_menu(truetype_font_menu_id, font_list_truetype);
    MenuHandle type1 = family_menu(type1_font_menu_id, font_list_type1);
    const int32_t a = truetype ? CountMItems(truetype) : 0, b = type1 ? CountMItems(type1) : 0;
    // One entry for each TrueType family, up to four styles for each Type 1 family, and one more
    // that keeps the size above zero when there are none: 30 and 10 families give 71. The byte
    // limit may lower this.
    int32_t capacity = a + 4 * b + 1;
    if (capacity * int32_t(sizeof(font_table_entry)) > most_table_bytes)
        capacity = most_table_bytes / int32_t(sizeof(font_table_entry));
    fonts.table = reinterpret_cast<font_table_entry*>(NewPtr(capacity * int32_t(sizeof(font_table_entry))));
    MenuHandle menu = NewMenu(font_menu_id, reinterpret_cast<const unsigned char*>("\x05" "Fonts"));
    // After this failure the count is still 0, which makes choose_text_font and the pop-up return
    // early.
    if (!fonts.table || !menu) {
        if (truetype) DisposeMenu(truetype);
        if (type1) DisposeMenu(type1);
        if (menu) DisposeMenu(menu);
        message_alert(11);
        host::request_quit();
        return;
    }
    fonts.capacity = int16_t(capacity);
    // The menu must be inserted before the entries go in, because add_font_menu_entry looks it up
    // by id.
    InsertMenu(menu, hierMenu);
    if (fonts.atm_present) {
        for (int16_t i = 1; i <= b && !fonts.table_full; ++i) {
            Str255 name;
            GetItem(type1, i, name);
            int16_t number = 0;
            GetFNum(name, &number);
            // Indexed by style: bit 0 picks weight 700 over 400 and bit 1 the slant, so style 3
            // has both.
            static const int16_t weight[4] = {400, 700, 400, 700}, slant[4] = {0, 0, 1, 1};
            for (uint8_t style = 0; style < 4 && !fonts.table_full; ++style)
                if (outline_font_style_available(name, weight[style], slant[style]))
                    add_font_menu_entry(1, name, uint16_t(number), style, 100);
        }
    }
    // These come after the Type 1 fonts, so they follow them under equal names and are the ones
    // left out when the table fills up.
    for (int16_t i = 1; i <= a && !fonts.table_full; ++i) {
        Str255 name;
        GetItem(truetype, i, name);
        int16_t number = 0;
        GetFNum(name, &number);
        add_font_menu_entry(0, name, uint16_t(number), 0, 0);
    }
    if (truetype) DisposeMenu(truetype);
    if (type1) DisposeMenu(type1);
    // Seeded after the last insertion, when item numbers no longer shift; choose_text_font then
    // reads both the recent fonts and popup_item.
    seed_recent_fonts();
    build_recent_menu();
    fonts.popup_item = fonts.count > 0 ? 1 : 0;
    choose_text_font();
    set_text_size(text_typing().size_value);
}

bool font_popup_recent_form() { return fonts.count > most_popup_fonts; }

// Takes an item number of the full menu, whichever form the pop-up has; numbers out of range
// change nothing.
void choose_font_item(int16_t item) {
    if (item < 1 || item > fonts.count) return;
    // The chosen font goes to the front of the recent fonts; the others move down one place.
    uint16_t* end = std::find(fonts.recent, fonts.recent + recent_font_count, uint16_t(item));
    // A font not yet in the list pushes out the last one: with four places, 4, 7, 2, 9 and a
    // choice of 5 give 5, 4, 7, 2. Choosing 2 gives 2, 4, 7, 9.
    if (end == fonts.recent + recent_font_count) end = fonts.recent + recent_font_count - 1;
    std::move_backward(fonts.recent, end, end + 1);
    fonts.recent[0] = uint16_t(item);
    set_recent_texts();
    // In the recent form the chosen font has just become the first item.
    fonts.popup_item = font_popup_recent_form() ? 1 : item;
    text_typing().font_ready = 1;
    text_typing().font = int16_t(fonts.table[item - 1].font_reference);
    use_entry(fonts.table[item - 1]);
    text_typing().spacing = 0;
    refresh_popup(font_popup, false);
    refresh_slider(text_spacing_slider, true);
}

void choose_text_font() {
    if (fonts.count <= 0 || fonts.popup_item <= 0) return;
    if (font_popup_recent_form()) {
        // Past the recent places this is the list entry's number, not a font's. Whatever the
        // dialog answers, choose_font_item then sets popup_item back to 1.
        const int16_t item = fonts.popup_item;
        int16_t chosen = 0;
        if (item <= recent_font_count) chosen = int16_t(fonts.recent[item - 1]);
        else chosen = font_list_dialog();
        // Cancelling the list leaves the newest recent font chosen.
        if (!chosen) chosen = int16_t(fonts.recent[0]);
        choose_font_item(chosen);
    } else {
        choose_font_item(fonts.popup_item);
    }
}

// Shows one row for each menu item and returns the item number of the selected row, or 0 on
// cancel, with nothing selected, or when the dialog or list cannot be made.
int16_t font_list_dialog() {
    DialogPtr d = show_new_dialog(font_list_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return 0;
    }
    SetPort(d);
    const Rect view = dialog_item_box(d, item_list);
    ListHandle list = LNew(&view, d, 16);
    if (!list) {
        DisposeDialog(d);
        message_alert(11);
        return 0;
    }
    LAddRow(fonts.count, 0, list);
    for (int16_t i = 0; i < fonts.count; ++i) {
        Str255 text;
        item_text(int16_t(i + 1), text);
        LSetCell(text + 1, text[0], i, list);
    }
    // Rows count from 0 and items from 1.
    if (fonts.recent[0]) LSetSelect(true, int16_t(fonts.recent[0] - 1), list);
    LAutoScroll(list);
    LUpdate(list);
    // The filter captures nothing, so it reaches the list through this static.
    static ListHandle shown;
    shown = list;
    auto filter = [](DialogPtr dialog, EventRecord* event, int16_t* hit) -> Boolean {
        if (event->what == updateEvt) {
            SetPort(dialog);
            LUpdate(shown);
            return false;
        }
        if (event->what == keyDown) {
            const char c = char(event->message & charCodeMask);
            if (c == '\r' || c == 0x03 || c == 0x1B) {
                *hit = c == 0x1B ? item_cancel : item_ok;
                return true;
            }
            return false;
        }
        if (event->what != mouseDown) return false;
        SetPort(dialog);
        Point local = event->where;
        GlobalToLocal(&local);
        const Rect box = dialog_item_box(dialog, item_list);
        if (!PtInRect(local, &box)) return false;
        // A double click that leaves a row selected acts as OK. Otherwise the list item is
        // reported, and the loop below simply goes round again.
        const bool twice = LClick(local, event->modifiers, shown);
        LUpdate(shown);
        int16_t row = 0;
        *hit = twice && LGetSelect(true, &row, shown) ? item_ok : item_list;
        return true;
    };
    int16_t chosen = 0;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(filter, &hit);
        if (hit == item_ok) {
            int16_t row = 0;
            if (LGetSelect(true, &row, list)) chosen = int16_t(row + 1);
            break;
        }
        // `hit` starts at 0, so a return without an item ends the dialog as Cancel does.
        if (hit == item_cancel || hit <= 0) break;
    }
    // The list goes before the dialog whose window it draws in.
    LDispose(list);
    shown = nullptr;
    DisposeDialog(d);
    return chosen;
}

void font_popup_text(unsigned char* label) {
    label[0] = 0;
    const int16_t item = font_popup_recent_form() ? int16_t(fonts.recent[0]) : fonts.popup_item;
    if (fonts.popup_item > 0 && item > 0) item_text(item, label);
}

namespace {

// The pop-up: the font menu, or the recent fonts and the font list dialog, under its box.
void font_popup_clicked() {
    palette_object* o = registered_object(9, font_popup);
    const int16_t id = font_popup_recent_form() ? recent_font_menu_id : font_menu_id;
    MenuHandle m = GetMHandle(id);
    if (!o || !m || fonts.count <= 0) return;
    GrafPtr saved;
    GetPort(&saved);
    // LocalToGlobal works in the current port, so the palette's window is made current for it and
    // the earlier port is then put back.
    if (o->palette && o->palette->window) SetPort(reinterpret_cast<GrafPtr>(o->palette->window));
    Point corner{o->rect.top, o->rect.left};
    LocalToGlobal(&corner);
    SetPort(saved);
    const int32_t choice = PopUpMenuSelect(m, corner.v, corner.h, font_popup_recent_form() ? 1 : fonts.popup_item);
    // The low word is the item number within the menu that was shown; a result of 0 means nothing
    // was picked.
    const int16_t item = int16_t(choice & 0xFFFF);
    if (!choice || item <= 0) return;
    fonts.popup_item = item;
    choose_text_font();
}

}  // namespace

// Fills the palette's binding tables for the font pop-up and two sliders. The sliders are bound
// straight to the text_typing fields; the pop-up's bind function is empty, as its choice is kept
// in `fonts`.
void bind_text_tool_controls() {
    palette_binding_tables& t = binding_tables();
    t.popup_bind[font_popup] = bind_font_popup;
    t.popup_change[font_popup] = font_popup_clicked;
    t.popup_text[font_popup] = font_popup_text;
    t.slider_bind[text_size_slider] = bind_size;
    t.slider_change[text_size_slider] = size_changed;
    t.slider_readout[text_size_slider] = size_readout;
    t.slider_bind[text_spacing_slider] = bind_spacing;
    t.slider_change[text_spacing_slider] = spacing_changed;
    t.slider_readout[text_spacing_slider] = spacing_readout;
}
