#pragma once
// The two-level method pop-up of the brush controls: a category (1 to 7; 8 for a method in
// none) and the method's place in it. Main thread only.
#include <cstdint>

struct method_popup_state {
    int16_t category = 8;
    int16_t in_category = 4;
};
method_popup_state& method_popups();
void reset_method_popups();

// The category and place of `method`; category 8, place 4 when no category lists it.
void find_method_category(int16_t method);
// The category pop-up's action: its first method chosen.
void method_category_chosen(int16_t category);
// The entry pop-up's action (1-based): the method of that place in the current category made
// current (category 8 keeps the method), its kernels chosen, the document made ready for it,
// the sample redrawn and setting 3 recorded.
void method_entry_chosen(int16_t entry);

// Binds the category pop-up (9, menu 191) and the entry pop-up (8, menus 151 to 157) of the
// brush controls palette.
void bind_method_popups();
