/*
 * Reads and writes scripts as byte streams over four kinds of storage: chains of chunk resources,
 * one block in memory, a paged script file and a ring. Callers make or open a session, move bytes
 * through session_read_raw and session_write_raw, and seek with addresses whose form depends on
 * the kind. New sessions are kept on a shared circular list, while opened ones are not. Writing
 * ends with session_finish, which stores what is still buffered; the session object itself lives
 * until dispose_script_session. For chunk and memory sessions, position, left_to_read and
 * free_to_write describe the current block and must change together.
 */
#include "script/session.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/core/memory.h"
#include "script/chunks.h"
#include "script/library.h"
#include "script/paged_session.h"
#include "script/script_file.h"
#include "script/neighbours.h"

namespace {

// The pointer holds only until the handle is resized or replaced, so it is fetched anew for each
// copy and not kept.
uint8_t* chunk_bytes(script_session* s) { return reinterpret_cast<uint8_t*>(*s->chunk); }

// The list is a ring through a head that is no session itself. An empty list is the head linked to
// itself, which must be set up before the first append or walk.
void list_init_if_needed() {
    auto& st = sessions();
    if (!st.list_ready) {
        st.list.next = st.list.prev = &st.list;
        st.list_ready = true;
    }
}

// Adds before the head, which is the end of the ring, so a walk meets the sessions in the order
// they were made.
void list_append(script_session* s) {
    list_init_if_needed();
    auto& head = sessions().list;
    s->prev = head.prev;
    s->next = &head;
    head.prev->next = s;
    head.prev = s;
}

void list_unlink(script_session* s) {
    // Null links mean the session is not listed. This makes a second unlink harmless, as when
    // session_finish is followed by dispose_script_session.
    if (!s->next || !s->prev) return;
    s->prev->next = s->next;
    s->next->prev = s->prev;
    s->next = s->prev = nullptr;
}

// Kind 0: loads the chunk `id` (first-chunk type for the first id) and probes for the next.
bool load_chunk_number(script_session* s, int16_t id) {
    OSType type = id == s->first_chunk_id ? s->first_type : s->continuation_type;
    Handle h = load_chunk(s->res_file, type, id);
    if (!h) return false;
    // The old chunk goes only after the new one has loaded, so a failed load leaves the session
    // where it was.
    if (s->chunk) DisposeHandle(s->chunk);
    s->chunk = h;
    s->flags |= session_chunk_loaded;
    s->capacity = uint32_t(GetHandleSize(h));
    s->position = 0;
    s->left_to_read = s->capacity;
    // A loaded chunk is for reading; no room is offered for writing.
    s->free_to_write = 0;
    s->chunk_number = id;
    // A negative size means that no such chunk exists. The answer is kept as a flag so that
    // reading knows whether to go on past this chunk.
    if (chunk_size(s->res_file, s->continuation_type, int16_t(id + 1)) < 0)
        s->flags |= session_last_chunk;
    else
        s->flags &= uint16_t(~session_last_chunk);
    return true;
}

constexpr int16_t store_refused_message = 594;

// Both types are checked, since the id could hold another chain's first chunk as well as one of
// its continuations.
bool chunk_id_taken(const script_session* s, int16_t id) {
    return chunk_size(s->res_file, s->first_type, id) >= 0 || chunk_size(s->res_file, s->continuation_type, id) >= 0;
}

// Moves the chunks stored so far to ids above every chunk of the file: another session took
// the id this chain needs next.
bool move_chain_up(script_session* s) {
    const int16_t base = next_chunk_id(s->res_file, s->first_type, s->continuation_type, s->library_kind);
    // While writing, chunk_number is the next id to store. With a first id of 10 and a
    // chunk_number of 13, chunks 10, 11 and 12 are stored and the count is 3.
    const int32_t count = s->chunk_number - s->first_chunk_id;
    // Refused when there is nothing to move, when the new place is not above the old one, or when
    // the moved chain and its next id would not stay below the largest 16-bit id.
    if (count <= 0 || base <= s->first_chunk_id || int32_t(base) + count >= INT16_MAX) return false;
    auto type_of = [s](int32_t i) { return i == 0 ? s->first_type : s->continuation_type; };
    int32_t moved = 0;
    // The chunks are all copied before one is removed, so that a failure halfway still leaves a
    // complete chain.
    for (; moved < count; ++moved) {
        Handle h = load_chunk(s->res_file, type_of(moved), int16_t(s->first_chunk_id + moved));
        const bool stored = h && store_chunk(s->res_file, type_of(moved), int16_t(base + moved), *h,
                                             uint32_t(GetHandleSize(h)));
        if (h) DisposeHandle(h);
        if (!stored) break;
    }
    // Whichever copy is not whole goes: the chain stays where it was, or moves entire.
    const int16_t gone = moved == count ? s->first_chunk_id : base;
    for (int32_t i = 0; i < moved; ++i) remove_chunk(s->res_file, type_of(i), int16_t(gone + i));
    if (moved < count) return false;
    s->first_chunk_id = base;
    // Chunks 10 to 12 moved to a base of 20 become 20 to 22, and the next one to store is 23.
    s->chunk_number = int16_t(base + count);
    return true;
}

// Kind 0 writing: stores the chunk's first `used` bytes as the next chunk resource. The first
// chunk takes the id above every chunk in the file now; a continuation whose id another
// session took meanwhile moves the chain up first.
void store_current_chunk(script_session* s, uint32_t used) {
    const bool first = s->flags & session_first_unstored;
    bool ok = true;
    if (first) {
        // The id picked when the session was made may have been used since, so it is worked out
        // again at the moment of the first store.
        s->first_chunk_id = s->chunk_number =
            next_chunk_id(s->res_file, s->first_type, s->continuation_type, s->library_kind);
    } else if (s->chunk_number == INT16_MAX || chunk_id_taken(s, s->chunk_number)) {
        ok = s->chunk_number < INT16_MAX && move_chain_up(s);
    }
    ok = ok && s->chunk_number < INT16_MAX &&
         store_chunk(s->res_file, first ? s->first_type : s->continuation_type, s->chunk_number, *s->chunk, used);
    // A failed store closes the session. Later writes are then ignored and session_finish does not
    // try again, so the message appears once.
    if (!ok) {
        s->flags |= session_closed;
        message_alert(store_refused_message);
        return;
    }
    s->flags &= uint16_t(~session_first_unstored);
    ++s->chunk_number;
    // The same block is filled again from its start for the next chunk.
    s->position = 0;
    s->free_to_write = s->capacity;
}

// Makes the block longer by one chunk size and keeps the position, so that writing continues where
// it stood. The first failure frees memory and tries once more; a second one closes the session
// and marks it as out of memory.
bool grow_block(script_session* s) {
    Size size = GetHandleSize(s->chunk) + Size(session_chunk_size);
    SetHandleSize(s->chunk, size);
    // MemError reports on the last memory call, so it has to be asked before another one is made.
    if (MemError() != noErr) {
        make_memory_available(size_t(session_chunk_size));
        SetHandleSize(s->chunk, size);
        if (MemError() != noErr) {
            s->flags |= session_closed | session_out_of_memory;
            return false;
        }
    }
    s->capacity = uint32_t(size);
    s->free_to_write += session_chunk_size;
    return true;
}

}  // namespace

session_state& sessions() {
    static session_state s;
    return s;
}

// Empties the list without deleting the sessions, which still belong to their holders. Each gets
// null links, so that a later unlink does not touch the ring.
void reset_session_list() {
    auto& st = sessions();
    if (st.list_ready) {
        for (script_session* s = st.list.next; s && s != &st.list;) {
            // Taken first, because the links are cleared on the next line.
            script_session* next = s->next;
            s->next = s->prev = nullptr;
            s = next;
        }
    }
    st.list.next = st.list.prev = &st.list;
    st.list_ready = true;
}

script_session* first_listed_session() {
    list_init_if_needed();
    auto& head = sessions().list;
    return head.next == &head ? nullptr : head.next;
}

// Answers null after the last session, and also for a session that is not on the list, whose next
// link is null.
script_session* next_listed_session(script_session* s) {
    auto& head = sessions().list;
    if (!s || s->next == &head) return nullptr;
    return s->next;
}

namespace {

script_file* paged_library() { return static_cast<script_file*>(script_library().session_library); }

script_session* new_paged_session() {
    script_file* f = paged_library();
    if (!f) return nullptr;
    make_memory_available(128 * 1024);
    auto* s = new (std::nothrow) script_session;
    if (!s) return nullptr;
    s->flags = session_writable | session_first_unstored | session_chunk_loaded;
    s->kind = session_kind_paged;
    // Each failure from here on undoes the steps before it, and the session goes on the list only
    // when it is complete.
    if (!script_session_init_buffers(s, f)) {
        delete s;
        return nullptr;
    }
    if (!script_session_create(f, s)) {
        script_session_free_buffers(s);
        delete s;
        return nullptr;
    }
    s->capacity = session_chunk_size;
    list_append(s);
    return s;
}

script_session* open_paged_session(int16_t first_id, int16_t library_kind, unsigned char* name_out) {
    script_file* f = paged_library();
    if (!f) return nullptr;
    auto* s = new (std::nothrow) script_session;
    if (!s) return nullptr;
    s->kind = session_kind_paged;
    s->flags = 0;
    if (!script_session_init_buffers(s, f)) {
        delete s;
        return nullptr;
    }
    script_session* background = sessions().background_session;
    bool ok = false;
    // An id and kind of -1 ask for a reader that follows the background recording. It is given
    // only when that recording is paged and belongs to the library now open.
    if (first_id == -1 && library_kind == -1) {
        if (background && background->kind == session_kind_paged && background->paged_file == f) {
            script_session_clone(s, background);
            if (name_out) get_script_name(f, s->script_number, name_out);
            ok = true;
        }
    } else {
        ok = script_session_open(f, s, first_id, name_out);
    }
    if (!ok) {
        script_session_free_buffers(s);
        delete s;
        return nullptr;
    }
    return s;
}

// Kind 1: lowers the file's user count (once: the buffers go with it).
void release_paged_file(script_session* s) {
    auto* f = static_cast<script_file*>(s->paged_file);
    // The first buffer is the mark that the session still holds its place in the count. Callers
    // therefore run this before script_session_free_buffers.
    if (f && s->buffers[0] && f->user_count > 0) --f->user_count;
}

}  // namespace

// Makes a writable session with one empty block. For the chunk kind the file and a provisional
// first id are found before anything is allocated, so a missing file costs nothing to undo.
script_session* new_script_session(uint16_t kind, int16_t library_kind) {
    if (kind == session_kind_paged) return new_paged_session();
    int16_t file = -1;
    OSType first_type = 0, continuation_type = 0;
    int16_t first_id = 0;
    if (kind == session_kind_chunks) {
        if (!chunk_file_for(library_kind, &file, &first_type, &continuation_type)) return nullptr;
        first_id = next_chunk_id(file, first_type, continuation_type, library_kind);
    }
    make_memory_available(128 * 1024);
    auto* s = new (std::nothrow) script_session;
    if (!s) return nullptr;
    // The block counts as loaded though nothing is stored yet; session_first_unstored tells the
    // first store to settle the id.
    s->flags = session_writable | session_first_unstored | session_chunk_loaded;
    s->kind = kind;
    s->chunk = NewHandleClear(Size(session_chunk_size));
    if (!s->chunk) {
        delete s;
        return nullptr;
    }
    if (kind == session_kind_chunks) {
        s->res_file = file;
        s->first_type = first_type;
        s->continuation_type = continuation_type;
        s->first_chunk_id = first_id;
        s->chunk_number = first_id;
        s->library_kind = library_kind;
    }
    s->free_to_write = session_chunk_size;
    s->left_to_read = 0;
    s->capacity = session_chunk_size;
    s->position = 0;
    list_append(s);
    return s;
}

script_session* open_script_session(uint16_t kind, int16_t first_id, int16_t library_kind,
                                    unsigned char* name_out) {
    // Cleared first, so that a failed open leaves an empty name.
    if (name_out) name_out[0] = 0;
    if (kind == session_kind_paged) return open_paged_session(first_id, library_kind, name_out);
    auto* s = new (std::nothrow) script_session;
    if (!s) return nullptr;
    s->kind = kind;
    s->flags = 0;
    // The remaining kinds come back without a block. A memory session becomes readable after
    // session_attach_block.
    if (kind != session_kind_chunks) return s;
    if (!chunk_file_for(library_kind, &s->res_file, &s->first_type, &s->continuation_type)) {
        delete s;
        return nullptr;
    }
    s->first_chunk_id = first_id;
    if (!load_chunk_number(s, first_id)) {
        delete s;
        return nullptr;
    }
    // A first byte other than 0 at the start of the script marks the compact form.
    if (s->capacity > 0 && chunk_bytes(s)[0] != 0) s->flags |= session_compact;
    if (name_out) chunk_name(s->res_file, s->first_type, first_id, name_out);
    return s;
}

// Takes over the block: the session disposes of it later, and the one held before is disposed of
// here. Reading starts at the beginning, and a null block leaves an empty session.
void session_attach_block(script_session* s, Handle block) {
    if (!s) return;
    if (s->chunk) DisposeHandle(s->chunk);
    s->chunk = block;
    s->capacity = block ? uint32_t(GetHandleSize(block)) : 0;
    s->position = 0;
    s->left_to_read = s->capacity;
    s->free_to_write = 0;
    s->flags |= session_chunk_loaded;
}

// Works on a copy, so the caller may free or change its data afterwards. A size of 0 gives a
// session with nothing to read.
script_session* open_memory_session(const void* data, uint32_t size) {
    Handle block = NewHandle(Size(size));
    if (!block) return nullptr;
    if (size) std::memcpy(*block, data, size);
    script_session* s = open_script_session(session_kind_memory, 0, 0, nullptr);
    if (!s) {
        DisposeHandle(block);
        return nullptr;
    }
    session_attach_block(s, block);
    return s;
}

// Answers 0 when all n bytes were read and 1 otherwise; for chunk and memory sessions a failure
// may come after part was copied and the position moved. There a null buffer skips the bytes. A
// read of 100 with 60 left in the chunk takes 60, loads the next chunk and takes 40 from it.
uint16_t session_read_raw(script_session* s, void* buffer, uint32_t n) {
    if (!s) return 1;
    if (s->kind == session_kind_paged) return s->buffers[0] && script_session_get_bytes(s, buffer, n) ? 0 : 1;
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        uint32_t take = s->chunk ? std::min(n, s->left_to_read) : 0;
        if (take) {
            if (out) {
                std::memcpy(out, chunk_bytes(s) + s->position, take);
                out += take;
            }
            s->position += take;
            s->left_to_read -= take;
            // Position moves up by the same amount, so in a written block being read back the two
            // still add up to its capacity.
            s->free_to_write = s->free_to_write > take ? s->free_to_write - take : 0;
            n -= take;
        }
        if (n == 0) break;
        if (s->kind != session_kind_chunks || (s->flags & session_last_chunk) || !s->chunk)
            return 1;
        int16_t next = int16_t(s->chunk_number + 1);
        // The finished chunk is released before the next is loaded, so the two are not in memory
        // together. If the load fails the session has no chunk, and the last-chunk flag keeps
        // later calls from looking further.
        DisposeHandle(s->chunk);
        s->chunk = nullptr;
        s->flags &= uint16_t(~session_chunk_loaded);
        if (!load_chunk_number(s, next)) {
            s->flags |= session_last_chunk;
            return 1;
        }
    }
    return 0;
}

uint32_t session_bytes_left(const script_session* s) {
    if (!s) return 0;
    if (s->kind == session_kind_paged) {
        if (!s->buffers[0]) return 0;
        return uint32_t(std::max<int32_t>(script_session_bytes_left(s), 0));
    }
    if (s->kind != session_kind_chunks) return s->left_to_read;
    // Adds the sizes of the following chunks up to the first missing id. The sum is kept in 64
    // bits and held at the largest 32-bit value, so it cannot wrap to a small number.
    uint64_t total = s->left_to_read;
    if (!(s->flags & session_last_chunk)) {
        for (int id = s->chunk_number + 1; id <= INT16_MAX; ++id) {
            int32_t size = chunk_size(s->res_file, s->continuation_type, int16_t(id));
            if (size < 0) break;
            total += uint32_t(size);
            if (total >= 0xFFFFFFFFu) break;
        }
    }
    return uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
}

bool session_may_continue(const script_session* s) {
    // The background recording is still being written while its follower reads it.
    return s && s->kind == session_kind_paged && s->writer && (s->writer->flags & session_background);
}

// Appends n bytes at the position. The header mark and record length matter to the ring alone; the
// other kinds store plain bytes. There is no result: a failure shows in the session_closed flag,
// after which writes are dropped.
void session_write_raw(script_session* s, const void* data, uint32_t n, bool is_header,
                       uint32_t record_length) {
    if (!s || (s->flags & session_closed)) return;
    if (s->kind == session_kind_ring) {
        ring_write_script_bytes(data, n, is_header ? record_length : 0, is_header);
        return;
    }
    if (s->kind == session_kind_paged) {
        if (s->buffers[0]) script_session_put_bytes(s, data, n, false);
        return;
    }
    if (!s->chunk) return;
    auto* in = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // A full block is dealt with only when more bytes arrive, so one filled exactly stays in
        // memory until the next write or session_finish.
        if (s->free_to_write == 0) {
            if (s->kind == session_kind_chunks) {
                store_current_chunk(s, s->position);
            } else if (!grow_block(s)) {
                return;
            }
            // store_current_chunk reports failure through this flag, and going on would overwrite
            // bytes that were not stored.
            if (s->flags & session_closed) return;
        }
        uint32_t take = std::min(n, s->free_to_write);
        std::memcpy(chunk_bytes(s) + s->position, in, take);
        s->position += take;
        s->free_to_write -= take;
        in += take;
        n -= take;
    }
}

uint32_t session_get_address(script_session* s) {
    if (!s) return 0;
    if (s->kind == session_kind_paged) return uint32_t(s->offset);
    if (s->kind == session_kind_chunks) {
        // At the end of a chunk being read, the next byte is the first of the following chunk, so
        // that is the address given: the end of chunk 129 answers 0x00820000.
        if (s->left_to_read == 0 && !(s->flags & session_last_chunk) && (s->flags & session_chunk_loaded) &&
            !(s->flags & session_writable))
            return uint32_t(uint16_t(s->chunk_number + 1)) << 16;
        // The chunk id fills the upper 16 bits and the offset the lower: position 20 in chunk 129
        // is 0x00810014.
        return (uint32_t(uint16_t(s->chunk_number)) << 16) | (s->position & 0xFFFF);
    }
    return s->position;
}

// Moves to an address as session_get_address gives it. A success also clears in_record, since the
// new place need not lie within the record being read before.
bool session_address(script_session* s, uint32_t address) {
    if (!s) return false;
    switch (s->kind) {
    case session_kind_chunks: {
        auto id = int16_t(address >> 16);
        uint32_t offset = address & 0xFFFF;
        // A move within the loaded chunk needs no reload; another id replaces the chunk.
        if (!(s->flags & session_chunk_loaded) || id != s->chunk_number || !s->chunk) {
            if (!load_chunk_number(s, id)) {
                script_beep();
                return false;
            }
        }
        // An offset equal to the capacity is allowed and means the end of the chunk, with nothing
        // left to read.
        if (offset > s->capacity) return false;
        s->position = offset;
        s->left_to_read = s->capacity - offset;
        s->in_record = false;
        return true;
    }
    case session_kind_memory: {
        if (!s->chunk) return false;
        // Taken before the position changes, as it marks the end of the written bytes: with the
        // position at 500, an address of 100 leaves 400 to read.
        uint32_t used = (s->flags & session_writable) ? s->position : s->capacity;
        if (address > s->capacity) return false;
        if (s->flags & session_writable) {
            // A written block: reading back from an address up to what was written.
            s->left_to_read = used > address ? used - address : 0;
            s->free_to_write = s->capacity - address;
        } else {
            s->left_to_read = s->capacity - address;
        }
        s->position = address;
        s->in_record = false;
        return true;
    }
    case session_kind_paged:
        s->in_record = false;
        // Paged addresses are signed 32-bit offsets, so a value above 0x7FFFFFFF is refused before
        // the cast could make it negative.
        return s->buffers[0] && address <= 0x7FFFFFFFu && script_session_address(s, int32_t(address));
    case session_kind_ring:
        debug_text("session_address not allowed");
        return false;
    default:
        return false;
    }
}

// Ends writing and takes the session off the list, but does not delete it; the owner still needs
// its ids or block. What remains usable differs by kind: a memory session keeps its block, while
// chunk and paged sessions give up their buffers.
void session_finish(script_session* s) {
    if (!s) return;
    switch (s->kind) {
    case session_kind_chunks:
        // A position of 0 means there is nothing new since the last store, so no empty chunk is
        // written.
        if (s->chunk && s->position > 0 && !(s->flags & session_closed)) store_current_chunk(s, s->position);
        flush_chunk_file(s->res_file);
        if (s->chunk) DisposeHandle(s->chunk);
        s->chunk = nullptr;
        s->flags &= uint16_t(~session_chunk_loaded);
        break;
    case session_kind_paged:
        // The file and the script number stay for the owner that stores the session.
        if (s->follower) {
            // Both ends of the link are cleared under the lock. Once the writer is gone,
            // session_may_continue tells the follower that no more will come.
            std::lock_guard<std::mutex> g(ring_lock());
            s->follower->writer = nullptr;
            s->follower = nullptr;
        }
        if (s->paged_file && s->buffers[0]) {
            // The order matters: the last page and then the length are written before the
            // being-written flag is cleared, so the flag stands until the script is complete. The
            // file's user count goes down last.
            script_session_flush_page(s);
            script_session_commit_length(s);
            clear_script_flags(static_cast<script_file*>(s->paged_file), s->script_number, script_flag_being_written);
            release_paged_file(s);
        }
        script_session_free_buffers(s);
        if (sessions().background_session == s) sessions().background_session = nullptr;
        break;
    case session_kind_memory:
        if (s->chunk) {
            // Trims the block to the bytes written. Capacity follows it and no free room is left,
            // so another write would have to grow the block first.
            SetHandleSize(s->chunk, Size(s->position));
            s->capacity = s->position;
            s->free_to_write = 0;
        }
        break;
    default:
        break;
    }
    list_unlink(s);
}

// Lets go of the buffers, file count and links but leaves the object to be deleted by its owner.
// It neither stores pending bytes nor takes the session off the list.
void session_close(script_session* s) {
    if (!s) return;
    // Listed sessions that refer to this one drop the reference, so that none is left pointing at
    // a session about to go.
    for (script_session* o = first_listed_session(); o; o = next_listed_session(o))
        if (o->other == s) o->other = nullptr;
    if (s->kind == session_kind_paged) {
        if (s->writer) {
            std::lock_guard<std::mutex> g(ring_lock());
            // The writer may have another follower by now, whose link must stay.
            if (s->writer->follower == s) s->writer->follower = nullptr;
            s->writer = nullptr;
        }
        release_paged_file(s);
        script_session_free_buffers(s);
    }
    if (s->chunk) DisposeHandle(s->chunk);
    s->chunk = nullptr;
    s->flags &= uint16_t(~session_chunk_loaded);
    s->left_to_read = 0;
}

void delete_session_chunks(script_session* s) {
    if (s && s->kind == session_kind_paged && s->paged_file) {
        auto* f = static_cast<script_file*>(s->paged_file);
        // Buffers still present mean the session was not finished. It gives up its place in the
        // file's count and on the list before the script is deleted.
        if (s->buffers[0]) {
            release_paged_file(s);
            script_session_free_buffers(s);
            list_unlink(s);
        }
        delete_script(f, s->script_number);
        write_script_file_header(f);
        return;
    }
    if (!s || s->kind != session_kind_chunks) return;
    // For a written session chunk_number is one past the last stored id, so a first id of 10 and a
    // chunk_number of 13 remove 10, 11 and 12.
    for (int id = s->first_chunk_id; id < s->chunk_number; ++id) {
        OSType type = id == s->first_chunk_id ? s->first_type : s->continuation_type;
        remove_chunk(s->res_file, type, int16_t(id));
    }
    flush_chunk_file(s->res_file);
}

// Deletes the session without storing what it still buffers; to keep the data, session_finish must
// come first. The links to follower, writer and background recording are cleared before the
// delete, as they would otherwise point at freed memory.
void dispose_script_session(script_session* s) {
    if (!s) return;
    list_unlink(s);
    if (s->kind == session_kind_paged) {
        if (s->follower) s->follower->writer = nullptr;
        if (s->writer && s->writer->follower == s) s->writer->follower = nullptr;
        release_paged_file(s);
        script_session_free_buffers(s);
        if (sessions().background_session == s) sessions().background_session = nullptr;
    }
    if (s->chunk) DisposeHandle(s->chunk);
    delete s;
}

// The session still owns the handle and disposes of it when it is closed or another block is
// attached.
Handle session_block(script_session* s) { return s ? s->chunk : nullptr; }

uint32_t session_used_bytes(const script_session* s) {
    if (!s) return 0;
    // A writable session has used its block up to the position; one opened for reading counts the
    // whole block, wherever it stands.
    return (s->flags & session_writable) ? s->position : s->capacity;
}
