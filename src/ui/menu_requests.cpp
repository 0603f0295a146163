/*
 * Forwards menu requests to the installed handlers, testing each one separately, so a partly
 * filled table is allowed.
 */
#include "ui/menu_requests.h"

namespace {

menu_request_handlers handlers;

}  // namespace

// Replaces the whole table; a member left null turns its request into a no-op.
void install_menu_request_handlers(const menu_request_handlers& h) { handlers = h; }

void adjust_menus() {
    if (handlers.adjust_menus) handlers.adjust_menus();
}

void adjust_edit_menu() {
    if (handlers.adjust_edit_menu) handlers.adjust_edit_menu();
}

void disable_all_menus() {
    if (handlers.disable_all_menus) handlers.disable_all_menus();
}

void set_ring_menus(uint8_t check) {
    if (handlers.set_ring_menus) handlers.set_ring_menus(check);
}

void build_clone_source_menu() {
    if (handlers.build_clone_source_menu) handlers.build_clone_source_menu();
}
