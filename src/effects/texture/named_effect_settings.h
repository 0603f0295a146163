#pragma once
// Named settings of the effects (stored expressions, marbling recipes): resources of one type
// in the settings resource file, found by name compared byte for byte, listed sorted the same
// way. Replacing a stored name asks first. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

// The names of every resource of the type, sorted byte-wise.
std::vector<std::string> named_setting_names(ResType type);
// A copy of the named resource's bytes (after the byte-order hook); false when it is missing.
bool load_named_setting(ResType type, const std::string& name, std::vector<uint8_t>* bytes);
// Stores the bytes under the name with a fresh id. When the name is taken, caution alert
// `replace_alert` (^0 the name) asks: answer 2 keeps the old and stores nothing. False when
// nothing was stored (abandoned, or memory short).
bool save_named_setting(ResType type, const std::string& name, const std::vector<uint8_t>& bytes,
                        int16_t replace_alert);
// Removes the named resource; with `ask_alert` (above 0) caution alert ^0 the name asks first
// and only answer 1 removes it. True when it was removed.
bool delete_named_setting(ResType type, const std::string& name, int16_t ask_alert);

// The name dialog (OK 1, Cancel 2, the name in item 3, preset to message 6 of message list 1),
// then save_named_setting.
bool save_named_setting_as(int16_t name_dialog, ResType type, const std::vector<uint8_t>& bytes,
                           int16_t replace_alert);

// The list dialog (item 1 the action, enabled only while a name is selected; 2 Cancel; 3 the
// other action; 4 the list of the type's names). Return and Enter act as 1, Escape as 2, a
// double click as 1. The item chosen (1 or 3, with the name) or 0; -1 when the dialog is
// missing.
int16_t choose_named_setting(int16_t dialog_id, ResType type, std::string* name);
