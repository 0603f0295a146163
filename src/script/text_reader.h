#pragma once
// The text-script reader: compiles a text script, line by line, into binary records written
// into a script session. Lines may end in CR, LF, CR LF or LF CR.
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

// Where the lines come from: `next` copies the next line (at most 255 characters, then CR and
// NUL) and answers false when there is none; `too_long` tells whether that was a line too long
// for the buffer; `progress` how far the reading is (0 to 65535).
struct text_line_source {
    bool (*next)(void* context, char* buffer);
    void* context;
    bool (*too_long)(void* context);
    uint16_t (*progress)(void* context);
};
// Compiles the lines into `script`: blank lines are skipped and counted. On an error with a
// code, shows alert 129 (the message of string list 10 with the line number) and returns
// false. With `progress`, shows progress (message 242) and stops without an alert when
// cancelled.
text_compile_result compile_text_source(script_session* script, const text_line_source& source, bool progress);

// Compiles `size` bytes of text into `script`. On an error with a code, shows alert 129 (the
// message of string list 10 with the line number) and returns false.
// With `progress`, shows progress (message 242) and stops without an alert when cancelled.
text_compile_result compile_text_script(script_session* script, const char* text, size_t size,
                                        bool progress = false);
bool read_text_script(script_session* script, const char* text, size_t size);

// Reads the text file `name` in folder `volume` through the buffered file stream and compiles
// it into `script`; false when it cannot be read, on a parse error (alert 129) or a cancel.
bool read_text_script_file(script_session* script, ConstStr255Param name, int16_t volume);
