#pragma once
// The brush menu's variant commands (menu 134) and Build (menu 23 item 1). Main thread only.
#include <cstdint>


// Item 1: the current variant deleted, after a question; the only variant is kept (message
// 559).
void do_delete_variant();
// Item 2: the current variant as stored, its built form stored again.
void do_restore_variant();
// Item 3: a new brush named as asked (dialog 7), shown by an icon of the current document,
// with the current settings as its variant of the same name.
void do_save_variant_with_icon();
// Fills the brush drawer again from the open library (its icons brought up to date).
void refill_brush_drawer();
// Item 4: the current settings kept as the current variant's built form.
void store_current_variant();
// Item 5: the current settings saved as a new variant under a name asked for (at most 32
// variants: message 85).
void do_save_variant();
// Build: the dab set built now and recorded as `build`.
void do_build();
// Whether the open library lists variants of the current brush (menu 134 item 1).
bool brush_variants_exist();

// Menu 110, the variant pop-up's menu: one item per variant of the current brush, the current
// one checked; made anew from the open library each time.
void build_variant_menu();
// The variant pop-up's action: `item` becomes the current variant, its marker moved from the
// previous one; the variant is taken over, the brush tool made current and `variant` recorded.
void choose_variant_item(int16_t item);
// Loads the current item after the choice moved from `previous_item`.
void switch_variant(int16_t previous_item);

// The brush palette's library button: a variant library asked for with the open dialog
// (prompt 120 of STR# 1, type 'QVPB') is opened in place of the current one, its brush taken
// over, the variant menu rebuilt and `variant` recorded. The previous library is opened again
// when the chosen one cannot be. False when cancelled or not opened.
bool choose_variant_library();
