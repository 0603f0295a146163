// Nothing to adjust until the menus are built.
#include "shell/commands/menu_enabling.h"

void adjust_menus() {}
void adjust_edit_menu() {}
