// The script handlers of open, clone_open, close, clone and revert.
#include <cstdio>
#include <cstring>

#include "document/commands/document_commands.h"
#include "document/files/file_specs.h"
#include "document/files/file_type_table.h"
#include "network/ring_session.h"
#include "network/ring_state.h"
#include "picture/tiles/picture.h"
#include "platform/files/file_manager.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "base/pstrings.h"
#include "shell/commands/wet_paint_commands.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t string_label = 93;

// The keyword and the id both lead to the same handler, which then tells the cases apart by its
// op. The id is registered before its flags are set.
bool register_string_command(const char* keyword, uint16_t id, script_handler handler, uint16_t requirements) {
    register_keyword(keyword, handler);
    register_command(id, handler, requirements);
    set_command_flags(id, command_opens_document);
    return true;
}

// The command is emitted only after both the string and the end of the line were read, so a
// malformed line fails without leaving a half-made command behind.
bool parse_string_command(script_session* s, uint16_t id, void* arg) {
    unsigned char text[256];
    char** cursor = handler_cursor(arg);
    if (!read_string_arg(cursor, text) || !expect_end_of_line(cursor)) return false;
    emit_command_pstring(s, id, text);
    return true;
}

bool parse_plain_command(script_session* s, uint16_t id, void* arg) {
    if (!expect_end_of_line(handler_cursor(arg))) return false;
    emit_command(s, id);
    return true;
}

bool print_string_command(script_session* s, script_record_header* h, const char* keyword) {
    unsigned char text[256];
    // session_get_pstring answers true when it fails, the opposite of the handlers here, so a true
    // result becomes false.
    if (!h || h->length < 10 || session_get_pstring(s, text)) return false;
    pascal_to_c_str(text);
    // Large enough for the longest case: 255 characters of text, the 10 of "clone_open", a space,
    // two quotes, the newline and the closing zero make 270.
    char line[300];
    std::snprintf(line, sizeof line, "%s \"%s\"\n", keyword, reinterpret_cast<char*>(text));
    write_script_text_line(line);
    return true;
}

// A command without fields that needs a picture.
struct plain_command_spec {
    const char* keyword;
    script_handler handler;
    uint16_t id;
    // Zero means that set_command_flags is not called at all, as for revert.
    uint16_t flags;
    bool (*play)();
};

// Serves one op per call: only parsing uses `arg`, and only playing can have an effect on a
// document. Ops not listed, describing among them, succeed without doing anything.
bool plain_command(int16_t op, script_session* s, void* arg, const plain_command_spec& c) {
    switch (op) {
    case op_register:
        register_keyword(c.keyword, c.handler);
        register_command(c.id, c.handler, requires_picture);
        if (c.flags) set_command_flags(c.id, c.flags);
        return true;
    case op_parse:
        return parse_plain_command(s, c.id, arg);
    case op_print: {
        char line[64];
        std::snprintf(line, sizeof line, "%s\n", c.keyword);
        write_script_text_line(line);
        return true;
    }
    case op_play:
        return c.play();
    default:
        return true;
    }
}

bool describe_string_command(script_session* s) {
    // The address is taken before and after the string is read, and the difference is the length
    // described. A read that moves from 100 to 112 describes 12 bytes at 100, so the first call
    // must stay ahead of the read.
    uint32_t first = session_get_address(s);
    unsigned char text[256];
    if (session_get_pstring(s, text)) return false;
    return describe_param_string(string_label, first, session_get_address(s) - first);
}

// A name with no folder in it.
bool plain_name(const unsigned char* name) {
    // The first byte is the length and the characters start at index 1. The limit of 63 is what
    // the name field of an FSSpec can hold.
    if (name[0] == 0 || name[0] > 63) return false;
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] == ':' || name[i] == '/' || name[i] == '\\') return false;
    return true;
}

// The user's pick in the open dialog, shown in the ring's shared folder; false when cancelled
// or when the pick lies outside that folder.
bool ask_for_ring_file(int16_t folder, FSSpec* spec) {
    int16_t saved = 0;
    // The default volume is changed only for the time of the dialog and put back before the pick
    // is examined, so a cancelled or refused pick leaves it restored too.
    GetVol(nullptr, &saved);
    SetVol(nullptr, folder);
    FSSpec chosen{};
    // With ask_only the result is a marker and not a picture, so it may only be compared with
    // null, never dereferenced.
    const bool picked = load_picture(&chosen, false, false, true, true) != nullptr;
    SetVol(nullptr, saved);
    // The dialog may have been moved to another folder, so the pick itself is checked. `*spec` is
    // written only on success.
    if (!picked || !spec_inside_folder(chosen, folder)) return false;
    *spec = chosen;
    return true;
}

// What a played open may open: a regular file. During a ring session only a file inside the
// ring's shared folder: the one of the recorded name there, else the one the user picks there;
// with neither the ring is waited on until it is idle and the open fails.
bool played_open_spec(const unsigned char* path, const playback_record* pb, FSSpec* spec) {
    path_to_file_spec(path, spec);
    add_file_extension(spec->name, four_cc("RIFF"), false);
    // Either sign is enough: the state of the session now, or a playback record marked as coming
    // from the ring. `pb` may be null, and then the session state alone decides.
    const bool from_ring = ring().net_recording_blocked || (pb && pb->ring);
    if (!from_ring) return spec_names_regular_file(*spec);
    const int16_t folder = ring_folder_volume();
    Str63 name;
    // The name is copied out first because FSMakeFSSpec below writes into the same `*spec` that it
    // came from.
    std::memcpy(name, spec->name, size_t(spec->name[0]) + 1);
    // The order matters: without a shared folder nothing is looked up, a name holding a separator
    // never reaches FSMakeFSSpec, and the resolved file is still checked to lie in the folder. A
    // failure at any step falls through to the dialog.
    if (folder != 0 && plain_name(name) && FSMakeFSSpec(folder, 0, name, spec) == noErr &&
        spec_inside_folder(*spec, folder))
        return true;
    if (folder != 0 && ask_for_ring_file(folder, spec)) return true;
    wait_ring_idle();
    return false;
}

}  // namespace

bool open_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        return register_string_command("open", id_open, open_handler, requires_none | requires_names_item);
    case op_parse:
        return parse_string_command(s, id_open, arg);
    case op_print:
        return print_string_command(s, h, "open");
    case op_play: {
        unsigned char path[256];
        if (session_get_pstring(s, path)) return false;
        FSSpec spec{};
        if (!played_open_spec(path, handler_playback(arg), &spec)) return false;
        if (!open_picture(spec)) return false;
        // Recorded only once the document is open, and with the path as it was played. If the ring
        // lookup or the user's pick led to another file, the record still holds the original path.
        record_open(path);
        prepare_document_for_method();
        return true;
    }
    case op_describe:
        return describe_string_command(s);
    default:
        return true;
    }
}

bool clone_open_handler(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        return register_string_command("clone_open", id_clone_open, clone_open_handler,
                                       requires_picture | requires_names_item);
    case op_parse:
        return parse_string_command(s, id_clone_open, arg);
    case op_print:
        return print_string_command(s, h, "clone_open");
    case op_play: {
        unsigned char name[256];
        if (session_get_pstring(s, name)) return false;
        // The name is looked up in the default directory, so one that carries a folder is refused
        // before a spec is made from it.
        if (!plain_name(name)) return false;
        FSSpec spec{};
        file_spec_in_default_dir(&spec, name);
        if (!spec_names_regular_file(spec)) return false;
        // clone_document returns nothing, so success is read from current_picture: if it is still
        // the same picture afterwards, no clone was opened and the play fails.
        picture* before = current_picture;
        clone_document(clone_from_file, &spec);
        return current_picture != before;
    }
    case op_describe:
        return describe_string_command(s);
    default:
        return true;
    }
}

bool close_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    // close_command reports no result, so the play answers true even if the document is still
    // open, and the script goes on.
    return plain_command(op, s, arg, {"close", close_handler, id_close, command_opens_document, [] {
                                          close_command();
                                          return true;
                                      }});
}

bool clone_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return plain_command(op, s, arg, {"clone", clone_handler, id_clone, command_opens_document, [] {
                                          clone_command();
                                          return true;
                                      }});
}

bool revert_handler(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    // Passes play_revert directly, since it already has the signature and answers true whether or
    // not it reverted. The zero flags keep revert from being marked as opening a document.
    return plain_command(op, s, arg, {"revert", revert_handler, id_revert, 0, play_revert});
}
