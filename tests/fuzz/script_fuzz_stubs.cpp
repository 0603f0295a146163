// What the script fuzz targets leave out of their small builds: alerts, resource chunks, the
// tile pool, recording, the command list. Each does nothing.
#include <span>

#include "network/ring_state.h"
#include "script/chunks.h"
#include "script/command_list.h"
#include "script/library.h"
#include "script/neighbours.h"
#include "script/recording.h"

// Gives the script code fixed answers in place of the program around it. Chunk look-ups come back
// empty or negative, stores and requests for memory are refused, and alerts return 1 without
// showing anything. The only state is in the two function-local statics behind recording() and
// script_library().
int16_t message_alert(int16_t) { return 1; }
void ring_write_script_bytes(const void*, uint32_t, uint32_t, bool) {}
int16_t text_alert(const char*) { return 1; }
void show_parse_error(uint16_t, int32_t, const char*, const char*) {}
bool make_memory_available(int32_t) { return false; }
void script_beep() {}
void debug_text(const char*) {}

bool chunk_file_for(int16_t, int16_t*, OSType*, OSType*) { return false; }
int16_t next_chunk_id(int16_t, OSType, OSType, int16_t) { return 0; }
bool store_chunk(int16_t, OSType, int16_t, const void*, uint32_t) { return false; }
Handle load_chunk(int16_t, OSType, int16_t) { return nullptr; }
int32_t chunk_size(int16_t, OSType, int16_t) { return -1; }
void remove_chunk(int16_t, OSType, int16_t) {}
int16_t find_named_chunk(int16_t, OSType, const unsigned char*) { return -1; }
// The zero length byte leaves an empty Pascal string, so a caller that reads name despite the
// false result finds it set.
bool chunk_name(int16_t, OSType, int16_t, unsigned char* name) {
    name[0] = 0;
    return false;
}
bool set_chunk_name(int16_t, OSType, int16_t, const unsigned char*) { return false; }
void flush_chunk_file(int16_t) {}

// Made on the first call and not reset here, so changes made through the reference last into later
// inputs of the same process.
recording_state& recording() {
    static recording_state s;
    return s;
}
void record_bytes(const void*, uint16_t, int16_t) {}

std::span<const command_entry> script_command_list() { return {}; }
bool script_fpu_present() { return true; }
void progress_start(const unsigned char*) {}
bool progress_update(uint16_t) { return false; }
void progress_end() {}
void get_ind_string(int16_t, int16_t, unsigned char* out) { out[0] = 0; }

library_state& script_library() {
    static library_state s;
    return s;
}
