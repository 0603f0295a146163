/*
 * Runs the open dialog for pictures and draws the preview and size lines of the selected file.
 * run_open_dialog chooses the offered types, clears the shared state and passes a hook to the
 * dialog; the hook's callbacks record the selection, the numbered series and the browse choice in
 * that state, from which the final choice is partly built. A new selection is stored first and the
 * preview invalidated after it, because the drawing reads the stored file. The state, the selected
 * spec and the offered types exist once for the file, so only one dialog can run at a time.
 */
#include "document/formats/avi_file.h"
#include "document/files/file_block.h"
#include "document/commands/open_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/files/file_type_table.h"
#include "document/formats/picture_sizes.h"
#include "platform/core/rects.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/draw/pens.h"
#include "platform/events/events.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_types.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"

namespace {

// Cleared at the start of a run and not at its end, so the values of the last dialog stay readable
// through open_dialog_module until the next one.
open_dialog_state state;

constexpr int16_t item_check_box = 1041;
constexpr int16_t item_browse = 1025;
constexpr int16_t item_size_line = 1097, item_memory_line = 1098, item_frames_line = 1099, item_instruction = 1100;
constexpr OSType no_file_type = four_cc("FOOB");  // no file has it: the first preview is drawn

// Offered types, each with the message naming it in the memory line.
struct offered_type {
    OSType type;
    int16_t name;
};
// A type also needs an entry here to be previewed: name_of_type gives 0 for one that is missing,
// and draw_open_preview then leaves the frame empty even if the type is offered.
constexpr offered_type type_names[] = {
    {four_cc("RIFF"), 105}, {four_cc("TIFF"), 106}, {four_cc("PICT"), 107}, {four_cc("8BIM"), 108},
    {four_cc("8BPS"), 208}, {four_cc("BMP "), 109}, {four_cc("PCX "), 110}, {four_cc("TPIC"), 111},
    {four_cc("GIFf"), 407}, {four_cc("JPEG"), 414}, {four_cc("QVFS"), 303}, {four_cc("PYRA"), 467},
    {four_cc("AVI "), 361},
};

std::vector<OSType> offered;

std::string message(int16_t n) {
    Str255 s;
    GetIndString(s, 1, n);
    return pstring_to_std(s);
}

// A message used as a format: each %d, %ld or %s in turn takes the next argument.
std::string format_message(int16_t n, const std::vector<std::string>& args) {
    std::string f = message(n), out;
    size_t next = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size()) {
            // The length covers the percent sign: 3 for %ld, 2 for %d or %s, 0 for anything else,
            // which is copied as it stands. "%ld x %d" with 640 and 480 gives "640 x 480". A
            // placeholder without an argument left is dropped.
            size_t len = f.compare(i + 1, 2, "ld") == 0 ? 3 : (f[i + 1] == 'd' || f[i + 1] == 's') ? 2 : 0;
            if (len) {
                if (next < args.size()) out += args[next++];
                i += len - 1;
                continue;
            }
        }
        out += f[i];
    }
    return out;
}

bool same_file(const SFReply& a, const SFReply& b) {
    // The compare starts at the length byte, so names of different lengths differ at once, even if
    // one begins with the other.
    return a.fType == b.fType && a.vRefNum == b.vRefNum && std::memcmp(a.fName, b.fName, size_t(a.fName[0]) + 1) == 0;
}

// The reply for a full path: its folder's volume and directory, its name and type.
bool reply_for_path(const std::string& path, SFReply* reply, FSSpec* spec) {
    // Cleared before anything can fail, so a missing or unresolved path leaves a reply with an
    // empty name, which the preview treats as no file.
    std::memset(reply, 0, sizeof *reply);
    if (path.empty() || path_to_fsspec(path, spec) != noErr) return false;
    reply->good = true;
    reply->vRefNum = spec->vRefNum;
    std::memcpy(reply->fName, spec->name, size_t(spec->name[0]) + 1);
    reply->fType = file_type_for_name(pstring_to_std(spec->name));
    return true;
}

// Kept beside state.reply because an SFReply has no field for the directory that the probes and
// the preview lookup need. Both must change together.
FSSpec selected_spec;

int16_t name_of_type(OSType t) {
    for (const offered_type& o : type_names)
        if (o.type == t) return o.name;
    return 0;
}

// The file's rows and row length by its type's probe; false when it cannot be had.
bool probe_size(const FSSpec& spec, OSType type, int32_t* rows, int32_t* columns) {
    uint16_t h = 0, w = 0;
    if (!probe_picture_size(spec, type, &h, &w)) return false;
    *rows = h;
    *columns = w;
    return true;
}

// The folder's preview picture of the file, drawn into the rectangle inset by 1 and kept in
// proportion; false when the folder has no preview file or it no picture of that name.
bool draw_preview_picture(const FSSpec& spec, const Rect& rect) {
    Str255 file_name;
    GetIndString(file_name, 3, 13);
    if (file_name[0] == 0) return false;
    const int16_t saved = CurResFile();
    const int16_t ref = HOpenResFile(spec.vRefNum, spec.parID, file_name, fsRdPerm);
    // Opening a resource file makes it the current one, so the earlier file is put back before the
    // result is even tested. The failing return then leaves the current file as it was.
    UseResFile(saved);
    if (ref <= 0) return false;
    UseResFile(ref);
    // Get1NamedResource searches only the current resource file, so `ref` has to be current here;
    // otherwise a picture of that name could not be found in the preview file.
    Handle pic = Get1NamedResource(four_cc("PICT"), spec.name);
    UseResFile(saved);
    const bool drawn = draw_picture_in_square(pic, rect);
    // Released after drawing and before the file is closed, since closing a resource file also
    // frees the resources loaded from it.
    if (pic) ReleaseResource(pic);
    CloseResFile(ref);
    UseResFile(saved);
    return drawn;
}

void empty_lines(stdfile::open_dialog& d) {
    for (int16_t item : {item_size_line, item_memory_line, item_frames_line}) d.set_item_text(item, "");
}

struct hook : stdfile::open_dialog_hook {
    void init(stdfile::open_dialog& d) override {
        // Copying the reply and changing only its type makes same_file fail on the first draw,
        // even while nothing is selected, so the frame and the empty lines appear.
        state.previewed = state.reply;
        state.previewed.fType = no_file_type;
        if (!state.numbered_allowed) d.enable_item(item_check_box, false);
    }
    void selection_changed(stdfile::open_dialog& d) override {
        SFReply now{};
        FSSpec spec{};
        if (!reply_for_path(d.selected_path(), &now, &spec)) spec = FSSpec{};
        // Selecting the same file again stops here, which spares probing the file and drawing its
        // preview once more.
        if (same_file(now, state.reply)) return;
        state.reply = now;
        selected_spec = spec;
        d.invalidate_preview();
    }
    // A numbered series takes two confirmations. The first stores the name, clears name_pending
    // and returns false, which keeps the dialog open; the second finds name_pending clear, sets
    // done and returns true.
    bool confirm(stdfile::open_dialog& d) override {
        if (state.numbered_mode && state.name_pending) {
            // The first file of the series; the dialog stays for the last one.
            const unsigned char* name = state.reply.fName;
            const uint8_t n = std::min<uint8_t>(name[0], 63);
            state.first[0] = n;
            std::memcpy(state.first + 1, name + 1, n);
            state.name_pending = false;
            d.set_item_text(item_instruction, message(306));
            return false;
        }
        state.done = true;
        return true;
    }
    void item_hit(stdfile::open_dialog& d, int16_t item) override {
        if (item == item_check_box) {
            state.numbered_mode = !state.numbered_mode;
            d.set_item_check(item_check_box, state.numbered_mode);
            // Turning the box on starts the series afresh with a first name to pick, and turning
            // it off drops the wait. A first name stored earlier may remain, but run_open_dialog
            // ignores it while numbered_mode is off.
            state.name_pending = state.numbered_mode;
            d.enable_item(item_browse, !state.numbered_mode);
            d.set_item_text(item_instruction, state.numbered_mode ? message(305) : std::string());
        } else if (item == item_browse) {
            // Both flags are set ahead of the test and taken back when nothing is selected, so a
            // beep is the only effect and the dialog stays open.
            state.done = state.browse_chosen = true;
            if (d.selected_path().empty()) {
                SysBeep(1);
                state.done = state.browse_chosen = false;
                return;
            }
            d.end(true);
        }
    }
    void draw_preview(stdfile::open_dialog& d, PixMapHandle map, const Rect& rect) override {
        map_port into(map);
        draw_open_preview(d, rect);
    }
};

}  // namespace

open_dialog_state& open_dialog_module() { return state; }

map_port::map_port(PixMapHandle map) {
    // The current port must be saved before OpenCPort, which makes the new port current.
    GetPort(&saved);
    OpenCPort(&port);
    SetPort(reinterpret_cast<GrafPtr>(&port));
    SetPortBits(reinterpret_cast<const BitMap*>(*map));
    PortSize(int16_t((*map)->bounds.right - (*map)->bounds.left), int16_t((*map)->bounds.bottom - (*map)->bounds.top));
}

map_port::~map_port() {
    // The saved port becomes current again before the temporary one is closed, so the current port
    // never refers to a closed one.
    SetPort(saved);
    CloseCPort(&port);
}

void draw_open_preview(stdfile::open_dialog& d, const Rect& rect) {
    if (same_file(state.reply, state.previewed)) return;
    // Marked as previewed before any of the work, so a file whose probe fails is not tried again
    // on each redraw.
    state.previewed = state.reply;
    ++state.previews_drawn;
    RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    EraseRect(&rect);
    FrameRect(&rect);
    const OSType type = state.reply.fType;
    const int16_t type_name = name_of_type(type);
    if (state.reply.fName[0] == 0 || !type_name || std::find(offered.begin(), offered.end(), type) == offered.end()) {
        empty_lines(d);
        return;
    }
    int32_t rows = 0, columns = 0, frames = 1;
    const bool sized = probe_size(selected_spec, type, &rows, &columns);
    const bool movie = type == four_cc("QVFS") || type == four_cc("AVI ");
    if (sized && movie) {
        file_block block{};
        init_file_block(&block, selected_spec.name, selected_spec.vRefNum, selected_spec.parID, fsRdPerm);
        const bool opened = open_file_block_data(&block) == noErr;
        int16_t h = 0, w = 0;
        // Only the frame count is used from this call; the size stays that of the probe. A failure
        // sets the count back to 1, as the call may have changed it, so the memory figure counts
        // one frame.
        if (!movie_picture_size(selected_spec, type, opened ? &block : nullptr, &h, &w, &frames)) frames = 1;
        if (opened) PBClose(reinterpret_cast<ParmBlkPtr>(&block.pb));
    }
    if (!draw_preview_picture(selected_spec, rect)) {
        Str255 text;
        GetIndString(text, 1, 104);
        // Centres the text: between 10 and 138, a width of 60 starts at (10 + 138 - 60) / 2 = 44
        // and leaves 34 on both sides. The baseline lies 6 below the middle.
        MoveTo(int16_t((rect.left + rect.right - StringWidth(text)) / 2), int16_t((rect.top + rect.bottom + 12) / 2));
        DrawString(text);
    }
    if (!sized) {
        empty_lines(d);
        return;
    }
    // Four bytes for each pixel of each frame, rounded up: 480 by 640 gives 1200, and a single
    // pixel gives 1 instead of 0. The first factor is widened so that long movies do not overflow
    // 32 bits.
    const int64_t kilobytes = (int64_t(rows) * columns * frames * 4 + 1023) / 1024;
    // Width by height, as a picture's size is read.
    d.set_item_text(item_size_line, format_message(102, {std::to_string(columns), std::to_string(rows)}));
    d.set_item_text(item_memory_line, format_message(103, {std::to_string(kilobytes)}) + "  " + message(type_name));
    d.set_item_text(item_frames_line, movie ? format_message(311, {std::to_string(frames)}) : "");
}

bool run_open_dialog(bool native_only, bool allow_pyramid, bool ask_only, open_dialog_choice* out,
                     const FSSpec* start) {
    offered = {four_cc("RIFF")};
    if (!native_only) {
        for (OSType t : {four_cc("TIFF"), four_cc("PICT"), four_cc("8BIM"), four_cc("8BPS"), four_cc("BMP "),
                         four_cc("PCX "), four_cc("TPIC"), four_cc("GIFf"), four_cc("JPEG")})
            offered.push_back(t);
        if (!ask_only) offered.push_back(four_cc("QVFS"));
        if (allow_pyramid) offered.push_back(four_cc("PYRA"));
        if (!ask_only) offered.push_back(four_cc("AVI "));
    }
    // The count of drawn previews is carried across the reset, so it keeps running over all
    // dialogs.
    const int32_t drawn = state.previews_drawn;
    state = open_dialog_state{};
    state.previews_drawn = drawn;
    state.numbered_allowed = !native_only && !ask_only;
    Str255 prompt;
    GetIndString(prompt, 1, 8);
    hook h;
    SFReply reply{};
    std::string start_folder;
    if (start && resolve_folder_path(start->vRefNum, start->parID, &start_folder) != noErr) start_folder.clear();
    SFPGetFileHooked(prompt, int16_t(offered.size()), offered.data(), h, &reply, start_folder);
    if (!reply.good) return false;
    int16_t volume = reply.vRefNum;
    int32_t directory = 0, proc = 0;
    // The reply may name a working directory, which GetWDInfo splits into the real volume and
    // directory. If that fails, the reference is used as it came, with directory 0.
    if (GetWDInfo(reply.vRefNum, &volume, &directory, &proc) != noErr) {
        volume = reply.vRefNum;
        directory = 0;
    }
    *out = open_dialog_choice{};
    out->file.vRefNum = volume;
    out->file.parID = directory;
    // Copies at most 63 characters and then corrects the length byte, which would still hold the
    // uncut length.
    std::memcpy(out->file.name, reply.fName, size_t(std::min<uint8_t>(reply.fName[0], 63)) + 1);
    out->file.name[0] = std::min<uint8_t>(reply.fName[0], 63);
    out->browse = state.browse_chosen;
    out->numbered = state.numbered_mode && state.first[0] > 0;
    // Copied whether or not a series was chosen, so `numbered` must be tested before `first` is
    // used.
    std::memcpy(out->first, state.first, sizeof out->first);
    return true;
}
