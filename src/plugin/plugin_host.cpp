#include "plugin/plugin_host.h"

namespace {
plugin_host_state state;
}

plugin_host_state& plugin_host() { return state; }
void reset_plugin_host() { state = plugin_host_state{}; }

// No TWAIN source manager exists on this system: scanners and cameras are not offered.
void init_twain() { state.twain_ready = false; }
void init_plugins() { state.started = true; }
void register_builtin_plugins() {}
