/*
 * Drives scanners through a SANE library loaded at run time. begin_search loads and starts SANE on
 * a thread of its own and lists the devices; calls that need the result join that thread first,
 * which is what lets them read the shared state without a lock. A caller then opens a session,
 * runs read_options to learn modes and ranges, apply to set them, and scan to push rows of 8-bit
 * samples into a sink. One scanner_state holds the library, its entry points and the open sessions
 * until shutdown closes them in turn. SANE's own status codes travel as numbers inside status.
 */
#include "platform/scanner/scanner.h"

#include <dlfcn.h>
#include <sane/sane.h>
#include <sane/saneopts.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <thread>

namespace scanner {

// Created by open and deleted by close or shutdown, after which the caller's pointer must not be
// used. The mode names stay empty until read_options has run, and apply relies on them.
struct session {
    SANE_Handle handle = nullptr;
    // The mode names read_options found for colour and for grey (or line art).
    std::string colour_mode, grey_mode;
};

namespace {

// The SANE entry points of the loaded library.
struct sane_calls {
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    SANE_String_Const (*strstatus)(SANE_Status) = nullptr;
};

// Bounds on what a library or a device may describe: more is taken as a broken answer.
constexpr size_t max_devices = 256;
constexpr size_t max_text = 1024;             // a device's name, vendor, model, type
constexpr SANE_Int max_options = 4096;
constexpr SANE_Int max_option_bytes = 65536;  // an option's value
constexpr size_t max_list = 1024;             // entries of a word or string list
constexpr int32_t max_side = 32767;           // pixels across or down a frame
constexpr int32_t max_line_padding = 65536;   // bytes a line may carry past its samples

#if defined(__SANITIZE_ADDRESS__)
// SANE keeps small blocks in statics of its modules that it never frees, and they show as
// leaks once the modules are unloaded: what SANE allocates is its own, and is not checked.
struct sane_allocations {
    // LeakSanitizer's switch counts nested calls per thread, so the constructor and destructor
    // must stay paired on the same thread.
    sane_allocations() { __lsan_disable(); }
    ~sane_allocations() { __lsan_enable(); }
};
#else
struct sane_allocations {};
#endif

// The arguments have a pack of their own, apart from the entry's parameters, so that nullptr or a
// vector's data pointer converts to the type SANE declares instead of failing deduction.
template <typename R, typename... Parameters, typename... Arguments>
R call(R (*entry)(Parameters...), Arguments... arguments) {
    // Lives until the entry has returned, so whatever SANE allocates during the call is covered.
    sane_allocations own;
    return entry(arguments...);
}

// While the search runs, its thread owns library, sane, started and found. Other code must join
// the thread, or see searching false, before it reads them.
struct scanner_state {
    std::string library_name = "libsane.so.1";
    void* library = nullptr;
    sane_calls sane;
    bool started = false;  // sane_init answered good
    std::vector<device> found;
    std::vector<session*> sessions;
    // Must be joined before it is assigned again or destroyed: std::thread ends the program if it
    // is still joinable then.
    std::thread search;
    std::atomic<bool> searching{false};
    bool searched = false;  // begun since the last shutdown
    ~scanner_state();
};

scanner_state& st() {
    static scanner_state s;
    return s;
}

// Blocks until the search is over. Before a search, or after an earlier join, there is nothing to
// join and it returns at once.
void wait_for_search(scanner_state& s) {
    if (s.search.joinable()) s.search.join();
}

// The order matters: the search must be over before its results are touched, sessions are closed
// while SANE is running, and sane_exit comes before the library holding its code is unloaded.
// Clearing searched at the end lets begin_search start afresh.
void stop_everything(scanner_state& s) {
    wait_for_search(s);
    for (session* x : s.sessions) {
        call(s.sane.close, x->handle);
        delete x;
    }
    s.sessions.clear();
    if (s.started) call(s.sane.exit);
    if (s.library) dlclose(s.library);
    s.library = nullptr;
    s.sane = sane_calls{};
    s.started = false;
    s.found.clear();
    s.searched = false;
}

// At exit the search is only waited for: SANE's modules may have run their own destructors
// by then, so SANE is not called; the program shuts it down before it ends.
scanner_state::~scanner_state() { wait_for_search(*this); }

// dlsym's untyped address takes the type of the table entry it is stored in, so the entry's
// declaration must match SANE's.
template <typename F>
bool look_up(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
    return *out != nullptr;
}

bool load(scanner_state& s) {
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at some later call;
    // RTLD_LOCAL keeps its symbols out of the program's own lookups.
    s.library = dlopen(s.library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s.library) return false;
    sane_calls& c = s.sane;
    const bool all = look_up(s.library, "sane_init", &c.init) && look_up(s.library, "sane_exit", &c.exit) &&
                     look_up(s.library, "sane_get_devices", &c.get_devices) && look_up(s.library, "sane_open", &c.open) &&
                     look_up(s.library, "sane_close", &c.close) &&
                     look_up(s.library, "sane_get_option_descriptor", &c.get_option_descriptor) &&
                     look_up(s.library, "sane_control_option", &c.control_option) &&
                     look_up(s.library, "sane_get_parameters", &c.get_parameters) &&
                     look_up(s.library, "sane_start", &c.start) && look_up(s.library, "sane_read", &c.read) &&
                     look_up(s.library, "sane_cancel", &c.cancel) && look_up(s.library, "sane_strstatus", &c.strstatus);
    if (all) return true;
    // One missing entry gives up the whole library, so code past a successful load need not test
    // entries one by one.
    dlclose(s.library);
    s.library = nullptr;
    s.sane = sane_calls{};
    return false;
}

// Null becomes an empty string, and a text without an end is cut after 1024 bytes.
std::string text_of(const char* text) { return text ? std::string(text, strnlen(text, max_text)) : std::string(); }

status list_into(scanner_state& s, std::vector<device>* out) {
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones. The list belongs to SANE and
    // holds only until the next such call, so its texts are copied.
    const SANE_Status result = call(s.sane.get_devices, &list, SANE_FALSE);
    if (result != SANE_STATUS_GOOD) return status(result);
    out->clear();
    for (size_t i = 0; list && list[i] && i < max_devices; ++i) {
        const SANE_Device* d = list[i];
        // SANE reads an empty name as a request for the first device there is, so such an entry
        // would not identify a device.
        if (!d->name || !d->name[0]) continue;
        out->push_back({text_of(d->name), text_of(d->vendor), text_of(d->model), text_of(d->type)});
    }
    return status::good;
}

// On the search thread: the library loaded and started, its devices listed.
void run_search(scanner_state& s) {
    if (!load(s)) return;
    SANE_Int version = 0;
    if (call(s.sane.init, &version, nullptr) != SANE_STATUS_GOOD) return;
    // Set before the version is looked at, because from here on stop_everything owes SANE a
    // sane_exit.
    s.started = true;
    // A library of another major version stays loaded, but the device list is left empty.
    if (SANE_VERSION_MAJOR(version) != SANE_CURRENT_MAJOR) return;
    list_into(s, &s.found);
}

// ---- Options ----------------------------------------------------------------------------------

struct option {
    SANE_Int index = -1;
    const SANE_Option_Descriptor* d = nullptr;
    // Inactive options have no meaning in the device's present state, and some active ones can be
    // set only by hand on the device.
    bool usable() const { return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap); }
};

option find_option(const session* x, const char* name) {
    const sane_calls& c = st().sane;
    // Option 0 is SANE's count of options, so the search starts at 1. It is repeated for each use
    // because setting one option can change the descriptors of others.
    for (SANE_Int i = 1; i < max_options; ++i) {
        const SANE_Option_Descriptor* d = call(c.get_option_descriptor, x->handle, i);
        if (!d) break;
        // Group headings may come without a name, hence the null test.
        if (d->name && std::strcmp(d->name, name) == 0) return {i, d};
    }
    return {};
}

// An option may hold an array of words; at least one whole word is needed, since callers use the
// first.
bool is_number(const SANE_Option_Descriptor* d) {
    return (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size >= SANE_Int(sizeof(SANE_Word)) &&
           d->size <= max_option_bytes;
}

double number_of(const SANE_Option_Descriptor* d, SANE_Word w) {
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

// Fixed-point words carry 16 fraction bits: 25.4 becomes 1664614.4 and is stored as 1664614.
// Clamping comes before the cast, because converting a double outside the range of int is
// undefined.
SANE_Word word_of(const SANE_Option_Descriptor* d, double v) {
    const double scaled = std::round(d->type == SANE_TYPE_FIXED ? v * 65536.0 : v);
    return SANE_Word(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

// The words of a word list (its first word is the count), within bounds.
std::vector<double> word_list(const SANE_Option_Descriptor* d) {
    std::vector<double> out;
    if (d->constraint_type != SANE_CONSTRAINT_WORD_LIST || !d->constraint.word_list) return out;
    const SANE_Word n = d->constraint.word_list[0];
    // A count of zero or below gives an empty list, and entries past max_list are dropped.
    for (SANE_Word i = 1; i <= n && size_t(i) <= max_list; ++i) out.push_back(number_of(d, d->constraint.word_list[i]));
    return out;
}

// A step of 0 means that any value between the ends will do. An inverted range counts as none,
// though *out has been written by then.
bool range_of(const SANE_Option_Descriptor* d, value_range* out) {
    if (d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range) return false;
    const SANE_Range& r = *d->constraint.range;
    *out = {number_of(d, r.min), number_of(d, r.max), number_of(d, r.quant)};
    return out->min <= out->max;
}

// The value the option allows nearest to v.
double allowed(const SANE_Option_Descriptor* d, double v) {
    value_range r;
    if (range_of(d, &r)) {
        v = std::clamp(v, r.min, r.max);
        if (r.step > 0) {
            v = r.min + std::round((v - r.min) / r.step) * r.step;
            // Rounding can step past the end. With 0 to 10 in steps of 4, a v of 10 rounds to 12
            // and is brought back to 8.
            if (v > r.max) v -= r.step;
        }
        return v;
    }
    const std::vector<double> list = word_list(d);
    // An option without a range or a list takes v as it is.
    if (list.empty()) return v;
    double best = list[0];
    // On a tie the earlier entry stays: 150 against {100, 200} gives 100.
    for (double w : list)
        if (std::fabs(w - v) < std::fabs(best - v)) best = w;
    return best;
}

status get_number(const session* x, const option& o, double* out) {
    if (!o.d || !is_number(o.d) || !SANE_OPTION_IS_ACTIVE(o.d->cap)) return status::unsupported;
    // SANE writes d->size bytes whatever the caller wants of them. The extra word covers a size
    // that is no multiple of four: 6 bytes get two words.
    std::vector<SANE_Word> value(size_t(o.d->size) / sizeof(SANE_Word) + 1);
    const SANE_Status r = call(st().sane.control_option, x->handle, o.index, SANE_ACTION_GET_VALUE, value.data(), nullptr);
    if (r != SANE_STATUS_GOOD) return status(r);
    *out = number_of(o.d, value[0]);
    return status::good;
}

// Sets a number option the device lets the program set; others are left as they are.
status set_number(const session* x, const char* name, double v) {
    const option o = find_option(x, name);
    // An option that is missing or cannot be set counts as success, so apply can ask for a value
    // without knowing what the device has.
    if (!o.usable() || !is_number(o.d)) return status::good;
    std::vector<SANE_Word> value(size_t(o.d->size) / sizeof(SANE_Word) + 1);
    value[0] = word_of(o.d, allowed(o.d, v));
    SANE_Int info = 0;
    return status(call(st().sane.control_option, x->handle, o.index, SANE_ACTION_SET_VALUE, value.data(), &info));
}

bool is_text(const SANE_Option_Descriptor* d) {
    return d->type == SANE_TYPE_STRING && d->size > 0 && d->size <= max_option_bytes;
}

status get_text(const session* x, const option& o, std::string* out) {
    if (!o.d || !is_text(o.d) || !SANE_OPTION_IS_ACTIVE(o.d->cap)) return status::unsupported;
    // The spare zero byte and the bounded strnlen below cope with a device that fills the whole
    // value without ending it.
    std::vector<char> value(size_t(o.d->size) + 1, '\0');
    const SANE_Status r = call(st().sane.control_option, x->handle, o.index, SANE_ACTION_GET_VALUE, value.data(), nullptr);
    if (r != SANE_STATUS_GOOD) return status(r);
    *out = std::string(value.data(), strnlen(value.data(), size_t(o.d->size)));
    return status::good;
}

// Lowers only the text, so word must be given in lower case.
bool has_word(const std::string& text, const char* word) {
    std::string lower(text);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}
bool names_colour(const std::string& mode) { return has_word(mode, "color") || has_word(mode, "colour"); }
bool names_grey(const std::string& mode) { return has_word(mode, "gray") || has_word(mode, "grey"); }
bool names_line_art(const std::string& mode) {
    return has_word(mode, "lineart") || has_word(mode, "line art") || has_word(mode, "binary") ||
           has_word(mode, "halftone");
}

// Picks the first mode of each sort. From "Lineart", "Gray", "Color" it keeps "Color" for colour
// and "Gray" for grey. The names are stored exactly as listed, because apply must send them back
// in that form.
void read_modes(session* x, device_options* out) {
    const option o = find_option(x, SANE_NAME_SCAN_MODE);
    x->colour_mode.clear();
    x->grey_mode.clear();
    if (!o.usable() || !is_text(o.d) || o.d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !o.d->constraint.string_list)
        return;
    std::string line_art;
    for (size_t i = 0; i < max_list && o.d->constraint.string_list[i]; ++i) {
        const std::string mode = text_of(o.d->constraint.string_list[i]);
        if (names_colour(mode) && x->colour_mode.empty()) x->colour_mode = mode;
        if (names_grey(mode) && x->grey_mode.empty()) x->grey_mode = mode;
        if (names_line_art(mode) && line_art.empty()) line_art = mode;
    }
    // Line art stands in for grey when there is no grey mode; line_samples turns its bits into 0
    // and 255, so a sink sees grey samples either way.
    if (x->grey_mode.empty()) x->grey_mode = line_art;
    out->colour = !x->colour_mode.empty();
    out->grey = !x->grey_mode.empty();
    out->mode_settable = out->colour || out->grey;
    std::string now;
    // A mode that cannot be read is reported as not colour.
    out->colour_now = get_text(x, o, &now) == status::good && names_colour(now);
}

void read_resolution(const session* x, device_options* out) {
    const option o = find_option(x, SANE_NAME_SCAN_RESOLUTION);
    if (!o.usable() || !is_number(o.d)) return;
    out->resolution_list = word_list(o.d);
    const bool ranged = range_of(o.d, &out->resolution);
    if (!ranged && out->resolution_list.empty()) return;
    // A list also gets a range for callers that want its ends: {150, 300, 600} gives 150 to 600
    // with step 0.
    if (!ranged) {
        const auto [low, high] = std::minmax_element(out->resolution_list.begin(), out->resolution_list.end());
        out->resolution = {*low, *high, 0};
    }
    out->resolution_settable = out->resolution.max > 0;
    double now = 0;
    // A present value outside the range is not passed on; resolution_now then keeps its default.
    if (get_number(x, o, &now) == status::good && now >= out->resolution.min && now <= out->resolution.max && now > 0)
        out->resolution_now = now;
}

// All four corners must qualify. Any early return leaves area_settable false, and values already
// stored in left, top, right or bottom then carry no promise.
void read_area(const session* x, device_options* out) {
    const char* names[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
    double* now[4] = {&out->left, &out->top, &out->right, &out->bottom};
    value_range ranges[4];
    for (int i = 0; i < 4; ++i) {
        const option o = find_option(x, names[i]);
        // Only an area in millimetres is offered.
        if (!o.usable() || !is_number(o.d) || o.d->unit != SANE_UNIT_MM || !range_of(o.d, &ranges[i])) return;
        if (get_number(x, o, now[i]) != status::good) return;
    }
    // Spans the ranges of both corners (0 and 2 across, 1 and 3 down); the step is that of the
    // right or bottom edge.
    out->x = {std::min(ranges[0].min, ranges[2].min), std::max(ranges[0].max, ranges[2].max), ranges[2].step};
    out->y = {std::min(ranges[1].min, ranges[3].min), std::max(ranges[1].max, ranges[3].max), ranges[3].step};
    out->area_settable = true;
}

// ---- Frames -----------------------------------------------------------------------------------

int32_t samples_per_pixel(const frame& f) { return f.kind == channel::rgb ? 3 : 1; }

// The frame a device's parameters describe and the bytes of each of its lines; false when they
// describe none the layer can read.
bool describe(const SANE_Parameters& p, int32_t index, frame* f, size_t* line_bytes) {
    switch (p.format) {
    case SANE_FRAME_GRAY: f->kind = channel::grey; break;
    case SANE_FRAME_RGB: f->kind = channel::rgb; break;
    case SANE_FRAME_RED: f->kind = channel::red; break;
    case SANE_FRAME_GREEN: f->kind = channel::green; break;
    case SANE_FRAME_BLUE: f->kind = channel::blue; break;
    default: return false;
    }
    // One bit a sample is line art, black for a set bit; SANE gives no meaning to it in colour.
    if (p.depth != 8 && p.depth != 16 && !(p.depth == 1 && f->kind == channel::grey)) return false;
    if (p.pixels_per_line < 1 || p.pixels_per_line > max_side || p.lines > max_side) return false;
    f->width = p.pixels_per_line;
    // SANE gives -1 when the length is not known beforehand, as with a hand-fed scanner; 0 is
    // treated the same way.
    f->height = p.lines > 0 ? p.lines : -1;
    f->depth = p.depth;
    f->index = index;
    // A frame of all three colours, or of grey, is the whole picture.
    f->last = p.last_frame || f->kind == channel::rgb || f->kind == channel::grey;
    // Bits rounded up to whole bytes: 10 pixels of line art need (10 + 7) / 8 = 2 bytes, 100
    // pixels of 8-bit RGB need 300. A device may pad its lines, but not without limit, since this
    // sizes the read buffer.
    const int64_t needed = (int64_t(f->width) * samples_per_pixel(*f) * p.depth + 7) / 8;
    if (p.bytes_per_line < needed || p.bytes_per_line > needed + max_line_padding) return false;
    *line_bytes = size_t(p.bytes_per_line);
    return true;
}

// A line as 8-bit samples.
void line_samples(const frame& f, const uint8_t* line, uint8_t* out) {
    const size_t n = size_t(f.width) * size_t(samples_per_pixel(f));
    if (f.depth == 8) {
        std::memcpy(out, line, n);
    } else if (f.depth == 16) {
        // SANE sends 16-bit samples in the machine's order; v * 255 / 65535, rounded.
        for (size_t i = 0; i < n; ++i) {
            uint16_t v = 0;
            // Copied because a byte buffer may not be read through a uint16_t pointer. A v of
            // 32768 comes out as 128.
            std::memcpy(&v, line + 2 * i, 2);
            out[i] = uint8_t((uint32_t(v) * 255u + 32767u) / 65535u);
        }
    } else {
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under mask 0x20.
        for (size_t i = 0; i < n; ++i) out[i] = (line[i >> 3] & (0x80 >> (i & 7))) ? 0 : 255;
    }
}

// Gathers reads into whole lines and hands each to the sink. f.height is just what the device
// announced; the sink learns the number of rows really delivered from end_frame.
status read_frame(const session* x, const frame& f, size_t line_bytes, scan_sink* sink) {
    const sane_calls& c = st().sane;
    std::vector<uint8_t> line(line_bytes);
    std::vector<uint8_t> samples(size_t(f.width) * size_t(samples_per_pixel(f)));
    size_t filled = 0;
    int32_t rows = 0;
    for (;;) {
        // At least 1, because filled goes back to 0 as soon as a line is complete.
        const auto ask = SANE_Int(line_bytes - filled);
        SANE_Int got = 0;
        const SANE_Status r = call(c.read, x->handle, line.data() + filled, ask, &got);
        // A line still incomplete at the end of the frame is dropped.
        if (r == SANE_STATUS_EOF) break;
        if (r != SANE_STATUS_GOOD) return status(r);
        if (got < 0 || got > ask) return status::bad_frame;
        filled += size_t(got);
        // SANE may return fewer bytes than asked, even none, so a short read just asks for the
        // rest of the line.
        if (filled < line_bytes) continue;
        filled = 0;
        line_samples(f, line.data(), samples.data());
        if (!sink->row(f, rows, samples.data())) return status::cancelled;
        // Stops at the largest value instead of overflowing when a device of unknown length keeps
        // sending.
        if (rows < INT32_MAX) ++rows;
    }
    return sink->end_frame(f, rows) ? status::good : status::cancelled;
}

}  // namespace

// Does not wait for the search: until it is over, SANE codes come out as plain numbers. The test
// of search_finished must come before strstatus is read, as the search thread writes that pointer.
std::string status_text(status s) {
    if (s == status::no_library) return "SANE is not installed or would not start";
    if (s == status::bad_frame) return "the device sent its picture in a form that cannot be read";
    // SANE's own words once the search has loaded it.
    if (const sane_calls& c = st().sane; search_finished() && c.strstatus)
        if (const char* text = call(c.strstatus, SANE_Status(s))) return text_of(text);
    return "SANE status " + std::to_string(int32_t(s));
}

void begin_search() {
    scanner_state& s = st();
    // Later calls do nothing until shutdown, so a running search's thread object is not assigned
    // over.
    if (s.searched) return;
    s.searched = true;
    // Set before the thread starts, so search_finished cannot answer true before the search has
    // begun.
    s.searching.store(true, std::memory_order_release);
    try {
        s.search = std::thread([&s] {
            run_search(s);
            // The release pairs with the acquire in search_finished: whoever sees false also sees
            // what the search stored.
            s.searching.store(false, std::memory_order_release);
        });
    } catch (...) {
        run_search(s);  // no thread to be had: search here
        s.searching.store(false, std::memory_order_release);
    }
}

bool search_finished() { return !st().searching.load(std::memory_order_acquire); }

// Waits for a running search. Without begin_search the answer is false.
bool available() {
    scanner_state& s = st();
    wait_for_search(s);
    return s.started;
}

std::vector<device> devices() {
    scanner_state& s = st();
    wait_for_search(s);
    return s.found;
}

// The new list replaces the old one only when SANE answers well; a failure leaves the earlier
// devices in place.
status refresh_devices() {
    scanner_state& s = st();
    wait_for_search(s);
    if (!s.started) return status::no_library;
    std::vector<device> fresh;
    const status r = list_into(s, &fresh);
    if (r == status::good) s.found = std::move(fresh);
    return r;
}

void shutdown() { stop_everything(st()); }

// load reads the name on the search thread, so set it before begin_search. After a search it has
// no effect until shutdown allows another.
void set_library_name(const std::string& soname) { st().library_name = soname; }

status open(const std::string& name, session** out) {
    *out = nullptr;
    scanner_state& s = st();
    wait_for_search(s);
    if (!s.started) return status::no_library;
    SANE_Handle handle = nullptr;
    const SANE_Status r = call(s.sane.open, name.c_str(), &handle);
    if (r != SANE_STATUS_GOOD) return status(r);
    if (!handle) return status::invalid;
    *out = new session{handle, {}, {}};
    // Listed so that shutdown can close sessions the caller has left open.
    s.sessions.push_back(*out);
    return status::good;
}

void close(session* x) {
    scanner_state& s = st();
    // A null or unlisted pointer is ignored without being read.
    auto it = std::find(s.sessions.begin(), s.sessions.end(), x);
    if (it == s.sessions.end()) return;
    s.sessions.erase(it);
    call(s.sane.close, x->handle);
    delete x;
}

// Answers good even when the device offers none of these options; the settable flags in *out tell
// what it has.
status read_options(session* x, device_options* out) {
    if (!x) return status::invalid;
    *out = device_options{};
    read_modes(x, out);
    read_resolution(x, out);
    read_area(x, out);
    return status::good;
}

// Needs a read_options on the session first, or the mode is left alone. Settings are sent one by
// one, so after a failure the earlier ones remain in force.
status apply(session* x, const scan_settings& settings) {
    if (!x) return status::invalid;
    // The mode first: a device may offer other resolutions or areas in another mode.
    const std::string& mode = settings.colour ? x->colour_mode : x->grey_mode;
    if (const option o = find_option(x, SANE_NAME_SCAN_MODE); !mode.empty() && o.usable() && is_text(o.d)) {
        // SANE wants the closing zero inside the option's size: "Color" needs at least 6 bytes.
        if (mode.size() >= size_t(o.d->size)) return status::invalid;
        std::vector<char> value(size_t(o.d->size), '\0');
        std::memcpy(value.data(), mode.data(), mode.size());
        SANE_Int info = 0;
        const SANE_Status r = call(st().sane.control_option, x->handle, o.index, SANE_ACTION_SET_VALUE, value.data(), &info);
        if (r != SANE_STATUS_GOOD) return status(r);
    }
    if (settings.resolution > 0)
        if (const status r = set_number(x, SANE_NAME_SCAN_RESOLUTION, settings.resolution); r != status::good) return r;
    if (settings.right > settings.left && settings.bottom > settings.top) {
        const std::pair<const char*, double> corners[4] = {{SANE_NAME_SCAN_TL_X, settings.left},
                                                           {SANE_NAME_SCAN_TL_Y, settings.top},
                                                           {SANE_NAME_SCAN_BR_X, settings.right},
                                                           {SANE_NAME_SCAN_BR_Y, settings.bottom}};
        // Units of all four corners are checked before any is set, so an area is not left half
        // changed.
        bool in_mm = true;  // an area in pixels is left as it is
        for (const auto& corner : corners)
            if (const option o = find_option(x, corner.first); o.d && o.d->unit != SANE_UNIT_MM) in_mm = false;
        for (const auto& [name, v] : corners)
            if (const status r = in_mm ? set_number(x, name, v) : status::good; r != status::good) return r;
    }
    return status::good;
}

// Runs one sane_start per frame: a grey or RGB picture ends after one, a device sending its
// colours separately needs three. Every way out of the loop passes the cancel below.
status scan(session* x, scan_sink* sink) {
    if (!x || !sink) return status::invalid;
    const sane_calls& c = st().sane;
    status result = status::good;
    for (int32_t index = 0;; ++index) {
        SANE_Status r = call(c.start, x->handle);
        if (r != SANE_STATUS_GOOD) {
            result = status(r);
            break;
        }
        // Asked for after sane_start, since before it SANE gives only an estimate.
        SANE_Parameters p{};
        r = call(c.get_parameters, x->handle, &p);
        if (r != SANE_STATUS_GOOD) {
            result = status(r);
            break;
        }
        frame f;
        size_t line_bytes = 0;
        if (!describe(p, index, &f, &line_bytes)) {
            result = status::bad_frame;
            break;
        }
        // A three-pass scan ends with its third frame, whatever the device says.
        if (index >= 2) f.last = true;
        if (!sink->begin_frame(f)) {
            result = status::cancelled;
            break;
        }
        result = read_frame(x, f, line_bytes, sink);
        // A further sane_start without a cancel between them continues the same picture with its
        // next frame.
        if (result != status::good || f.last) break;
    }
    // Ends the scan (or what is left of it), so the device is ready for the next.
    call(c.cancel, x->handle);
    return result;
}

}  // namespace scanner
