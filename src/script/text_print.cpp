/*
 * Writes script records out as text lines and describes their parameters to a callback. The two
 * converters walk a session record by record: they fetch the header, look up its handler, call it
 * with op_print and end the record, while the write_ functions append lines to the string that
 * output() points to. The converters set that target and afterwards put the old one back, so an
 * outer target survives. The describe_param_ functions fill a descriptor and pass it to
 * submit_param_descriptor, which works on a separate shared state of level, row and callback.
 */
#include "script/text_print.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/fixed_math.h"
#include "platform/time/date_time.h"
#include "script/library.h"
#include "script/neighbours.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"

namespace {

// The target is borrowed, not owned, and must outlive its use; while it is null, lines are
// dropped.
std::string*& output() {
    static std::string* out = nullptr;
    return out;
}

// 180/pi in 16.16, with pi = 205,888.
constexpr int64_t degrees_per_radian_fixed = (int64_t(180) << 32) / kFixedPi;

}  // namespace

void set_text_output(std::string* out) { output() = out; }
std::string* text_output() { return output(); }

void write_script_text_line(const char* text) {
    if (output() && text) output()->append(text);
}

void write_slider_text_line(const char* name, int32_t value, int kind) {
    char line[320];
    switch (kind) {
    case 1:
        // Undoes the percent scaling of read_slider_param, rounding to the nearest: 32768 gives
        // (3276800 + 32768) >> 16 = 50.
        std::snprintf(line, sizeof line, "%s %d percent\n", name, int((int64_t(value) * 100 + 32768) >> 16));
        break;
    case 2: {
        // Kept in 16.16 until the rounding step: 205,888 gives 11,796,478, just under 180 * 65536,
        // and the added half makes it 180.
        int64_t degrees = (int64_t(value) * degrees_per_radian_fixed) >> 16;
        std::snprintf(line, sizeof line, "%s %d degrees\n", name, int((degrees + 32768) >> 16));
        break;
    }
    case 3:
        // Five decimals are off by at most 0.000005, less than half a 16.16 step (about
        // 0.0000076), so the printed value reads back exactly. The reader skips the padding as
        // blanks.
        std::snprintf(line, sizeof line, "%s %10.5f\n", name, double(value) / 65536.0);
        break;
    case 4:
        std::snprintf(line, sizeof line, "%s %d\n", name, int((int64_t(value) + 32768) >> 16));
        break;
    default:
        return;
    }
    write_script_text_line(line);
}

void write_checkbox_text_line(const char* name, int state) {
    char line[320];
    std::snprintf(line, sizeof line, state ? "%s checked\n" : "%s unchecked\n", name);
    write_script_text_line(line);
}

void write_int_text_line(const char* name, int16_t value) {
    char line[320];
    std::snprintf(line, sizeof line, "%s %d\n", name, int(value));
    write_script_text_line(line);
}

void format_date_time_text(const date_time_record& r, unsigned char* out) {
    char date[256], time[64];
    // The clock's texts cover 1904 to 2039; other dates are written in the short numeric form,
    // which reads back as well.
    if (r.year >= 1904 && r.year <= 2039 && r.month >= 1 && r.month <= 12 && r.day >= 1 && r.day <= 31 &&
        r.hour >= 0 && r.hour <= 23 && r.minute >= 0 && r.minute <= 59) {
        DateTimeRec d{r.year, r.month, r.day, r.hour, r.minute, r.second, r.day_of_week};
        uint32_t secs = 0;
        DateToSeconds(&d, &secs);
        Str255 text;
        DateString(secs, longDate, text);
        // Str255 keeps its length in the first byte and needs no terminator, so the precision
        // limits the copy.
        std::snprintf(date, sizeof date, "%.*s", int(text[0]), reinterpret_cast<char*>(text + 1));
        // false leaves the seconds out; the numeric form below omits them as well.
        TimeString(secs, false, text);
        std::snprintf(time, sizeof time, "%.*s", int(text[0]), reinterpret_cast<char*>(text + 1));
    } else {
        // Four digits at least: a year of one or two would read back in the clock's century.
        std::snprintf(date, sizeof date, "%d/%d/%04d", r.month, r.day, r.year);
        std::snprintf(time, sizeof time, "%02d:%02d", r.hour, r.minute);
    }
    char text[300];
    int n = std::snprintf(text, sizeof text, "date %s time %s", date, time);
    if (n < 0) n = 0;
    // snprintf returns the length it wanted, which can pass the buffer; 255 is the most the length
    // byte can tell and lies within text.
    if (n > 255) n = 255;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, size_t(n));
}

// Appends to out and returns true only when the end of the script was reached. After a read error,
// a record without a handler or a failing handler, out keeps the lines written so far. The session
// is left for the caller to close.
bool convert_session_to_text(script_session* script, std::string& out) {
    std::string* previous = output();
    set_text_output(&out);
    bool reached_end = false;
    for (;;) {
        script_record_header header;
        uint16_t r = session_get_header(script, &header);
        if (r) {
            reached_end = r == read_end_of_script;
            break;
        }
        script_handler handler = handler_for_record(header);
        if (!handler) break;
        if (!handler(op_print, script, &header, nullptr, 0)) break;
        session_end_record(script);
    }
    set_text_output(previous);
    return reached_end;
}

bool convert_script_to_text(int16_t script_number, int16_t library_kind, std::string& out) {
    // This session belongs to the function, so the code after the loop closes and disposes it,
    // whichever way the loop ends.
    script_session* s = open_script_session(uint16_t(script_library().kind), script_number, library_kind, nullptr);
    if (!s) return false;
    unsigned char caption[256];
    get_ind_string(1, 241, caption);
    progress_start(caption);
    uint32_t size = script_library_size(script_number);
    std::string* previous = output();
    set_text_output(&out);
    bool reached_end = false;
    for (;;) {
        script_record_header header;
        uint16_t r = session_get_header(s, &header);
        if (r) {
            reached_end = r == read_end_of_script;
            break;
        }
        // A size of 0 would divide by zero below, so progress is then left alone.
        if (size) {
            // The script address of a chunk session counts chunks in its high word; a paged
            // session's is its byte offset.
            uint32_t address = session_get_address(s);
            // The high word counts up from the script number, so that is subtracted: for script
            // 128, address 0x00820010 gives 2 * 65536 + 16 = 131088. With a size of 262144 the
            // progress value is 32771 of 65535. The clamp keeps it from wrapping in 16 bits.
            uint64_t done = s->kind == session_kind_paged
                                ? address
                                : uint64_t(uint16_t((address >> 16) - uint16_t(script_number))) * 65536 + (address & 0xFFFF);
            progress_update(uint16_t(std::min<uint64_t>(65535, done * 65535 / size)));
        }
        script_handler handler = handler_for_record(header);
        if (!handler || !handler(op_print, s, &header, nullptr, 0)) break;
        session_end_record(s);
    }
    set_text_output(previous);
    progress_end();
    session_close(s);
    dispose_script_session(s);
    return reached_end;
}

describe_state& describing() {
    static describe_state s;
    return s;
}

// The callback and its context go back to their defaults too, so install them after this call.
void reset_describing() { describing() = describe_state{}; }

void init_param_descriptor(param_descriptor& d, const unsigned char* label, uint32_t address,
                           uint32_t size, uint16_t kind) {
    d = param_descriptor{};
    // The label is length-prefixed; null gives an empty one, and a long one is cut to 63
    // characters with the length byte to match. The level is taken now, so set it before building
    // the descriptor.
    size_t n = label ? label[0] : 0;
    if (n > 63) n = 63;
    d.label[0] = uint8_t(n);
    if (n) std::memcpy(d.label + 1, label + 1, n);
    d.address = address;
    d.size = size;
    d.kind = kind;
    d.level = describing().level;
}

bool submit_param_descriptor(param_descriptor& d) {
    describe_state& st = describing();
    // A hidden parameter counts as success and takes no row, so the shown ones are numbered
    // without gaps. The size test comes first to guard the index into shown. Rows are counted even
    // without a callback, or when it returns false.
    if (st.level >= sizeof st.shown || !st.shown[st.level]) return true;
    bool result = true;
    if (st.callback) result = st.callback(d, st.row, st.context);
    ++st.row;
    return result;
}

namespace {

param_descriptor labelled(int16_t list, int16_t label, uint32_t address, uint32_t size, uint16_t kind) {
    unsigned char text[256];
    get_ind_string(list, label, text);
    param_descriptor d;
    init_param_descriptor(d, text, address, size, kind);
    return d;
}

uint32_t fixed_of(double v) {
    // The cast cuts toward zero, so the half takes the sign of v and halves go away from zero:
    // -1.5 steps become -2, where to_fixed in text_args.cpp gives -1. The clamps must precede the
    // cast.
    double r = v * 65536.0 + (v < 0 ? -0.5 : 0.5);
    if (r >= 2147483647.0) return uint32_t(INT32_MAX);
    if (r <= -2147483648.0) return uint32_t(INT32_MIN);
    return uint32_t(int32_t(r));
}

}  // namespace

bool describe_param_check8(int16_t label, uint32_t address) {
    auto d = labelled(24, label, address, 1, 1);
    return submit_param_descriptor(d);
}

bool describe_param_check16(int16_t label, uint32_t address) {
    auto d = labelled(24, label, address, 2, 2);
    return submit_param_descriptor(d);
}

bool describe_param_int16(int16_t label, uint32_t address, uint16_t arg) {
    auto d = labelled(24, label, address, 2, 3);
    d.first = uint16_t(label);
    d.second = arg;
    return submit_param_descriptor(d);
}

bool describe_param_menu_item(int16_t menu_id, uint32_t address) {
    unsigned char name[256] = {0};
    uint16_t items = menu_item_count(menu_id, name);
    param_descriptor d;
    init_param_descriptor(d, name, address, 2, 4);
    d.first = uint16_t(menu_id);
    d.second = items;
    return submit_param_descriptor(d);
}

bool describe_param_int16_range(int16_t label, uint32_t address, uint16_t lower, uint16_t upper) {
    auto d = labelled(24, label, address, 2, 5);
    // This kind carries its limits in first and second; lower and upper keep their defaults.
    d.first = lower;
    d.second = upper;
    return submit_param_descriptor(d);
}

bool describe_param_fixed_range(int16_t label, uint32_t address, uint16_t arg, int32_t lower, int32_t upper) {
    auto d = labelled(24, label, address, 4, 6);
    d.first = uint16_t(label);
    d.second = arg;
    d.lower = uint32_t(lower);
    d.upper = uint32_t(upper);
    return submit_param_descriptor(d);
}

bool describe_param_wide_k7(int16_t label, uint32_t address, uint16_t arg, double lower, double upper) {
    auto d = labelled(24, label, address, 12, 7);
    d.first = uint16_t(label);
    d.second = arg;
    // The limits are kept twice: an upper limit of 100000 is clamped to INT32_MAX in 16.16, and
    // only the double holds it exactly.
    d.lower = fixed_of(lower);
    d.upper = fixed_of(upper);
    d.lower_double = lower;
    d.upper_double = upper;
    return submit_param_descriptor(d);
}

bool describe_param_sint16_range(int16_t label, uint32_t address, uint16_t arg, int16_t lower, int16_t upper) {
    auto d = labelled(24, label, address, 2, 8);
    d.first = uint16_t(label);
    d.second = arg;
    // Whole numbers become 16.16: -1 is stored as 0xFFFF0000, and even -32768 fits 32 bits.
    d.lower = uint32_t(int32_t(lower) * 65536);
    d.upper = uint32_t(int32_t(upper) * 65536);
    return submit_param_descriptor(d);
}

bool describe_param_float_range(int16_t label, uint32_t address, uint16_t arg, double lower, double upper) {
    auto d = labelled(24, label, address, 4, 9);
    d.first = uint16_t(label);
    d.second = arg;
    d.lower = fixed_of(lower);
    d.upper = fixed_of(upper);
    d.lower_double = lower;
    d.upper_double = upper;
    return submit_param_descriptor(d);
}

bool describe_param_float_int_range(int16_t label, uint32_t address, uint16_t arg, int16_t lower, int16_t upper) {
    auto d = labelled(24, label, address, 4, 9);
    d.first = uint16_t(label);
    d.second = arg;
    // Same kind and size as describe_param_float_range, but lower and upper take plain whole
    // numbers: 5 is stored as 5, not as 327680.
    d.lower = uint32_t(int32_t(lower));
    d.upper = uint32_t(int32_t(upper));
    d.lower_double = lower;
    d.upper_double = upper;
    return submit_param_descriptor(d);
}

bool describe_param_fixed_k10(int16_t label, uint32_t address, uint32_t lower, uint32_t upper) {
    auto d = labelled(24, label, address, 4, 10);
    d.lower = lower;
    d.upper = upper;
    return submit_param_descriptor(d);
}

bool describe_param_int32_range(int16_t label, uint32_t address, uint32_t lower, uint32_t upper) {
    auto d = labelled(24, label, address, 4, 11);
    d.lower = lower;
    d.upper = upper;
    return submit_param_descriptor(d);
}

bool describe_param_fixed_k12(int16_t label, uint32_t address, uint32_t lower, uint32_t upper) {
    auto d = labelled(24, label, address, 4, 12);
    d.lower = lower;
    d.upper = upper;
    return submit_param_descriptor(d);
}

bool describe_param_float_k13(int16_t label, uint32_t address, float lower, float upper) {
    auto d = labelled(24, label, address, 4, 13);
    // Here the limits go into the doubles alone; lower and upper keep their defaults.
    d.lower_double = lower;
    d.upper_double = upper;
    return submit_param_descriptor(d);
}

bool describe_param_wide_k14(int16_t label, uint32_t address, uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
    auto d = labelled(24, label, address, 12, 14);
    // a and c are the high halves. The 64-bit patterns are copied bit for bit, without converting
    // a number: 0x3FF00000 and 0 make the double 1.0.
    uint64_t lo = (uint64_t(a) << 32) | b, hi = (uint64_t(c) << 32) | e;
    std::memcpy(&d.lower_double, &lo, sizeof lo);
    std::memcpy(&d.upper_double, &hi, sizeof hi);
    return submit_param_descriptor(d);
}

bool describe_param_color(int16_t label, uint32_t address) {
    auto d = labelled(24, label, address, 4, 15);
    d.first = uint16_t(label);
    return submit_param_descriptor(d);
}

bool describe_param_string(int16_t label, uint32_t address, uint32_t size) {
    auto d = labelled(24, label, address, size, 16);
    return submit_param_descriptor(d);
}

bool describe_param_kind17(int16_t label, uint32_t address, uint32_t size) {
    auto d = labelled(24, label, address, size, 17);
    return submit_param_descriptor(d);
}

bool describe_param_kind20(int16_t label, uint32_t address, uint32_t size) {
    auto d = labelled(24, label, address, size, 20);
    return submit_param_descriptor(d);
}

bool describe_param_kind18(int16_t label, uint32_t address, bool wide, bool expanded, bool selected) {
    auto d = labelled(23, label, address, wide ? 12 : 10, 18);
    // Bit 0 is expanded and bit 1 selected, so both together give 3; describe_param_kind0 packs
    // them alike.
    d.flags = uint16_t((expanded ? 1 : 0) | (selected ? 2 : 0));
    return submit_param_descriptor(d);
}

bool describe_param_kind0(int16_t label, uint32_t address, uint32_t size, bool list26, bool expanded,
                          bool selected) {
    auto d = labelled(list26 ? 26 : 22, label, address, size, 0);
    d.flags = uint16_t((expanded ? 1 : 0) | (selected ? 2 : 0));
    return submit_param_descriptor(d);
}
