// Reading a text script file into a script session, line by line through the file stream.
#include <algorithm>
#include <cstring>

#include "document/files/file_stream.h"
#include "document/files/open_dispatcher.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "script/neighbours.h"
#include "script/text_reader.h"

namespace {

constexpr int32_t line_room = 257;  // 255 characters, the line end and the NUL

struct stream_lines {
    file_stream* stream;
    double scale;
    bool too_long = false;
    bool ended = false;
};

bool next_stream_line(void* context, char* buffer) {
    auto* s = static_cast<stream_lines*>(context);
    if (s->ended) return false;
    int32_t length = 0;
    int16_t result = stream_read_line(s->stream, buffer, &length, line_room);
    switch (result) {
    case 0:
        return true;
    case 1:
        // A last line without a line end is a line all the same.
        s->ended = true;
        buffer[length] = 13;
        buffer[length + 1] = 0;
        return true;
    case -1:
        s->too_long = true;
        s->ended = true;
        return false;
    default:
        s->ended = true;
        return false;
    }
}

// A line too long for the buffer ends the reading as complete: what came before it stays, and
// the user is told which line it was once the reading is over.
bool stream_too_long(void*) { return false; }

uint16_t stream_progress(void* context) {
    auto* s = static_cast<stream_lines*>(context);
    return uint16_t(std::min(65535.0, double(stream_tell(s->stream)) * s->scale));
}

}  // namespace

bool read_text_script_file(script_session* script, ConstStr255Param name, int16_t volume) {
    if (!alloc_stream_buffer(32768)) return false;
    file_stream& stream = shared_file_reader();
    stream = file_stream{};
    init_file_block(&stream.block, name, volume, 0, fsRdPerm);
    if (open_file_block_data(&stream.block) != noErr) {
        free_stream_buffer();
        return false;
    }
    int32_t length = stream_open(&stream, 0, 1, 0);
    stream_lines lines{&stream, length > 0 ? 65535.0 / length : 0};
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
    text_compile_result r =
        compile_text_source(script, text_line_source{next_stream_line, &lines, stream_too_long, stream_progress}, true);
    PBClose(reinterpret_cast<ParmBlkPtr>(&stream.block.pb));
    free_stream_buffer();
    InitCursor();
    int16_t error = stream.sticky_error;
    if (r.ok && lines.too_long) show_parse_error(parse_line_too_long, r.line, nullptr, nullptr);
    return r.ok && (error == 0 || error == eofErr);
}
