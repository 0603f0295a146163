#pragma once
// The `variant` script command (4): a choice of library, brush and variant that playback makes
// again, and the recorders of the current choice. Main thread only.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct script_session;

// Whether a recorded variant choice carries the variant record too (`variant_body` before
// the `variant`); off at start-up.
bool& embed_variant_bodies();

// Records a `variant` record (the library name in its old form) into every receiving script.
void record_variant(ConstStr255Param library, ConstStr255Param brush, ConstStr255Param variant);
// The same record written straight into one session.
void record_variant_to_session(script_session* s, ConstStr255Param library, ConstStr255Param brush,
                               ConstStr255Param variant);
// The open library's name (the preferred library's while none is open), the current brush and
// the current variant: through record_variant, or into one session.
void record_current_variant();
void record_current_variant_to_session(script_session* s);

bool variant_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// `variant_body` (164): a variant record carried by a script, installed into its library when
// played unless the library holds a variant of that name already.
bool variant_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
