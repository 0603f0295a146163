/* A module claiming 65 commands. */
#include "tessaro_plugin.h"

/* Fills in all 65 entries as filters with one-letter strings, ended by the zeros of static
   storage, so the claimed count matches a real array. */
static tessaro_plugin_command commands[65];
static uint32_t run(uint32_t index, tessaro_host* host) { (void)index; (void)host; return 0; }
static const tessaro_plugin_table table = {TESSARO_PLUGIN_INTERFACE_VERSION, 65, commands, run};
const tessaro_plugin_table* tessaro_plugin_entry(void) {
    for (int i = 0; i < 65; ++i) {
        commands[i].kind = TESSARO_PLUGIN_FILTER;
        commands[i].category[0] = 'C';
        commands[i].name[0] = 'N';
    }
    return &table;
}
