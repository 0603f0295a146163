#pragma once
// The script command handler protocol.
//
// Every script command has one handler that serves five operations:
//   op_register (0)  register keywords, ids, settings and flags (registry.h);
//   op_parse    (1)  read the rest of a text line (text_args.h) and write the complete record
//                    straight into `script` with session_put_bytes / emit_* (records.h);
//                    `arg` is the text cursor (char**), `variant` the keyword's variant flag;
//   op_print    (2)  `script` is positioned after the header: read the fields with
//                    session_get_bytes and print the text line(s) (text_print.h);
//   op_play     (3)  `script` is positioned after the header: read the fields and run the
//                    command; `arg` is the running playback_record (playback.h);
//   op_describe (4)  declare the editable fields (text_print.h, describe_param_*) and read
//                    past them.
// A handler returns true to go on and false to stop (the parse, print or playback). Any other
// operation returns true and does nothing. No exception may leave a handler.
#include <cstdint>

struct script_session;
struct playback_record;

// The 8-byte header of every binary record, in machine order (records.h reads and writes it
// big-endian with byte-order type 6).
struct script_record_header {
    uint16_t id = 0;      // command id 0..256; 5 and 6 are the setting records
    uint16_t sub = 0;     // sub-command, or the setting id in the low byte for ids 5 and 6
    uint32_t length = 0;  // total bytes of the record, header included; even
};

enum : int16_t {
    op_register = 0,
    op_parse = 1,
    op_print = 2,
    op_play = 3,
    op_describe = 4,
};

using script_handler = bool (*)(int16_t op, script_session* script, script_record_header* header,
                                void* arg, uint8_t variant);

// The fourth argument, by operation.
inline char** handler_cursor(void* arg) { return static_cast<char**>(arg); }
inline playback_record* handler_playback(void* arg) { return static_cast<playback_record*>(arg); }
