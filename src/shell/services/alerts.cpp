/*
 * Turns alerts into a line on standard error and an entry in a log, and answers 1 at once without
 * waiting for a user. Text alerts go through the ParamText slots: the message is put into ^0, and
 * the finished text is read back from there. The same module record keeps the progress display,
 * which runs from progress_begin through repeated progress_update calls to progress_end, and the
 * abort flag that those updates test and hand to the caller.
 */
#include "shell/services/alerts.h"

#include <cstdio>
#include <cstring>

#include "platform/text/strings.h"
#include "platform/time/ticks.h"

namespace {

constexpr uint32_t kShowDelay = 90;          // ticks before a deferred progress appears
constexpr uint16_t kThreeQuarters = 49152;   // a progress this far done never appears
constexpr int16_t kMarkerInset = 5;          // the marker starts this far inside the scale
constexpr int32_t kMarkerTravel = 201;       // and travels this many pixels

struct alerts_module {
    std::vector<alert_record> log;
    uint8_t user_abort = 0;
    uint8_t cancel_disabled = 0;
    uint8_t progress_suppressed = 0;
    command_period_probe probe = nullptr;
    progress_status progress;
};

alerts_module g;

// The first byte of p is the length; a null pointer gives an empty string.
std::string pstr_text(const unsigned char* p) {
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

const unsigned char kEmpty[1] = {0};

// What the standard alert shows: its text is ^0.
std::string standard_alert_text() {
    const unsigned char text[2] = {'^', '0'};
    return substitute_param_text(text, 2);
}

// Every alert ends here. The answer 1 is the button number that a caller such as confirm_close
// compares with.
int16_t show(alert_kind kind, int16_t number, uint32_t code, std::string text) {
    if (text.empty())
        std::fprintf(stderr, "Tessaro: alert %d\n", number);
    else
        std::fprintf(stderr, "Tessaro: %s\n", text.c_str());
    g.log.push_back(alert_record{kind, number, code, std::move(text)});
    return 1;
}

// Maps 0..65535 to a pixel position: 0 gives 5, 32768 gives 5 + 100 = 105, and 65535 gives 205, as
// the shift rounds down.
int16_t marker_position(uint16_t fraction) {
    return static_cast<int16_t>(kMarkerInset + ((int32_t(fraction) * kMarkerTravel) >> 16));
}

// Nothing is painted: the position is recorded and the draws are counted.
void draw_marker() {
    g.progress.marker_h = marker_position(g.progress.last_fraction);
    ++g.progress.marker_draws;
}

}  // namespace

int16_t message_alert(int16_t n) {
    Str255 message;
    GetIndString(message, 1, n);
    // ^3 is kept: some messages show a name the caller has set there.
    ParamText(message, kEmpty, kEmpty, nullptr);
    return show(alert_kind::message, n, 0, standard_alert_text());
}

int16_t text_alert(const char* text) {
    Str255 p;
    c_to_pstring(text, p);
    ParamText(p, nullptr, nullptr, nullptr);
    return show(alert_kind::text, 0, 0, standard_alert_text());
}

// Expands %c, %1$c to %4$c and %% in a length-prefixed format, then appends the detail. Plain %c
// takes the next character in turn, and the numbered form does not move that turn. The out buffer
// must hold 256 bytes.
void format_coded_alert(const unsigned char* format, uint32_t code, const char* detail,
                        unsigned char* out) {
    // The top byte comes last: code 'abcd' is taken as b, c, d, a, so "%c%c" gives "bc" and "%4$c"
    // gives "a".
    const char chars[4] = {char(code >> 16), char(code >> 8), char(code), char(code >> 24)};
    std::string s;
    int next = 0;
    size_t n = format ? format[0] : 0;
    for (size_t i = 0; i < n; ++i) {
        char c = char(format[1 + i]);
        // A percent sign at the very end has nothing after it and is copied as it is.
        if (c != '%' || i + 1 >= n) {
            s += c;
            continue;
        }
        char d = char(format[2 + i]);
        if (d == '%') {
            s += '%';
            ++i;
        } else if (d == 'c') {
            // A fifth %c is swallowed without output.
            if (next < 4) s += chars[next++];
            ++i;
        } else if (d >= '1' && d <= '4' && i + 3 < n && format[3 + i] == '$' &&
                   format[4 + i] == 'c') {
            // The four characters %, digit, $ and c are used up: three here and one by the loop.
            s += chars[d - '1'];
            i += 3;
        } else {
            // For an unknown sequence only the percent sign is copied; the next character is then
            // handled as ordinary text.
            s += c;
        }
    }
    if (detail && *detail) s += detail;
    // The length has to fit the single leading byte.
    if (s.size() > 255) s.resize(255);
    out[0] = static_cast<unsigned char>(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

int16_t alert_with_code(int16_t n, uint32_t code, const char* detail) {
    Str255 format, text;
    GetIndString(format, 25, n);
    format_coded_alert(format, code, detail, text);
    ParamText(text, nullptr, nullptr, nullptr);
    return show(alert_kind::coded, n, code, standard_alert_text());
}

int16_t stop_alert_centered(int16_t alert_id) { return show(alert_kind::stop, alert_id, 0, ""); }
int16_t caution_alert_centered(int16_t alert_id) {
    return show(alert_kind::caution, alert_id, 0, "");
}
int16_t note_alert_centered(int16_t alert_id) { return show(alert_kind::note, alert_id, 0, ""); }

const std::vector<alert_record>& alert_log() { return g.log; }
void alert_log_clear() { g.log.clear(); }

uint8_t user_abort() { return g.user_abort; }
void set_user_abort(uint8_t value) { g.user_abort = value; }
uint8_t cancel_disabled() { return g.cancel_disabled; }
void set_cancel_disabled(uint8_t value) { g.cancel_disabled = value; }
uint8_t progress_suppressed() { return g.progress_suppressed; }
void set_progress_suppressed(uint8_t value) { g.progress_suppressed = value; }

// While cancelling is disabled, an abort already noted is dropped as well. Otherwise the flag
// stays set once the probe has fired, so later calls keep returning true until something clears
// it.
bool check_command_period() {
    if (g.cancel_disabled) {
        g.user_abort = 0;
        return false;
    }
    if (g.probe && g.probe()) g.user_abort = 1;
    return g.user_abort != 0;
}

void set_command_period_probe(command_period_probe probe) { g.probe = probe; }

void progress_start(const unsigned char* message) { progress_begin(message, true); }

// Starts a progress with the abort flag cleared and the message in ^3. A deferred one waits as
// pending, and progress_update decides whether it ever appears.
void progress_begin(const unsigned char* message, bool deferred) {
    if (g.progress_suppressed) return;
    g.user_abort = 0;
    progress_status& p = g.progress;
    p.message = pstr_text(message);
    ParamText(kEmpty, kEmpty, kEmpty, message ? message : kEmpty);
    p.deferred = deferred;
    p.start_tick = TickCount();
    p.last_fraction = 0;
    p.marker_h = 0;
    if (deferred) {
        p.phase = progress_phase::pending;
    } else {
        p.phase = progress_phase::shown;
        draw_marker();
    }
}

// True means the user has asked to stop. That test comes before the phase, so it works even with
// no progress running.
bool progress_update(uint16_t fraction) {
    if (g.progress_suppressed) return false;
    if (check_command_period()) return true;
    progress_status& p = g.progress;
    if (p.phase == progress_phase::none) return false;
    if (p.phase == progress_phase::pending) {
        // At 90 ticks the progress still waits; from 91 it appears, provided less than three
        // quarters is done.
        if (TickCount() - p.start_tick <= kShowDelay || fraction >= kThreeQuarters) return false;
        p.phase = progress_phase::shown;
        draw_marker();
    }
    // The marker moves forward only; a smaller or equal fraction is ignored.
    if (fraction <= p.last_fraction) return false;
    p.last_fraction = fraction;
    // One pixel stands for about 326 steps of the fraction, so many updates need no new draw.
    if (marker_position(fraction) != p.marker_h) draw_marker();
    return false;
}

void progress_end() {
    if (g.progress_suppressed) return;
    // A shown progress is run to its end first, which takes the marker to 205 unless the user has
    // aborted. A pending one goes away unseen.
    if (g.progress.phase == progress_phase::shown) progress_update(65535);
    g.progress.phase = progress_phase::none;
}

const progress_status& progress_state() { return g.progress; }

// Replacing the record also drops the log, the probe and the flags.
void alerts_reset() { g = alerts_module{}; }
