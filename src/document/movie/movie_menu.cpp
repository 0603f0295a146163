/*
 * Carries out the Movie menu: it asks for numbers, edits the current movie's frames and makes a
 * nozzle picture from them. Menu choices enter at do_movie_menu, whose dialogs turn 1-based
 * entries into 0-based indexes and pass them to the frame commands. Inserting and deleting share
 * rewrite_movie, which builds a new file from a function naming the source of each frame; erasing
 * writes into the open file instead. The dialogs use the current stack without a null test, so
 * they rely on the check made by do_movie_menu. Entries are kept in options as presets for the
 * next time.
 */
#include "document/movie/movie_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "brush/stores/clone_source.h"
#include "brush/stroke/collected_stroke.h"
#include "document/files/file_block.h"
#include "document/movie/frame_runs.h"
#include "document/movie/frame_stack.h"
#include "document/movie/movie_dialogs.h"
#include "floater/floater_services.h"
#include "network/ring_state.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/library_commands.h"
#include "shell/commands/clone_source_commands.h"
#include "ui/menu_requests.h"
#include "shell/commands/wet_paint_commands.h"
#include "ui/alerts.h"
#include "ui/text_files.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

// Changed by the dialogs only after OK, and shared with other code through movie_options.
movie_menu_options options;
constexpr int16_t movie_menu = 184;
constexpr int16_t apply_script_title = 596;
constexpr int32_t max_insert = 1000;

// Where a frame of the rewritten movie comes from.
constexpr int32_t blank_frame = -1;
struct frame_source {
    frame_stack* stack;  // null: a blank frame
    int32_t index;
};

// Writes the movie again beside its name with `count` frames taken from `source_of`, then
// renames it in. Blank frames are the paper (format 1) or bytes of 0xFF.
bool rewrite_movie(frame_stack* s, int32_t count, const std::function<frame_source(int32_t)>& source_of) {
    // Frames are copied from the file, so edits still held in the picture must reach it first.
    if (!frame_stack_store_frame(s)) return false;
    Str63 side;
    frame_stack_side_name(s->file_name, side);
    // A reference into the stack, so h is right only while s->header holds the old header;
    // write_header below puts it back for that reason.
    const frame_stack_header& h = s->header;
    const int32_t size = int32_t(h.frame_size);
    // Gives up before the old file is touched: closes the new file if it is still open, deletes it
    // and returns false.
    auto fail = [&](file_block* f, bool alert = true) {
        if (f) close_file_block(f);
        FSDelete(side, s->volume);
        if (alert) message_alert(20);
        return false;
    };
    if (replace_file(side, s->volume, four_cc("QVFS"), four_cc("QVX3")) != noErr) return fail(nullptr);
    file_block* f = open_file_block(side, s->volume, fsRdWrPerm);
    if (!f) return fail(nullptr);
    // The header counts no frame until every frame is on the disk.
    frame_stack_header out = h;
    out.frame_count = 0;
    // The new file's frames start directly after the header, while reads use the source stack's
    // own first_offset.
    out.first_offset = uint32_t(frame_stack_header_size);
    auto write_header = [&]() {
        // frame_stack_write_header takes its header and file from the stack, so the new ones are
        // put in for the call and the old ones restored whether or not it succeeds.
        frame_stack_header saved = s->header;
        file_block* own = s->file;
        s->header = out;
        s->file = f;
        bool ok = frame_stack_write_header(s);
        s->header = saved;
        s->file = own;
        return ok;
    };
    if (!write_header()) return fail(f, false);
    std::vector<uint8_t> frame(static_cast<size_t>(size));
    std::vector<uint8_t> blank(static_cast<size_t>(size), 0xFF);
    if (h.format == 1 && s->owner) {
        // Paper 0x123456 becomes the bytes FF 12 34 56 when byte_order is 0, and 56 34 12 FF
        // otherwise.
        const uint32_t paper = 0xFF000000u | (s->owner->paper_colour & 0xFFFFFF);
        const bool big = h.byte_order == 0;
        for (int32_t i = 0; i + 4 <= size; i += 4)
            for (int b = 0; b < 4; ++b) blank[size_t(i + b)] = uint8_t(paper >> (8 * (big ? 3 - b : b)));
    }
    for (int32_t i = 0; i < count; ++i) {
        frame_source from = source_of(i);
        const uint8_t* bytes = blank.data();
        if (from.stack) {
            frame_stack* src = from.stack;
            // The size is that of the movie being rewritten, even for frames of another stack, so
            // a caller mixing stacks must first make sure that their dimensions and format agree.
            if (read_file_block_at(src->file, int64_t(src->header.first_offset) + int64_t(from.index) * size,
                                   frame.data(), size) != noErr)
                return fail(f);
            bytes = frame.data();
        }
        if (write_file_block_at(f, frame_stack_header_size + int64_t(i) * size, bytes, size) != noErr) return fail(f);
    }
    out.frame_count = uint32_t(count);
    if (!write_header()) return fail(f, false);
    // The block has been given to close_file_block already, so fail gets null and does not close
    // it twice.
    if (close_file_block(f) != noErr) return fail(nullptr);
    // The old file goes when the new one takes its name.
    close_file_block(s->file);
    // Null until a file is open again, so the stack does not keep a closed block.
    s->file = nullptr;
    if (RenameOver(side, s->volume, s->file_name) != noErr) {
        // The rename failed, so the movie is opened again under its name with the header it had,
        // and the new file is dropped.
        s->file = open_file_block(s->file_name, s->volume, fsRdWrPerm);
        FSDelete(side, s->volume);
        message_alert(20);
        return false;
    }
    s->file = open_file_block(s->file_name, s->volume, fsRdWrPerm);
    if (!s->file) {
        message_alert(20);
        return false;
    }
    // The header in memory changes only once the new file is open, so the frame count and offset
    // describe the file that s->file reads.
    s->header = out;
    return true;
}

// Each field has already passed its own limits; what this adds is that the first number may not
// exceed the last.
bool number_check_range(int16_t, const movie_dialog_field* f, int, void* context) {
    const int32_t count = *static_cast<int32_t*>(context);
    return f[0].value >= 1 && f[0].value <= f[1].value && f[1].value <= count;
}

// Turns a 1-based frame number into the 0-based index the first new frame will get. With 10 frames
// and frame 3 typed, before gives 2, after gives 3, start gives 0 and end gives 10.
int32_t insertion_index(int16_t position, int32_t frame, int32_t count) {
    switch (position) {
    case 0: return frame - 1;
    case 1: return frame;
    case 2: return 0;
    default: return count;
    }
}

void insert_frames_dialog() {
    frame_stack* s = frame_stacks().current;
    int32_t count = int32_t(s->header.frame_count);
    int16_t position = options.insert_position;
    // The remembered frame number may come from a longer movie, so it is brought into this one's
    // range before it is shown.
    movie_dialog_field fields[2] = {{3, options.insert_count, 1, max_insert},
                                    {8, std::clamp<int32_t>(options.insert_frame, 1, std::max(count, 1)), 1, count}};
    // Captures nothing, so that it converts to the plain function pointer run_movie_dialog takes.
    auto check = [](int16_t choice, const movie_dialog_field* f, int, void*) {
        return choice >= 2 || (f[1].value >= 1);
    };
    // The frame number matters only before or after a frame.
    fields[1].used = true;
    if (!run_movie_dialog(178, 4, 7, &position, fields, 2, check, &count)) return;
    options.insert_count = fields[0].value;
    options.insert_position = position;
    options.insert_frame = fields[1].value;
    insert_blank_frames(fields[0].value, insertion_index(position, fields[1].value, count));
}

// Serves both deleting and erasing. The two fields are an inclusive range that starts out as the
// current frame alone.
void range_dialog(int16_t id, bool erase) {
    frame_stack* s = frame_stacks().current;
    int32_t count = int32_t(s->header.frame_count);
    int32_t now = std::min<int32_t>(s->current + 1, std::max(count, 1));
    movie_dialog_field fields[2] = {{3, now, 1, count}, {4, now, 1, count}};
    if (!run_movie_dialog(id, 0, 0, nullptr, fields, 2, number_check_range, &count)) return;
    // Frames 3 to 5 typed give first 2 and n 3.
    const int32_t first = fields[0].value - 1, n = fields[1].value - fields[0].value + 1;
    if (erase)
        erase_frames(first, n);
    else
        delete_frames(first, n);
}

void go_to_frame_dialog() {
    frame_stack* s = frame_stacks().current;
    int32_t count = int32_t(s->header.frame_count);
    movie_dialog_field field{3, std::min<int32_t>(s->current + 1, std::max(count, 1)), 1, count};
    if (!run_movie_dialog(168, 0, 0, nullptr, &field, 1)) return;
    frame_stack_move_to(field.value - 1, false);
}

// Radio items 3 to 6 give the same four positions as for blank frames, so insertion_index serves
// here too.
void insert_movie_dialog() {
    frame_stack* s = frame_stacks().current;
    int32_t count = int32_t(s->header.frame_count);
    int16_t position = options.movie_position;
    movie_dialog_field field{7, std::clamp<int32_t>(options.movie_frame, 1, std::max(count, 1)), 1, count};
    if (!run_movie_dialog(181, 3, 6, &position, &field, 1)) return;
    options.movie_position = position;
    options.movie_frame = field.value;
    insert_frame_stack_file(insertion_index(position, field.value, count));
}

// The grain dialog's notes: 10 and 11 say what Fixed step does, 12 what Random grain does.
void show_grain_notes(DialogPtr d, int16_t mode) {
    // Mode 0 hides all three notes, mode 1 shows only 12, and mode 2 shows 10 and 11.
    for (int16_t item = 10; item <= 12; ++item) {
        const bool shown = item == 12 ? mode == 1 : mode == 2;
        if (shown)
            ShowDItem(d, item);
        else
            HideDItem(d, item);
    }
}

void grain_dialog() {
    int16_t mode = options.grain_mode;
    movie_dialog_field fields[2] = {{6, options.grain_h, 0, 32767}, {7, options.grain_v, 0, 32767}};
    // show_grain_notes is passed as the callback for the first radio group, so the notes follow
    // each click as well as the opening choice.
    if (!run_movie_dialog(172, 3, 5, &mode, fields, 2, nullptr, nullptr, 0, 0, nullptr, show_grain_notes)) return;
    options.grain_mode = mode;
    options.grain_h = fields[0].value;
    options.grain_v = fields[1].value;
}

void toggle_blank_new_frames() {
    frame_stack* s = frame_stacks().current;
    s->blank_new_frames = !s->blank_new_frames;
    if (MenuHandle m = GetMHandle(movie_menu)) CheckItem(m, 6, s->blank_new_frames);
}

}  // namespace

movie_menu_options& movie_options() { return options; }

// Inserts n blank frames so that the first gets index p; p equal to the count appends them. Bad
// arguments are refused without an alert.
bool insert_blank_frames(int32_t n, int32_t p) {
    frame_stack* s = frame_stacks().current;
    if (!s) return false;
    const int32_t count = int32_t(s->header.frame_count);
    // Frame numbers are kept in int16_t, hence the limit of 32767 on the new total.
    if (n < 1 || n > max_insert || p < 0 || p > count || count + n > 32767) return false;
    // With 5 frames, n 2 and p 3, new frames 0 to 2 come from 0 to 2, frames 3 and 4 are blank,
    // and 5 and 6 come from 3 and 4.
    bool ok = rewrite_movie(s, count + n, [&](int32_t i) -> frame_source {
        if (i < p) return {s, i};
        if (i < p + n) return {nullptr, blank_frame};
        return {s, i - n};
    });
    // The frame number is kept, not the image: after an insertion at or before the current frame,
    // that number belongs to a different frame.
    if (ok) frame_stack_go_to(s, std::min<int32_t>(s->current, int32_t(s->header.frame_count)), false);
    adjust_menus();
    return ok;
}

// Deletes n frames from the 0-based index first on. At least one frame must remain, so a range
// covering the whole movie is refused with alert 360, as is one that runs past the end.
bool delete_frames(int32_t first, int32_t n) {
    frame_stack* s = frame_stacks().current;
    if (!s) return false;
    const int32_t count = int32_t(s->header.frame_count);
    if (first < 0 || first >= count || n < 1 || first + n - 1 >= count || n >= count) {
        message_alert(360);
        return false;
    }
    int32_t current = s->current;
    const bool inside = current >= first && current < first + n;
    // When the current frame is to be deleted, the stack moves to frame 0 before the file is
    // rewritten; if that move fails, nothing is deleted.
    if (inside && !frame_stack_go_to(s, 0, false)) return false;
    if (inside) current = 0;
    // With first 2 and n 3, new frame 1 comes from 1 and new frame 2 from 5.
    bool ok = rewrite_movie(s, count - n, [&](int32_t i) -> frame_source { return {s, i < first ? i : i + n}; });
    if (!ok) return false;
    int32_t next = current;
    // The frame that followed the deleted ones now has index first. If they ended the movie there
    // is none: deleting 8 and 9 of 10 leaves 8 frames, so the last, 7, is taken.
    if (inside)
        next = first >= int32_t(s->header.frame_count) ? int32_t(s->header.frame_count) - 1 : first;
    else if (current >= first + n)
        next = current - n;
    // Brought within the shorter movie first, so that the move below starts from an index that
    // exists.
    if (s->current >= int32_t(s->header.frame_count)) s->current = int16_t(s->header.frame_count - 1);
    frame_stack_move_to(next, false, false);
    return true;
}

// Overwrites the frames in place with 0xFF bytes; count, numbering and header stay as they are.
// Frames written before a disk error remain erased.
bool erase_frames(int32_t first, int32_t n) {
    frame_stack* s = frame_stacks().current;
    if (!s) return false;
    const int32_t count = int32_t(s->header.frame_count);
    if (first < 0 || n < 1 || first + n > count) return false;
    const int32_t size = int32_t(s->header.frame_size);
    // The stack's own buffer serves as the blank frame, so its former contents are lost.
    std::memset(s->buffer, 0xFF, size_t(size));
    for (int32_t i = first; i < first + n; ++i) {
        if (write_file_block_at(s->file, int64_t(s->header.first_offset) + int64_t(i) * size, s->buffer, size) != noErr) {
            message_alert(20);
            break;
        }
    }
    if (s->owner) s->owner->modified = 0;
    // Goes to the same frame again, since the current one may be among those erased.
    frame_stack_go_to(s, s->current, false);
    return true;
}

bool insert_frame_stack_file(int32_t p) {
    frame_stack* s = frame_stacks().current;
    if (!s) return false;
    Str255 prompt;
    GetIndString(prompt, 1, 276);
    text_files().types[0] = four_cc("QVFS");
    text_files().types[1] = 0;
    file_reply reply;
    if (!ask_open_file(prompt, &reply)) return false;
    // Compares length and then bytes, to refuse inserting the current movie into itself.
    if (reply.name[0] == s->file_name[0] && std::memcmp(reply.name + 1, s->file_name + 1, reply.name[0]) == 0) {
        message_alert(354);
        return false;
    }
    frame_stack* other = open_frame_stack(reply.name, reply.volume, false, 2, 1);
    if (!other) {
        SysBeep(1);
        return false;
    }
    bool ok = false;
    const int32_t count = int32_t(s->header.frame_count), n = int32_t(other->header.frame_count);
    // rewrite_movie reads both files with one frame size, so height, width and format must all
    // match before it is called.
    if (other->header.height != s->header.height || other->header.width != s->header.width)
        message_alert(308);
    else if (other->header.format != s->header.format)
        message_alert(310);
    else if (p >= 0 && p <= count && count + n <= 32767)
        ok = rewrite_movie(s, count + n, [&](int32_t i) -> frame_source {
            if (i < p) return {s, i};
            // With 4 frames, 2 to insert and p 1, new frames 1 and 2 are the other movie's 0 and
            // 1, and new frame 3 is the old frame 1.
            if (i < p + n) return {other, i - p};
            return {s, i - n};
        });
    // Only now may the other stack go, since the rewrite reads from its file. Its memory is
    // released with DisposePtr, which runs no destructor, so that is called by hand first.
    dispose_frame_stack(other);
    other->~frame_stack();
    DisposePtr(reinterpret_cast<Ptr>(other));
    if (ok) frame_stack_go_to(s, s->current, false);
    adjust_menus();
    return ok;
}

// Makes the current movie the clone source, with the frame current at this moment as the source
// frame and the offset reset to zero. Does nothing for a picture that has no frame stack.
void set_movie_clone_source() {
    picture* p = current_picture;
    frame_stack* s = frame_stack_of(p);
    if (!s) return;
    set_aligned_clone_source(p);
    frame_stacks_state& st = frame_stacks();
    st.clone_follows_frames = 1;
    st.clone_offset_pending = 1;
    st.clone_source_frame = s->current;
    clone_state().clone_offset_h = clone_state().clone_offset_v = 0;
    record_set_clone_source(p->node.name);
    build_clone_source_menu();
}

void do_movie_menu(int16_t item) {
    const bool movie = frame_stack_is_current();
    // Items 10 to 12 pass without a movie because they do not depend on this test: 10 repeats it,
    // 11 only edits options and 12 looks for the stack itself.
    if (!movie && item != 10 && item != 11 && item != 12) return;
    switch (item) {
    case 1: insert_frames_dialog(); break;
    case 2: range_dialog(179, false); break;
    case 3: range_dialog(180, true); break;
    case 4: go_to_frame_dialog(); break;
    case 6: toggle_blank_new_frames(); break;
    case 7: insert_movie_dialog(); break;
    case 9: apply_script_to_frames(script_library_dialog(apply_script_title)); break;
    case 10:
        if (frame_stack_is_current()) apply_stroke_to_frames(0x4000);  // a quarter of overlap
        break;
    case 11: grain_dialog(); break;
    case 12: set_movie_clone_source(); break;
    default: break;
    }
    adjust_menus();
}

void adjust_movie_menu() {
    MenuHandle m = GetMHandle(movie_menu);
    if (!m) return;
    // Item 0 stands for the menu as a whole.
    EnableItem(m, 0);
    frame_stack* s = frame_stacks().current;
    const bool on = frame_stack_is_current() && s && ring().ring_session_state == ring_state_idle;
    for (int16_t item : {1, 2, 3, 4, 9, 12, 7, 6, 11}) {
        if (on) EnableItem(m, item);
        else DisableItem(m, item);
    }
    // Item 10 also needs a collected stroke, and is off while stroke_record_armed is set.
    const bool stroke = on && collected_stroke().count > 0 && !collected_stroke().stroke_record_armed;
    if (stroke) EnableItem(m, 10);
    else DisableItem(m, 10);
    // The test of on comes first because s may be null when it is false.
    CheckItem(m, 6, on && s->blank_new_frames);
}

// ---- The nozzle ---------------------------------------------------------------------------

void nozzle_grid(int32_t count, int32_t* rows, int32_t* columns) {
    // Looks for the largest divisor c of n that is not above its square root, so there are never
    // more rows than columns. 12 frames give 3 rows of 4.
    int32_t n = count;
    int32_t c = 1;
    for (;;) {
        c = 1;
        while ((c + 1) * (c + 1) <= n) ++c;
        while (n % c != 0) --c;
        // Too long a strip, with columns at least three times the rows: one more cell is tried. 7
        // divides only as 1 by 7, so 8 is taken, giving 2 rows of 4 with one cell empty. A square
        // number always ends the search.
        if (n / (c * c) >= 3) {
            ++n;
            continue;
        }
        break;
    }
    *rows = c;
    *columns = n / c;
}

void make_nozzle_from_frame_stack() {
    frame_stack* s = frame_stack_of(current_picture);
    // A nozzle needs a frame to be made of.
    if (!s || s->header.frame_count == 0 || !frame_stack_store_frame(s)) return;
    const int32_t count = int32_t(s->header.frame_count);
    int32_t rows = 0, columns = 0;
    nozzle_grid(count, &rows, &columns);
    const int32_t fh = s->header.height, fw = s->header.width;
    // Picture sizes are int16_t; the products are formed in 64 bits so that the test itself cannot
    // overflow.
    if (int64_t(rows) * fh > 32767 || int64_t(columns) * fw > 32767) {
        message_alert(73);
        return;
    }
    document_file_record file{};
    GetIndString(file.name, 1, 6);
    picture* nozzle = new_document_picture(int16_t(rows * fh), int16_t(columns * fw), &file);
    picture* frame = new_picture(int16_t(fh), int16_t(fw));
    if (!nozzle || !frame) {
        // Either one may have been made without the other, so each is released separately.
        if (nozzle) release_picture(nozzle);
        if (frame) release_picture(frame);
        message_alert(11);
        return;
    }
    std::vector<uint32_t> row(size_t(std::max(columns * fw, fw)), 0xFF000000u);
    // The whole canvas is filled first, because cells past the last frame, and those of frames
    // that cannot be read, get no other pixels.
    for (int16_t y = 0; y < nozzle->height; ++y) write_tile_row(&nozzle->canvas, y, 0, nozzle->width, row.data());
    // Each stored frame read as 32-bit pixels, whatever the file's format.
    for (int32_t i = 0; i < count; ++i) {
        if (!frame_stack_read_frame(s, i, frame)) continue;
        // Frames run left to right, then down: with 4 columns, frame 5 lands in the second row,
        // second column, at top fh and left fw.
        const int16_t top = int16_t((i / columns) * fh), left = int16_t((i % columns) * fw);
        for (int16_t y = 0; y < fh; ++y) {
            read_tile_row(&frame->canvas, y, 0, int16_t(fw), row.data());
            write_tile_row(&nozzle->canvas, int16_t(top + y), left, int16_t(fw), row.data());
        }
    }
    release_picture(frame);
    nozzle->whole_rect = Rect{0, 0, nozzle->height, nozzle->width};
    nozzle->node.bounds = nozzle->whole_rect;
    if (!open_document_window(nozzle)) return;
    list_init(&nozzle->frisket_list);
    list_init(&nozzle->annotation_list);
    allocate_note_text(&nozzle->node);
    if (nozzle->node.note) {
        char text[256];
        int n = std::snprintf(text, sizeof text, "image hose %d items (height %d, width %d)", int(count), int(fh),
                              int(fw));
        // snprintf returns the length it wanted, or a negative number on error; the clamp keeps it
        // within the buffer and the note's single length byte.
        n = std::clamp(n, 0, 255);
        // The note is a Pascal string. Its item number is the count of frames, not of cells, so 7
        // frames in a grid of 8 are noted as 7.
        nozzle->node.note[0] = uint8_t(n);
        std::memcpy(nozzle->node.note + 1, text, size_t(n));
    }
    refresh_floater_controls(1);
    prepare_document_for_method();
    adjust_menus();
}
