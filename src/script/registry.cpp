/*
 * Maps script commands, settings and keywords to their handlers and answers lookups in those
 * tables. register_script_commands blanks the tables and calls the listed handlers with
 * op_register, during which they fill slots through the register functions here.
 * handler_for_record later turns a record header into the handler to call. All of it works on one
 * shared static whose tables are made on first use, so a lookup before registration finds blank
 * slots, not missing ones.
 */
#include "script/registry.h"

#include <cstring>
#include <vector>

#include "platform/core/memory.h"
#include "script/command_list.h"
#include "script/neighbours.h"
#include "script/recording.h"
#include "script/session.h"

namespace {

struct registry_state {
    std::vector<command_slot> commands;
    std::vector<setting_slot> settings;
    std::vector<keyword_entry> keywords;  // reserved for 300, in registration order
    // Entries refer to the pool by offset, not by pointer, because the pool may move when it
    // grows.
    std::vector<char> pool;  // the keywords one after the other, each with its zero byte
};

registry_state& reg() {
    static registry_state s;
    return s;
}

void ensure_tables() {
    auto& r = reg();
    // An empty command table is the sign that nothing has been built; once built, it keeps its 257
    // slots for good.
    if (r.commands.empty()) {
        r.commands.assign(script_command_count, command_slot{});
        r.settings.assign(script_setting_count, setting_slot{});
        r.keywords.clear();
        r.keywords.reserve(script_keyword_max);
    }
}

bool add_keyword(const char* name, script_handler handler, uint16_t variant) {
    auto& r = reg();
    size_t length = std::strlen(name);
    // The offset is taken before the text goes in: after "ab" at 0, which fills three bytes with
    // its zero, the next keyword starts at 3.
    size_t at = r.pool.size();
    try {
        r.pool.insert(r.pool.end(), name, name + length + 1);
    } catch (...) {
        return false;  // out of memory: the keyword is not added
    }
    // The push needs no new memory: the callers stop at 300 entries and room for 300 was reserved.
    r.keywords.push_back({handler, uint32_t(at), variant});
    return true;
}

}  // namespace

void reset_script_registry() {
    auto& r = reg();
    r.commands.assign(script_command_count, command_slot{});
    r.settings.assign(script_setting_count, setting_slot{});
    r.keywords.clear();
    r.keywords.reserve(script_keyword_max);
    r.pool.clear();
}

// Repeats are accepted here, but find_keyword stops at the first match, so the earlier
// registration wins.
void register_keyword(const char* name, script_handler handler) {
    ensure_tables();
    if (!name) return;
    if (int(reg().keywords.size()) >= script_keyword_max) {
        message_alert(458);
        return;
    }
    add_keyword(name, handler, 0);
}

void register_keyword_unique(const char* name, script_handler handler, int variant) {
    ensure_tables();
    if (!name) return;
    if (int(reg().keywords.size()) >= script_keyword_max) {
        message_alert(458);
        return;
    }
    if (find_keyword(name) >= 0) {
        message_alert(459);
        return;
    }
    add_keyword(name, handler, variant ? 1 : 0);
}

void register_command(int id, script_handler handler, uint16_t requirements) {
    ensure_tables();
    if (id < 0 || id >= script_command_count) {
        message_alert(460);
        return;
    }
    command_slot& slot = reg().commands[size_t(id)];
    // A non-null handler marks the slot as taken, so the first registration of an id stands.
    if (slot.handler) {
        message_alert(461);
        return;
    }
    slot.handler = handler;
    slot.requirements = requirements;
}

void set_command_flags(int id, uint16_t bits) {
    ensure_tables();
    if (id < 0 || id >= script_command_count) {
        message_alert(460);
        return;
    }
    // Bits are only added, and the slot needs no handler, so flags may be set before, after or
    // without register_command.
    reg().commands[size_t(id)].flags |= bits;
}

void register_setting(int id, script_handler handler, int long_flag) {
    ensure_tables();
    if (id < 0 || id >= script_setting_count) {
        message_alert(462);
        return;
    }
    setting_slot& slot = reg().settings[size_t(id)];
    if (slot.handler) {
        message_alert(463);
        return;
    }
    slot.handler = handler;
    slot.value_kind = long_flag ? 1 : 0;
}

void register_script_commands() {
    reset_script_registry();
    reset_session_list();
    recording().recording_suppressed = 0;
    for (const command_entry& e : script_command_list()) {
        // Without the unit the handler is not called at all: its commands keep a null handler, and
        // the flags on their ids are the only trace of them. Negative ids in the list are skipped.
        if (e.needs_fpu && !script_fpu_present()) {
            for (int id : e.fpu_ids)
                if (id >= 0) set_command_flags(id, e.fpu_flags);
            continue;
        }
        e.handler(op_register, nullptr, nullptr, nullptr, 0);
    }
}

// An id in range gives a slot even when nothing was registered for it, so callers must still test
// the handler for null.
const command_slot* command_slot_of(int id) {
    ensure_tables();
    if (id < 0 || id >= script_command_count) return nullptr;
    return &reg().commands[size_t(id)];
}

const setting_slot* setting_slot_of(int id) {
    ensure_tables();
    if (id < 0 || id >= script_setting_count) return nullptr;
    return &reg().settings[size_t(id)];
}

int keyword_count() {
    ensure_tables();
    return int(reg().keywords.size());
}

const keyword_entry* keyword_at(int index) {
    ensure_tables();
    if (index < 0 || index >= int(reg().keywords.size())) return nullptr;
    return &reg().keywords[size_t(index)];
}

const char* keyword_text(int index) {
    const keyword_entry* e = keyword_at(index);
    if (!e || e->name >= reg().pool.size()) return "";
    // The address holds only until the pool next grows or is cleared.
    return reg().pool.data() + e->name;
}

int find_keyword(const char* name) {
    int n = keyword_count();
    for (int i = 0; i < n; ++i)
        if (std::strcmp(keyword_text(i), name) == 0) return i;
    return -1;
}

script_handler handler_for_record(const script_record_header& header, bool* kind_mismatch) {
    if (kind_mismatch) *kind_mismatch = false;
    if (header.id == 5 || header.id == 6) {
        // Only the low byte of sub names the setting: 0x0103 picks slot 3, while 0x0050 is 80,
        // past the last slot, and gives null without a mismatch.
        const setting_slot* slot = setting_slot_of(header.sub & 0xFF);
        if (!slot) return nullptr;
        uint16_t wanted = header.id == 5 ? 1 : 0;
        // An unregistered setting falls through and returns its null handler; it does not count as
        // a mismatch.
        if (slot->handler && slot->value_kind != wanted) {
            if (kind_mismatch) *kind_mismatch = true;
            return nullptr;
        }
        return slot->handler;
    }
    const command_slot* slot = command_slot_of(header.id);
    return slot ? slot->handler : nullptr;
}
