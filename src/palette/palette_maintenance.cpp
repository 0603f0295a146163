#include "palette/palette_maintenance.h"

#include "shell/services/stand_in_log.h"

void compile_palette_description() { note_stand_in("compile_palette_description"); }
void load_icons_file() { note_stand_in("load_icons_file"); }
bool pack_all_palettes() {
    note_stand_in("pack_all_palettes");
    return false;
}
