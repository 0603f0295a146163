/*
 * Keeps papers as named resources in library files: opens a library, adds or replaces papers,
 * records the choice of one and plays it back. A "texture" record holds just the library's and the
 * paper's names; a "paper_body" record holds the paper's bytes as well. record_texture puts the
 * body first when a ring peer lacks the paper, so that playing the two in order stores the paper
 * before selecting it. Library names change between a script form and a disk form through
 * map_pair. The library and paper in use live in current_paper(), which recording and playing
 * share.
 */
#include "materials/paper_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "network/ring_items.h"
#include "network/ring_session.h"
#include "base/pstrings.h"
#include "base/resource_byte_order.h"
#include "brush/brush_sample.h"
#include "document/files/file_type_table.h"
#include "materials/library_files.h"
#include "materials/library_openers.h"
#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "network/ring_state.h"
#include "palette/runtime/paper_drawer.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/handler.h"
#include "script/hex_data.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"
#include "ui/text_files.h"

namespace {

paper_library_state state;

constexpr int16_t kNamesList = 3;
// The even entry of a pair is the name scripts carry, the odd one the name the library has on
// disk.
constexpr int16_t kFirstPair = 80, kLastPair = 104;  // (80, 81) ... (104, 105)
constexpr uint16_t kTextureId = 8;
constexpr uint16_t kTextureFlags = 513;  // the record names a file
constexpr uint16_t kPaperBodyId = 165;
constexpr int16_t kReplaceAlert = 97;
constexpr int16_t kOpenPrompt = 25;
constexpr int16_t kNoMemory = 11;
constexpr int16_t kLibraryLabel = 225, kPaperLabel = 226;
constexpr int16_t kLowestCarriedId = 1024;
// The session and recording calls are given 16-bit byte counts, so a body moves in pieces: 70,000
// bytes go as 32,000, 32,000 and 6,000.
constexpr uint16_t kPieceSize = 32000;
// A played paper holds at most 32,767 x 32,767 values and its header.
constexpr uint32_t kMostBodyBytes = 0x7FFFFFFFu;
constexpr Fixed kOne = 0x10000;
const ResType kPaperType = four_cc("QVPG");

// Exact comparison, the length byte and then the characters, so upper and lower case differ.
bool same(ConstStr255Param a, ConstStr255Param b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

void copy(unsigned char* dst, ConstStr255Param src) { std::memcpy(dst, src, size_t(src[0]) + 1); }

void to_text(ConstStr255Param p, char* out) {
    std::memcpy(out, p + 1, p[0]);
    out[p[0]] = 0;
}

// Replaces a name equal to entry `from` of a pair by entry `to`; empty entries match nothing.
// With `with_extension` a from entry also matches with the file extension added, which is how
// its file form prints.
void map_pair(ConstStr255Param name, Str255 out, int16_t from_offset, int16_t to_offset, bool with_extension) {
    // A name that no pair knows comes out unchanged.
    copy(out, name);
    for (int16_t pair = kFirstPair; pair <= kLastPair; pair += 2) {
        Str255 from, to;
        GetIndString(from, kNamesList, int16_t(pair + from_offset));
        if (from[0] == 0) continue;
        bool match = same(from, name);
        // The extension is added to `from` itself, so the bare comparison has to come first.
        if (!match && with_extension && add_file_extension(from, four_cc("QVPP"), false)) match = same(from, name);
        if (!match) continue;
        GetIndString(to, kNamesList, int16_t(pair + to_offset));
        // An empty counterpart leaves the name as it was, and the search still ends here.
        if (to[0]) copy(out, to);
        return;
    }
}

// The two names, each padded to an even length, through `put`; their total size.
template <typename Put>
void put_names(ConstStr255Param library, ConstStr255Param paper, Put put) {
    for (ConstStr255Param name : {library, paper}) {
        // Zero-filled, so the byte that evens a name out is a zero: a name of 4 letters takes its
        // length byte, the letters and one zero, 6 bytes in all.
        uint8_t padded[258] = {};
        copy(padded, name);
        put(padded, uint16_t(padded_pstring_size(name)), bo_raw);
    }
}

// swap_resource_bytes is told the type by its place in resource_type_table.
uint16_t paper_type_index() {
    for (uint16_t i = 0; i < resource_type_count; ++i)
        if (resource_type_table[i] == kPaperType) return i;
    return 0;
}

bool holds_paper(int16_t file, ConstStr255Param name) {
    saved_res_file keep;
    UseResFile(file);
    // With loading off the lookup finds the resource without reading its data. Loading must be
    // turned on again at once, or later lookups would return empty handles.
    SetResLoad(false);
    Handle h = Get1NamedResource(kPaperType, name);
    SetResLoad(true);
    return h != nullptr;
}

// Adds the record as a paper in place of `old` (a resource of the file, or null) and writes the
// file, with the drawer's icons made first when asked so that the paper and its icon reach the
// disk in one write. The record is taken on every path. When the write fails the file's map is
// put back as it was, the old paper with it, so the next write of the file loses nothing either.
bool add_paper(int16_t file, Handle record, int16_t id, ConstStr255Param name, Handle old = nullptr,
               bool with_icons = false) {
    saved_res_file keep;
    UseResFile(file);
    int16_t old_id = 0;
    if (old) {
        // The old paper's bytes are kept in memory until the new one is on disk.
        LoadResource(old);
        // The handle may have been found with loading off. One that stays empty could not be put
        // back after a failed write, so the file is left alone.
        if (!*old) {
            DisposeHandle(record);
            return false;
        }
        // The id is needed to put the old paper back under the number it had.
        GetResInfo(old, &old_id, nullptr, nullptr);
    }
    AddResource(record, kPaperType, id, name);
    if (ResError() != noErr) {
        DisposeHandle(record);
        return false;
    }
    WriteResource(record);
    // RemoveResource takes the old paper out of the map but leaves its handle in memory, where it
    // waits for the outcome of the write.
    if (old) RemoveResource(old);
    if (with_icons) {
        HoldResFileUpdates(file, true);
        update_paper_icons();
        HoldResFileUpdates(file, false);
    }
    UpdateResFile(file);
    // Read before another resource call can replace the error.
    const bool stored = ResError() == noErr;
    if (stored) {
        // DisposeHandle must not be given a handle the resource map still owns. Detaching here and
        // removing below both leave the record a plain handle for the last dispose.
        DetachResource(record);
        DisposeHandle(old);
        FlushVol(nullptr, current_paper().library_volume);
    } else {
        RemoveResource(record);
        if (old) {
            AddResource(old, kPaperType, old_id, name);
            if (ResError() != noErr) DisposeHandle(old);
        }
    }
    DisposeHandle(record);
    return stored;
}

// The two names and the record's bytes of a "paper_body", each checked against the record.
bool read_body(script_session* s, const script_record_header* h, Str255 library, Str255 paper,
               std::vector<uint8_t>* data) {
    // 10 is the least a record can be: 8 bytes of header and the 2-byte size of the names.
    if (!h || h->length < 10) return false;
    uint16_t names = 0;
    if (session_get_bytes(s, &names, 2, bo_short)) return false;
    if (session_get_pstring(s, library) || session_get_pstring(s, paper)) return false;
    if (padded_pstring_size(library) + padded_pstring_size(paper) != names || uint32_t(names) + 10 > h->length)
        return false;
    if (!data) return true;
    // Cannot wrap, as names + 10 was found to fit the length: a length of 1,032 with 20 bytes of
    // names leaves 1,002.
    const uint32_t size = h->length - 10 - names;
    if (size > kMostBodyBytes) return false;
    try {
        data->assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t at = 0; at < size;) {
        const uint16_t n = uint16_t(std::min<uint32_t>(size - at, kPieceSize));
        if (session_get_bytes(s, data->data() + at, n, bo_raw)) return false;
        at += n;
    }
    // A paper of an odd size was carried with a zero after it, as records are even (the
    // header read as carried, big-endian).
    paper_record paper_header{};
    if (size % 2 == 0 && size > 0 && data->back() == 0 &&
        read_paper_header(data->data(), data->size(), true, &paper_header) &&
        size_t(paper_header.width) * size_t(paper_header.height) + size_t(kPaperHeaderSize) == size - 1)
        data->pop_back();
    return true;
}

// Writes a "paper_body" through `header` and `put`: the names in script form, the data as is.
template <typename Header, typename Put>
void write_body(ConstStr255Param library, ConstStr255Param paper, const uint8_t* data, size_t size, Header header,
                Put put) {
    Str255 script_name;
    paper_library_script_name(library, script_name);
    const uint16_t a = uint16_t(padded_pstring_size(script_name)), b = uint16_t(padded_pstring_size(paper));
    const uint16_t names = uint16_t(a + b);
    // Records are even: a paper of an odd size takes a zero after it.
    const size_t pad = size % 2;
    // The length goes out before the data, so it has to include the padding: names of 20 bytes and
    // a paper of 1,001 give 10 + 20 + 1,001 + 1 = 1,032.
    header(uint32_t(10 + names + size + pad));
    put(&names, 2, bo_short);
    put_names(script_name, paper, put);
    for (size_t at = 0; at < size;) {
        const uint16_t n = uint16_t(std::min<size_t>(size - at, kPieceSize));
        put(data + at, n, bo_raw);
        at += n;
    }
    static const uint8_t zero = 0;
    if (pad) put(&zero, 1, bo_raw);
}

// A "texture" record through `header` and `put`.
template <typename Header, typename Put>
void write_texture(ConstStr255Param library, ConstStr255Param paper, Header header, Put put) {
    Str255 script_name;
    paper_library_script_name(library, script_name);
    const uint16_t a = uint16_t(padded_pstring_size(script_name)), b = uint16_t(padded_pstring_size(paper));
    // There is no size of the names here as in "paper_body": the two padded names follow the
    // 8-byte header directly.
    header(uint32_t(8 + a + b));
    put_names(script_name, paper, put);
}

// A played paper must be whole: the header agrees with the bytes that follow it.
bool paper_data_sound(const std::vector<uint8_t>& data) {
    paper_record header{};
    // The header is read in host order, so carried data must go through swap_resource_bytes before
    // this check.
    if (!read_paper_header(data.data(), data.size(), false, &header)) return false;
    if (header.width < 1 || header.height < 1) return false;
    if (header.grain_offset != uint32_t(kPaperHeaderSize)) return false;
    return data.size() == size_t(header.width) * size_t(header.height) + size_t(kPaperHeaderSize);
}

// Whether a ring peer lacks the paper; outside a ring session none does.
bool ring_peer_lacks(ConstStr255Param library, ConstStr255Param paper) {
    static const unsigned char none[1] = {0};
    return ring_request_item(ring_item_paper, library, paper, none);
}

// Records "paper_body" with the paper's data in file order; false, after message 11, when the
// data cannot be read.
bool record_paper_body(ConstStr255Param library, ConstStr255Param paper) {
    const int16_t file = library_openers().paper_library;
    if (file <= 0) return false;
    saved_res_file keep;
    UseResFile(file);
    // Found without its data first, so that memory can be made for the size on disk before the
    // load.
    SetResLoad(false);
    Handle h = Get1NamedResource(kPaperType, paper);
    SetResLoad(true);
    if (!h) return false;
    const Size size = GetResourceSizeOnDisk(h);
    if (size <= 0 || !make_memory_available(int32_t(size))) {
        message_alert(kNoMemory);
        return false;
    }
    LoadResource(h);
    // An empty handle, or one smaller than the size on disk, means the load did not succeed.
    if (!*h || GetHandleSize(h) < size) {
        message_alert(kNoMemory);
        return false;
    }
    // A copy, because the swap works in place and must not turn the bytes of the library's own
    // resource.
    std::vector<uint8_t> data(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
    ReleaseResource(h);
    swap_resource_bytes(0, paper_type_index(), int32_t(data.size()), data.data());
    write_body(library, paper, data.data(), data.size(),
               [](uint32_t length) { record_header(kPaperBodyId, 0, length); },
               [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
    return true;
}

// The library a script names, as a file of the current volume; false when it names a path.
bool played_library_file(ConstStr255Param script_name, Str255 file) {
    paper_library_file_name(script_name, file);
    if (!plain_library_file_name(file)) {
        ParamText(nullptr, nullptr, nullptr, file);
        message_alert(14);
        return false;
    }
    return true;
}

// The current library is the named one when its name is the file name with or without the
// extension the file form adds.
bool is_current_library(ConstStr255Param file, ConstStr255Param script_name, int16_t volume) {
    const current_paper_state& p = current_paper();
    // The same name on another volume is another library.
    if (p.library_file <= 0 || p.library_volume != volume) return false;
    Str255 bare;
    // An open library may go by its bare disk name, which differs from `file` by the extension.
    map_pair(script_name, bare, 0, 1, false);
    return same(p.library_name, file) || same(p.library_name, bare);
}

bool play_texture(script_session* s, playback_record* r) {
    Str255 library, paper;
    if (session_get_pstring(s, library) || session_get_pstring(s, paper)) return false;
    Str255 file;
    if (!played_library_file(library, file)) {
        set_user_abort(1);
        return false;
    }
    current_paper_state& p = current_paper();
    // The record names no volume, so the one in use is assumed until the ring folder proves to
    // hold the paper.
    int16_t volume = p.library_volume;
    // From the ring, a paper missing here is taken from the ring folder's library of that name
    // when that one holds it.
    if (ring().net_recording_blocked && ring_folder_volume() != 0 &&
        !store_paper_in_library(true, library, volume, paper, nullptr) &&
        store_paper_in_library(true, library, ring_folder_volume(), paper, nullptr))
        volume = ring_folder_volume();
    if (!is_current_library(file, library, volume)) {
        // The default library's file keeps the name it has on disk, without the extension.
        Str255 bare;
        map_pair(library, bare, 0, 1, false);
        FSSpec spec{};
        const bool full_exists = FSMakeFSSpec(volume, 0, file, &spec) == noErr;
        if (!open_paper_library(full_exists ? file : bare, volume)) {
            set_user_abort(1);
            return false;
        }
        refresh_paper_drawer();
    }
    if (!same(paper, p.paper_name)) select_paper(paper);
    // A mapped playback takes the paper's scale from the mapping, a scale_x of 2.0 giving 2.0 if
    // the range allows, and then loads the paper again.
    if (r && r->map && r->mapping.scale_x > 0 && r->mapping.scale_x != kOne) {
        p.scale = clamp_paper_scale(r->mapping.scale_x);
        load_paper(p.paper_name);
    }
    redraw_brush_sample();
    // No previous paper is given, so record_texture does not ask about a slow send while a script
    // plays.
    record_texture(p.library_name, p.paper_name, nullptr, nullptr, 0);
    return true;
}

bool describe_names(script_session* s) {
    for (int16_t label : {kLibraryLabel, kPaperLabel}) {
        // Taken before the name is read, since reading moves the session on.
        const uint32_t at = session_get_address(s);
        Str255 name;
        if (session_get_pstring(s, name)) return false;
        if (!describe_param_string(label, at, padded_pstring_size(name))) return false;
    }
    return true;
}

}  // namespace

paper_library_state& paper_library() { return state; }
void reset_paper_library() { state = paper_library_state{}; }

// From disk entry to script entry, with or without the extension, so both forms of a known library
// give one script name.
void paper_library_script_name(ConstStr255Param name, Str255 out) { map_pair(name, out, 1, 0, true); }

void paper_library_file_name(ConstStr255Param name, Str255 out) {
    map_pair(name, out, 0, 1, false);
    // The extension is added after the pairs are searched, as their entries are bare, and also to
    // names that no pair knows.
    add_file_extension(out, four_cc("QVPP"), false);
}

bool plain_library_file_name(ConstStr255Param name) {
    // Separators and a leading dot are refused so that the name stays a single file name and
    // cannot lead to another folder; a zero inside would cut it short as text.
    if (!name || name[0] == 0 || name[0] > 63 || name[1] == '.') return false;
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':' || name[i] == 0) return false;
    return true;
}

void do_open_paper_library() {
    text_files_state& files = text_files();
    files.types[0] = library_file_type(library_kind_papers);
    files.types[1] = four_cc("QVFP");
    files.creator = 0;
    if (state.last_folder) SetVol(nullptr, state.last_folder);
    Str255 prompt;
    GetIndString(prompt, 1, kOpenPrompt);
    file_reply reply;
    const bool chosen = ask_open_file(prompt, &reply);
    // These types belong to shared state, so they are cleared whatever the answer; otherwise they
    // would still be set for its next user.
    files.types[0] = files.types[1] = 0;
    if (!chosen) return;
    // Kept even when the file is then refused, so the next dialog starts in the same folder.
    state.last_folder = reply.volume;
    if (!check_library_file_type(reply.name, reply.volume, library_kind_papers, four_cc("QVFP"))) return;
    current_paper_state& p = current_paper();
    Str255 previous;
    copy(previous, p.library_name);
    const int16_t previous_volume = p.library_volume;
    if (!open_paper_library(reply.name, reply.volume)) return;
    refresh_paper_drawer();
    if (!p.suppress_record) record_texture(p.library_name, p.paper_name, nullptr, previous, previous_volume);
    redraw_brush_sample();
}

// Owns the record from the call on: it is disposed of here on the early exits and by add_paper
// otherwise.
void save_paper_to_library(Handle record, ConstStr255Param name) {
    if (!record) return;
    const int16_t file = library_openers().paper_library;
    if (file <= 0) {
        DisposeHandle(record);
        return;
    }
    saved_res_file keep;
    UseResFile(file);
    SetResLoad(false);
    Handle old = Get1NamedResource(kPaperType, name);
    SetResLoad(true);
    // Answer 2 keeps the old paper and drops the new one.
    if (old && caution_alert_centered(kReplaceAlert) == 2) {
        DisposeHandle(record);
        return;
    }
    // The new paper takes a fresh id even when it replaces one, and its icon is made within the
    // same write.
    if (!add_paper(file, record, UniqueID(kPaperType), name, old, true)) {
        message_alert(kNoMemory);
        return;
    }
    refresh_paper_drawer();
}

// True when the library holds the paper at the end, whether it was there before or was added now.
// With check_only, files may be opened but nothing is created or added. The caller keeps its
// record.
bool store_paper_in_library(bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param paper,
                            Handle record) {
    Str255 file;
    paper_library_file_name(library, file);
    if (!plain_library_file_name(file)) return false;
    const bool current = is_current_library(file, library, volume);
    // The current library is already open, so its reference is used again; -1 makes the code below
    // open the file.
    int16_t ref = current ? library_openers().paper_library : -1;
    bool opened_here = false;
    if (ref <= 0) {
        saved_res_file keep;
        ref = OpenRFPerm(file, volume, fsRdWrPerm);
        if (ref <= 0) {
            // The default library keeps its bare name on disk, as one sent through the ring.
            Str255 bare;
            map_pair(library, bare, 0, 1, false);
            if (bare[0] && !same(bare, file)) ref = OpenRFPerm(bare, volume, fsRdWrPerm);
        }
        if (ref <= 0) {
            // A mere check must not leave an empty library behind.
            if (check_only) return false;
            if (!create_resource_library(file, volume, four_cc("QVPP"))) return false;
            ref = OpenRFPerm(file, volume, fsRdWrPerm);
            if (ref <= 0) return false;
        }
        opened_here = true;
    }
    // A paper of that name already there is kept as it is, even if its data differ.
    bool result = holds_paper(ref, paper);
    if (!result && !check_only && record) {
        Handle copy_of = record;
        // add_paper consumes what it is given, so it gets a copy and the caller's handle stays
        // valid.
        if (HandToHand(&copy_of) == noErr) {
            saved_res_file keep;
            UseResFile(ref);
            // Ids from 0 to 1,023 are drawn again, so a carried paper gets none of them.
            int16_t id = UniqueID(kPaperType);
            while (id >= 0 && id < kLowestCarriedId) id = UniqueID(kPaperType);
            result = add_paper(ref, copy_of, id, paper);
        } else {
            message_alert(kNoMemory);
        }
        if (result && current) refresh_paper_drawer();
    }
    // Only a file opened here is closed; the current library's must stay open for the drawer.
    if (opened_here) CloseResFile(ref);
    return result;
}

namespace {

constexpr int16_t kSlowTransferAlert = 214;
constexpr uint32_t kSlowTransferTicks = 20;
constexpr uint32_t kBodyOverhead = 200;

// The paper's size in the current library; 0 when it is not there.
uint32_t paper_size(ConstStr255Param paper) {
    const int16_t file = library_openers().paper_library;
    if (file <= 0) return 0;
    saved_res_file keep;
    UseResFile(file);
    SetResLoad(false);
    Handle h = Get1NamedResource(kPaperType, paper);
    SetResLoad(true);
    if (!h) return 0;
    const Size size = GetResourceSizeOnDisk(h);
    ReleaseResource(h);
    return size > 0 ? uint32_t(size) : 0;
}

// The change of paper is taken back: the previous library and paper, scale 1.0, nothing
// recorded.
void take_paper_back(ConstStr255Param paper, const unsigned char* previous_paper,
                     const unsigned char* previous_library, int16_t previous_volume) {
    current_paper_state& p = current_paper();
    // Held while the old choice is restored, so that the way back is not recorded.
    p.suppress_record = 1;
    p.scale = kOne;
    // A null previous library means that only the paper changed.
    if (previous_library && (!same(previous_library, p.library_name) || previous_volume != p.library_volume)) {
        if (!open_paper_library(previous_library, previous_volume)) {
            // Cleared on this exit as well, or later paper choices would go unrecorded.
            p.suppress_record = 0;
            set_user_abort(1);
            return;
        }
        refresh_paper_drawer();
    }
    if (!same(previous_paper, paper)) select_paper(previous_paper);
    p.suppress_record = 0;
}

}  // namespace

void select_paper_item(ConstStr255Param name) {
    current_paper_state& p = current_paper();
    Str63 previous{};
    std::memcpy(previous, p.paper_name, size_t(std::min<int>(p.paper_name[0], 63)) + 1);
    if (!select_paper(name)) return;
    if (!p.suppress_record) record_texture(p.library_name, p.paper_name, previous, nullptr, 0);
    redraw_brush_sample();
}

void record_texture(ConstStr255Param library, ConstStr255Param paper, const unsigned char* previous_paper,
                    const unsigned char* previous_library, int16_t previous_volume) {
    Str255 script_name;
    paper_library_script_name(library, script_name);
    if (ring_peer_lacks(script_name, paper)) {
        // A slow send to the ring asks first; the second answer takes the change back.
        if (previous_paper) {
            // The send is judged by the paper's size plus an allowance, and the user is asked when
            // it takes more than 20 ticks. Without a previous paper there is nothing to go back
            // to, so the question is left out.
            const uint32_t ticks = ring_transfer_ticks(paper_size(paper) + kBodyOverhead);
            if (ticks > kSlowTransferTicks) {
                Str255 text;
                NumToString(int32_t(ticks), text);
                static const unsigned char empty[1] = {0};
                ParamText(empty, text, empty, empty);
                if (note_alert_centered(kSlowTransferAlert) == 2) {
                    take_paper_back(paper, previous_paper, previous_library, previous_volume);
                    // Neither the body nor the texture record is written.
                    return;
                }
            }
        }
        // Without the body a peer could not follow the texture record, so that one is held back
        // too.
        if (!record_paper_body(library, paper)) return;
    }
    write_texture(library, paper, [](uint32_t length) { record_header(kTextureId, 0, length); },
                  [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
}

void write_texture_record(script_session* s, ConstStr255Param library, ConstStr255Param paper) {
    if (!s) return;
    write_texture(library, paper, [s](uint32_t length) { emit_header(s, kTextureId, 0, length); },
                  [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
}

bool texture_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("texture", texture_command);
        register_command(kTextureId, texture_command, kTextureFlags);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Str255 library, paper;
        if (!read_string_arg(cursor, library) || !read_string_arg(cursor, paper) || !expect_end_of_line(cursor))
            return false;
        // The record gets the script form of the library, so text naming a known library by its
        // file form gives the same record.
        write_texture_record(s, library, paper);
        return true;
    }
    case op_print: {
        Str255 library, paper, file;
        if (session_get_pstring(s, library) || session_get_pstring(s, paper)) return false;
        paper_library_file_name(library, file);
        char a[256], b[256], line[600];
        to_text(file, a);
        to_text(paper, b);
        std::snprintf(line, sizeof line, "texture \"%s\" \"%s\"\n", a, b);
        write_script_text_line(line);
        return true;
    }
    case op_play:
        return play_texture(s, handler_playback(arg));
    case op_describe:
        return describe_names(s);
    default:
        return true;
    }
}

bool paper_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("paper_body", paper_body_command);
        register_command(kPaperBodyId, paper_body_command, 1);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Str255 library, paper;
        int32_t size = 0;
        if (!read_string_arg(cursor, library) || !read_string_arg(cursor, paper) ||
            !read_long_arg(cursor, "size", &size, 0, 0x7FFFFFFF) || !expect_end_of_line(cursor))
            return false;
        std::vector<uint8_t> data;
        try {
            data.assign(size_t(size), 0);
        } catch (const std::bad_alloc&) {
            message_alert(kNoMemory);
            return false;
        }
        // The digits give the bytes in the order the record carries them, so nothing is swapped
        // for the text form.
        if (!read_hex_data_lines(cursor, data.data(), int32_t(data.size()))) return false;
        write_body(library, paper, data.data(), data.size(),
                   [s](uint32_t length) { emit_header(s, kPaperBodyId, 0, length); },
                   [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
        return true;
    }
    case op_print: {
        Str255 library, paper, file;
        std::vector<uint8_t> data;
        if (!read_body(s, h, library, paper, &data)) {
            message_alert(kNoMemory);
            return false;
        }
        paper_library_file_name(library, file);
        char a[256], b[256], line[600];
        to_text(file, a);
        to_text(paper, b);
        std::snprintf(line, sizeof line, "paper_body \"%s\" \"%s\" size %ld\n", a, b, long(data.size()));
        write_script_text_line(line);
        print_hex_data_lines(data.data(), data.size());
        return true;
    }
    case op_play: {
        Str255 library, paper;
        std::vector<uint8_t> data;
        // Room is asked for before read_body allocates the data; a length of 10 or less carries
        // none.
        if (h && h->length > 10) make_memory_available(int32_t(std::min<uint32_t>(h->length, 0x7FFFFFFF)));
        if (!read_body(s, h, library, paper, &data)) {
            message_alert(kNoMemory);
            return false;
        }
        // From the record's byte order to the host's, which both the check of the header and the
        // stored paper need.
        swap_resource_bytes(1, paper_type_index(), int32_t(data.size()), data.data());
        Str255 file;
        paper_library_file_name(library, file);
        if (!paper_data_sound(data) || !plain_library_file_name(file)) {
            text_alert("The paper carried by the script is damaged and was not stored.");
            return false;
        }
        Handle record = NewHandle(Size(data.size()));
        if (!record) {
            message_alert(kNoMemory);
            return false;
        }
        std::memcpy(*record, data.data(), data.size());
        const bool stored = store_paper_in_library(false, library, current_paper().library_volume, paper, record);
        // store_paper_in_library worked on a copy, so the handle is still owned here.
        DisposeHandle(record);
        return stored;
    }
    case op_describe: {
        uint16_t names = 0;
        // Passes over the size of the names, which gets no label; the paper's data is not
        // described either.
        if (session_get_bytes(s, &names, 2, bo_short)) return false;
        return describe_names(s);
    }
    default:
        return true;
    }
}
