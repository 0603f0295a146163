/*
 * Turns the choice of a library pattern or nozzle into the picture the program paints with, and
 * records, prints and replays such choices as script commands. Both kinds run through the same
 * functions, with a table row supplying the ids, names and dialogs that differ. A choice goes from
 * select_by_name through make_current, which reads the item from the open store, scales it and
 * installs it, and then to record_change. The file-wide state keeps the chosen name, address and
 * scale, so a later change of scale reads the stored original again instead of resampling a scaled
 * copy. A library must be open before an item can be read.
 */
#include "materials/library_files.h"
#include "materials/material_libraries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brush/stores/clone_source.h"
#include "colour/fill_kernels.h"
#include "document/files/file_type_table.h"
#include "materials/library_items.h"
#include "materials/library_openers.h"
#include "materials/paper_library.h"
#include "network/ring_items.h"
#include "network/ring_state.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/resample.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/name_dialog.h"
#include "ui/text_files.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

// The library pattern is held here, but the library nozzle lives in the image hose's state, so
// releasing or resetting has to deal with both places.
material_libraries_state state;

// 1.0 in 16.16 fixed point, the unit of scales and offset fractions here; 0x18000 is 1.5.
constexpr Fixed kOne = 0x10000;
constexpr int16_t kNamesList = 3;
constexpr int kPlainNumber = 3;
constexpr int16_t kNozzleSlider = 22, kPatternSlider = 54, kPatternOffsetSlider = 55;
constexpr int16_t kPatternPreview = 23, kFillSourceRect = 12, kFillSourceGroup = 13, kWrapGroup = 33;
constexpr int16_t kPatternHeightText = 40, kPatternWidthText = 41, kPatternNameText = 42;
constexpr int16_t kNozzleNameText = 51, kNozzleItemsText = 73, kUseBrushGridBox = 8, kAddToMaskBox = 9;
constexpr int16_t kTooLongAlert = 335;

// What differs between the two libraries.
struct library_row {
    material_kind kind;
    body_kind body;
    // The record number that write_change emits. It must equal the number under which the kind's
    // change command registers itself at the end of the file, or playback would not reach that
    // command.
    uint16_t change_id;
    const char* change_keyword;
    // The setting number used for parsing and recording the scale; the kind's scale command
    // registers under the same number.
    uint16_t scale_setting;
    const char* scale_keyword;
    int16_t script_name, file_name;  // entries of string list 3
    bool extension;                  // the file form gains the kind's extension
    OSType file_type;
    // An entry of string list 1, shown by the open dialog in choose_library.
    int16_t prompt;
    int16_t drawer;
    int16_t add_dialog, exists_alert;
    int16_t library_label, item_label, scale_label;
};
// row_of uses the kind's numeric value as the index, so each row's position has to equal the value
// of its kind.
const library_row rows[] = {
    {material_kind::pattern, body_kind::pattern, 163, "pattern_change", 76, "pattern_scale_slider", 39, 40, true,
     four_cc("PATL"), 487, kPatternDrawer, 126, 134, 340, 341, 342},
    {material_kind::nozzle, body_kind::nozzle, 162, "nozzle_change", 75, "nozzle_scale_slider", 41, 42, false,
     four_cc("NOZL"), 488, kNozzleDrawer, 129, 131, 337, 338, 339},
};
const library_row& row_of(material_kind k) { return rows[int(k)]; }

// Returns a reference, so callers change the kept choice itself.
library_choice& choice_of(material_kind k) { return k == material_kind::pattern ? state.patterns : state.nozzles; }
// Null while no library of that kind is open; callers test for it before reading.
library_store* store_of(material_kind k) {
    return k == material_kind::pattern ? library_openers().patterns : library_openers().nozzles;
}
bool open_store(material_kind k, ConstStr255Param name, int16_t volume) {
    return k == material_kind::pattern ? open_pattern_library(name, volume) : open_nozzle_library(name, volume);
}

void set_item_name(library_choice& c, ConstStr255Param name) {
    // The first byte is the length. A name of 80 characters is cut to its first 63, the limit of a
    // name in an item record.
    const size_t n = std::min<size_t>(name[0], 63);
    c.item_name[0] = uint8_t(n);
    std::memcpy(c.item_name + 1, name + 1, n);
}

// Gives the name a script carries for a library. Only the default library is renamed: its file
// name, with or without the kind's extension, becomes its script name, and other names pass
// through unchanged.
void script_name_of(material_kind k, ConstStr255Param name, Str255 out) {
    const library_row& r = row_of(k);
    copy_library_name(out, name);
    Str255 file, script;
    GetIndString(file, kNamesList, r.file_name);
    GetIndString(script, kNamesList, r.script_name);
    // Without both default names there is nothing to compare or substitute, so the name already
    // copied to out stands.
    if (!file[0] || !script[0]) return;
    bool match = same_library_name(file, name);
    // The default's file form prints with its extension and reads back as the script name.
    Str255 printed;
    copy_library_name(printed, file);
    if (!match && r.extension && add_file_extension(printed, r.file_type, false)) match = same_library_name(printed, name);
    if (match) copy_library_name(out, script);
}
// The reverse of script_name_of: the default's script name becomes its file name, and any pattern
// library name then gains the extension. Nozzle library names stay bare.
void file_name_of(material_kind k, ConstStr255Param name, Str255 out) {
    const library_row& r = row_of(k);
    copy_library_name(out, name);
    Str255 file, script;
    GetIndString(file, kNamesList, r.file_name);
    GetIndString(script, kNamesList, r.script_name);
    if (file[0] && script[0] && same_library_name(script, name)) copy_library_name(out, file);
    if (r.extension) add_file_extension(out, r.file_type, false);
}

// Whether the named library (script form) is the open store: its file form, or the default's
// bare file name.
bool is_current_library(material_kind k, ConstStr255Param script_name) {
    library_store* s = store_of(k);
    if (!s) return false;
    Str255 file, bare;
    file_name_of(k, script_name, file);
    // The bare form starts as the given name, so any library that is open under a name without the
    // extension matches too. Only the default's script name is then swapped for its file name.
    copy_library_name(bare, script_name);
    Str255 default_script, default_file;
    GetIndString(default_script, kNamesList, row_of(k).script_name);
    GetIndString(default_file, kNamesList, row_of(k).file_name);
    if (default_script[0] && same_library_name(default_script, script_name)) copy_library_name(bare, default_file);
    return same_library_name(s->name, file) || same_library_name(s->name, bare);
}

// The default library's bare file name when the script names the default; false otherwise.
bool default_bare_name(material_kind k, ConstStr255Param script_name, Str255 out) {
    Str255 default_script;
    GetIndString(default_script, kNamesList, row_of(k).script_name);
    // Written before the test below, so out means something only when the function returns true.
    GetIndString(out, kNamesList, row_of(k).file_name);
    return default_script[0] && out[0] && same_library_name(default_script, script_name);
}

bool open_named_library(material_kind k, ConstStr255Param script_name, int16_t volume) {
    Str255 file;
    file_name_of(k, script_name, file);
    // The name may come straight from a script, so it has to pass as a plain file name before
    // anything is opened with it.
    if (!plain_library_file_name(file)) return false;
    if (open_store(k, file, volume)) return true;
    Str255 bare;
    // The second try is for the default library alone, whose file may lack the extension; another
    // library that does not open under its file form fails here.
    return default_bare_name(k, script_name, bare) && open_store(k, bare, volume);
}

int16_t library_volume(material_kind k) {
    library_store* s = store_of(k);
    // With no library open, names are looked for on the home volume.
    return s ? s->volume : int16_t(kHomeVRefNum);
}


// Writes one change record through two callbacks, so that the live recorder and a script session
// share a single layout: header, library name, item name. change_command reads the names back in
// that order.
template <typename Header, typename Put>
void write_change(material_kind k, ConstStr255Param library, ConstStr255Param item, Header header, Put put) {
    Str255 script_name;
    script_name_of(k, library, script_name);
    // The length counts the script form of the library name, since that is the form written below.
    // Measuring the name passed in would give a wrong length whenever the default library is
    // renamed.
    header(row_of(k).change_id, uint32_t(8 + padded_pstring_size(script_name) + padded_pstring_size(item)));
    put_padded_name(script_name, put);
    put_padded_name(item, put);
}

constexpr int16_t kSlowItemAlert = 211;
// Added to the body's size for the slow-send question: a body of 1,000 elements counts as 1,000 *
// 4 + 200 = 4,200.
constexpr uint32_t kBodyOverhead = 200;

// Whether a ring peer lacks the item; outside a ring session none does.
bool ring_peer_lacks(material_kind k, ConstStr255Param library, ConstStr255Param item) {
    return ring_request_item(k == material_kind::pattern ? ring_item_pattern : ring_item_nozzle, library, item, nullptr);
}

// ---- Scaling -------------------------------------------------------------------------------

struct row_copy {
    picture* p;
    // The next row to copy. Each callback moves it on by one, so rows go from top to bottom and
    // every resampling needs fresh cursors that start at 0.
    int16_t y;
};
void read_source(void* context, uint32_t* row) {
    auto* c = static_cast<row_copy*>(context);
    read_tile_row(&c->p->canvas, c->y++, 0, c->p->width, row);
}
uint16_t write_dest(void* context, const uint32_t* row) {
    auto* c = static_cast<row_copy*>(context);
    write_tile_row(&c->p->canvas, c->y++, 0, c->p->width, row);
    return 0;
}

// Rounds to the nearest whole pixel by adding half before the shift: 101 at 0.5 is 50.5 and gives
// 51. The product is formed in 64 bits so that a large side times a large scale does not overflow.
int32_t scaled(int32_t side, Fixed scale) { return int32_t((int64_t(side) * scale + 0x8000) >> 16); }

// Carries over the properties that resampling pixels does not. wrap_offset is left out on purpose
// of this list because it is a length, which scale_library_item has to scale.
void copy_item_fields(picture* from, picture* to) {
    copy_library_name(to->node.name, from->node.name);
    if (from->node.note) {
        allocate_note_text(&to->node);
        // A note is a fixed 256 bytes. When its allocation fails the copy simply goes without one.
        if (to->node.note) std::memcpy(to->node.note, from->node.note, 256);
    }
    to->item_masking_on = from->item_masking_on;
    to->item_masking_sense = from->item_masking_sense;
    to->opacity = from->opacity;
    to->composite_method = from->composite_method;
    to->feather_applied = from->feather_applied;
    to->mask_border_min = from->mask_border_min;
    to->wrap = from->wrap;
    to->wrap_mode = from->wrap_mode;
}

// The library pattern's offset fraction from its wrap mode and offset.
void take_offset_fraction(picture* p) {
    // Mode 2 measures the offset against the width and mode 3 against the height; any other mode
    // gives a fraction of 0. An offset of 50 on a width of 200 gives 0x4000, a quarter.
    const int32_t side = p->wrap_mode == 2 ? p->width : p->wrap_mode == 3 ? p->height : 0;
    state.pattern_offset_fraction = side > 0 ? Fixed((int64_t(p->wrap_offset) << 16) / side) : 0;
}

void release_library_pattern() {
    picture* p = state.library_pattern;
    // The pointer is cleared first, so the state no longer refers to the picture whichever way the
    // function leaves.
    state.library_pattern = nullptr;
    // A picture shown in a window is still in use there and is not freed.
    if (!p || p->window) return;
    // The clone source has to let go of the picture before it is freed, or it would keep a pointer
    // to released memory.
    if (clone_state().clone_source == p) forget_clone_source(p);
    free_picture_record(p);
}

void release_library_nozzle() {
    image_hose_state& hose = image_hose();
    picture* p = hose.library_nozzle;
    hose.library_nozzle = nullptr;
    // Cleared only when it is the library's own picture; a nozzle that came from elsewhere stays
    // current.
    if (hose.current_nozzle == p) hose.current_nozzle = nullptr;
    if (p && !p->window) free_picture_record(p);
}

// Reads the item and applies the kept scale. The caller owns the picture returned; null covers a
// closed library, an unknown name, an item that is not a single picture and a failed scaling.
picture* read_scaled_item(material_kind k, ConstStr255Param name, attr_address address) {
    library_store* store = store_of(k);
    if (!store) return nullptr;
    // A given address wins over the name; kNoAddress asks for a search by name.
    if (address.block < 0) address = find_library_item_address(store, name);
    if (address.block < 0) return nullptr;
    cruiser* node = read_library_item(store, true, address, 1, true);
    if (!node) return nullptr;
    // The record may hold something other than a picture, such as a group, which cannot serve as a
    // pattern or nozzle and is disposed of whole.
    if (node->type != cruiser_picture) {
        dispose_cruiser(node);
        return nullptr;
    }
    picture* p = as_picture(node);
    const Fixed scale = choice_of(k).scale;
    if (scale == kOne) return p;
    picture* copy = scale_library_item(k, p, scale);
    // The full-size original goes even when scaling failed, since nothing else refers to it and
    // the null copy is what the caller sees.
    free_picture_record(p);
    return copy;
}

// Takes ownership of p and makes it both the library pattern and the clone source at its top left
// corner.
void make_pattern_current(picture* p) {
    // The old pattern goes first, which also drops it as clone source, before p takes its place.
    release_library_pattern();
    state.library_pattern = p;
    p->wrap = 1;
    // A stored mode outside 1 to 3 falls back to 1, the mode without an offset.
    if (p->wrap_mode < 1 || p->wrap_mode > 3) p->wrap_mode = 1;
    clone_source_state& clone = clone_state();
    // Some other picture without a window may still be the clone source; it is let go before p
    // replaces it.
    if (clone.clone_source && clone.clone_source != p && !clone.clone_source->window)
        forget_clone_source(clone.clone_source);
    set_clone_source_point(p, 0, 0);
    clone.clone_offset_h = clone.clone_offset_v = 0;
    // Comes after the mode has been put in range, because the mode decides which side the fraction
    // is measured against.
    take_offset_fraction(p);
}

// Takes ownership of p: it is kept as the library nozzle on success and freed on failure. The
// earlier library nozzle has been released by then in both cases.
bool make_nozzle_picture_current(picture* p) {
    release_library_nozzle();
    image_hose_state& hose = image_hose();
    if (!make_nozzle_current(p)) {
        free_picture_record(p);
        return false;
    }
    hose.library_nozzle = p;
    // The options come from the last item read, not from p, so no other item may be read between p
    // and this call.
    const library_item_nozzle_options options = last_read_nozzle_options();
    hose.use_brush_grid = options.use_brush_grid;
    hose.add_to_mask = options.add_to_mask;
    // Kept so that add_nozzle_to_library can bring the library nozzle back as it was after another
    // nozzle has been current.
    state.saved_nozzle = hose.description;
    state.saved_use_brush_grid = options.use_brush_grid;
    state.saved_add_to_mask = options.add_to_mask;
    // A new nozzle starts its sequences from the beginning.
    for (int16_t& c : hose.sequence_counters) c = 0;
    refresh_text_object(kNozzleNameText, true);
    refresh_text_object(kNozzleItemsText, true);
    set_check_box(kUseBrushGridBox, hose.use_brush_grid ? 1 : 0, true);
    set_check_box(kAddToMaskBox, hose.add_to_mask ? 1 : 0, true);
    refresh_slider(kNozzleSlider, true);
    return true;
}

bool make_current(material_kind k, ConstStr255Param name, attr_address address) {
    // From here the picture belongs to the function that installs it, so it is not freed in this
    // one.
    picture* p = read_scaled_item(k, name, address);
    if (p) {
        if (k == material_kind::pattern) make_pattern_current(p);
        else if (!make_nozzle_picture_current(p)) p = nullptr;
    }
    // Runs after a failure too, since a nozzle that failed has already cost the hose its earlier
    // library nozzle.
    adjust_menus();
    return p != nullptr;
}

// Declared ahead because the two functions call each other: record_change selects the previous
// item again when a send is declined, with suppress set so that the inner call records nothing.
bool select_by_name(material_kind k, ConstStr255Param name);

// Records a choice. When a ring peer lacks the item, its body is written first, so that the item
// is there by the time the change record is played.
void record_change(material_kind k, ConstStr255Param library, ConstStr255Param item,
                   ConstStr255Param previous = nullptr) {
    Str255 script_name;
    script_name_of(k, library, script_name);
    if (ring_peer_lacks(k, script_name, item)) {
        library_store* store = store_of(k);
        // Read anew instead of taking the current picture, at the scale kept in the choice;
        // select_by_name has just set that to 1.0. The copy is freed as soon as the body is made.
        picture* p = store ? read_scaled_item(k, item, kNoAddress) : nullptr;
        item_body body;
        const bool made = p && make_item_body(row_of(k).body, p, &body);
        if (p) free_picture_record(p);
        // With no body to send, the change is not recorded either, as the peer could not follow
        // it.
        if (!made) return;
        // A slow send asks first; declined, the previous item comes back and nothing is recorded.
        if (previous && ring_send_declined(kSlowItemAlert, uint32_t(body.size() * 4 + kBodyOverhead))) {
            library_choice& c = choice_of(k);
            // Keeps the restored choice from being recorded, and so from asking the same question
            // again.
            c.suppress = true;
            select_by_name(k, previous);
            c.suppress = false;
            // The drawer's front shows the previous item chosen again.
            refresh_radio_group(k == material_kind::pattern ? kPatternSlotGroup : kNozzleSlotGroup, true);
            return;
        }
        write_body_record(nullptr, row_of(k).body, script_name, item, body);
    }
    // These callbacks go to the live recorder; write_pattern_change and write_nozzle_change pass
    // ones that fill a session instead.
    write_change(k, library, item, [](uint16_t id, uint32_t length) { record_header(id, 0, length); },
                 [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
}

// The full path of a choice: remember the name, reset the scale, install the picture, refresh the
// controls and record the change. Returns whether the item became current.
bool select_by_name(material_kind k, ConstStr255Param name) {
    library_choice& c = choice_of(k);
    Str255 previous;
    // Copied before set_item_name overwrites the kept name; record_change needs it to go back when
    // a send is declined.
    copy_library_name(previous, c.item_name);
    set_item_name(c, name);
    // The old address belongs to the old item. Left in place, a later rescale would read that one,
    // since an address wins over a name.
    c.item = kNoAddress;
    // A new item starts at full size, whatever scale the last one had.
    c.scale = kOne;
    const bool made = make_current(k, name, kNoAddress);
    if (made && k == material_kind::pattern) {
        // Choosing a pattern also makes it the fill source; a nozzle has no such side effect.
        fill_settings().fill_source = fill_with_pattern;
        // The pattern page and the paint bucket's source follow the new pattern.
        refresh_rect_program_object(kPatternPreview, true);
        for (int16_t n : {kPatternHeightText, kPatternWidthText, kPatternNameText}) refresh_text_object(n, true);
        refresh_slider(kPatternSlider, true);
        refresh_slider(kPatternOffsetSlider, true);
        refresh_rect_program_object(kFillSourceRect, true);
        refresh_radio_group(kFillSourceGroup, true);
        refresh_radio_group(kWrapGroup, true);
    }
    // An empty previous name is passed as null, so that with nothing to go back to the slow-send
    // question is not asked.
    if (made && !c.suppress)
        if (library_store* s = store_of(k)) record_change(k, s->name, name, previous[0] ? previous : nullptr);
    return made;
}

// Settles which file the library name means, then hands the body on to be stored. With check_only
// the body may be null and the call just asks whether the item is there, which change_command uses
// to look for missing items.
bool store_body(material_kind k, bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param item,
                const item_body* body) {
    Str255 file;
    file_name_of(k, library, file);
    // Refuses names that are not plain file names before the file system is asked about them.
    if (!plain_library_file_name(file)) return false;
    library_store* current = store_of(k);
    FSSpec spec{};
    Str255 bare;
    // The open store goes by its own name, which may differ from the form worked out above by the
    // extension. The volume has to match as well, since the ring folder can hold a library of the
    // same name.
    if (current && current->volume == volume && is_current_library(k, library))
        copy_library_name(file, current->name);
    else if (FSMakeFSSpec(volume, 0, file, &spec) != noErr && default_bare_name(k, library, bare) &&
             FSMakeFSSpec(volume, 0, bare, &spec) == noErr)
        copy_library_name(file, bare);  // the default library keeps its bare name, as one sent through the ring
    bool shown = false;
    const bool stored = store_item_body(row_of(k).body, check_only, file, volume, current, item, body, &shown);
    // The drawer is opened only when the storing call reports through shown that it is needed.
    if (shown) open_drawer(row_of(k).drawer);
    return stored;
}

void choose_library(material_kind k) {
    const library_row& r = row_of(k);
    text_files_state& files = text_files();
    // The dialog reads its filter from shared state: one type, then a zero. It is cleared again
    // after the dialog, also on a cancel, so that it does not carry over to the next file dialog.
    files.types[0] = r.file_type;
    files.types[1] = 0;
    files.creator = 0;
    // Starts the dialog at the place of the last pick; 0 means nothing has been picked yet.
    if (state.library_folder) SetVol(nullptr, state.library_folder);
    Str255 prompt;
    GetIndString(prompt, 1, r.prompt);
    file_reply reply;
    const bool chosen = ask_open_file(prompt, &reply);
    files.types[0] = 0;
    if (!chosen) return;
    state.library_folder = reply.volume;
    const library_kind* kind = library_kind_for_file_type(r.file_type);
    if (kind && !check_library_file_type(reply.name, reply.volume, kind->kind)) return;
    if (!open_store(k, reply.name, reply.volume)) return;
    // An address is valid only within its own store, so it is dropped and the item is next looked
    // up by name in the new one.
    choice_of(k).item = kNoAddress;
    open_drawer(r.drawer);
}

// ---- Commands ------------------------------------------------------------------------------

bool change_command(material_kind k, int16_t op, script_session* s, void* arg) {
    const library_row& r = row_of(k);
    switch (op) {
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Str255 library, item;
        // Both names are required and nothing may follow them; otherwise the line is refused and
        // no record is written.
        if (!read_string_arg(cursor, library) || !read_string_arg(cursor, item) || !expect_end_of_line(cursor))
            return false;
        write_change(k, library, item, [s](uint16_t id, uint32_t length) { emit_header(s, id, 0, length); },
                     [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
        return true;
    }
    case op_print: {
        Str255 library, item, file;
        // The session readers return nonzero when the data cannot be read, so either name failing
        // ends the command.
        if (session_get_pstring(s, library) || session_get_pstring(s, item)) return false;
        // Text shows the file form, while the record holds the script form; script_name_of turns
        // it back when the text is parsed.
        file_name_of(k, library, file);
        char a[256], b[256], line[640];
        library_name_text(file, a);
        library_name_text(item, b);
        std::snprintf(line, sizeof line, "%s \"%s\" \"%s\"\n", r.change_keyword, a, b);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        Str255 library, item;
        if (session_get_pstring(s, library) || session_get_pstring(s, item)) return false;
        Str255 file;
        file_name_of(k, library, file);
        if (!plain_library_file_name(file)) {
            // Playback stops here, because later strokes would otherwise paint with the wrong
            // material.
            set_user_abort(1);
            return false;
        }
        // From the ring, an item missing here is taken from the ring folder's library of that
        // name when that one holds it.
        const int16_t ring_folder = ring_folder_volume();
        // The tests run from cheap to costly: playing from the ring, a ring folder set, the item
        // absent from the usual volume, and last the item present in the ring folder. Both checks
        // pass a null body and store nothing.
        const bool from_ring_folder = ring().net_recording_blocked && ring_folder != 0 &&
                                      !store_body(k, true, library, library_volume(k), item, nullptr) &&
                                      store_body(k, true, library, ring_folder, item, nullptr);
        const int16_t volume = from_ring_folder ? ring_folder : library_volume(k);
        // The library is opened again when its name or its volume differs, so a library of the
        // same name in the ring folder is not mistaken for the open one.
        if (!is_current_library(k, library) || library_volume(k) != volume) {
            if (!open_named_library(k, library, volume)) {
                set_user_abort(1);
                return false;
            }
            choice_of(k).item = kNoAddress;
            open_drawer(r.drawer);
        }
        library_choice& c = choice_of(k);
        const bool same = same_library_name(c.item_name, item);
        if (!same) select_by_name(k, item);
        const playback_record* p = handler_playback(arg);
        if (p && p->map && p->mapping.scale_x > 0 && p->mapping.scale_x != kOne) {
            // A script played at another size scales the material with the strokes.
            c.scale = p->mapping.scale_x;
            refresh_slider(k == material_kind::pattern ? kPatternSlider : kNozzleSlider, true);
            // Calls make_current directly, since select_by_name would set the scale back to 1.0
            // and record another change.
            make_current(k, c.item_name, kNoAddress);
        }
        return true;
    }
    case op_describe:
        // The labels stand in the order in which the record holds the names.
        for (int16_t label : {r.library_label, r.item_label}) {
            // Taken before the string is read, as reading moves the session past it.
            const uint32_t at = session_get_address(s);
            Str255 name;
            if (session_get_pstring(s, name)) return false;
            if (!describe_param_string(label, at, padded_pstring_size(name))) return false;
        }
        return true;
    default:
        return true;
    }
}

bool scale_command(material_kind k, int16_t op, script_session* s, void* arg) {
    const library_row& r = row_of(k);
    switch (op) {
    case op_parse:
        return read_slider_param(s, handler_cursor(arg), r.scale_setting, kPlainNumber);
    case op_print:
    case op_play: {
        uint32_t raw = 0;
        // Printing and playing read the same four bytes; only what follows differs.
        if (session_get_bytes(s, &raw, 4, bo_long)) return false;
        Fixed v = Fixed(raw);
        if (op == op_print) {
            write_slider_text_line(r.scale_keyword, v, kPlainNumber);
            return true;
        }
        const playback_record* p = handler_playback(arg);
        // The product of two 16.16 numbers is shifted back by 16: 1.5 under a map scale of 2.0
        // plays as 3.0, while 3.0 becomes 6.0 and is held to 4.0 below.
        if (p && p->map && p->mapping.scale_x > 0) v = Fixed((int64_t(v) * p->mapping.scale_x) >> 16);
        // Played values keep to the slider's range.
        v = std::clamp<Fixed>(v, kOne / 4, 4 * kOne);
        choice_of(k).scale = v;
        // Installs the item at the new scale and also records the setting.
        rescale_library_item(k);
        refresh_slider(k == material_kind::pattern ? kPatternSlider : kNozzleSlider, true);
        return true;
    }
    case op_describe:
        if (!describe_param_fixed_range(r.scale_label, session_get_address(s), 0, kOne / 4, 4 * kOne)) return false;
        // Steps over the four value bytes without storing them, so that the session stands at the
        // end of the record.
        return session_get_bytes(s, nullptr, 4, bo_long) == 0;
    default:
        return true;
    }
}

// The body commands take plain function pointers without a kind, so each kind needs its own pair
// of these.
void pattern_file(ConstStr255Param n, Str255 out) { file_name_of(material_kind::pattern, n, out); }
void pattern_script(ConstStr255Param n, Str255 out) { script_name_of(material_kind::pattern, n, out); }
void nozzle_file(ConstStr255Param n, Str255 out) { file_name_of(material_kind::nozzle, n, out); }
void nozzle_script(ConstStr255Param n, Str255 out) { script_name_of(material_kind::nozzle, n, out); }

bool body_command(material_kind k, int16_t op, script_session* s, script_record_header* h, void* arg) {
    const bool pattern = k == material_kind::pattern;
    const body_kind b = row_of(k).body;
    switch (op) {
    case op_parse:
        return parse_body_command(s, arg, b, pattern ? &pattern_script : &nozzle_script);
    case op_print:
        return print_body_command(s, h, b, pattern ? &pattern_file : &nozzle_file);
    case op_play: {
        Str255 library, item;
        item_body body;
        if (!read_body_record(s, h, library, item, &body)) return false;
        // The body comes from the script's own data, so it is checked before anything is written
        // to a library.
        if (!body_is_sound(b, body)) {
            text_alert("The library item carried by the script is damaged and was not stored.");
            return false;
        }
        return store_body(k, false, library, library_volume(k), item, &body);
    }
    case op_describe:
        return describe_body_command(s);
    default:
        return true;
    }
}

// ---- Adding and opening ------------------------------------------------------------------

bool ask_item_name(material_kind k, ConstStr255Param initial, Str255 name) {
    Str255 start;
    copy_library_name(start, initial);
    // The suggestion is cut to the same 31 characters that a typed name may have, so accepting it
    // as offered never raises the length alert.
    if (start[0] > 31) start[0] = 31;
    if (k == material_kind::pattern) {
        Str255 note;
        GetIndString(note, 1, 525);
        ParamText(note, nullptr, nullptr, nullptr);
    }
    for (;;) {
        if (!ask_short_name(row_of(k).add_dialog, start, name)) return false;
        if (name[0] > 31) {
            message_alert(kTooLongAlert);
            // A name that is too long asks again; a cancelled dialog or a declined replacement
            // ends the whole addition.
            continue;
        }
        library_store* s = store_of(k);
        // The warning appears only for a name already in the library, and answer 2 gives up.
        if (s && find_library_item_address(s, name).block >= 0 &&
            caution_alert_centered(row_of(k).exists_alert) == 2)
            return false;
        return true;
    }
}

void show_added(material_kind k, ConstStr255Param name) {
    open_drawer(row_of(k).drawer);
    library_store* s = store_of(k);
    // Opening the drawer can change the state of the library, so the item is looked up afresh and
    // a message tells when it is not there.
    if (!s || find_library_item_address(s, name).block < 0) message_alert(299);
}

// Copies the chosen item, at its current scale, into a new document picture. The item read here is
// a separate copy that is freed on every path, so the current pattern or nozzle is not touched.
void open_as_document(material_kind k) {
    library_choice& c = choice_of(k);
    if (!store_of(k) || !c.item_name[0]) return;
    picture* item = read_scaled_item(k, c.item_name, c.item);
    if (!item) return;
    document_file_record file{};
    copy_library_name(file.name, c.item_name);
    int16_t volume = 0;
    int32_t directory = 0;
    // When the default folder cannot be had, the file record keeps its zero volume and directory.
    if (HGetVol(nullptr, &volume, &directory) == noErr) {
        file.volume = uint32_t(int32_t(volume));
        file.directory = uint32_t(directory);
    }
    picture* doc = new_document_picture(item->height, item->width, &file);
    if (!doc) {
        free_picture_record(item);
        message_alert(249);
        return;
    }
    std::vector<uint32_t> row(size_t(item->width));
    for (int16_t y = 0; y < item->height; ++y) {
        read_tile_row(&item->canvas, y, 0, item->width, row.data());
        // Keeps the low 24 bits and clears the top byte: 0xFF123456 becomes 0x00123456.
        for (uint32_t& px : row) px &= 0x00FFFFFFu;
        write_tile_row(&doc->canvas, y, 0, item->width, row.data());
    }
    doc->item_masking_on = doc->item_masking_sense = 0;
    doc->mask_view = 0;
    if (k == material_kind::pattern) {
        doc->wrap = 1;
        doc->wrap_mode = item->wrap_mode;
        doc->wrap_offset = item->wrap_offset;
    } else if (item->node.note) {
        allocate_note_text(&doc->node);
        // The nozzle's note carries its grid description, which the document needs if it is to
        // serve as a nozzle again.
        if (doc->node.note) std::memcpy(doc->node.note, item->node.note, 256);
    }
    free_picture_record(item);
    if (!open_document_window(doc)) return;
    if (k == material_kind::pattern) {
        set_clone_source_point(doc, 0, 0);
        // The document is the clone source now, so the offset fraction follows it instead of the
        // library pattern.
        take_offset_fraction(doc);
    }
    adjust_menus();
}

}  // namespace

material_libraries_state& material_libraries() { return state; }

void reset_material_libraries() {
    // Both releases come before the state is replaced; afterwards the pointer to the pattern would
    // be lost and its memory with it.
    release_library_pattern();
    release_library_nozzle();
    state = material_libraries_state{};
}

library_store* current_pattern_library() { return library_openers().patterns; }
library_store* current_nozzle_library() { return library_openers().nozzles; }
picture* current_pattern() { return state.library_pattern; }

void pattern_library_script_name(ConstStr255Param name, Str255 out) { pattern_script(name, out); }
void pattern_library_file_name(ConstStr255Param name, Str255 out) { pattern_file(name, out); }
void nozzle_library_script_name(ConstStr255Param name, Str255 out) { nozzle_script(name, out); }
void nozzle_library_file_name(ConstStr255Param name, Str255 out) { nozzle_file(name, out); }

// Returns a new picture owned by the caller and leaves the source alone. Null for an empty source,
// a nozzle without a readable grid description, no memory or a failed resampling.
picture* scale_library_item(material_kind kind, picture* source, Fixed scale) {
    if (!source || source->height < 1 || source->width < 1) return nullptr;
    int32_t height = 0, width = 0;
    nozzle_description grid{};
    if (kind == material_kind::pattern) {
        // Each side is held to its own limits, so a very small scale still leaves one pixel.
        height = std::clamp(scaled(source->height, scale), 1, kMostScaledSide);
        width = std::clamp(scaled(source->width, scale), 1, kMostScaledSide);
    } else {
        if (!source->node.note || !parse_nozzle_description(source->node.note, source, &grid)) return nullptr;
        // A nozzle is scaled by its cell and not as a whole, so that each cell stays a whole
        // number of pixels. Four columns of 25 at 0.5 give cells of 13 and a width of 52, not 50.
        const int32_t item_width = std::max(1, scaled(grid.item_width, scale));
        const int32_t item_height = std::max(1, scaled(grid.item_height, scale));
        height = std::min(int32_t(grid.rows) * item_height, kMostScaledSide);
        width = std::min(int32_t(grid.columns) * item_width, kMostScaledSide);
    }
    picture* copy = new_picture(int16_t(height), int16_t(width));
    if (!copy) return nullptr;
    row_copy from{source, 0}, to{copy, 0};
    if (resample_image(1, source->height, uint16_t(source->width), int16_t(height), uint16_t(width), &read_source, &from,
                       &write_dest, &to, 0) != resample_done) {
        free_picture_record(copy);
        return nullptr;
    }
    copy_item_fields(source, copy);
    copy->node.bounds = Rect{0, 0, int16_t(height), int16_t(width)};
    if (kind == material_kind::pattern) {
        // The offset is a length in pixels and scales with the sides: 30 at 1.5 becomes 45.
        copy->wrap_offset = int16_t(scaled(source->wrap_offset, scale));
    } else {
        // The cell size is worked out again from the final size, because the cap on the sides may
        // have made the cells smaller than the scale asked for.
        grid.item_height = int16_t(std::max(1, height / std::max<int32_t>(1, grid.rows)));
        grid.item_width = int16_t(std::max(1, width / std::max<int32_t>(1, grid.columns)));
        allocate_note_text(&copy->node);
        // Replaces the note copied from the source, which still describes the grid at the old
        // size.
        if (copy->node.note) format_nozzle_description(grid, copy->node.note);
    }
    return copy;
}

void rescale_library_item(material_kind k) {
    library_choice& c = choice_of(k);
    if (c.item_name[0]) {
        // Saved because make_current works the fraction out again from the stored item, which
        // would undo an offset set since the item was chosen.
        const Fixed fraction = state.pattern_offset_fraction;
        make_current(k, c.item_name, c.item);
        if (k == material_kind::pattern && state.library_pattern) {
            // The offset keeps its fraction of the new size.
            picture* lp = state.library_pattern;
            const int32_t side = lp->wrap_mode == 2 ? lp->width : lp->wrap_mode == 3 ? lp->height : 0;
            state.pattern_offset_fraction = fraction;
            // The saved fraction is applied to the new side, rounded: a quarter of a width of 300
            // gives 75.
            lp->wrap_offset = int16_t((int64_t(side) * fraction + 0x8000) >> 16);
        }
    }
    // The scale is recorded even when no item is chosen.
    record_setting_long(row_of(k).scale_setting, uint32_t(c.scale));
}

// Installs the item without changing the kept name or recording anything, unlike
// select_pattern_by_name.
bool make_library_pattern_current(ConstStr255Param name, attr_address address) {
    return make_current(material_kind::pattern, name, address);
}
bool make_library_nozzle_current(ConstStr255Param name, attr_address address) {
    return make_current(material_kind::nozzle, name, address);
}
bool select_pattern_by_name(ConstStr255Param name) { return select_by_name(material_kind::pattern, name); }
bool select_nozzle_by_name(ConstStr255Param name) { return select_by_name(material_kind::nozzle, name); }

void record_pattern_change(ConstStr255Param library, ConstStr255Param item) {
    record_change(material_kind::pattern, library, item);
}
void record_nozzle_change(ConstStr255Param library, ConstStr255Param item) {
    record_change(material_kind::nozzle, library, item);
}

void write_pattern_change(script_session* s) {
    library_store* store = current_pattern_library();
    // Writes nothing without a session, an open library and a chosen item, so a caller need not
    // test for these first.
    if (!s || !store || !state.patterns.item_name[0]) return;
    write_change(material_kind::pattern, store->name, state.patterns.item_name,
                 [s](uint16_t id, uint32_t length) { emit_header(s, id, 0, length); },
                 [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
}
void write_nozzle_change(script_session* s) {
    library_store* store = current_nozzle_library();
    if (!s || !store || !state.nozzles.item_name[0]) return;
    write_change(material_kind::nozzle, store->name, state.nozzles.item_name,
                 [s](uint16_t id, uint32_t length) { emit_header(s, id, 0, length); },
                 [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
}

bool store_pattern_item_body(bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param item,
                             const item_body* body) {
    return store_body(material_kind::pattern, check_only, library, volume, item, body);
}
bool store_nozzle_item_body(bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param item,
                            const item_body* body) {
    return store_body(material_kind::nozzle, check_only, library, volume, item, body);
}

void set_pattern_offset_fraction(Fixed fraction) {
    // Kept even when there is no pattern or its mode takes no offset, so that a later change of
    // mode can apply it.
    state.pattern_offset_fraction = std::clamp<Fixed>(fraction, 0, kOne);
    picture* p = state.library_pattern;
    if (!p) return;
    const int32_t side = p->wrap_mode == 2 ? p->width : p->wrap_mode == 3 ? p->height : 0;
    if (side > 0) p->wrap_offset = int16_t((int64_t(side) * state.pattern_offset_fraction + 0x8000) >> 16);
}

void set_pattern_wrap_choice(int16_t choice) {
    picture* p = state.library_pattern;
    if (!p || choice < 0 || choice > 2) return;
    p->wrap = 1;
    // Choices 0 to 2 stand for modes 1 to 3.
    p->wrap_mode = int16_t(choice + 1);
    p->modified = 1;
    if (choice == 0) {
        // The mode without an offset also forgets the fraction, so going back to an offset mode
        // starts from 0.
        state.pattern_offset_fraction = 0;
        p->wrap_offset = 0;
    } else {
        // Applies the same fraction to the side the new mode uses: a quarter of a width of 200 is
        // 50, and of a height of 120 it is 30.
        set_pattern_offset_fraction(state.pattern_offset_fraction);
    }
}

void choose_pattern_library() { choose_library(material_kind::pattern); }
void choose_nozzle_library() { choose_library(material_kind::nozzle); }

bool can_add_pattern(const picture* document) {
    library_store* s = current_pattern_library();
    // The document has to be set to wrap, and the open library has to be writable.
    return document && document->wrap && s && !s->read_only;
}

void add_pattern_to_library() {
    picture* doc = current_picture;
    if (!can_add_pattern(doc)) return;
    Str255 name;
    if (!ask_item_name(material_kind::pattern, doc->node.name, name)) return;
    // A negative block means that the item was not stored, and then nothing is shown as added.
    if (write_library_item(current_pattern_library(), &doc->node, name, true, 0, 0, nullptr).block < 0) return;
    show_added(material_kind::pattern, name);
}

bool can_add_nozzle() {
    const image_hose_state& hose = image_hose();
    const library_store* s = current_nozzle_library();
    // The library's own nozzle is refused; only one that came from elsewhere can be added.
    return hose.current_nozzle && hose.current_nozzle != hose.library_nozzle && s && !s->read_only;
}

void add_nozzle_to_library() {
    if (!can_add_nozzle()) return;
    image_hose_state& hose = image_hose();
    picture* nozzle = hose.current_nozzle;
    library_store* s = current_nozzle_library();
    Str255 name;
    // Suggests the file name when the nozzle has one, else the picture's own name.
    if (!ask_item_name(material_kind::nozzle, nozzle->file_name[0] ? nozzle->file_name : nozzle->node.name, name))
        return;
    // The grid goes with the item through the picture's note.
    if (!nozzle->node.note) allocate_note_text(&nozzle->node);
    if (nozzle->node.note) format_nozzle_description(hose.description, nozzle->node.note);
    if (write_library_item(s, &nozzle->node, name, true, 0, 0, nullptr).block < 0) return;
    // The library nozzle is current again with its saved description; a nozzle loaded from a
    // file, which no window shows, is freed.
    if (picture* library = hose.library_nozzle) {
        // Cleared before the nozzle may be freed, so that the hose is never left pointing at a
        // released picture.
        hose.current_nozzle = nullptr;
        if (!nozzle->window) free_picture_record(nozzle);
        // The saved description goes back into the note before the nozzle is made current again,
        // and the two options follow only if that succeeds.
        if (library->node.note) format_nozzle_description(state.saved_nozzle, library->node.note);
        if (make_nozzle_current(library)) {
            hose.use_brush_grid = state.saved_use_brush_grid;
            hose.add_to_mask = state.saved_add_to_mask;
        }
    }
    show_added(material_kind::nozzle, name);
}

void open_pattern_as_document() { open_as_document(material_kind::pattern); }

void open_nozzle_as_document() {
    // Held across the call and put back, so that whatever opening the document does to it, the
    // hose keeps the grid of the nozzle it is using.
    const nozzle_description before = image_hose().description;
    open_as_document(material_kind::nozzle);
    image_hose().description = before;
}

bool pattern_change_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("pattern_change", pattern_change_command);
        // The number has to agree with change_id in the kind's row, which is what write_change
        // puts in the record.
        register_command(163, pattern_change_command, 513);
        return true;
    }
    return change_command(material_kind::pattern, op, s, arg);
}
bool nozzle_change_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("nozzle_change", nozzle_change_command);
        register_command(162, nozzle_change_command, 513);
        return true;
    }
    return change_command(material_kind::nozzle, op, s, arg);
}
bool pattern_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("pattern_body", pattern_body_command);
        // The id is taken from the body format itself, so there is no second copy to keep in step.
        register_command(format_of(body_kind::pattern).id, pattern_body_command, 1);
        return true;
    }
    return body_command(material_kind::pattern, op, s, h, arg);
}
bool nozzle_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("nozzle_body", nozzle_body_command);
        register_command(format_of(body_kind::nozzle).id, nozzle_body_command, 1);
        return true;
    }
    return body_command(material_kind::nozzle, op, s, h, arg);
}
bool pattern_scale_slider_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("pattern_scale_slider", pattern_scale_slider_command);
        // The same number as scale_setting in the kind's row, under which rescale_library_item
        // records the scale.
        register_setting(76, pattern_scale_slider_command, 1);
        return true;
    }
    return scale_command(material_kind::pattern, op, s, arg);
}
bool nozzle_scale_slider_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op == op_register) {
        register_keyword("nozzle_scale_slider", nozzle_scale_slider_command);
        register_setting(75, nozzle_scale_slider_command, 1);
        return true;
    }
    return scale_command(material_kind::nozzle, op, s, arg);
}
