/* A module whose filter's name fills all 64 bytes, with no terminator. */
#include <string.h>

#include "tessaro_plugin.h"

static tessaro_plugin_command commands[1];
static uint32_t run(uint32_t index, tessaro_host* host) { (void)index; (void)host; return 0; }
static const tessaro_plugin_table table = {TESSARO_PLUGIN_INTERFACE_VERSION, 1, commands, run};
const tessaro_plugin_table* tessaro_plugin_entry(void) {
    commands[0].kind = TESSARO_PLUGIN_FILTER;
    strcpy(commands[0].category, "Bad");
    memset(commands[0].name, 'x', sizeof commands[0].name);
    return &table;
}
