#pragma once
// The script command `plugin_filter` (77): a filter named by its category and its name, two
// padded length-prefixed strings; played, it runs that installed filter without a dialog.
#include <cstdint>
#include <string>

#include "script/handler.h"

// Records a run of the filter to every recording script.
void record_plugin_filter(const std::string& category, const std::string& name);

bool plugin_filter(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
