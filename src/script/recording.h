#pragma once
// The recording entry: every command records its record, piece by piece, through record_bytes,
// which hands the bytes to every open script that receives recordings.
#include <cstdint>

struct recording_state {
    uint8_t recording_suppressed = 0;
};
recording_state& recording();

// Writes n bytes of byte-order `type` (records.h) to every receiving session: none while
// suppressed; during a ring session while a playback runs, only net_script (nothing when the
// playback plays the ring's incoming script); nothing while net_recording_blocked; otherwise
// every listed session with flags 2 and 64.
void record_bytes(const void* data, uint16_t n, int16_t type);

// Brackets commands that run other recording commands; nests.
uint8_t suspend_recording();
void resume_recording(uint8_t previous);
