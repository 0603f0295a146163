#include "selection/mask_commands.h"

#include "shell/services/stand_in_log.h"

void clear_mask(int16_t from_script) { note_stand_in("clear_mask", {from_script}); }
void invert_mask(int16_t from_script) { note_stand_in("invert_mask", {from_script}); }
void generate_mask_dialog(int16_t from_script) {
    note_stand_in("generate_mask_dialog", {from_script});
}
void do_super_soften(int16_t from_script) { note_stand_in("do_super_soften", {from_script}); }
