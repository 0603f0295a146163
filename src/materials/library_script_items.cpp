/*
 * Lists, copies, deletes and renames the scripts held in the slots of a script file. Each change
 * finds its script by name, alters the slots and then writes the file header. A copy streams the
 * bytes from a reader session on the source to a writer session on the destination, and an older
 * script of that name is removed only once the new one is complete.
 */
#include "materials/library_script_items.h"

#include <algorithm>

#include "platform/core/memory.h"
#include "script/library.h"
#include "script/script_file.h"
#include "script/session.h"

namespace {

constexpr uint32_t kPiece = 256;  // bytes moved a time between the two sessions

// Paged sessions work on the library's script file: the one given for the call.
class UsingScriptFile {
public:
    // The library's session file is shared state, so it is swapped only for the scope that opens
    // or creates a session and is put back when that scope ends.
    explicit UsingScriptFile(script_file* f) : saved_(script_library().session_library) {
        script_library().session_library = f;
    }
    ~UsingScriptFile() { script_library().session_library = saved_; }
    UsingScriptFile(const UsingScriptFile&) = delete;
    UsingScriptFile& operator=(const UsingScriptFile&) = delete;

private:
    void* saved_;
};

}  // namespace

std::vector<std::string> build_script_item_list(const script_file* f) {
    std::vector<std::string> out;
    if (!f) return out;
    const uint16_t count = count_scripts(f);
    for (int i = 0; i < count; ++i) {
        const int16_t n = script_slot_of_index(f, i);
        if (n < 0) continue;
        unsigned char name[256] = {0};
        get_script_name(f, n, name);
        // The length byte allows 255 characters but the list keeps 63: a name of 80 is cut to its
        // first 63.
        out.emplace_back(reinterpret_cast<const char*>(name + 1), std::min<int>(name[0], 63));
    }
    return out;
}

bool copy_script_item(script_file* source, script_file* destination, ConstStr255Param name) {
    if (!source || !destination || source == destination) return false;
    const int16_t n = find_script_by_name(source, name);
    if (n < 0) return false;
    script_session* reader = nullptr;
    {
        UsingScriptFile using_source(source);
        reader = open_script_session(session_kind_paged, n, 1, nullptr);
    }
    if (!reader) return false;
    script_session* writer = nullptr;
    {
        UsingScriptFile using_destination(destination);
        writer = new_script_session(session_kind_paged, 1);
    }
    if (!writer) {
        session_close(reader);
        dispose_script_session(reader);
        return false;
    }
    uint8_t piece[kPiece];
    // A length of 600 moves as 256, 256 and 88 bytes. A failed read leaves the loop early, and the
    // length comparison below then rejects the short copy.
    for (uint32_t left = get_script_data_length(source, n); left > 0;) {
        const uint32_t count = std::min(left, kPiece);
        if (session_read_raw(reader, piece, count) != 0) break;
        session_write_raw(writer, piece, count, false, 0);
        left -= count;
    }
    session_close(reader);
    dispose_script_session(reader);
    session_finish(writer);
    // The slot number and the flags live in the writer, so both are taken before it is disposed.
    const int16_t copy = writer->script_number;
    const bool written = !(writer->flags & session_out_of_memory);
    dispose_script_session(writer);
    if (!written || get_script_data_length(destination, copy) != get_script_data_length(source, n)) {
        // Only the partial copy goes; a script of that name already in the destination has not
        // been touched yet.
        delete_script(destination, copy);
        write_script_file_header(destination);
        return false;
    }
    // The copy is whole: an older script of the name goes, then the copy takes the name.
    for (int16_t old; (old = find_script_by_name(destination, name)) >= 0 && old != copy;) delete_script(destination, old);
    set_script_name(destination, copy, name);
    bool has_block = false;
    unsigned char ignored[256];
    if (get_script_info(source, n, ignored, &has_block) && has_block) {
        if (Handle block = NewHandle(Size(script_block_size))) {
            if (read_script_block(source, n, block)) alloc_script_block(destination, copy, block);
            DisposeHandle(block);
        }
    }
    return write_script_file_header(destination);
}

bool delete_script_item(script_file* f, ConstStr255Param name) {
    // A null file counts as a name that was not found.
    const int16_t n = f ? find_script_by_name(f, name) : -1;
    if (n < 0) return false;
    delete_script(f, n);
    return write_script_file_header(f);
}

bool rename_script_item(script_file* f, ConstStr255Param old_name, ConstStr255Param new_name) {
    const int16_t n = f ? find_script_by_name(f, old_name) : -1;
    if (n < 0) return false;
    set_script_name(f, n, new_name);
    return write_script_file_header(f);
}
