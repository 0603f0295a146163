/*
 * Takes the lines of a list text one by one, opens the document each names through a replaceable
 * pair of functions, renames it in memory, compiles it and closes it. Both entry points share that
 * loop: one clears the compiler's error counts before it and shows them after it, the other sends
 * the compiler's log to a file around it. The list must already have been read when the loop
 * starts, and the loop frees it at its end.
 */
#include "document/commands/batch_compile.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "document/commands/document_commands.h"
#include "floater/floater_services.h"
#include "palette/compiler/palette_description.h"
#include "palette/compiler/palette_documents.h"
#include "picture/tiles/picture.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "ui/text_files.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

// open_picture answers only true or false, so the document it opened is picked up as the current
// picture.
picture* open_in_window(const FSSpec& spec) { return open_picture(spec) ? current_picture : nullptr; }
void close_window(picture*) { close_document_window(false); }

batch_document_road road{open_in_window, close_window};

std::FILE* log_file = nullptr;
Str63 log_name{};
int16_t log_volume = 0;

// A name of the list's folder: no folder separators, nothing that climbs out.
bool plain_name(const std::string& name) {
    // 63 characters is the most the name in an FSSpec can hold.
    if (name.empty() || name.size() > 63 || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Makes the chosen volume the default one while the path is worked out, and restores the earlier
// one whether or not the file opens. The name and volume are kept because the file's type is set
// only when the log is closed.
bool open_batch_log_file() {
    Str255 prompt, name;
    GetIndString(prompt, 1, 6);
    GetIndString(name, 1, 260);
    file_reply reply;
    if (!ask_save_file(prompt, name, &reply)) return false;
    int16_t saved = 0;
    GetVol(nullptr, &saved);
    SetVol(nullptr, reply.volume);
    FSSpec spec{};
    FSMakeFSSpec(reply.volume, 0, reply.name, &spec);
    std::string path;
    if (resolve_file_path_err(spec.vRefNum, spec.parID, spec.name, &path) == noErr) log_file = std::fopen(path.c_str(), "w");
    SetVol(nullptr, saved);
    if (!log_file) return false;
    std::memcpy(log_name, reply.name, sizeof log_name);
    log_volume = reply.volume;
    set_compiler_log(log_file);
    return true;
}

void close_batch_log_file() {
    if (!log_file) return;
    // The compiler lets go of the file before it is closed, so it cannot write to a closed one.
    set_compiler_log(nullptr);
    std::fclose(log_file);
    log_file = nullptr;
    set_file_type_creator(log_name, log_volume, four_cc("TEXT"), four_cc("QVX3"));
}

int16_t read_list() {
    Str255 prompt;
    c_to_pstring("choose file list", prompt);
    return read_text_file(nullptr, 0, prompt);
}

}  // namespace

void split_batch_line(const std::string& line, std::string* document_name, std::string* file_name) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        *document_name = *file_name = line;
        return;
    }
    *document_name = line.substr(0, colon);
    *file_name = line.substr(colon + 1);
}

bool batch_open_file(const std::string& file_name, const std::string& document_name, int16_t volume) {
    if (!plain_name(file_name)) return false;
    Str255 name;
    std_to_pstring(file_name, name);
    FSSpec spec{};
    const OSErr err = FSMakeFSSpec(volume, 0, name, &spec);
    // A missing file passes here; opening it then fails and gives the false.
    if (err != noErr && err != fnfErr) return false;
    picture* p = road.open(spec);
    if (!p) return false;
    // The name the compiler sees is the list's, cut to 63 characters to fit the record. The file
    // on disk is not renamed.
    const size_t n = std::min<size_t>(document_name.size(), 63);
    p->file_name[0] = uint8_t(n);
    std::memcpy(p->file_name + 1, document_name.data(), n);
    refresh_floater_controls(0);
    compile_palette_document(p);
    road.close(p);
    return true;
}

void set_batch_document_road(const batch_document_road& r) { road = r; }
void reset_batch_document_road() { road = batch_document_road{open_in_window, close_window}; }

void batch_compile_lines(int16_t volume) {
    char line[512];
    while (next_text_line(line, sizeof line) == line_read) {
        std::string document_name, file_name;
        split_batch_line(line, &document_name, &file_name);
        // The result is not looked at, so a line that cannot be opened does not stop the ones
        // after it.
        batch_open_file(file_name, document_name, volume);
    }
    free_text_file();
}

int16_t batch_compile_file_list() {
    const int16_t read = read_list();
    if (read != text_read) return read;
    palette_compiler_state& c = palette_compiler();
    // Cleared after the list is read, so the report counts this run alone.
    c.note_errors = c.header_errors = 0;
    batch_compile_lines(text_files().last_volume);
    if (c.note_errors || c.header_errors) {
        Str255 a, b;
        std_to_pstring(std::to_string(c.note_errors), a);
        std_to_pstring(std::to_string(c.header_errors), b);
        ParamText(a, b, nullptr, nullptr);
        stop_alert_centered(1003);
    }
    return read;
}

int16_t batch_compile_file_list_logged() {
    const int16_t read = read_list();
    if (read != text_read) return read;
    // Taken before the log's save dialog, so the files are sought on the list's volume wherever
    // the log goes.
    const int16_t volume = text_files().last_volume;
    // If the dialog is cancelled the list is still compiled, without a log, and closing then does
    // nothing.
    open_batch_log_file();
    batch_compile_lines(volume);
    close_batch_log_file();
    return read;
}
