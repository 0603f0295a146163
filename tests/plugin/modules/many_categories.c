/* One filter in each of 21 categories, "Cat 1" to "Cat 21". */
#include <stdio.h>

#include "tessaro_plugin.h"

/* Writes its commands when the entry is called, before handing out the table; the numbers are one
   above the index, so entry 20 is "Filter 21" in "Cat 21". */
static tessaro_plugin_command commands[21];
static uint32_t run(uint32_t index, tessaro_host* host) { (void)index; (void)host; return 0; }
static const tessaro_plugin_table table = {TESSARO_PLUGIN_INTERFACE_VERSION, 21, commands, run};
const tessaro_plugin_table* tessaro_plugin_entry(void) {
    for (int i = 0; i < 21; ++i) {
        commands[i].kind = TESSARO_PLUGIN_FILTER;
        snprintf(commands[i].category, sizeof commands[i].category, "Cat %d", i + 1);
        snprintf(commands[i].name, sizeof commands[i].name, "Filter %d", i + 1);
    }
    return &table;
}
