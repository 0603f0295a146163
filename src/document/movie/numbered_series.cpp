/*
 * Builds a movie from a run of numbered picture files. The two end names are checked and counted
 * first; then a working copy of the first name is stepped along the series while the files are
 * read one at a time and written as frames. The first picture is read before the frame stack is
 * made, because the stack takes its height and width from it, and it stays open as the movie's
 * document.
 */
#include "document/movie/numbered_series.h"

#include <cstring>

#include "document/files/open_dispatcher.h"
#include "document/movie/frame_stack.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "ui/menu_requests.h"
#include "shell/commands/wet_paint_commands.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The file of the name in the folder, read as a new picture (null when it does not read).
picture* read_series_file(ConstStr255Param name, int16_t volume, int32_t directory) {
    FSSpec spec{};
    spec.vRefNum = volume;
    spec.parID = directory;
    std::memcpy(spec.name, name, size_t(name[0] > 63 ? 63 : name[0]) + 1);
    picture* p = nullptr;
    int16_t kind = 0;
    set_progress_suppressed(1);
    bool ok = open_file_by_type(spec, false, false, &p, &kind);
    set_progress_suppressed(0);
    return ok ? p : nullptr;
}

}  // namespace

// Both names are walked in step, and f and l start again at each run of digits, so the last run
// gives the count: shot2_08 and shot2_11 end with 8 and 11, a count of 4.
bool numbered_name_range(ConstStr255Param first, ConstStr255Param last, int32_t* count) {
    if (first[0] != last[0]) return false;
    int64_t f = -1, l = -1;
    bool in_run = false;
    for (int i = 1; i <= first[0]; ++i) {
        const bool a = digit(first[i]), b = digit(last[i]);
        if (a != b) return false;
        if (!a) {
            if (first[i] != last[i]) return false;
            in_run = false;
            continue;
        }
        if (!in_run) {
            f = first[i] - '0';
            l = last[i] - '0';
        } else if (f < 100000000 && l < 100000000) {
            f = f * 10 + (first[i] - '0');
            l = l * 10 + (last[i] - '0');
        } else {
            return false;  // more frames than any movie holds
        }
        in_run = true;
    }
    // A value still at -1 means that no digit was found. The same name given twice is a series of
    // 1.
    if (f < 0 || l < 0 || l < f || l - f + 1 > 32767) return false;
    *count = int32_t(l - f + 1);
    return true;
}

// Adds one with carry from the right: scan0199 turns both 9s to 0 and the 1 to 2, giving scan0200.
// When a full number gives false its lower digits are already 0 (999 leaves 900), so the name is
// not to be used after that.
bool next_numbered_name(unsigned char* name) {
    int end = name[0];
    while (end >= 1 && !digit(name[end])) --end;
    if (end < 1) return false;
    int start = end;
    while (start > 1 && digit(name[start - 1])) --start;
    for (int i = end; i >= start; --i) {
        if (name[i] < '9') {
            ++name[i];
            return true;
        }
        if (i == start) return false;  // the run's first digit stays 9
        name[i] = '0';
    }
    return false;
}

bool open_numbered_series(ConstStr255Param first, ConstStr255Param last, int16_t volume, int32_t directory) {
    int32_t count = 0;
    if (!numbered_name_range(first, last, &count)) {
        message_alert(262);
        return false;
    }
    Str255 working;
    std::memcpy(working, first, size_t(first[0]) + 1);
    frame_stack_choice c;
    if (!ask_new_frame_stack_file(&c, true)) return false;
    Str255 message;
    GetIndString(message, 1, 163);
    progress_start(message);
    picture* p = read_series_file(working, volume, directory);
    if (!p || !open_document_window(p)) {
        progress_end();
        return false;
    }
    prepare_document_for_method();
    // From here the working name is one file ahead: the loop reads it, then steps it. The step
    // after the last file may fail, which does no harm as the name is not read again.
    next_numbered_name(working);
    frame_stack* s = nullptr;
    if (create_frame_stack_file(c.name, c.volume, p->height, p->width, c.format, uint32_t(count)))
        s = open_frame_stack(c.name, c.volume, true, c.visible, int16_t(c.visible - 1));
    if (!s) {
        progress_end();
        SysBeep(1);
        return false;
    }
    begin_movie(s, p);
    bool whole = frame_stack_write_frame(s, 0, p);
    for (int32_t i = 1; whole && i < count; ++i) {
        picture* next = read_series_file(working, volume, directory);
        next_numbered_name(working);
        // Each frame holds its file's pixels, cut or padded to the movie's size.
        whole = next && frame_stack_write_frame(s, i, next);
        if (next) free_picture_record(next);
        // The loop runs only for a count of 2 or more, so the divisor is at least 1; with 5 files
        // the steps are 16383, 32767, 49151 and 65535. A cancel ends the loop but keeps the frames
        // written so far.
        if (whole && progress_update(uint16_t(int64_t(i) * 65535 / (count - 1)))) whole = false;
    }
    progress_end();
    std::memcpy(p->file_name, first, size_t(first[0] > 63 ? 63 : first[0]) + 1);
    p->modified = 0;
    frame_stack_go_to(s, 0, false);
    adjust_menus();
    return whole;
}
