/*
 * Carries out the open, close, clone and revert commands for documents, from the menus and from
 * played scripts. load_picture is the centre: it takes a file spec or asks for one, then reads the
 * file into a new picture or over the current one, and its callers open the window. A null from it
 * does not always mean failure, since a document already open, a movie or a numbered series is
 * dealt with on the way and leaves the caller nothing to do. A command is recorded only after it
 * has worked, so a cancelled or failed one leaves no trace in a script.
 */
#include "document/commands/document_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "brush/stores/clone_source.h"
#include "document/commands/open_dialog.h"
#include "document/document_setup.h"
#include "document/formats/picture_browser.h"
#include "document/movie/frame_stack.h"
#include "document/movie/numbered_series.h"
#include "document/files/file_specs.h"
#include "document/files/file_type_table.h"
#include "document/files/open_dispatcher.h"
#include "document/native/riff_items.h"
#include "floater/composite_row.h"
#include "floater/floater_services.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/density_row.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/ports.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "selection/frisket.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "shell/commands/wet_paint_commands.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_list.h"
#include "ui/document_windows.h"

namespace {

// Outlives the single commands: it remembers the folders last opened from, one for native files
// and one for the rest, and whether a load is under way.
document_commands_state state;

constexpr int16_t clone_name_max = 29;
constexpr uint8_t ellipsis = 201;
constexpr int32_t clone_block_side = 120;
constexpr uint32_t default_colour_value = 0xFFFFFFFFu;

// The length byte is compared along with the text, so names of different lengths differ at the
// first byte. Volume and directory are compared as plain numbers, so the spec should have been
// through concrete first.
bool same_file(const picture* p, const FSSpec& spec) {
    return p->file_volume == spec.vRefNum && p->file_directory == spec.parID &&
           std::memcmp(p->file_name, spec.name, size_t(spec.name[0]) + 1) == 0;
}

// The spec with the concrete volume and directory the file layer gives it.
FSSpec concrete(const FSSpec& spec) {
    FSSpec out{};
    // A file that is not found still gets a filled-in spec, and the later open reports it. After
    // any other error the spec is used as it was given.
    OSErr err = FSMakeFSSpec(spec.vRefNum, spec.parID, spec.name, &out);
    return err == noErr || err == fnfErr ? out : spec;
}

FSSpec spec_of(const picture* p) {
    FSSpec spec{};
    spec.vRefNum = p->file_volume;
    spec.parID = p->file_directory;
    std::memcpy(spec.name, p->file_name, size_t(p->file_name[0]) + 1);
    return spec;
}

// The open dialog with its preview. A numbered series is handed on and nothing is chosen.
bool ask_for_picture(FSSpec* spec, bool native_only, bool allow_pyramid, bool ask_only) {
    open_dialog_choice choice;
    // The dialog opens in the folder a picture was last opened from.
    FSSpec start{};
    start.vRefNum = native_only ? state.native_volume : state.open_volume;
    start.parID = native_only ? state.native_directory : state.open_directory;
    // Volume and directory both 0 mean that no folder is remembered yet, and the dialog is then
    // given no place to start.
    bool remembered = start.vRefNum != 0 || start.parID != 0;
    for (;;) {
        if (!run_open_dialog(native_only, allow_pyramid, ask_only, &choice, remembered ? &start : nullptr)) return false;
        if (!choice.browse) break;
        // The browser picks the file in the dialog's folder; without a pick the dialog comes
        // back in that folder.
        start = choice.file;
        remembered = true;
        unsigned char name[256];
        if (picture_browser_dialog(choice.file.vRefNum, choice.file.parID, name, native_only) && name[0] > 0) {
            // Takes at most 63 characters and then corrects the length byte. For a name of 80
            // characters 64 bytes are copied, the first still saying 80, and the next line makes
            // it 63.
            std::memcpy(choice.file.name, name, size_t(std::min<uint8_t>(name[0], 63)) + 1);
            choice.file.name[0] = std::min<uint8_t>(name[0], 63);
            break;
        }
    }
    *spec = concrete(choice.file);
    (native_only ? state.native_volume : state.open_volume) = spec->vRefNum;
    (native_only ? state.native_directory : state.open_directory) = spec->parID;
    // The false tells load_picture that there is no file to read, just as a cancel does. The
    // folder has been remembered by now, so the next dialog opens there after a series too.
    if (choice.numbered) {
        // The series opens as a movie of its own: nothing is left to read here.
        open_numbered_series(choice.first, spec->name, spec->vRefNum, spec->parID);
        return false;
    }
    return true;
}

picture* open_document_of(const FSSpec& spec) {
    if (!picture_list.next) return nullptr;
    // The list is a ring through its head, picture_list, so the walk ends on coming back to it; a
    // null next means the ring has not been set up. Pictures without a window are passed over.
    for (list_node* n = picture_list.next; n != &picture_list; n = n->next) {
        picture* p = as_picture(reinterpret_cast<cruiser*>(n));
        if (p->window && same_file(p, spec)) return p;
    }
    return nullptr;
}

uint32_t new_picture_colour_value() {
    uint32_t value = default_colour_value;
    prefs_file_scope scope;
    // The value is the four bytes at offset 18, so the resource must have at least 22; a missing
    // or shorter one leaves the default. The scope lasts until the return, which keeps the
    // preferences file in use while the resource is read.
    if (Handle h = Get1Resource(four_cc("NEWP"), 0); h && *h && GetHandleSize(h) >= 22)
        std::memcpy(&value, *h + 18, 4);
    return value;
}

void invalidate_document(picture* p) {
    if (!p || !p->port) return;
    // InvalRect works on the current port, so the document's port is set for the call and the
    // earlier one put back.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    InvalRect(&p->view.view_rect);
    SetPort(saved);
}

void become_clone_source(picture* p) {
    clone_source_state& c = clone_state();
    choose_clone_source(p, true);
    // Offsets and flags left from an earlier source are cleared, so the new one starts aligned
    // with its clone.
    c.clone_offset_h = 0;
    c.clone_offset_v = 0;
    c.further_flags[0] = c.further_flags[1] = 0;
    set_tracing_view(false);
}

// The document's name with the clone suffix, at most 29 characters (28 and an ellipsis).
void clone_name(const picture* p, unsigned char* name) {
    Str255 suffix;
    GetIndString(suffix, 1, 5);
    std::string text(reinterpret_cast<const char*>(p->node.name + 1), p->node.name[0]);
    text.append(reinterpret_cast<const char*>(suffix + 1), suffix[0]);
    // A name of 25 characters and a suffix of 8 make 33; the text is cut to 28 and the ellipsis
    // brings it to 29.
    if (text.size() > size_t(clone_name_max)) {
        text.resize(clone_name_max - 1);
        text.push_back(char(ellipsis));
    }
    name[0] = uint8_t(text.size());
    std::memcpy(name + 1, text.data(), text.size());
}

// What the document shows (canvas, wet paint, the shown layers over them), opaque, into the
// clone's canvas; false when not even a one-pixel block could be had.
bool composite_into(picture* from, picture* to) {
    int32_t side = clone_block_side;
    Ptr block = nullptr;
    // Tries a block of 120 by 120 pixels (57600 bytes) and halves the side while memory is short:
    // 120, 60, 30, 15, 7, 3, 1. At 1 the allocation is tried even if no memory could be freed, so
    // the loop gives up only after a real refusal.
    for (; side >= 1; side /= 2) {
        if (make_memory_available(side * side * 4) || side == 1) block = NewPtr(side * side * 4);
        if (block) break;
    }
    if (!block) return false;
    auto* rows = reinterpret_cast<uint32_t*>(block);
    std::vector<uint32_t> wet(static_cast<size_t>(side)), scratch(static_cast<size_t>(side));
    Str255 message;
    GetIndString(message, 1, 23);
    progress_start(message);
    // Worked out once for the whole picture; the wet layer is read only when it is on, holds paint
    // and has its tiles.
    const bool paint = from->wet_paint_on && from->wet_holds_paint && from->wet_layer.entries;
    for (int32_t top = 0; top < from->height; top += side) {
        // The last band and the last block in a row may be smaller. With a side of 120 and a width
        // of 250, the blocks start at 0, 120 and 240, and the last is 10 pixels wide.
        int32_t band = std::min<int32_t>(side, from->height - top);
        for (int32_t left = 0; left < from->width; left += side) {
            int32_t count = std::min<int32_t>(side, from->width - left);
            for (int32_t y = 0; y < band; ++y) {
                uint32_t* row = rows + y * side;
                read_tile_row(&from->canvas, int16_t(top + y), int16_t(left), int16_t(count), row);
                if (paint) {
                    read_tile_row(&from->wet_layer, int16_t(top + y), int16_t(left), int16_t(count), wet.data());
                    composite_density_row(row, wet.data(), int16_t(count), 1);
                }
                // The order matters: canvas, then wet paint, then layers, each laid over the row
                // built so far.
                composite_layers_over(from, int16_t(top + y), int16_t(left), int16_t(count), row, scratch.data());
                // Sets the top byte of each pixel to full, so the clone's canvas is opaque
                // whatever the compositing left there.
                for (int32_t x = 0; x < count; ++x) row[x] |= 0xFF000000u;
                write_tile_row(&to->canvas, int16_t(top + y), int16_t(left), int16_t(count), row);
            }
        }
        set_cancel_disabled(1);
        // Progress is a fraction of 65536: row 120 of 480 gives 16384. The product is taken in 64
        // bits because it passes the 32-bit range from row 32768 on, and since top is below the
        // height the result fits in 16 bits.
        progress_update(uint16_t(int64_t(top) * 65536 / from->height));
        set_cancel_disabled(0);
    }
    progress_end();
    DisposePtr(block);
    return true;
}

void clear_mask_and_display_flags(picture* p) {
    p->mask_rendered = p->mask_changed = p->background_masking_sense_inverted = p->background_masking_on = 0;
    p->frisket_draw_mode = p->frisket_display_mode = 0;
}

void dispose_layers(picture* p) {
    // Takes the first child until none is left, unlinking each before disposing of it, so the list
    // never points at a freed layer. The current layer may have been one of them, so that pointer
    // is cleared too.
    while (p->node.children.next && !list_is_empty(&p->node.children)) {
        list_node* child = p->node.children.next;
        list_remove(child);
        dispose_cruiser(reinterpret_cast<cruiser*>(child));
    }
    p->current_cruiser = nullptr;
}

// True when the file opens and its first item could be a document, so that a revert can
// start without losing anything to a file that cannot be read at all.
bool native_file_readable(const FSSpec& spec) {
    int16_t ref = 0;
    OSErr err = FSpOpenDF(&spec, fsRdPerm, &ref);
    if (err) {
        report_open_failure(err, spec.name);
        return false;
    }
    uint8_t bytes[riff_item_header_size];
    int32_t count = sizeof bytes;
    // FSRead puts the number of bytes it got into count, so a file shorter than one header fails
    // here even if no error is returned.
    bool ok = FSRead(ref, &count, bytes) == noErr && count == int32_t(sizeof bytes);
    FSClose(ref);
    if (ok) {
        riff_item_header h = parse_riff_item_header(bytes);
        // Rows and row length must be above zero and the pixel type 0 or 7. Nothing beyond the
        // first header is looked at.
        ok = h.rows > 0 && h.row_length > 0 && (h.pixel_type == 0 || h.pixel_type == 7);
    }
    if (!ok) message_alert(17);
    return ok;
}

// The revert of the current document; true when it was read again.
bool revert_current(bool from_menu) {
    picture* p = current_picture;
    const bool movie = p && frame_stack_of(p) && frame_stack_is_current();
    if (!p || !(p->has_file || movie)) return false;
    // Only the menu asks; a played revert goes straight on.
    if (from_menu && caution_alert_centered(34) != 1) return false;
    // A movie reverts the frame it shows.
    if (movie) {
        // The frame stack reads its own frame, so none of the picture's friskets, notes or layers
        // are given up here.
        const bool read = frame_stack_revert_frame();
        adjust_menus();
        return read;
    }
    FSSpec spec = spec_of(p);
    // From here to the first dispose call come the checks that can still turn the revert down with
    // the document whole.
    if (!spec_names_regular_file(spec)) {
        report_open_failure(fnfErr, spec.name);
        return false;
    }
    // The native header is checked before anything is given up; the other readers check their own.
    if (p->picture_kind == kind_native && !native_file_readable(spec)) return false;
    // What lies over the canvas belongs to the state being left, so friskets, annotations and
    // layers go before the file is read over the picture. The list is set up again after disposal
    // so that it can be used as an empty one.
    if (!list_is_empty(&p->frisket_list)) {
        dispose_frisket_list(&p->frisket_list);
        list_init(&p->frisket_list);
    }
    dispose_annotation_list(p);
    dispose_layers(p);
    p->mask_rendered = p->mask_changed = 0;
    p->item_masking_on = 0;
    p->selection_floating = 0;
    p->node.selected = 0;
    return load_picture(&spec, true, false, false, false) != nullptr;
}

}  // namespace

document_commands_state& document_commands() { return state; }
void reset_document_commands() { state = document_commands_state{}; }

picture* load_picture(FSSpec* spec, bool into_current, bool native_only, bool allow_pyramid, bool ask_only) {
    // Raised for the whole load; the object below lowers it again on every way out, the early
    // returns included.
    state.loading = 1;
    struct done_loading {
        ~done_loading() { state.loading = 0; }
    } done;
    FSSpec chosen{};
    if (!spec || ask_only) {
        if (!ask_for_picture(&chosen, native_only, allow_pyramid, ask_only)) return nullptr;
        if (ask_only) {
            if (spec) *spec = chosen;
            // Only a sign that a file was chosen, which is then in *spec. It is not a picture and
            // must not be dereferenced.
            return reinterpret_cast<picture*>(1);
        }
    } else {
        chosen = concrete(*spec);
    }
    if (!into_current && !native_only) {
        // A file that already has a window is brought to the front, not read a second time, and
        // null tells the caller to open no window.
        if (picture* open = open_document_of(chosen)) {
            if (open != current_picture) bring_document_to_front(open);
            return nullptr;
        }
    }
    // Movies open as frame stacks with windows of their own.
    if (!into_current && !native_only && open_movie_file(chosen)) return nullptr;
    picture* p = nullptr;
    int16_t kind = 0;
    if (!open_file_by_type(chosen, into_current, true, &p, &kind)) return nullptr;
    if (spec) *spec = chosen;
    p->colour_value = new_picture_colour_value();
    int16_t left = shared_file_reader().sticky_error;
    // A read error is told as the open dispatcher's; a file that ended early as damaged.
    if (left != 0 && left != eofErr) message_alert(19);
    else if (picture_read_short()) message_alert(damaged_file_message(kind));
    if (!into_current) {
        p->has_file = 1;
        // Its paper, for what a command adds or clears: that of a new picture.
        p->paper_colour = p->colour_value & 0xFFFFFF;
    } else {
        // The pixels are now those of the file, so the picture counts as unchanged, and undo
        // records made against the old pixels are dropped before they can be applied to the new
        // ones.
        p->modified = 0;
        free_picture_undo_records(p);
        build_clone_source_menu();
        refresh_floater_controls(1);
        invalidate_document(p);
        adjust_menus();
    }
    return p;
}

bool open_picture(const FSSpec& spec, int16_t) {
    // A copy, because load_picture writes the concrete spec back through its pointer.
    FSSpec s = spec;
    // The result is false as well when the file was already open or turned out to be a movie, as
    // load_picture returns null for both.
    picture* p = load_picture(&s, false, false, true, false);
    if (!p) return false;
    if (!open_document_window(p)) return false;
    refresh_floater_controls(1);
    return true;
}

void clone_document(uint16_t flags, const FSSpec* spec) {
    picture* from = current_picture;
    if (!from || !from->window) return;
    if (flags & clone_from_file) {
        if (!spec) return;
        // Done before the other file is opened, while the picture at hand is still the source.
        become_clone_source(from);
        if (open_picture(*spec) && current_picture) {
            record_clone_open(current_picture->node.name);
            prepare_document_for_method();
        }
        return;
    }
    Str255 name;
    clone_name(from, name);
    become_clone_source(from);
    document_file_record file{};
    // The volume number is signed and goes through int32_t, so a negative one keeps its sign bits:
    // -1 becomes 0xFFFFFFFF.
    file.volume = uint32_t(int32_t(from->file_volume));
    file.directory = uint32_t(from->file_directory);
    std::memcpy(file.name, name, size_t(name[0]) + 1);
    picture* to = new_document_picture(from->height, from->width, &file);
    if (!to) {
        message_alert(73);
        return;
    }
    // The clone takes the source's folder, resolution, zoom and colours but its own name and pixel
    // type. The rectangle and bounds are set from its size before anything is drawn into it.
    to->file_volume = from->file_volume;
    to->file_directory = from->file_directory;
    std::memcpy(to->file_name, name, size_t(std::min<uint8_t>(name[0], 63)) + 1);
    to->uncoded_rows = from->uncoded_rows;
    to->colours = from->colours;
    to->resolution = from->resolution;
    to->resolution_unit = from->resolution_unit;
    to->zoom = from->zoom;
    to->picture_kind = from->picture_kind;
    to->colour_value = from->colour_value;
    to->paper_colour = from->paper_colour;
    to->pixel_type = 7;
    to->whole_rect = Rect{0, 0, to->height, to->width};
    to->node.bounds = to->whole_rect;
    if (!composite_into(from, to)) {
        message_alert(11);
        // The clone has no window yet, so its record is freed directly here.
        free_picture_record(to);
        return;
    }
    if (!open_document_window(to)) return;
    clear_mask_and_display_flags(to);
    if (!list_is_empty(&to->frisket_list)) {
        dispose_frisket_list(&to->frisket_list);
        list_init(&to->frisket_list);
    }
    to->colour_value = from->colour_value;
    record_clone();
    prepare_document_for_method();
}

void open_command() {
    picture* p = load_picture(nullptr, false, false, true, false);
    if (!p) return;
    // Taken before the window is opened, so the recorded path is that of the file as it was read.
    FSSpec opened = spec_of(p);
    if (!open_document_window(p)) return;
    Str255 path;
    if (file_spec_to_colon_path(opened, path)) record_open(path);
    refresh_floater_controls(1);
    prepare_document_for_method();
}

void close_command() {
    // A close that did not go through returns false and is not recorded.
    if (close_document_window()) record_close();
}

void clone_command() { clone_document(0, nullptr); }

void revert_command() {
    if (revert_current(true)) record_revert();
}

bool revert_available(const picture* p) {
    // With no change since the last load there is nothing to go back from.
    if (!p || !p->modified) return false;
    // A movie's frame can be read again once it is stored (not the frame past the end).
    if (const frame_stack* s = frame_stack_of(p))
        return frame_stack_is_current() && s->current >= 0 && uint32_t(s->current) < s->header.frame_count;
    return p->has_file;
}

void record_open(const unsigned char* path) {
    Str255 colons;
    // The separators are changed in place, so this works on a copy and leaves the caller's path as
    // it was.
    std::memcpy(colons, path, size_t(path[0]) + 1);
    backslashes_to_colons(colons);
    record_command_pstring(id_open, colons);
}
void record_clone_open(const unsigned char* name) { record_command_pstring(id_clone_open, name); }
void record_close() {
    ++document_setup().closes_recorded;
    record_command(id_close);
}
void record_clone() { record_command(id_clone); }
void record_revert() { record_command(id_revert); }

// Returns true whether or not anything was reverted, so a script goes on when the document has no
// changes or its file cannot be read. Only a revert that was done is recorded again.
bool play_revert() {
    picture* p = current_picture;
    if (!revert_available(p)) return true;
    if (revert_current(false)) record_revert();
    return true;
}
