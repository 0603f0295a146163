#pragma once
// The text tool's fonts: the font menu of the installed TrueType and Type 1 families (Type 1
// ones in four styles), the font table behind its items, the font pop-up with its five recent
// fonts and the font list dialog for the rest, and the size and spacing sliders.
#include <cstdint>

#include "platform/core/types.h"

constexpr int16_t font_menu_id = 1032;         // hierarchical: every font-table entry, in order
constexpr int16_t recent_font_menu_id = 1033;  // the pop-up's recent-fonts form
constexpr int16_t truetype_font_menu_id = 1030;
constexpr int16_t type1_font_menu_id = 1031;
constexpr int16_t font_popup = 7;
constexpr int16_t text_size_slider = 23;
constexpr int16_t text_spacing_slider = 45;
constexpr int16_t font_list_dialog_id = 13;
constexpr int16_t font_style_names = 11;  // string list: " Bold", " Italic", " Bold Italic"
constexpr int16_t recent_font_count = 5;
// More entries than this and the pop-up offers the recent fonts and the font list dialog.
constexpr int16_t most_popup_fonts = 30;

struct font_table_entry {
    uint16_t font_reference = 0;
    uint16_t outline_size = 0;  // 100 for Type 1 entries, 0 for TrueType
    uint8_t kind = 0;           // 0 TrueType through the system's outlines, 1 Type 1
    uint8_t style = 0;          // 0 regular, 1 bold, 2 italic, 3 bold italic
};

struct text_font_state {
    font_table_entry* table = nullptr;  // one entry per font-menu item, in menu order
    int16_t count = 0;
    int16_t capacity = 0;
    bool table_full = false;
    uint16_t recent[recent_font_count]{};  // font-menu items, newest first (0: none)
    int16_t popup_item = 0;                // the pop-up's current item (0: no font chosen)
    bool atm_present = false;
};
text_font_state& text_fonts();
void reset_text_fonts();

// Builds the font menu and table from the installed families and selects the pop-up's font.
void build_font_menu();
// One item and table entry, in alphabetical order; false (alert 331 once) when the table is full.
bool add_font_menu_entry(uint8_t kind, ConstStr255Param name, uint16_t font_reference, uint8_t style,
                         uint16_t outline_size);
// The pop-up's palette action; choose_font_item does the work for a font-menu item (1-based).
void choose_text_font();
void choose_font_item(int16_t item);
// The font list dialog: the chosen font-menu item, 0 when cancelled.
int16_t font_list_dialog();
// Whether the pop-up shows the recent fonts (else the whole font menu).
bool font_popup_recent_form();
// The pop-up's shown font name.
void font_popup_text(unsigned char* label);

void bind_text_tool_controls();
