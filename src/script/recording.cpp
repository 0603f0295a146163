/*
 * Hands each piece of a recorded command to the sessions now receiving, once the suppression flag
 * and the ring rules have let it through. Callers keep the flag value that suspend_recording
 * returns and give it back, so an inner bracket cannot switch recording on too early.
 */
#include "script/recording.h"

#include "script/neighbours.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording_sessions.h"
#include "script/session.h"

recording_state& recording() {
    static recording_state s;
    return s;
}

void record_bytes(const void* data, uint16_t n, int16_t type) {
    if (recording().recording_suppressed) return;
    const ring_state& r = ring();
    const playback_state& p = playback();
    if (p.in_playback && r.ring_session_open && r.net_incoming_script && r.net_script && p.list) {
        if (p.list->session == r.net_incoming_script) return;
        session_put_bytes(r.net_script, data, n, type);
        return;
    }
    if (r.net_recording_blocked) return;
    for (script_session* s = first_listed_session(); s; s = next_listed_session(s)) {
        // Compared with the whole mask, since a plain non-zero test would admit a session with
        // just one of the two flags.
        if ((s->flags & (session_writable | session_recording)) == (session_writable | session_recording)) {
            session_put_bytes(s, data, n, type);
            if (s == sessions().background_session) note_background_recorded();
        }
    }
}

uint8_t suspend_recording() {
    uint8_t previous = recording().recording_suppressed;
    recording().recording_suppressed = 1;
    return previous;
}

void resume_recording(uint8_t previous) { recording().recording_suppressed = previous; }
