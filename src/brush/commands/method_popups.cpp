#include "brush/commands/method_popups.h"

#include <array>
#include <vector>

#include "brush/brush_sample.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/variant/brush_variant.h"
#include "script/records.h"
#include "shell/commands/wet_paint_commands.h"

namespace {

constexpr uint16_t kMethodSetting = 3;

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

}  // namespace

method_popup_state& method_popups() { return popups; }
void reset_method_popups() { popups = method_popup_state{}; }

void find_method_category(int16_t method) {
    for (size_t c = 0; c < categories.size(); ++c)
        for (size_t i = 0; i < categories[c].size(); ++i)
            if (categories[c][i] == method) {
                popups.category = int16_t(c + 1);
                popups.in_category = int16_t(i + 1);
                return;
            }
    popups.category = 8;
    popups.in_category = 4;
}

void method_category_chosen(int16_t category) {
    if (category < 1 || category > 8) return;
    popups.category = category;
    method_entry_chosen(1);
}

void method_entry_chosen(int16_t entry) {
    if (entry < 1) return;
    popups.in_category = entry;
    const int16_t c = popups.category;
    if (c >= 1 && c <= 7) {
        const std::vector<int16_t>& methods = categories[size_t(c) - 1];
        if (size_t(entry) > methods.size()) return;
        current_method().method = methods[size_t(entry) - 1];
    }
    select_brush_kernels();
    prepare_document_for_method();
    redraw_brush_sample();
    record_setting_short(kMethodSetting, uint16_t(current_method().method));
}
