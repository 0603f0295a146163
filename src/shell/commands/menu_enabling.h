#pragma once
// Menu enabling and checking from the program state.
#include <cstdint>
#include <vector>

struct picture;

struct menu_enabling_state {
    uint8_t menus_frozen = 0;       // adjust_menus does nothing while set
    uint8_t ring_menus_locked = 0;  // the menus are locked for the ring network
    int16_t first_document_item = 19;  // the Window menu's first document entry
    std::vector<picture*> listed_documents;  // what the document entries name, in their order
};
menu_enabling_state& menu_enabling();
void reset_menu_enabling();

// Brings every menu's enabling, checks and titles up to date, then redraws the bar. Nothing
// while a script plays back or the menus are frozen.
void adjust_menus();
// Paste, undo, redo and fade of the Edit menu and the Paste submenu.
void adjust_edit_menu();
// Disables the menus before modal work (the caller ends it with adjust_menus).
void disable_all_menus();
// Locks the menus while the ring network does not allow local input; unlocks them when it does.
void set_ring_menus(uint8_t check);
// The Window menu's document entries and the clone-source submenu, in window order with the
// current document and the clone source checked. Rebuilt whenever the order changes (each
// activation, open and close) and when a title changes.
void build_clone_source_menu();
// The document of entry `index` (from 0) as the menus were last built; null past the end or
// when that document has closed since.
picture* listed_document(int16_t index);
