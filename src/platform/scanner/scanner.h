#pragma once
// Scanners and cameras through SANE, the scanner interface of the Linux desktop.
//
// The library is loaded by the search for devices and unloaded by shutdown, so a machine
// without SANE simply has no scanners, and each search reads SANE's configuration afresh.
// Every SANE call answers with a status that is handed on; nothing the library or a device
// says ends the program. What a device describes (option sizes, frame sides, line lengths,
// read lengths) is checked before it is used.
//
// Looking for devices can take seconds (network scanners are asked too), so the search runs
// on a thread of its own; every other call runs on the main thread, and those that need the
// library wait for the search to end first.
#include <cstdint>
#include <string>
#include <vector>

namespace scanner {

// SANE's status codes as SANE numbers them (a code it adds later passes through as its
// number), and two of the layer's own below zero.
enum class status : int32_t {
    good = 0,
    unsupported = 1,
    cancelled = 2,
    device_busy = 3,
    invalid = 4,
    eof = 5,
    jammed = 6,
    no_documents = 7,
    cover_open = 8,
    io_error = 9,
    no_memory = 10,
    access_denied = 11,
    warming_up = 12,
    locked = 13,
    no_library = -1,  // SANE is not installed, or would not start
    bad_frame = -2,   // the device describes a frame or an option that cannot be read
};
// The status in words (SANE's own text for its codes).
std::string status_text(status s);

struct device {
    std::string name;  // what open takes ("test:0")
    std::string vendor, model, type;
};

// Starts the search (loading SANE first) unless one has run since the last shutdown;
// returns at once.
void begin_search();
// Whether the search has ended (true when none was begun).
bool search_finished();
// Wait for the search: whether SANE is loaded and started, and the devices found.
bool available();
std::vector<device> devices();
// Asks SANE for its devices again; the list devices() gives is replaced on success.
status refresh_devices();
// Closes every open device and unloads SANE; the next begin_search starts afresh.
void shutdown();
// The shared library the search loads ("libsane.so.1"); tests name one that is missing.
void set_library_name(const std::string& soname);

// ---- One device -----------------------------------------------------------------------------

struct value_range {
    double min = 0, max = 0;
    double step = 0;  // 0: any value between
};

// The options the program sets, as the device offers them now.
struct device_options {
    bool resolution_settable = false;
    value_range resolution;               // dots per inch
    std::vector<double> resolution_list;  // when the device offers a list instead of a range
    double resolution_now = 0;            // 0 when the device reports none inside its range
    bool mode_settable = false;
    bool colour = false, grey = false;  // the kinds of mode it offers
    bool colour_now = false;
    bool area_settable = false;
    value_range x, y;                                 // millimetres, for either corner
    double left = 0, top = 0, right = 0, bottom = 0;  // millimetres now
};

// What a scan asks of the device; each value is brought to the nearest the device allows.
struct scan_settings {
    double resolution = 0;  // dots per inch; 0 leaves it
    bool colour = true;
    double left = 0, top = 0, right = 0, bottom = 0;  // millimetres; right <= left leaves the area
};

struct session;
// Opens a device by name; *out is null unless the result is good.
status open(const std::string& name, session** out);
void close(session* s);
status read_options(session* s, device_options* out);
status apply(session* s, const scan_settings& settings);

// What a frame of a scan holds: all three colours, grey, or one colour of a three-pass scan
// (red, green and blue frames one after another).
enum class channel : uint8_t { rgb, grey, red, green, blue };

struct frame {
    int32_t width = 0;
    int32_t height = 0;  // -1: unknown until the frame ends (hand scanners, cameras)
    channel kind = channel::rgb;
    int32_t index = 0;  // 0, then 1 and 2 of a three-pass scan
    int32_t depth = 8;  // bits per sample as the device sends them (1, 8 or 16)
    bool last = true;
};

// Where a scan's rows go. Each call may stop the scan by answering false.
class scan_sink {
public:
    virtual ~scan_sink() = default;
    virtual bool begin_frame(const frame& f) = 0;
    // Row y of the frame (y may pass a known height when the device sends more), in 8-bit
    // samples: three a pixel (red, green, blue) for rgb frames, one otherwise. Line art
    // arrives as 0 and 255, 16-bit samples rounded to the nearest 8-bit value.
    virtual bool row(const frame& f, int32_t y, const uint8_t* samples) = 0;
    // The frame ended after `rows` whole rows.
    virtual bool end_frame(const frame& f, int32_t rows) = 0;
};

// Runs a scan with the settings applied: good when every frame was read to its end;
// cancelled when the sink stopped it (or the device did); the device's status otherwise.
// The device is ready for another scan afterwards in every case.
status scan(session* s, scan_sink* sink);

}  // namespace scanner
