/* A module of another interface version. */
#include "tessaro_plugin.h"

/* Offers one ordinary filter under interface version 2, so the version field is what sets this
   table apart. */
static const tessaro_plugin_command commands[] = {{TESSARO_PLUGIN_FILTER, "Bad", "Version"}};
static uint32_t run(uint32_t index, tessaro_host* host) { (void)index; (void)host; return 0; }
static const tessaro_plugin_table table = {2, 1, commands, run};
const tessaro_plugin_table* tessaro_plugin_entry(void) { return &table; }
