#pragma once
// What the menus show follows the program's state. Code anywhere says here that the state has
// changed or that the menus must wait; the menus' owner installs the handlers that do the
// work. Until it does, each request does nothing.
#include <cstdint>

struct menu_request_handlers {
    void (*adjust_menus)() = nullptr;
    void (*adjust_edit_menu)() = nullptr;
    void (*disable_all_menus)() = nullptr;
    void (*set_ring_menus)(uint8_t check) = nullptr;
    void (*build_clone_source_menu)() = nullptr;
};
void install_menu_request_handlers(const menu_request_handlers& handlers);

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
