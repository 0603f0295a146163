// The sliders of the effect dialogs, opened from their menus: each slider's label and read-out
// lie inside its own item, clear of every other item (a preview among them), and the sliders
// of one column start where the widest label ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour_effects_fixture.h"
#include "shell/commands/menu_dispatch.h"
#include "support/slider_layout.h"

namespace {

class shell_effect_slider_layout : public colour_effects_fixture {};

TEST_F(shell_effect_slider_layout, labels_and_read_outs_stay_in_their_items_and_line_up) {
    struct dialog_case {
        int16_t menu, item;
        const char* title;
    } cases[] = {
        {169, 2, "Adjust Colours"},
        {169, 3, "Adjust Selected Colours"},
        {170, 3, "Apply Surface Texture"},
        {170, 4, "Colour Overlay"},
        {171, 3, "Sharpen"},
        {171, 4, "Soften"},
    };
    open(60, 40);
    for (const dialog_case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string seen;
        std::vector<std::string> faults;
        then([&] {
            seen = front_title();
            faults = slider_layout::slider_faults();
            ui_test::special_key(host::kQtKeyEscape);
        });
        do_menu_command(pack_menu_choice(c.menu, c.item), 0);
        EXPECT_EQ(seen, c.title);
        EXPECT_TRUE(faults.empty()) << slider_layout::joined(faults);
    }
}

}  // namespace
