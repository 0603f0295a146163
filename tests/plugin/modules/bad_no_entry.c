/* A module without the entry. */
int tessaro_plugin_something_else(void) { return 1; }
