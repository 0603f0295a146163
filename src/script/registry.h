#pragma once
// The command registry: 257 command slots (ids 0..256), at most 300 keywords with their
// string pool, 78 setting slots (ids 0..77). Built once by register_script_commands.
#include <cstdint>

#include "script/handler.h"

// Command slot flags.
enum : uint16_t {
    command_opens_document = 1,  // new, open, clone ...: refused in some playbacks
    command_image_effect = 2,
    command_needs_fpu = 4,       // skipped in playback without the floating-point unit
    command_clears_mapping = 8,  // with 1: the playback's map flag is cleared after it ran
};

// Requirement bits tested by the playback engine before it runs a record.
enum : uint16_t {
    requires_none = 0x1,
    requires_picture = 0x2,
    requires_floating_selection = 0x4,
    requires_selection = 0x8,
    requires_plain_selection = 0x10,
    requires_clipboard = 0x20,
    requires_undo = 0x40,
    requires_wet_paint = 0x80,
    requires_step_continues = 0x100,
    requires_names_item = 0x200,
};

constexpr int script_command_count = 257;
constexpr int script_setting_count = 78;
constexpr int script_keyword_max = 300;

struct command_slot {
    script_handler handler = nullptr;
    uint16_t flags = 0;
    uint16_t requirements = 1;
};

struct keyword_entry {
    script_handler handler = nullptr;
    uint32_t name = 0;     // offset of the keyword in the keyword pool
    uint16_t variant = 0;  // 0 or 1
};

struct setting_slot {
    script_handler handler = nullptr;
    uint16_t value_kind = 0;  // 1: 32-bit value (record 5), 0: 16-bit value (record 6)
};

// Registration calls for handlers at op_register. Errors show message 458-463 and change
// nothing.
void register_keyword(const char* name, script_handler handler);
void register_keyword_unique(const char* name, script_handler handler, int variant);
void register_command(int id, script_handler handler, uint16_t requirements);
void set_command_flags(int id, uint16_t bits);
void register_setting(int id, script_handler handler, int long_flag);

// Builds the tables and calls every handler of the program with op_register.
void register_script_commands();
// Empties the tables (what register_script_commands starts from); for tests.
void reset_script_registry();

// Lookups. Out-of-range ids give null.
const command_slot* command_slot_of(int id);
const setting_slot* setting_slot_of(int id);
int keyword_count();
const keyword_entry* keyword_at(int index);
const char* keyword_text(int index);  // the keyword's text in the pool, or ""
// The first entry whose keyword is exactly `name`, or -1.
int find_keyword(const char* name);

// The handler that plays, prints or describes a record: the command slot's handler, or for ids
// 5 and 6 the setting slot's handler when its value kind agrees with the record. Null when the
// record has no usable handler; `kind_mismatch` is set when a setting slot exists with the
// other value kind.
script_handler handler_for_record(const script_record_header& header, bool* kind_mismatch = nullptr);
