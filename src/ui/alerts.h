#pragma once
// Alerts and progress.
//
// Every alert is recorded in a log that tests read and printed on standard error
// ("Tessaro: <text>"). With dialogs on (set_alert_dialogs), alerts run as real alerts centred
// below the menu bar and progress shows its window (dialog 99); with them off (the default,
// for tests that have no screen) an alert answers item 1 and progress keeps its state machine
// without drawing. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"

// ---- Alerts -------------------------------------------------------------------------------

// Entry n of message list 1 as alert text ^0 (^1 and ^2 emptied, ^3 kept for a name the
// caller has set there) in the standard stop alert. Returns the item chosen.
int16_t message_alert(int16_t n);
// The same with `p2` as ^2, in the alert and in the message's own text.
int16_t message_alert_param(int16_t n, ConstStr255Param p2);
// A literal text as ^0 (at most 255 characters are shown) in the standard stop alert.
int16_t text_alert(const char* text);
// Entry n of message list 25 formatted with the characters of a four-character result code,
// then `detail` when given and not empty, as ^0 in a note alert.
int16_t alert_with_code(int16_t n, uint32_t code, const char* detail);
// The alert template `alert_id` of each kind, centred below the menu bar.
int16_t stop_alert_centered(int16_t alert_id);
int16_t caution_alert_centered(int16_t alert_id);
int16_t note_alert_centered(int16_t alert_id);

// The filter of all these alerts: Return and Enter choose item 1, Escape item 2, when the item
// is a button (flashed for 8 ticks); other keys and the mouse go to the alert; every other
// event gives the idle hook a turn.
Boolean alert_key_filter(DialogPtr dialog, EventRecord* event, int16_t* item_hit);
// What an alert waiting for the user lets run meanwhile (the ring network sets its turn here
// when it starts); null for nothing.
void set_alert_idle_hook(void (*idle)());

// Whether alerts and progress run their dialogs (off at start-up; the program turns it on).
void set_alert_dialogs(bool on);
bool alert_dialogs();

// The text alert_with_code shows, into `out` (length-prefixed, cut at 255 characters).
// `format` (length-prefixed) is copied with "%c" taking the next of four characters of
// `code` (its bits 16..23, 8..15, 0..7 and 24..31, in that order), "%1$c" .. "%4$c" taking
// that one and "%%" giving '%'; any other conversion is copied as it stands.
void format_coded_alert(const unsigned char* format, uint32_t code, const char* detail,
                        unsigned char* out);

enum class alert_kind : uint8_t { message, text, coded, stop, caution, note };

struct alert_record {
    alert_kind kind;
    int16_t number;     // message or alert number (0 for a text alert)
    uint32_t code;      // the result code of a coded alert
    std::string text;   // the text shown (empty while the message list is not available)
};

const std::vector<alert_record>& alert_log();
void alert_log_clear();

// ---- Cancel flags -------------------------------------------------------------------------

// Sticky: set by Command-period, cleared by progress_begin and by whoever honours it.
uint8_t user_abort();
void set_user_abort(uint8_t value);
// While non-zero, check_command_period reports no cancel and clears user_abort.
uint8_t cancel_disabled();
void set_cancel_disabled(uint8_t value);
// While non-zero, progress_begin, progress_update and progress_end do nothing.
uint8_t progress_suppressed();
void set_progress_suppressed(uint8_t value);

// Whether Command-period has been pressed: asks the event layer's probe (which looks for a
// queued Command-period and, when it finds one, removes the queued mouse and key-down
// events), sets user_abort when it answers true, and returns user_abort.
bool check_command_period();
using command_period_probe = bool (*)();
void set_command_period_probe(command_period_probe probe);  // null: none
// The default probe: pumps the event layer, then looks for a queued key-down '.' with the
// command key and, when it finds one, removes every queued mouse-down, mouse-up and key-down.
bool event_queue_command_period();

// ---- Progress -----------------------------------------------------------------------------

// progress_begin(message, deferred = true): the normal entry.
void progress_start(const unsigned char* message);
// Clears user_abort and starts a progress with a length-prefixed message, which becomes
// alert text ^3 (^0 to ^2 emptied). Deferred, the window is shown only once more than 90
// ticks have passed while the work is below three quarters done; otherwise at once.
void progress_begin(const unsigned char* message, bool deferred);
// The fraction done, 0 to 65535. True when the user has cancelled.
bool progress_update(uint16_t fraction);
void progress_end();

enum class progress_phase : uint8_t { none, pending, shown };

struct progress_status {
    progress_phase phase = progress_phase::none;
    bool deferred = false;
    uint32_t start_tick = 0;
    uint16_t last_fraction = 0;   // the last fraction shown
    int16_t marker_h = 0;         // the marker's position from the scale's left edge
    uint32_t marker_draws = 0;    // times the marker was drawn at a new position
    DialogPtr window = nullptr;   // the progress window once shown with dialogs on
    std::string message;
};
const progress_status& progress_state();

// Back to the start-up state (log, flags, progress, probe), for tests.
void alerts_reset();
