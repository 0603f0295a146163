#pragma once
// The text-script reader: compiles a text script, line by line, into binary records written
// into a script session. Lines may end in CR, LF or CR LF.
#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

struct script_session;

// Parse error of a line too long for the 256-byte line buffer.
constexpr uint16_t parse_line_too_long = 21;

struct text_compile_result {
    bool ok = false;
    uint16_t error = 0;  // parse error code, 0 when none
    int32_t line = 0;    // line number of the error
};

// Compiles `size` bytes of text into `script`. On an error with a code, shows alert 129 (the
// message of string list 10 with the line number) and returns false.
// With `progress`, shows progress (message 242) and stops without an alert when cancelled.
text_compile_result compile_text_script(script_session* script, const char* text, size_t size,
                                        bool progress = false);
bool read_text_script(script_session* script, const char* text, size_t size);

// Reads the text file `name` in folder `volume` and compiles it into `script`; false when it
// cannot be read, on a parse error (alert 129) or a cancel.
bool read_text_script_file(script_session* script, ConstStr255Param name, int16_t volume);
