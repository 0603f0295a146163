#pragma once
// The plug-in host as start-up sees it: TWAIN, the plug-in scan and the built-in plug-ins, and
// the counts of registered modules that decide the File and Effects items. No plug-ins are
// registered.
#include <cstdint>

struct plugin_host_state {
    bool twain_ready = false;
    bool started = false;
    int16_t acquire_count = 0;
    int16_t export_count = 0;
    int16_t filter_count = 0;
};
plugin_host_state& plugin_host();
void reset_plugin_host();

void init_twain();
void init_plugins();
void register_builtin_plugins();
