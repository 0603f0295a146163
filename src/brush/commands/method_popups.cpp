/*
 * Keeps the two-level choice of a brush method, a category and a place within it, in one shared
 * state that the palette pop-ups are bound to. A chosen category leads to its first entry. A
 * chosen entry sets the current method, after which the kernels, the document and the sample
 * follow and the setting is recorded. find_method_category goes the other way, from a method to
 * its category and place, and records nothing.
 */
#include "brush/commands/method_popups.h"

#include <array>
#include <vector>

#include "brush/brush_sample.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/variant/brush_variant.h"
#include "palette/runtime/palette_popups.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "platform/menus/menus.h"
#include "ui/dialog_popups.h"
#include "script/records.h"
#include "shell/commands/wet_paint_commands.h"

namespace {

constexpr uint16_t kMethodSetting = 3;
constexpr int16_t kEntryPopup = 8, kCategoryPopup = 9;
constexpr int16_t kCategoryMenu = 191, kFirstEntryMenu = 150;

// An entry is a 1-based place in its row, so the order here has to agree with the items of menus
// 151 to 157.
const std::array<std::vector<int16_t>, 7> categories = {{
    {3, 6, 21, 9, 10},
    {1, 2, 4, 5, 7, 8},
    {15, 19, 20, 16, 34},
    {17, 26, 25, 27},
    {29, 28, 30, 31, 32, 33},
    {13, 11, 14, 12, 18},
    {22, 24, 23},
}};

method_popup_state popups;

// The entry pop-up lists the methods of the current category (category 8 keeps the last list).
int16_t entry_menu() {
    // Category 3 gives menu 153. Category 8 has no row here and gets 152, the menu of category 2.
    const int16_t c = popups.category >= 1 && popups.category <= 7 ? popups.category : 2;
    return int16_t(kFirstEntryMenu + c);
}

// The pop-up gets a pointer into the shared state, which is why the change handlers read the
// choice from there.
void bind_to(dialog_popup* p, int16_t menu_id, int16_t* value) {
    if (!GetMHandle(menu_id)) {
        if (MenuHandle m = GetMenu(menu_id)) InsertMenu(m, hierMenu);
    }
    p->menu_id = menu_id;
    p->menu = GetMHandle(menu_id);
    p->value = reinterpret_cast<uint16_t*>(value);
}

void bind_category_popup(dialog_popup* p) { bind_to(p, kCategoryMenu, &popups.category); }
void bind_entry_popup(dialog_popup* p) { bind_to(p, entry_menu(), &popups.in_category); }
void category_popup_changed() { method_category_chosen(popups.category); }
void entry_popup_changed() { method_entry_chosen(popups.in_category); }

// Only while the palettes show the pop-ups: the entry pop-up given its category's menu.
void refresh_method_popups() {
    dialog_popup* entry = palette_popup(kEntryPopup);
    if (!entry) return;
    const int16_t id = entry_menu();
    // The old menu leaves the menu list before it is disposed of, since disposing first would
    // leave a dead handle in the list.
    if (entry->menu_id != id)  // the old category's menu goes
        if (MenuHandle old = GetMHandle(entry->menu_id)) {
            DeleteMenu(entry->menu_id);
            DisposeMenu(old);
        }
    if (!GetMHandle(id))
        if (MenuHandle m = GetMenu(id)) InsertMenu(m, hierMenu);
    set_palette_popup_menu(kEntryPopup, id);
    refresh_popup(kCategoryPopup, false);
}

}  // namespace

void bind_method_popups() {
    palette_binding_tables& t = binding_tables();
    t.popup_bind[kCategoryPopup] = bind_category_popup;
    t.popup_bind[kEntryPopup] = bind_entry_popup;
    t.popup_change[kCategoryPopup] = category_popup_changed;
    t.popup_change[kEntryPopup] = entry_popup_changed;
}

method_popup_state& method_popups() { return popups; }
void reset_method_popups() { popups = method_popup_state{}; }

// Method 16 stands fourth in the third row, so it gives category 3, place 4. The current method is
// not touched.
void find_method_category(int16_t method) {
    for (size_t c = 0; c < categories.size(); ++c)
        for (size_t i = 0; i < categories[c].size(); ++i)
            if (categories[c][i] == method) {
                popups.category = int16_t(c + 1);
                popups.in_category = int16_t(i + 1);
                refresh_method_popups();
                return;
            }
    popups.category = 8;
    popups.in_category = 4;
    refresh_method_popups();
}

void method_category_chosen(int16_t category) {
    if (category < 1 || category > 8) return;
    popups.category = category;
    refresh_method_popups();
    method_entry_chosen(1);
}

void method_entry_chosen(int16_t entry) {
    if (entry < 1) return;
    popups.in_category = entry;
    const int16_t c = popups.category;
    if (c >= 1 && c <= 7) {
        const std::vector<int16_t>& methods = categories[size_t(c) - 1];
        // A place past the end of the row leaves the method alone and skips the kernels, the
        // sample and the record.
        if (size_t(entry) > methods.size()) return;
        current_method().method = methods[size_t(entry) - 1];
    }
    select_brush_kernels();
    prepare_document_for_method();
    redraw_brush_sample();
    record_setting_short(kMethodSetting, uint16_t(current_method().method));
}
