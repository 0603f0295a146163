#pragma once
// Menu enabling and checking from the program state: the handlers of the menu requests.
#include <cstdint>
#include <vector>

#include "ui/menu_requests.h"

struct picture;

struct menu_enabling_state {
    uint8_t menus_frozen = 0;       // adjust_menus does nothing while set
    uint8_t ring_menus_locked = 0;  // the menus are locked for the ring network
    int16_t first_document_item = 19;  // the Window menu's first document entry
    std::vector<picture*> listed_documents;  // what the document entries name, in their order
};
menu_enabling_state& menu_enabling();
void reset_menu_enabling();

// The handlers of the menu requests (ui/menu_requests.h says what each does).
void adjust_menus_now();
void adjust_edit_menu_now();
void disable_all_menus_now();
void set_ring_menus_now(uint8_t check);
void build_clone_source_menu_now();

// The document of entry `index` (from 0) as the menus were last built; null past the end or
// when that document has closed since.
picture* listed_document(int16_t index);
