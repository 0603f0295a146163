#pragma once
// The fixed list of every command handler of the program, in registration order.
#include <span>

#include "script/handler.h"

struct command_entry {
    script_handler handler;
    bool needs_fpu;        // called only when the floating-point unit is present
    int fpu_ids[2];        // without it: these ids get fpu_flags instead (-1: none)
    uint16_t fpu_flags;
};

std::span<const command_entry> script_command_list();
bool script_fpu_present();
void set_script_fpu_present(bool present);  // for tests
