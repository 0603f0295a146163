/*
 * Runs plug-in modules against a table of host callbacks and decides afterwards whether their work
 * stands. run_plugin looks up the menu command and passes it to the acquire, export or filter
 * path; each path fills a plugin_run through prepare and hands it to call_module, which makes it
 * current_run while the module executes. The callbacks find their run through that pointer, check
 * what the module asks for, and note the first refusal in the run. A run succeeds only with a zero
 * result code, no cancel and no refusal, so a module that ignores a failed callback still fails.
 */
#include "plugin/plugin_run.h"

#include <string>

#include "effects/effect_frame.h"
#include "floater/composite_row.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "plugin/plugin_filter_command.h"
#include "plugin/plugin_host.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/clipboard.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t coded_alert = 1;
constexpr uint32_t refused_code = four_cc("PARM");
constexpr int16_t progress_message = 597;
// The largest int16_t, so a side accepted here survives the int16_t casts used for tile
// coordinates.
constexpr int32_t largest_side = 32767;
constexpr uint32_t half_tile_pool_flag = 0x1;

// One run's host table and what the callbacks may touch.
struct plugin_run {
    // The module gets the address of this member; run_of compares it with the pointer each
    // callback receives.
    tessaro_host host{};
    int32_t kind = 0;
    // The row checks use these copies and not the ones in host, which the module can reach through
    // its pointer.
    int32_t width = 0, height = 0;  // the area, as the host knows it
    effect_rows* rows = nullptr;    // a filter's
    picture* picture_used = nullptr;  // the export's source, the acquire's new picture
    bool in_progress = false;       // an acquire's or an export's own progress
    bool cancelled = false;
    std::string refused;            // the first call refused
};

// The run in progress; a callback with any other host table is refused.
plugin_run* current_run = nullptr;

// Only the address is compared, so a stale or made-up pointer is turned away without being read.
// Outside call_module current_run is null and the answer is null too.
plugin_run* run_of(tessaro_host* host) {
    return current_run && host == &current_run->host ? current_run : nullptr;
}

// Returns the callbacks' failure value so that they can refuse in one statement. Later refusals
// are dropped, because the first one names the cause; a null run is accepted and records nothing.
int32_t refuse(plugin_run* r, std::string why) {
    if (r && r->refused.empty()) r->refused = std::move(why);
    return -1;
}

bool rows_in_area(const plugin_run* r, int32_t first, int32_t count, const void* pixels) {
    // The sum is taken in 64 bits: first 2147483647 with count 1 would overflow 32 bits, but here
    // it is simply larger than the height. A count of zero passes, even at first equal to the
    // height.
    return pixels && first >= 0 && count >= 0 && int64_t(first) + count <= r->height;
}

std::string range_text(const char* call, int32_t first, int32_t count, const plugin_run* r) {
    return std::string(call) + " of rows " + std::to_string(first) + " + " + std::to_string(count) +
           " outside a picture of " + std::to_string(r->height) + " rows";
}

// A result of 1 asks the module to stop, and a caller without a current run gets it as well. A
// filter's progress belongs to its effect rows; acquires and exports use the progress started by
// start_own_progress, and once cancelled they stay cancelled.
int32_t host_progress(tessaro_host* host, double fraction) {
    plugin_run* r = run_of(host);
    if (!r) return 1;
    if (r->rows) return effect_rows_progress(r->rows, fraction) ? 1 : 0;
    if (r->in_progress && !r->cancelled) {
        // Written as a negated comparison so that NaN, which fails every comparison, becomes 0
        // along with the negatives.
        if (!(fraction >= 0.0)) fraction = 0.0;
        if (fraction > 1.0) fraction = 1.0;
        // 0.5 gives 32768, but 1.0 would give 65536, one more than uint16_t holds, so the full
        // value is set apart as 65535.
        r->cancelled = progress_update(uint16_t(fraction >= 1.0 ? 65535 : fraction * 65536.0));
    }
    return r->cancelled ? 1 : 0;
}

// A filter reads through its effect rows, an export reads the composited document, and an acquire
// reads back the canvas of the picture it made. The range is checked before a pixel is written to
// the module's buffer, which must hold count rows of the area's width without padding.
int32_t host_read_rows(tessaro_host* host, int32_t first, int32_t count, uint32_t* pixels) {
    plugin_run* r = run_of(host);
    if (!r) return -1;
    if (!rows_in_area(r, first, count, pixels) || r->cancelled)
        return refuse(r, range_text("a read", first, count, r));
    if (r->rows) return read_effect_rows(r->rows, first, count, pixels) ? 0 : refuse(r, "a read after a cancel");
    // An acquire starts with a height of 0, so a read of one or more rows has already failed the
    // range check; a read of zero rows gets this far.
    if (!r->picture_used) return refuse(r, "a read before the picture was made");
    const auto width = int16_t(r->width);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t* out = pixels + size_t(i) * size_t(width);
        const auto y = int16_t(first + i);
        if (r->kind == TESSARO_PLUGIN_EXPORT)
            composite_document_rect(r->picture_used, Rect{y, 0, int16_t(y + 1), width}, out, width);
        else
            read_tile_row(&r->picture_used->canvas, y, 0, width, out);
        // Clears the fourth byte, so 0xFF336699 reaches the module as 0x00336699.
        for (int16_t x = 0; x < width; ++x) out[x] &= 0x00FFFFFFu;
    }
    return 0;
}

// The whole block is checked before its first row is written, so a block that runs past the bottom
// edge changes nothing. Exports are refused outright because their picture is the user's open
// document.
int32_t host_write_rows(tessaro_host* host, int32_t first, int32_t count, const uint32_t* pixels) {
    plugin_run* r = run_of(host);
    if (!r) return -1;
    if (r->kind == TESSARO_PLUGIN_EXPORT) return refuse(r, "a write by an export");
    if (!rows_in_area(r, first, count, pixels) || r->cancelled)
        return refuse(r, range_text("a write", first, count, r));
    if (r->rows) return write_effect_rows(r->rows, first, count, pixels) ? 0 : refuse(r, "a write after a cancel");
    if (!r->picture_used) return refuse(r, "a write before the picture was made");
    const auto width = int16_t(r->width);
    for (int32_t i = 0; i < count; ++i)
        write_tile_row_rgb(&r->picture_used->canvas, int16_t(first + i), 0, width, pixels + size_t(i) * size_t(width));
    return 0;
}

// Gives an acquire its one picture. Until this succeeds the area is 0 x 0; afterwards the row
// callbacks work on the new canvas.
int32_t host_new_picture(tessaro_host* host, int32_t width, int32_t height) {
    plugin_run* r = run_of(host);
    if (!r) return -1;
    if (r->kind != TESSARO_PLUGIN_ACQUIRE || r->picture_used) return refuse(r, "a second new picture");
    if (width < 1 || height < 1 || width > largest_side || height > largest_side)
        return refuse(r, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels (sides run from 1 to 32767)");
    // A failure here is entered as a cancel, which keeps tell_failure from showing a second alert.
    if (!create_new_picture(int16_t(width), int16_t(height), 72.0, 1, 1, 1, 0xFFFFFF)) {
        r->cancelled = true;  // told already
        return -1;
    }
    r->picture_used = current_picture;
    // Both copies change together: the run's for the range checks, the host table's for the module
    // to read.
    r->width = r->host.width = width;
    r->height = r->host.height = height;
    return 0;
}

// The result points into the clipboard's own block, so it holds only while that block is neither
// moved nor resized. The length is zeroed first, so a caller that passed one finds 0 whenever null
// is returned.
const uint8_t* host_clipboard_shapes(tessaro_host* host, uint32_t* length) {
    if (length) *length = 0;
    Handle h = clipboard().clipboard_shapes;
    if (!run_of(host) || !h || !*h || !length) return nullptr;
    *length = uint32_t(GetHandleSize(h));
    return *length ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
}

// For an acquire the sides are 0 until host_new_picture sets them. The caller adds the rows or the
// picture itself, before call_module.
void prepare(plugin_run* r, int32_t kind, int32_t width, int32_t height) {
    r->kind = kind;
    r->width = width;
    r->height = height;
    r->host.version = TESSARO_PLUGIN_INTERFACE_VERSION;
    r->host.width = width;
    r->host.height = height;
    r->host.progress = host_progress;
    r->host.read_rows = host_read_rows;
    r->host.write_rows = host_write_rows;
    r->host.new_picture = host_new_picture;
    r->host.clipboard_shapes = host_clipboard_shapes;
}

void start_own_progress(plugin_run* r) {
    Str255 message;
    GetIndString(message, 1, progress_message);
    progress_start(message);
    r->in_progress = true;
}

// The module's run with this host table; its result code.
uint32_t call_module(const plugin_command& c, plugin_run* r) {
    const plugin_host_state& h = plugin_host();
    // The index is checked for sign before the cast to size_t, and a module without a run entry
    // counts as not loaded; either way the module is not entered and the caller gets a nonzero
    // code.
    if (c.module < 0 || size_t(c.module) >= h.modules.size() || !h.modules[size_t(c.module)].run) return four_cc("INIT");
    current_run = r;
    const uint32_t code = h.modules[size_t(c.module)].run(c.index, &r->host);
    // From here a host pointer the module has kept no longer passes run_of.
    current_run = nullptr;
    if (r->in_progress) progress_end();
    r->in_progress = false;
    return code;
}

// Tells the user why a run left the picture as it was; nothing after a cancel.
void tell_failure(const plugin_run& r, uint32_t code, bool cancelled) {
    // At most one alert appears: a cancel silences both, and a module's own code goes before a
    // recorded refusal.
    if (cancelled) return;
    if (code) {
        alert_with_code(coded_alert, code, "");
    } else if (!r.refused.empty()) {
        const std::string detail = "The plug-in asked for " + r.refused + "; nothing was changed.";
        alert_with_code(coded_alert, refused_code, detail.c_str());
    }
}

}  // namespace

// Brackets the module's call between begin_effect_rows and end_effect_rows. The second takes the
// verdict, and a false one undoes rows already written, so it has to run on failure too.
bool plugin_filter_rect(const plugin_command& c, picture* target, const Rect& rect, bool through_mask) {
    effect_rows rows;
    rows.target = target;
    rows.rect = rect;
    rows.through_mask = through_mask;
    rows.message = progress_message;
    if (!begin_effect_rows(&rows)) return false;
    plugin_run r;
    prepare(&r, c.kind, rect.right - rect.left, rect.bottom - rect.top);
    r.rows = &rows;
    const uint32_t code = call_module(c, &r);
    const bool cancelled = rows.cancelled;
    const bool ok = code == 0 && !cancelled && r.refused.empty();
    end_effect_rows(&rows, ok);
    tell_failure(r, code, cancelled);
    return ok;
}

// The undo record must exist before the first row changes. The script record is written after the
// filter has succeeded, so a cancelled or refused run leaves none.
bool run_plugin_filter(const plugin_command& c, bool record) {
    if (c.kind != TESSARO_PLUGIN_FILTER) return false;
    effect_area area;
    if (!choose_effect_area(&area)) return false;
    if (!begin_effect_undo(area, plugin_filter_command_id, false, 1)) return false;
    if (!plugin_filter_rect(c, area.target, area.rect, area.through_mask)) return false;
    if (record) record_plugin_filter(c.category, c.name);
    finish_effect(area);
    return true;
}

void make_room_for_acquisition() {
    if (!(prefs().pref_flags & half_tile_pool_flag)) shrink_tile_pool();
}

// Opens the new document during the module's run, through host_new_picture, and closes it again if
// the run fails.
bool run_plugin_acquire(const plugin_command& c) {
    if (c.kind != TESSARO_PLUGIN_ACQUIRE) return false;
    make_room_for_acquisition();
    plugin_run r;
    prepare(&r, c.kind, 0, 0);
    start_own_progress(&r);
    const uint32_t code = call_module(c, &r);
    // A module that reports success without making a picture is turned into a refusal here, so the
    // user hears of it and the code below can rely on picture_used.
    if (code == 0 && !r.cancelled && !r.picture_used) refuse(&r, "no picture");
    const bool ok = code == 0 && !r.cancelled && r.refused.empty();
    // close_document_window is not told which picture to close, so the new one must still be the
    // current one.
    if (!ok && r.picture_used && current_picture == r.picture_used) close_document_window(false);
    tell_failure(r, code, r.cancelled);
    if (!ok) return false;
    picture* p = r.picture_used;
    invalidate_image_rect(p, &p->whole_rect);
    return true;
}

// The picture is lent to the module for reading; its size is taken once, at the start.
bool run_plugin_export(const plugin_command& c) {
    picture* p = current_picture;
    if (c.kind != TESSARO_PLUGIN_EXPORT || !p) return false;
    plugin_run r;
    prepare(&r, c.kind, p->width, p->height);
    r.picture_used = p;
    start_own_progress(&r);
    const uint32_t code = call_module(c, &r);
    const bool ok = code == 0 && !r.cancelled && r.refused.empty();
    tell_failure(r, code, r.cancelled);
    return ok;
}

void run_plugin(int16_t kind, int16_t item, int16_t menu, int16_t) {
    // Kind 0 stands for the plug-in menu whatever menu number came with it; other kinds look in
    // the menu given.
    const plugin_command* c = plugin_menu_command(kind == 0 ? plugin_menu_id : menu, item);
    if (!c) return;
    const plugin_command command = *c;  // a module's run may rescan nothing, but stay safe
    switch (command.kind) {
    case TESSARO_PLUGIN_ACQUIRE: run_plugin_acquire(command); break;
    case TESSARO_PLUGIN_EXPORT: run_plugin_export(command); break;
    default:
        // Filters run from here only for kind 2, and such runs are recorded in the script.
        if (kind == 2) run_plugin_filter(command, true);
        break;
    }
}
