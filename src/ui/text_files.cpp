/*
 * Runs the standard open and save dialogs and reads one text file at a time into memory, from
 * which its lines are handed out. One shared state holds the accepted types, the last volume, the
 * text and the reading position. A caller reads a file, calls next_text_line until it answers
 * line_at_end, and then frees the text; rewind_text_file starts over without reading the disk
 * again. The memory keeper is held apart from that state, so reset_text_files leaves it installed.
 */
#include "ui/text_files.h"

#include <algorithm>
#include <cstring>

#include "platform/core/memory.h"
#include "platform/dialogs/standard_file.h"
#include "platform/files/file_manager.h"
#include "platform/text/strings.h"

namespace {

text_files_state state;
text_memory_keeper keeper;

constexpr int16_t new_file_button = 1027;
constexpr size_t longest_name = 63;

bool is_line_end(char c) { return c == 13 || c == 10; }

void copy_reply(const SFReply& r, file_reply* reply) {
    const uint8_t n = uint8_t(std::min<size_t>(r.fName[0], longest_name));
    reply->name[0] = n;
    std::memcpy(reply->name + 1, r.fName + 1, n);
    reply->volume = r.vRefNum;
}

// The item is passed back unchanged. The flag is what later tells open_or_new_file_dialog that a
// reply without a file was a request for a new one, not a cancel.
int16_t new_file_hook(int16_t item, GrafPtr) {
    if (item == new_file_button) state.new_file_asked = true;
    return item;
}

}  // namespace

text_files_state& text_files() { return state; }

void set_text_memory_keeper(const text_memory_keeper& k) { keeper = k; }

void reset_text_files() {
    // Comes before the state is overwritten, since that would lose the only pointer to the text.
    free_text_file();
    state = text_files_state{};
}

// A creator, when set, decides alone and the types are ignored. Otherwise a file is shown if it
// matches either type, and with no first type every file is shown.
bool file_type_filter(OSType type, OSType creator) {
    if (state.creator) return creator != state.creator;
    if (!state.types[0]) return false;
    return type != state.types[0] && (!state.types[1] || type != state.types[1]);
}

bool ask_open_file(ConstStr255Param prompt, file_reply* reply) {
    SFReply r{};
    const OSType types[2] = {state.types[0], state.types[1]};
    // A count of -1 asks the standard dialog for files of all types.
    const int16_t count = state.types[0] ? (state.types[1] ? 2 : 1) : -1;
    SFGetFile(Point{80, 80}, prompt, nullptr, count, types, nullptr, &r);
    if (!r.good) return false;
    copy_reply(r, reply);
    state.last_volume = r.vRefNum;
    return true;
}

bool ask_save_file(ConstStr255Param prompt, ConstStr255Param default_name, file_reply* reply) {
    SFReply r{};
    SFPutFile(Point{80, 80}, prompt, default_name, nullptr, &r);
    if (!r.good) return false;
    copy_reply(r, reply);
    return true;
}

bool open_or_new_file_dialog(OSType type1, OSType type2, OSType creator, file_reply* reply, int16_t* volume) {
    state.types[0] = type1;
    state.types[1] = type2;
    state.creator = 0;
    state.new_file_asked = false;
    SFReply r{};
    const OSType types[2] = {type1, type2};
    SFPGetFile(Point{80, 80}, nullptr, nullptr, type2 ? 2 : 1, types, new_file_hook, &r, 0, nullptr);
    if (r.good) {
        copy_reply(r, reply);
        if (volume) *volume = r.vRefNum;
        return true;
    }
    if (!state.new_file_asked) return false;
    state.new_file_asked = false;
    Str255 prompt, name;
    GetIndString(prompt, 1, 6);
    GetIndString(name, 1, 7);
    SFReply made{};
    SFPutFile(Point{80, 80}, prompt, name, nullptr, &made);
    if (!made.good) return false;
    OSErr err = Create(made.fName, made.vRefNum, creator, type1);
    // The chosen name may belong to an existing file; that is accepted, and its type and creator
    // are set below like a new file's.
    if (err != noErr && err != dupFNErr) return false;
    set_file_type_creator(made.fName, made.vRefNum, type1, creator);
    copy_reply(made, reply);
    if (volume) *volume = made.vRefNum;
    return true;
}

OSErr set_file_type_creator(ConstStr255Param name, int16_t volume, OSType type, OSType creator) {
    FInfo info{};
    // The existing information is read first so that its other fields go back unchanged.
    OSErr err = GetFInfo(name, volume, &info);
    if (err != noErr) return err;
    info.fdType = type;
    info.fdCreator = creator;
    return SetFInfo(name, volume, &info);
}

int16_t read_text_file(ConstStr255Param name, int16_t volume, ConstStr255Param prompt) {
    state.types[0] = four_cc("TEXT");
    state.types[1] = four_cc("PCST");
    state.creator = 0;
    file_reply chosen{};
    // With a prompt, the name and volume passed in are replaced by the user's choice. The reply is
    // declared outside this block because name then points into it until the end.
    if (prompt) {
        if (!ask_open_file(prompt, &chosen)) return text_cancelled;
        name = chosen.name;
        volume = chosen.volume;
        state.last_volume = volume;
    }
    if (!name || name[0] > longest_name) return text_cannot_open;
    int16_t ref = 0;
    int32_t length = 0;
    // Opened only to learn the length, then closed, so the returns before the second opening leave
    // no file open.
    if (FSOpen(name, volume, &ref) != noErr) return text_cannot_open;
    OSErr eof = GetEOF(ref, &length);
    FSClose(ref);
    // The upper limit keeps the additions below, up to length + 256000, within 32 bits.
    if (eof != noErr || length < 0 || length > INT32_MAX - 256000) return text_cannot_open;
    // Room for the text: the tile manager gives back what the free memory lacks.
    if (FreeMem() < length + 256000) {
        // For a text of 1,000,000 bytes, less than 1,256,000 free brings in the keeper, which must
        // be able to release 1,064,000 and is then asked for 1,128,000. Its answer is not
        // examined; the null check after NewPtr decides.
        if (!keeper.releasable || keeper.releasable() < length + 64000) return text_no_memory;
        keeper.make_available(length + 128000);
    }
    // The earlier text is given up only here, so a cancelled dialog or a file that will not open
    // leaves it readable. A failure from here on leaves no text loaded.
    free_text_file();
    state.text = NewPtr(length + 1);
    if (!state.text) return text_no_memory;
    if (FSOpen(name, volume, &ref) != noErr) {
        free_text_file();
        return text_cannot_open;
    }
    int32_t count = length;
    OSErr err = noErr;
    if (length) err = FSRead(ref, &count, state.text);
    FSClose(ref);
    // An end-of-file error alone is tolerated, but a short count is not: a file that shrank since
    // it was measured is refused.
    if ((err != noErr && err != eofErr) || count != length) {
        free_text_file();
        return text_cannot_open;
    }
    state.text[length] = 0;
    state.length = length;
    state.position = 0;
    return text_read;
}

void rewind_text_file() { state.position = 0; }

int16_t next_text_line(char* line, size_t capacity) {
    if (!state.text || state.position >= state.length) return line_at_end;
    int32_t end = state.position;
    while (end < state.length && !is_line_end(state.text[end])) ++end;
    const size_t n = size_t(end - state.position);
    // The capacity must include the terminator, so a line of 10 characters needs 11 bytes.
    if (!line || n + 1 > capacity) return line_too_long;
    std::memcpy(line, state.text + state.position, n);
    // Swallows the whole run of line ends, so CR LF counts once: "ab", CR, LF, CR, LF, "cd" gives
    // "ab" and then "cd".
    line[n] = 0;
    while (end < state.length && is_line_end(state.text[end])) ++end;
    state.position = end;
    return line_read;
}

void free_text_file() {
    if (state.text) DisposePtr(state.text);
    state.text = nullptr;
    state.length = state.position = 0;
}
