/*
 * Acquires an image from a scanner: twain_acquire opens the current source, offers its settings in
 * a dialog, and hands the confirmed request to acquire_twain_image. That function applies the
 * settings and runs the scan into a picture_sink, which composes rows into pixels and makes the
 * picture through a picture_maker. The dialog and the scan share the scan_request containers, and
 * the last confirmed choice is remembered for its source. Failures end in one message to the user
 * at most: the sink's flags say whether the user cancelled or has already been told.
 */
#include "plugin/scanner_acquire.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "plugin/plugin_run.h"
#include "plugin/scanner_source.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "picture/display/view_geometry.h"
#include "ui/number_fields.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t acquire_dialog = 4710 + 1;
enum : int16_t {
    // The order matters to the code: show_mode reaches the grey button as item_colour + 1, and the
    // dialog hides the area fields and labels by running from first to last.
    item_scan = 1, item_cancel = 2, item_resolution = 3, item_left = 4, item_top = 5, item_width = 6,
    item_height = 7, item_colour = 8, item_grey = 9, item_source = 10, item_resolution_label = 11,
    item_first_area_label = 12, item_last_area_label = 15, item_limits = 16, item_area_title = 17,
};
enum : int16_t {
    open_failed_text = 2, setup_failed_text = 3, scan_failed_text = 4, short_scan_text = 5, too_tall_text = 6,
    frames_differ_text = 7, progress_text = 8, limits_text = 9, source_text = 10, no_rows_text = 12,
};
constexpr int32_t largest_side = 32767;
constexpr uint32_t paper = 0xFFFFFFFFu;  // white, its fourth byte as a new picture's
constexpr double usual_resolution = 75.0;  // the New picture dialog's, for a source that gives none

struct acquire_state {
    std::string source;  // the source the last settings were confirmed for
    scan_choice last;
};
// Holds one source only; confirming settings for another replaces it.
acquire_state remembered;

// %g keeps six significant digits and drops trailing zeros, so 300 prints as 300 and 215.9 as
// 215.9.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool single_colour(scanner::channel c) {
    return c == scanner::channel::red || c == scanner::channel::green || c == scanner::channel::blue;
}

// A row of samples into pixels; a single colour replaces that colour of the pixels there.
void compose_row(scanner::channel kind, const uint8_t* s, uint32_t* out, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        switch (kind) {
        case scanner::channel::rgb:
            // Samples come as red, green, blue bytes and are packed below an opaque fourth byte,
            // so 0x33, 0x66, 0x99 become 0xFF336699.
            out[x] = 0xFF000000u | uint32_t(s[3 * x]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x + 2];
            break;
        case scanner::channel::grey: out[x] = 0xFF000000u | uint32_t(s[x]) * 0x010101u; break;
        // The other colours are kept, so the three single-colour passes build up one pixel: white
        // 0xFFFFFFFF with a red sample of 0x40 becomes 0xFF40FFFF, and the green and blue passes
        // then fill in their bytes. The row passed in must therefore hold the earlier passes'
        // result.
        case scanner::channel::red: out[x] = (out[x] & 0xFF00FFFFu) | uint32_t(s[x]) << 16; break;
        case scanner::channel::green: out[x] = (out[x] & 0xFFFF00FFu) | uint32_t(s[x]) << 8; break;
        case scanner::channel::blue: out[x] = (out[x] & 0xFFFFFF00u) | s[x]; break;
        }
    }
}

// The rows of a scan into a new picture. A known height makes the picture at the first frame
// and writes each row into its tiles as it comes; an unknown one holds the rows until the scan
// ends and makes the picture then.
class picture_sink final : public scanner::scan_sink {
public:
    picture_sink(double resolution, const picture_maker& maker) : resolution_(resolution), maker_(maker) {}
    // Frees the held rows only. An unfinished picture is left alone, so the caller has to call
    // give_up when the scan fails.
    ~picture_sink() override {
        if (held_) DisposeHandle(held_);
    }
    picture_sink(const picture_sink&) = delete;
    picture_sink& operator=(const picture_sink&) = delete;

    bool begin_frame(const scanner::frame& f) override {
        // Later frames colour the same pixels as the first, so their width and announced height
        // must match it exactly.
        if (f.index > 0) return f.width == width_ && f.height == height_ ? true : stop(frames_differ_text);
        width_ = f.width;
        height_ = f.height;
        // A single-colour first frame means three passes, one for each colour; the count is used
        // to spread the progress over them.
        frames_ = single_colour(f.kind) ? 3 : 1;
        line_.assign(size_t(width_), paper);
        // A negative height means the source does not know it yet, and the picture then waits for
        // end_frame.
        return height_ < 0 || make(height_);
    }

    bool row(const scanner::frame& f, int32_t y, const uint8_t* samples) override {
        // The cancel is noted before the scan is stopped, so acquire_twain_image can tell it from
        // a failure and stay silent.
        if (progress_update(fraction(f, y))) {
            cancelled = true;
            return false;
        }
        uint32_t* out = line_.data();
        if (height_ < 0) {
            // Only the first frame adds rows; later ones colour rows already held, and those
            // beyond them are passed over until end_frame compares the counts.
            if (f.index == 0 && !hold(y)) return false;
            if (y >= held_rows_) return true;
            // Fetched after hold, because growing the handle may move its block.
            out = held_row(y);
        } else if (y >= height_) {
            return true;  // past the height announced
        } else if (single_colour(f.kind)) {
            // Brings back what the earlier colour passes wrote. RGB and grey rows replace whole
            // pixels and need no read.
            read_tile_row(&picture_->canvas, int16_t(y), 0, int16_t(width_), out);
        }
        compose_row(f.kind, samples, out, width_);
        if (height_ >= 0) write_tile_row(&picture_->canvas, int16_t(y), 0, int16_t(width_), out);
        return true;
    }

    // Checks the number of rows received, and after the last frame completes the picture. A known
    // height must have been reached; with an unknown one the first frame sets the count and the
    // others must equal it.
    bool end_frame(const scanner::frame& f, int32_t rows) override {
        if (height_ >= 0 && rows < height_)
            return stop(short_scan_text, {std::to_string(rows), std::to_string(height_)});
        if (height_ < 0 && f.index == 0) {
            if (rows == 0) return stop(no_rows_text);
            held_rows_ = rows;
        } else if (height_ < 0 && rows != held_rows_) {
            return stop(frames_differ_text);
        }
        if (!f.last) return true;
        // The height is known only now, so the picture is made here and the held rows are copied
        // into its tiles.
        if (height_ < 0) {
            if (!make(held_rows_)) return false;
            for (int32_t y = 0; y < held_rows_; ++y)
                write_tile_row(&picture_->canvas, int16_t(y), 0, int16_t(width_), held_row(y));
        }
        // Set after the rows are in place; until then made() returns null, even if the scan itself
        // reports success.
        done_ = true;
        return true;
    }

    // The picture, once the last frame has ended; null before.
    picture* made() const { return done_ ? picture_ : nullptr; }
    // Throws away a partly filled picture through the maker. Clearing the pointer makes a second
    // call do nothing.
    void give_up() {
        if (picture_ && maker_.discard) maker_.discard(picture_);
        picture_ = nullptr;
    }

    bool cancelled = false;  // by the user
    bool told = false;       // the user has been told why it stopped
    std::string failure;     // why the program stopped the scan, when it did

private:
    bool stop(int16_t text, const std::vector<std::string>& values = {}) {
        failure = scanner_message(text, values);
        return false;
    }
    bool make(int32_t height) {
        // Tested before the cast to int16_t, which could not hold a larger height.
        if (height > largest_side) return stop(too_tall_text);
        picture_ = maker_.make ? maker_.make(int16_t(width_), int16_t(height), resolution_) : nullptr;
        // The maker is taken to have told the user why it failed, so no further message follows.
        told = !picture_;
        return picture_ != nullptr;
    }
    uint32_t* held_row(int32_t y) {
        return reinterpret_cast<uint32_t*>(*held_) + size_t(y) * size_t(width_);
    }
    // Room for row y of a scan of unknown height, white; false when the picture would be too
    // tall or memory is short (told).
    bool hold(int32_t y) {
        if (y >= largest_side) return stop(too_tall_text);
        if (y >= held_capacity_) {
            // Capacity starts at 64 rows and doubles, up to the 32767 limit. One doubling is
            // enough because rows are expected in order, which puts y at held_capacity_ at most.
            const int32_t rows = std::min(largest_side, std::max(64, held_capacity_ * 2));
            // Worked out in 64 bits: 32767 rows of 20000 pixels need 2621360000 bytes, more than a
            // handle's size can express, and this is then reported as a lack of memory.
            const int64_t bytes = int64_t(rows) * width_ * int64_t(sizeof(uint32_t));
            const bool sized = bytes <= INT32_MAX;  // a handle's size is 32 bits
            if (sized && !held_) held_ = NewHandle(Size(bytes));
            else if (sized) SetHandleSize(held_, Size(bytes));
            if (!sized || !held_ || MemError() != noErr) {
                message_alert(11);
                told = true;
                return false;
            }
            held_capacity_ = rows;
        }
        // White to start with, so a single-colour pass leaves the colours not yet scanned at full.
        std::fill_n(held_row(y), width_, paper);
        held_rows_ = y + 1;
        return true;
    }
    // The part done: frames in turn, rows within each; nothing is known of an unknown height.
    uint16_t fraction(const scanner::frame& f, int32_t y) const {
        if (height_ <= 0) return 0;
        // With three frames of 100 rows, row 50 of the second frame gives (100 + 50) / 300, or
        // 0.5, sent as 32767. The inner min stops rows past the announced height from running into
        // the next frame's share.
        const double done = (double(f.index) * height_ + std::min(y, height_)) / (double(frames_) * height_);
        return uint16_t(std::min(done, 1.0) * 65535.0);
    }

    double resolution_;
    picture_maker maker_;
    picture* picture_ = nullptr;
    int32_t width_ = 0, height_ = -1;  // -1: unknown until the scan ends
    int32_t frames_ = 1;
    std::vector<uint32_t> line_;
    Handle held_ = nullptr;  // an unknown height's rows, pixels as the picture takes them
    int32_t held_rows_ = 0, held_capacity_ = 0;
    bool done_ = false;
};

void tell(int16_t text, const std::vector<std::string>& values = {}) {
    text_alert(scanner_message(text, values).c_str());
}

picture* make_document(int16_t width, int16_t height, double resolution) {
    return create_new_picture(width, height, resolution, 1, 1, 1, 0xFFFFFF) ? current_picture : nullptr;
}

void discard_document(picture* p) {
    // The close call takes no picture, so nothing is closed unless p is still the current one.
    if (current_picture == p) close_document_window(false);
}

// The value the source allows nearest `want`.
double allowed_resolution(const scanner::device_options& o, double want) {
    if (!o.resolution_list.empty()) {
        // The comparison is strict, so a tie keeps the earlier entry: for 75 in a list of 50, 100
        // and 200 the answer is 50.
        double best = o.resolution_list.front();
        for (double v : o.resolution_list)
            if (std::fabs(v - want) < std::fabs(best - want)) best = v;
        return best;
    }
    return std::clamp(want, o.resolution.min, o.resolution.max);
}

// ---- The dialog -------------------------------------------------------------------------------

void put_number(DialogPtr d, int16_t item, double v) { set_item_double(d, item, "%g", v); }

void show_mode(DialogPtr d, const scanner::device_options& o, bool colour) {
    set_item_control(d, item_colour, colour ? 1 : 0);
    set_item_control(d, item_grey, colour ? 0 : 1);
    // A mode button is active only if the source has that mode and lets it be set; 255 is the
    // Control Manager's value for an inactive control.
    const bool offered[2] = {o.mode_settable && o.colour, o.mode_settable && o.grey};
    for (int16_t k = 0; k < 2; ++k)
        if (Handle h = dialog_item_handle(d, int16_t(item_colour + k)))
            HiliteControl(reinterpret_cast<ControlHandle>(h), offered[k] ? 0 : 255);
}

// A field read within [min, max] (the number alerts when it is not), its text selected then.
bool read_field(DialogPtr d, int16_t item, double min, double max, double* out) {
    Str255 text;
    get_item_text(d, item, text);
    if (parse_double_in_range(text, out, min, max)) return true;
    SelIText(d, item, 0, 32767);
    return false;
}

// Stops at the first bad field, so one alert is shown at a time. Fields for settings the source
// does not let the user change are skipped and keep the values already in c.
bool read_fields(DialogPtr d, const scanner::device_options& o, scan_choice* c) {
    if (o.resolution_settable && !read_field(d, item_resolution, o.resolution.min, o.resolution.max, &c->resolution))
        return false;
    if (!o.area_settable) return true;
    // An area of at least one step (or a tenth of a millimetre) that stays on the glass.
    const double least_x = o.x.step > 0 ? o.x.step : 0.1, least_y = o.y.step > 0 ? o.y.step : 0.1;
    // Left and top are read first because they limit the sizes. With a glass 216 wide and a step
    // of 1, left may go up to 215; a left of 200 then allows a width from 1 to 16.
    return read_field(d, item_left, o.x.min, o.x.max - least_x, &c->left) &&
           read_field(d, item_top, o.y.min, o.y.max - least_y, &c->top) &&
           read_field(d, item_width, least_x, o.x.max - c->left, &c->width) &&
           read_field(d, item_height, least_y, o.y.max - c->top, &c->height);
}

}  // namespace

picture_maker document_maker() { return {make_document, discard_document}; }

scan_choice initial_scan_choice(const std::string& source, const scanner::device_options& o) {
    // Remembered settings are returned as they were confirmed, without being compared with what
    // the source offers now.
    if (!source.empty() && remembered.source == source) return remembered.last;
    scan_choice c;
    // Colour is chosen when the source is set to it now or has no grey to fall back on.
    c.colour = o.colour && (o.colour_now || !o.grey);
    if (o.resolution_settable)
        c.resolution = o.resolution_now > 0 ? o.resolution_now : allowed_resolution(o, usual_resolution);
    if (o.area_settable) {
        c.left = o.left;
        c.top = o.top;
        c.width = o.right - o.left;
        c.height = o.bottom - o.top;
    }
    return c;
}

void reset_scan_choices() { remembered = acquire_state{}; }

// Works on a copy of the choice and replaces the caller's request only when Scan is pressed with
// valid fields. On cancel or failure the request keeps its old containers, which the caller must
// still dispose.
bool scan_settings_dialog(const std::string& source_label, const scanner::device_options& o, scan_request* request) {
    DialogPtr d = show_new_dialog(acquire_dialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    scan_choice c = read_scan_request(*request);
    Str255 text;
    c_to_pstring(scanner_message(source_text, {source_label}).c_str(), text);
    set_item_text(d, item_source, text);
    c_to_pstring(scanner_message(limits_text, {number_text(o.resolution.min), number_text(o.resolution.max),
                                               number_text(o.x.max), number_text(o.y.max)})
                     .c_str(),
                 text);
    set_item_text(d, item_limits, text);
    put_number(d, item_resolution, c.resolution);
    put_number(d, item_left, c.left);
    put_number(d, item_top, c.top);
    put_number(d, item_width, c.width);
    put_number(d, item_height, c.height);
    if (!o.resolution_settable)
        for (int16_t item : {item_resolution, item_resolution_label}) HideDItem(d, item);
    if (!o.area_settable) {
        for (int16_t item = item_left; item <= item_height; ++item) HideDItem(d, item);
        for (int16_t item = item_first_area_label; item <= item_last_area_label; ++item) HideDItem(d, item);
        HideDItem(d, item_area_title);
    }
    show_mode(d, o, c.colour);
    // The resolution field is hidden when it cannot be set, so the selection goes to the left edge
    // instead.
    SelIText(d, o.resolution_settable ? item_resolution : item_left, 0, 32767);
    bool confirmed = false;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == item_cancel || hit <= 0) break;
        if ((hit == item_colour || hit == item_grey) && o.mode_settable) {
            c.colour = hit == item_colour;
            show_mode(d, o, c.colour);
        } else if (hit == item_scan && read_fields(d, o, &c)) {
            scan_request fresh;
            // The new containers are made before the old ones are released, so a lack of memory
            // leaves the caller's request whole.
            if (!make_scan_request(o, c, &fresh)) {
                message_alert(11);
                break;
            }
            // The assignment copies handles, so the old containers must be disposed first;
            // afterwards they belong to request, and fresh must not be disposed.
            dispose_scan_request(request);
            *request = fresh;
            confirmed = true;
            break;
        }
    }
    DisposeDialog(d);
    return confirmed;
}

// The order is fixed: settings are applied, the resolution actually taken is read back, room is
// made, and then the scan runs. On failure made stays null and a partial picture is discarded.
bool acquire_twain_image(scanner::session* source, const scan_request& request, const picture_maker& maker,
                         picture** made) {
    *made = nullptr;
    const scanner::scan_settings settings = scan_settings_of(request);
    if (const scanner::status r = scanner::apply(source, settings); r != scanner::status::good) {
        tell(setup_failed_text, {scanner_status_words(r)});
        return false;
    }
    // The picture keeps the resolution the source took.
    scanner::device_options taken;
    double resolution = settings.resolution > 0 ? settings.resolution : usual_resolution;
    // A source may settle on another value than the one requested; if it reports none, the
    // requested resolution or the usual one stands.
    if (scanner::read_options(source, &taken) == scanner::status::good && taken.resolution_now > 0)
        resolution = taken.resolution_now;
    make_room_for_acquisition();
    picture_sink sink(resolution, maker);
    Str255 message;
    c_to_pstring(scanner_message(progress_text).c_str(), message);
    progress_start(message);
    const scanner::status r = scanner::scan(source, &sink);
    // The progress is ended before any alert below can appear.
    progress_end();
    // Both tests are needed: a scan may end with a good status without having delivered its last
    // frame, and there is no finished picture then.
    if (r == scanner::status::good && sink.made()) {
        *made = sink.made();
        invalidate_image_rect(*made, &(*made)->whole_rect);
        return true;
    }
    sink.give_up();
    // A cancel needs no message and a told failure has had one. Otherwise the sink's own reason
    // goes before the scanner's status.
    if (sink.cancelled || sink.told) return false;
    if (!sink.failure.empty())
        text_alert(sink.failure.c_str());
    else
        tell(scan_failed_text, {scanner_status_words(r)});
    return false;
}

void twain_acquire() {
    if (!twain_available()) return;
    const std::string name = current_scanner_source();
    // The plain name is shown if the source is not in the list of devices.
    std::string label = name;
    for (const scanner::device& d : scanner::devices())
        if (d.name == name) label = scanner_label(d);
    show_watch_cursor();
    scanner::session* source = nullptr;
    scanner::status r = scanner::open(name, &source);
    scanner::device_options offered;
    // The options are read only from a source that opened; a failure of either step leads to the
    // same message below.
    if (r == scanner::status::good) r = scanner::read_options(source, &offered);
    SetCursor(&kArrowCursor);
    scan_request request;
    if (r != scanner::status::good) {
        tell(open_failed_text, {scanner_status_words(r)});
    } else if (!make_scan_request(offered, initial_scan_choice(name, offered), &request)) {
        message_alert(11);
    } else if (scan_settings_dialog(label, offered, &request)) {
        // Stored before the scan, so a scan that fails still offers these settings next time. They
        // are read back from the containers and so carry the fixed-point rounding.
        remembered = {name, read_scan_request(request)};
        picture* made = nullptr;
        acquire_twain_image(source, request, document_maker(), &made);
    }
    // Reached on every path after the source name is known; a request that was never filled has no
    // handles to release.
    dispose_scan_request(&request);
    scanner::close(source);
}
