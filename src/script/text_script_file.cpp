// Reading a text script file into a script session.
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "script/text_reader.h"

bool read_text_script_file(script_session* script, ConstStr255Param name, int16_t volume) {
    int16_t ref = 0;
    if (FSOpen(name, volume, &ref) != noErr) return false;
    int32_t length = 0;
    Ptr text = nullptr;
    bool read = GetEOF(ref, &length) == noErr && length >= 0;
    if (read && length > 0) {
        text = NewPtr(length);
        int32_t count = length;
        read = text && FSRead(ref, &count, text) == noErr && count == length;
    }
    FSClose(ref);
    bool ok = read && compile_text_script(script, text ? text : "", size_t(length), true).ok;
    if (text) DisposePtr(text);
    return ok;
}
