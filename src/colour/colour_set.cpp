/*
 * Holds the colour set in memory, a list of colours with names, and moves it to and from its
 * resource file. Edits go through append_color_set_entry or overwrite an entry, and set the
 * changed flag that confirm_save_color_set asks about. color_set_bytes and parse_color_set_bytes
 * are the two directions of the stored form, used by the file functions. Loading or starting a set
 * replaces the whole state, so unsaved edits have to be confirmed beforehand.
 */
#include "colour/colour_set.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "colour/colour_set_commands.h"
#include "colour/colour_set_window.h"
#include "colour/current_colors.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/chunks.h"
#include "ui/alerts.h"

namespace {

constexpr ResType set_type = 0x50435354;     // 'PCST'
constexpr OSType set_creator = 0x51565833;   // 'QVX3'
constexpr int16_t set_resource_id = 0;
constexpr int16_t save_alert = 1411;         // Save (1), Cancel (2), Don't Save (3)
enum : int16_t { answer_save = 1, answer_cancel = 2, answer_dont_save = 3 };

color_set_state state;

// Clears the whole field before copying, so no stale bytes follow a short name. Longer names are
// cut to the permitted length; a null name becomes an empty one.
void set_name(unsigned char* to, ConstStr255Param from) {
    std::memset(to, 0, color_set_name_bytes);
    if (!from) return;
    to[0] = uint8_t(std::min<int>(from[0], color_set_name_length));
    std::memcpy(to + 1, from + 1, to[0]);
}

void full_set_alert() { text_alert("The colour set is full: it holds 256 colours. Nothing was added."); }

// The squared distance of the three channels, which ranks colours as the true distance would
// without a root. For 0xFF0000 and 0xFE0203 it is 1 + 4 + 9 = 14. The top byte is ignored, and the
// largest result, 195,075, fits easily.
uint32_t distance2(uint32_t a, uint32_t b) {
    const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return uint32_t(dr * dr + dg * dg + db * db);
}

}  // namespace

color_set_state& color_set() { return state; }
void reset_color_set() { state = color_set_state{}; }

// Leaves the changed flag, the window and any alert to its callers.
bool append_color_set_entry(uint32_t rgb, ConstStr255Param name) {
    if (int(state.entries.size()) >= color_set_capacity) return false;
    color_set_entry e;
    e.rgb = rgb & 0xFFFFFF;
    set_name(e.name, name);
    state.entries.push_back(e);
    return true;
}

void add_color_to_set() {
    const uint32_t rgb = current_colors().current_color & 0xFFFFFF;
    // A refused colour returns early, so a full set is neither marked changed nor recorded.
    if (!append_color_set_entry(rgb, nullptr)) {
        full_set_alert();
        return;
    }
    state.changed = true;
    colour_set_window_changed();
    record_add_color(rgb, nullptr);
}

bool store_color_set_entry(int n, uint32_t rgb, ConstStr255Param name) {
    const int count = int(state.entries.size());
    if (n < 0 || n > count) {
        text_alert("There is no such entry in the colour set: it holds fewer colours.");
        return false;
    }
    // The position just past the end appends, so entries never have gaps: with 3 entries, 0 to 2
    // overwrite, 3 appends and 4 is refused.
    if (n == count) {
        if (!append_color_set_entry(rgb, name)) {
            full_set_alert();
            return false;
        }
    } else {
        color_set_entry& e = state.entries[size_t(n)];
        e.rgb = rgb & 0xFFFFFF;
        // Overwriting with a null name changes only the colour and keeps the old name; appending
        // with one gives an empty name.
        if (name) set_name(e.name, name);
    }
    state.changed = true;
    return true;
}

void start_new_color_set(ConstStr255Param name) {
    // The volume outlives the reset, so a new set is saved to the same volume as the one before
    // it.
    const int16_t volume = state.volume;
    state = color_set_state{};
    state.volume = volume;
    if (name) std::memcpy(state.file_name, name, size_t(name[0]) + 1);
    colour_set_window_changed();
}

void find_nearest_color_set_entry(uint32_t rgb, bool* exact, int16_t* index, unsigned char* name) {
    // Stays -1 when the set is empty; the caller then gets an index of -1, no exact match and a
    // cleared name. Each of the three results may be null if not wanted.
    int best = -1;
    uint32_t best_d = 0;
    for (int i = 0; i < int(state.entries.size()); ++i) {
        const uint32_t d = distance2(rgb, state.entries[size_t(i)].rgb);
        if (best < 0 || d < best_d) {
            best = i;
            best_d = d;
            if (d == 0) break;  // nothing comes nearer, and the first of equals wins
        }
    }
    if (exact) *exact = best >= 0 && best_d == 0;
    if (index) *index = int16_t(best);
    if (name) {
        if (best >= 0) std::memcpy(name, state.entries[size_t(best)].name, color_set_name_bytes);
        else std::memset(name, 0, color_set_name_bytes);
    }
}

std::vector<uint8_t> color_set_bytes(const std::vector<color_set_entry>& entries) {
    std::vector<uint8_t> out;
    be::Appender a(out);
    // Limited before the count is written, so that the count always agrees with the entries that
    // follow it.
    const size_t n = std::min<size_t>(entries.size(), color_set_capacity);
    a.u16(uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        a.u32(entries[i].rgb & 0xFFFFFF);
        unsigned char name[color_set_name_bytes];
        // Goes through set_name again so that the length is within bounds and the bytes after the
        // name are zero in the file.
        set_name(name, entries[i].name);
        a.bytes(name, color_set_name_bytes);
    }
    return out;
}

// Fills a local list and hands it over only once everything has been read, so a failure leaves the
// caller's entries untouched. The count is checked against both the capacity and the data present
// before memory is set aside for it.
bool parse_color_set_bytes(const uint8_t* data, size_t size, std::vector<color_set_entry>* entries) {
    be::Reader r(data, size);
    const uint16_t count = r.u16();
    if (r.failed() || count > color_set_capacity || !r.has(size_t(count) * color_set_entry_bytes)) return false;
    std::vector<color_set_entry> out(count);
    for (color_set_entry& e : out) {
        e.rgb = r.u32() & 0xFFFFFF;
        r.bytes(e.name, color_set_name_bytes);
        // The stored length must be checked before it is used below, where a larger one would make
        // the clearing size wrong.
        if (e.name[0] > color_set_name_length) return false;
        // What follows the name is ours to clear.
        std::memset(e.name + 1 + e.name[0], 0, size_t(color_set_name_bytes - 1 - e.name[0]));
    }
    if (r.failed()) return false;
    *entries = std::move(out);
    return true;
}

void load_color_set_file(int16_t, ConstStr255Param name, int16_t volume) {
    state = color_set_state{};
    state.volume = volume;
    if (name) std::memcpy(state.file_name, name, size_t(name[0]) + 1);
    const res_file_scope kept(CurResFile(), true);  // the current file again on every way out
    // A file that cannot be opened gives an empty set without an alert. Its name and volume are
    // kept, so a later save goes to that file and creates it if it is missing.
    const int16_t ref = name && name[0] ? OpenRFPerm(name, volume, fsRdPerm) : 0;
    if (ref > 0) {
        UseResFile(ref);
        Handle h = Get1Resource(set_type, set_resource_id);
        const Size size = h ? GetHandleSize(h) : 0;
        if (!h || !parse_color_set_bytes(reinterpret_cast<const uint8_t*>(*h), size_t(std::max<Size>(size, 0)),
                                         &state.entries)) {
            const std::string text = "The colour set file \"" + std::string(reinterpret_cast<const char*>(name + 1), name[0]) +
                                     "\" is damaged; the colour set starts empty.";
            text_alert(text.c_str());
            state.entries.clear();
        }
        // The entries are copies by now, so the handle can go; it must do so before the file that
        // owns it closes.
        if (h) ReleaseResource(h);
        CloseResFile(ref);
    }
    colour_set_window_changed();
}

// Opens the file, or creates it when it is missing, then replaces the single set resource. It
// reads nothing but its arguments, so a caller may write a list other than the current set.
bool write_color_set_file(ConstStr255Param name, int16_t volume, const std::vector<color_set_entry>& entries) {
    const res_file_scope kept(CurResFile(), true);  // the current file again on every way out
    if (!name || !name[0]) return false;
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    FSSpec spec{};
    bool created = false;
    if (ref <= 0) {
        const OSErr err = FSMakeFSSpec(volume, 0, name, &spec);
        // Only a missing file is created. One that exists but will not open, or any other error,
        // ends in false with the file left alone.
        if (err == fnfErr) {
            FSpCreateResFile(&spec, set_creator, set_type, 0);
            created = ResError() == noErr;
            if (created) {
                FInfo info{};
                if (FSpGetFInfo(&spec, &info) == noErr) {
                    info.fdType = set_type;
                    info.fdCreator = set_creator;
                    FSpSetFInfo(&spec, &info);
                }
                ref = FSpOpenResFile(&spec, fsRdWrPerm);
            }
        }
    }
    if (ref <= 0) {
        // The created flag limits this to a file made by this call, so an existing one is never
        // deleted.
        if (created) FSpDelete(&spec);
        return false;
    }
    UseResFile(ref);
    SetResLoad(false);
    Handle old = Get1Resource(set_type, set_resource_id);
    SetResLoad(true);
    // The old resource goes first, since the new one takes the same type and id. Its data was not
    // loaded, as it is not needed for removal.
    if (old) {
        RemoveResource(old);
        DisposeHandle(old);
    }
    const std::vector<uint8_t> bytes = color_set_bytes(entries);
    Handle h = NewHandle(Size(bytes.size()));
    bool ok = h != nullptr;
    if (ok) {
        std::memcpy(*h, bytes.data(), bytes.size());
        AddResource(h, set_type, set_resource_id, nullptr);
        ok = ResError() == noErr;
        if (ok) {
            // Writing has to come before detaching, while the handle is still tied to the file.
            // Detached or never added, it is ours, so the disposal below serves both cases.
            WriteResource(h);
            DetachResource(h);
        }
        DisposeHandle(h);
    }
    if (ok) {
        UpdateResFile(ref);
        ok = ResError() == noErr;
    }
    // Closing would write the changes again: a set that could not be saved is not, and a file
    // made for it goes again.
    if (!ok) SetResFileWritable(ref, false);
    CloseResFile(ref);
    if (!ok && created) FSpDelete(&spec);
    // A failed update leaves the file as it was on disk: the new bytes are never renamed in.
    return ok && ResError() == noErr;
}

bool save_color_set_file() {
    if (!state.file_name[0]) {
        text_alert("The colour set has no file name; it was not saved.");
        return false;
    }
    if (!write_color_set_file(state.file_name, state.volume, state.entries)) {
        text_alert("The colour set could not be saved; its file is as it was.");
        return false;
    }
    // Cleared only after a successful write, so a failed save is asked about again.
    state.changed = false;
    return true;
}

// True means the caller may go on to replace or drop the set: nothing was unsaved, the save
// worked, or the user chose not to save. Cancelling and a failed save both return false, so the
// edits are not lost.
bool confirm_save_color_set() {
    if (!state.changed) return true;
    // Supplies the file name for the alert's text, so it has to come before the alert is shown.
    ParamText(state.file_name, nullptr, nullptr, nullptr);
    switch (caution_alert_centered(save_alert)) {
    case answer_save: return save_color_set_file();
    case answer_dont_save: return true;
    default: return false;
    }
}
