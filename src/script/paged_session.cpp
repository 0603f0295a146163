/*
 * Reads and writes a script as a stream of bytes laid over a chain of 64K pages in a script file.
 * Map entries link the pages; a session keeps one page in the current one of its two buffers, and
 * position, offset, free_to_write and left_to_read say where it stands. Puts and gets copy within
 * that page and step along the chain when it is used up. script_session_init_buffers must run
 * before a page is loaded or bytes are put. A background recording can have a follower that reads
 * it while it grows, both working under the ring lock.
 */
#include "script/paged_session.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "network/ring_state.h"
#include "platform/core/memory.h"
#include "script/neighbours.h"
#include "script/script_file.h"
#include "script/session.h"

namespace {

// Signed copy of the page size, for differences that may fall below zero.
constexpr int32_t page_bytes = int32_t(script_page_size);
// Page number of a session whose buffer is being refilled; mirror_into_follower leaves such a
// buffer alone.
constexpr uint16_t released_page = 65535;

script_file* file_of(const script_session* s) { return static_cast<script_file*>(s->paged_file); }
// The address is worked out on each call, because current_buffer flips when a page is handed over
// and the block behind a handle may move. Don't keep the result across a page change or an
// allocation.
uint8_t* buffer_bytes(const script_session* s) {
    return reinterpret_cast<uint8_t*>(*s->buffers[s->current_buffer]);
}
uint32_t page_offset(const script_session* s) { return s->position; }

// The reader that follows the background recording.
bool follows_background(const script_session* s) {
    return s->writer && (s->writer->flags & session_background);
}

// The background recording's length goes into its entry at write points only, so that a
// header written for another script never counts the half of a stroke.
uint32_t data_length(const script_session* s) {
    // A follower asks for its writer's length. With 1000 bytes stored and 1500 uncommitted, a
    // background recording counts 1500; other sessions see the stored 1000.
    if (follows_background(s)) s = s->writer;
    uint32_t stored = get_script_data_length(file_of(s), s->script_number);
    return (s->flags & session_background) ? std::max(stored, s->uncommitted_length) : stored;
}

void store_data_length(script_session* s, uint32_t length) {
    script_entry e;
    if (!get_script_entry(file_of(s), s->script_number, &e)) return;
    e.data_length = length;
    put_script_entry(file_of(s), s->script_number, e);
}

// For a background recording the length waits in uncommitted_length until
// script_session_commit_length stores it; other sessions change their entry at once.
void set_data_length(script_session* s, uint32_t length) {
    if (s->flags & session_background)
        s->uncommitted_length = length;
    else
        store_data_length(s, length);
}

// Puts into the background recording, and its follower's reads, hold the ring lock.
std::optional<std::unique_lock<std::mutex>> lock_for(const script_session* s) {
    // The mutex is not recursive, so a function holding this lock may call only helpers that don't
    // take it again. Other sessions get an empty optional and run without a lock.
    if ((s->flags & session_background) || follows_background(s))
        return std::unique_lock<std::mutex>(ring_lock());
    return std::nullopt;
}

// Left to read on the current page when it is the last one.
void set_last_page_left(script_session* s) {
    // Position and offset have to be set before this call. With length 70000, offset 65536 and
    // position 0 the result is 4464. In a put over several pages the offset runs ahead of the
    // length, and the clamp turns the negative difference into 0.
    int64_t left = int64_t(data_length(s)) - s->offset;
    s->left_to_read = uint32_t(std::clamp<int64_t>(left, 0, page_bytes - int64_t(page_offset(s))));
}

// s->page changes only after a good read. The read goes over the current buffer, so a dirty page
// has to be written out first.
bool load_page(script_session* s, uint16_t page) {
    if (read_script_page(file_of(s), page, s->buffers[s->current_buffer]) != noErr) return false;
    s->page = page;
    return true;
}

void write_current_page(script_session* s) {
    write_script_page(file_of(s), s->page, s->buffers[s->current_buffer]);
    s->flags &= uint16_t(~session_dirty_page);
}

// The full page goes to the write and the session goes on in the other buffer.
void write_session_data_async(script_session* s) {
    // The index goes from 0 to 1 and from 1 to 0. The buffer it turns to may hold an older page,
    // so the caller clears or reloads it, and the caller also drops the dirty flag.
    Handle full = s->buffers[s->current_buffer];
    write_script_page(file_of(s), s->page, full);
    s->current_buffer ^= 1;
}

// Step onto the next page of the chain, making one at the end (a writer).
bool next_page_for_writing(script_session* s, bool async) {
    script_file* f = file_of(s);
    // A changed page has to leave the buffer before the code below clears or reloads it. A plain
    // synchronous session keeps its buffer; an async put or the background recording goes on in
    // the other one.
    if (s->flags & session_dirty_page) {
        if (!async && !(s->flags & session_background))
            write_current_page(s);
        else
            write_session_data_async(s);
        s->flags &= uint16_t(~session_dirty_page);
        // The background recording's header goes to disk at its write points only, so that
        // after a crash it ends where a stroke ended.
        if (!(s->flags & session_background)) write_script_file_header(f);
    }
    script_map_entry current;
    if (!get_map_entry(f, s->map_entry, &current)) return false;
    if (current.next == 0) {
        uint16_t page = alloc_script_page(f);
        if (page == 0) {
            text_alert("ScriptIO: No free page in script file");
            return false;
        }
        script_map_entry fresh;
        uint16_t at = add_map_entry(f, &fresh, s->script_number, page);
        if (at == 0) {
            // Without a map entry nothing would lead to the page, so it is given back.
            free_script_page(f, page);
            return false;
        }
        s->map_entry = at;
        s->next_map_entry = 0;
        // The buffer may still hold an earlier page, whose bytes would otherwise stand behind the
        // new data.
        std::memset(buffer_bytes(s), 0, script_page_size);
        s->page = page;
    } else {
        if (async) debug_text("pscript_session_put_bytes async rewrite not supported");
        script_map_entry next;
        // The chain goes on, so this is a rewrite: the next page is loaded because a put may
        // change only part of it and the rest has to stay.
        if (!get_map_entry(f, current.next, &next)) return false;
        s->map_entry = current.next;
        s->next_map_entry = next.next;
        if (!load_page(s, next.page)) return false;
    }
    ++s->page_index;
    s->free_to_write = script_page_size;
    s->position = 0;
    // An entry without a successor is the last page, where the data length decides how much can be
    // read; a page with a successor counts as full.
    if (s->next_map_entry == 0) {
        s->flags |= session_last_chunk;
        set_last_page_left(s);
    } else {
        s->flags &= uint16_t(~session_last_chunk);
        s->left_to_read = script_page_size;
    }
    return true;
}

void mirror_into_follower(script_session* s, const uint8_t* bytes, uint32_t n) {
    // Runs before the writer's position moves, since that position is where the bytes land in the
    // follower's copy of the same page. The follower can then read n bytes more. A follower still
    // on an earlier page gets nothing here and picks the data up in script_session_get_bytes.
    script_session* r = s->follower;
    if (!r || r->page != s->page || r->page == released_page) return;
    std::memcpy(reinterpret_cast<uint8_t*>(*r->buffers[r->current_buffer]) + page_offset(s), bytes, n);
    r->left_to_read += n;
}

// Walks the chain from the first entry to the page of index `index`.
bool walk_to(script_session* s, uint16_t index) {
    // Only the map is read until the page is found, so an index beyond the chain fails with the
    // session still where it was. Position, offset and the two counters are left to the caller.
    script_file* f = file_of(s);
    script_entry e;
    if (!get_script_entry(f, s->script_number, &e)) return false;
    uint16_t at = e.first_map_entry;
    script_map_entry m;
    for (uint16_t k = 0;; ++k) {
        if (at == 0 || !get_map_entry(f, at, &m)) return false;
        if (k == index) break;
        at = m.next;
    }
    // Has to come before load_page, which reads over the same buffer.
    if (s->flags & session_dirty_page) write_current_page(s);
    if (!load_page(s, m.page)) return false;
    s->map_entry = at;
    s->next_map_entry = m.next;
    s->page_index = index;
    if (m.next == 0)
        s->flags |= session_last_chunk;
    else
        s->flags &= uint16_t(~session_last_chunk);
    return true;
}

// Follower: takes the writer's page as it stands in the writer's buffer.
void take_writer_page(script_session* s) {
    // Copies only the bytes the writer has put on this page so far, and those become left_to_read.
    // The offset stays, since stepping to the start of the next page does not move the place in
    // the stream. The caller holds the ring lock.
    script_session* w = s->writer;
    std::memcpy(buffer_bytes(s), buffer_bytes(w), page_offset(w));
    s->position = 0;
    s->left_to_read = page_offset(w);
    s->free_to_write = script_page_size;
    s->page_index = w->page_index;
    s->page = w->page;
    s->map_entry = w->map_entry;
    s->next_map_entry = w->next_map_entry;
    s->flags |= session_last_chunk;
}

}  // namespace

bool script_session_init_buffers(script_session* s, script_file* f) {
    // The session gets both buffers or none: if the second cannot be had, the first is released
    // and false is returned.
    make_memory_available(2 * int32_t(script_page_size));
    s->buffers[0] = NewHandleClear(Size(script_page_size));
    s->buffers[1] = s->buffers[0] ? NewHandleClear(Size(script_page_size)) : nullptr;
    if (!s->buffers[1]) {
        if (s->buffers[0]) DisposeHandle(s->buffers[0]);
        s->buffers[0] = nullptr;
        return false;
    }
    s->current_buffer = 0;
    s->paged_file = f;
    s->flags |= session_chunk_loaded;
    return true;
}

void script_session_free_buffers(script_session* s) {
    // The handles are set to null, so a second call does nothing. No page is written here; a dirty
    // one has to be flushed before.
    for (Handle& h : s->buffers) {
        if (h) DisposeHandle(h);
        h = nullptr;
    }
    s->flags &= uint16_t(~session_chunk_loaded);
}

bool script_session_create(script_file* f, script_session* s) {
    int16_t n = new_script_slot(f);
    if (n < 0) {
        text_alert("Script number out of range");
        return false;
    }
    set_script_flags(f, n, script_flag_being_written);
    uint16_t page = alloc_script_page(f);
    script_map_entry m;
    // A new script starts with one page and one map entry. If either cannot be had, the page and
    // the script slot are given back, and the user count has not been raised yet.
    uint16_t at = page ? add_map_entry(f, &m, n, page) : 0;
    if (at == 0) {
        if (page) free_script_page(f, page);
        delete_script_slot(f, n);
        return false;
    }
    ++f->user_count;
    s->paged_file = f;
    s->script_number = n;
    s->map_entry = at;
    s->next_map_entry = 0;
    s->page = page;
    s->page_index = 0;
    s->offset = 0;
    s->position = 0;
    s->left_to_read = 0;
    s->free_to_write = script_page_size;
    s->flags |= session_last_chunk;
    return true;
}

bool script_session_open(script_file* f, script_session* s, int16_t n, unsigned char* name_out) {
    script_entry e;
    // An entry whose created field is 0 counts as no script.
    if (!get_script_entry(f, n, &e) || e.created == 0) return false;
    s->paged_file = f;
    s->script_number = n;
    // Copies the length byte and the characters, so name_out needs room for up to 256 bytes.
    if (name_out) std::memcpy(name_out, e.name, size_t(e.name[0]) + 1);
    s->offset = 0;
    s->position = 0;
    s->free_to_write = script_page_size;
    if (e.first_map_entry == 0) {
        // A script without pages reads as empty.
        s->map_entry = s->next_map_entry = 0;
        s->flags |= session_last_chunk;
        s->left_to_read = 0;
        ++f->user_count;
        return true;
    }
    script_map_entry m;
    if (!get_map_entry(f, e.first_map_entry, &m)) return false;
    s->map_entry = e.first_map_entry;
    s->next_map_entry = m.next;
    s->page_index = 0;
    if (!load_page(s, m.page)) return false;
    ++f->user_count;
    if (m.next == 0) {
        s->flags |= session_last_chunk;
        // A script of 300 bytes leaves 300 to read; the page size is the upper limit.
        s->left_to_read = std::min(e.data_length, script_page_size);
    } else {
        s->left_to_read = script_page_size;
    }
    return true;
}

void script_session_clone(script_session* s, script_session* w) {
    auto lock = lock_for(w);
    // Cloning the same pair again only refreshes the place. A previous follower loses its writer
    // pointer, so it no longer reads from this recording.
    if (w->follower != s) {
        if (w->follower) w->follower->writer = nullptr;
        w->follower = s;
        ++file_of(w)->user_count;
    }
    s->writer = w;
    s->paged_file = w->paged_file;
    s->script_number = w->script_number;
    s->page_index = w->page_index;
    s->page = w->page;
    s->map_entry = w->map_entry;
    s->next_map_entry = w->next_map_entry;
    s->offset = w->offset;
    // The follower starts where the writer stands, with nothing left to read, so it sees only what
    // is put from now on.
    s->position = page_offset(w);
    // The page as the writer has it so far, so that later mirror copies land on it.
    std::memcpy(buffer_bytes(s), buffer_bytes(w), page_offset(w));
    s->left_to_read = 0;
    s->free_to_write = script_page_size - page_offset(w);
    s->flags |= session_last_chunk;
}

void script_session_put_bytes(script_session* s, const void* bytes, uint32_t n, bool async) {
    if (!(s->flags & session_writable)) {
        text_alert("script_session_put_bytes to read-only session");
        return;
    }
    if (s->flags & session_closed) return;
    auto lock = lock_for(s);
    const auto* in = static_cast<const uint8_t*>(bytes);
    // Taken once before the loop, so that the test at the end compares with the length as it was
    // before this put.
    uint32_t length = data_length(s);
    while (n > 0) {
        // The step to a new page waits until there are bytes for it. A page filled to the last
        // byte stays current, with position 65536 and nothing free.
        if (s->free_to_write == 0 && !next_page_for_writing(s, async)) {
            // No page to go on with: the session takes no more.
            s->flags |= session_closed;
            break;
        }
        uint32_t take = std::min(n, s->free_to_write);
        // Has to come before the position moves on, because the copy lands at the writer's old
        // position.
        mirror_into_follower(s, in, take);
        std::memcpy(buffer_bytes(s) + page_offset(s), in, take);
        s->position += take;
        s->offset += int32_t(take);
        s->free_to_write -= take;
        s->left_to_read = s->left_to_read > take ? s->left_to_read - take : 0;
        s->flags = uint16_t((s->flags & ~session_first_unstored) | session_dirty_page);
        in += take;
        n -= take;
    }
    // Only a put that ends past the old end changes the length: with length 100, 20 bytes at 90
    // make it 110, while 20 bytes at 10 leave it at 100.
    if (uint32_t(s->offset) > length) {
        set_data_length(s, uint32_t(s->offset));
        s->left_to_read = 0;
    }
}

bool script_session_get_bytes(script_session* s, void* destination, uint32_t n) {
    // A request may run over several pages. When it fails on a later one, the earlier bytes are
    // already copied and the offset has moved; script_session_peek_bytes leaves the place alone.
    auto lock = lock_for(s);
    auto* out = static_cast<uint8_t*>(destination);
    script_file* f = file_of(s);
    while (n > 0) {
        if (s->left_to_read == 0) {
            if (follows_background(s)) {
                script_session* w = s->writer;
                // n is what remains of the request. If the writer has not put that much yet, the
                // follower takes no more and can try again later.
                if (int64_t(s->offset) + n > w->offset) return false;
                script_map_entry current, next;
                if (!get_map_entry(f, s->map_entry, &current) || current.next == 0) return false;
                if (!get_map_entry(f, current.next, &next)) return false;
                // The writer's current page may not be in the file yet, so it is copied from the
                // writer's buffer. The loop then starts again with left_to_read set.
                if (next.page == w->page) {
                    take_writer_page(s);
                    continue;
                }
                // The follower's own link may date from when this page was the last and be 0, so
                // it is taken afresh from the map. The last-chunk flag is not asked for the same
                // reason.
                s->next_map_entry = current.next;
            } else if (s->flags & session_last_chunk) {
                return false;
            }
            if (s->next_map_entry == 0) return false;
            script_map_entry m;
            if (!get_map_entry(f, s->next_map_entry, &m)) return false;
            if (s->flags & session_dirty_page) write_current_page(s);
            // Until load_page sets the new number, the buffer belongs to no page and mirror copies
            // pass it by. If the read fails, the number stays that way.
            s->page = released_page;
            uint16_t entry = s->next_map_entry;
            if (!load_page(s, m.page)) return false;
            s->map_entry = entry;
            s->next_map_entry = m.next;
            ++s->page_index;
            s->position = 0;
            s->free_to_write = script_page_size;
            if (m.next == 0) {
                s->flags |= session_last_chunk;
                set_last_page_left(s);
            } else {
                s->flags &= uint16_t(~session_last_chunk);
                s->left_to_read = script_page_size;
            }
            // A last page without data ends the stream here; otherwise the loop would find nothing
            // to take.
            if (s->left_to_read == 0) return false;
        }
        uint32_t take = std::min(n, s->left_to_read);
        // With a null destination the bytes are passed over without a copy.
        if (out) {
            std::memcpy(out, buffer_bytes(s) + page_offset(s), take);
            out += take;
        }
        s->position += take;
        s->offset += int32_t(take);
        s->left_to_read -= take;
        s->free_to_write = s->free_to_write > take ? s->free_to_write - take : 0;
        n -= take;
    }
    return true;
}

bool script_session_peek_bytes(script_session* s, void* destination, uint32_t n) {
    auto* out = static_cast<uint8_t*>(destination);
    // Copies without moving the session, and needs a real destination. A request that fits the
    // current page needs no look at the map.
    if (n <= s->left_to_read) {
        std::memcpy(out, buffer_bytes(s) + page_offset(s), n);
        return true;
    }
    script_file* f = file_of(s);
    // `here` bytes come from the current page and `rest` from the one after it; a peek looks no
    // further than that.
    uint32_t here = s->left_to_read, rest = n - here;
    script_map_entry current, next;
    if (follows_background(s)) {
        script_session* w = s->writer;
        if (int64_t(s->offset) + n > w->offset) return false;
        if (!get_map_entry(f, s->map_entry, &current) || current.next == 0) return false;
        if (!get_map_entry(f, current.next, &next)) return false;
        std::memcpy(out, buffer_bytes(s) + page_offset(s), here);
        if (next.page == w->page) {
            std::memcpy(out + here, buffer_bytes(w), rest);
            return true;
        }
    } else {
        if (s->map_entry == 0 || !get_map_entry(f, s->map_entry, &current) || current.next == 0) return false;
        if (!get_map_entry(f, current.next, &next)) return false;
        // A next page with a successor is full. If it is the last, the data length decides: with
        // length 70000 and page_index 0 it holds 70000 - 65536 = 4464 bytes.
        int64_t available = script_page_size;
        if (next.next == 0)
            available = std::clamp<int64_t>(int64_t(data_length(s)) - int64_t(s->page_index + 1) * page_bytes, 0,
                                            page_bytes);
        if (available < rest) return false;
        std::memcpy(out, buffer_bytes(s) + page_offset(s), here);
    }
    // Reads straight from the file into the destination, so the session's buffer keeps its page.
    return script_file_io(f, false, uint32_t(next.page) * script_page_size, rest, out + here) == noErr;
}

bool script_session_address(script_session* s, int32_t a) {
    if (a < 0) return false;
    uint32_t length = data_length(s);
    if (uint32_t(a) > length) {
        if (!(s->flags & session_writable)) {
            text_alert("script_session_address past end of read-only session");
            return false;
        }
        // Moves to the end first, so that the zeros follow the existing data. The nested call gets
        // exactly the length and so does not come back to this branch. From 1000 to 1600 the loop
        // puts 256, 256 and 88 bytes.
        if (!script_session_address(s, int32_t(length))) return false;
        static const uint8_t zeros[256] = {0};
        for (uint32_t at = length; at < uint32_t(a) && !(s->flags & session_closed);) {
            uint32_t piece = std::min<uint32_t>(256, uint32_t(a) - at);
            script_session_put_bytes(s, zeros, piece, false);
            at += piece;
        }
        return !(s->flags & session_closed);
    }
    // The upper 16 bits are the page index and the lower 16 the place in the page: 70000 is place
    // 4464 of page 1. This holds only for pages of 65536 bytes.
    auto index = uint16_t(uint32_t(a) >> 16);
    uint32_t in_page = uint32_t(a) & 0xFFFF;
    // An end that falls on a page boundary has no page of its own yet. With length 65536, address
    // 65536 means page 0 with position 65536, and the next put makes page 1.
    if (uint32_t(a) == length && a > 0 && in_page == 0) {
        --index;
        in_page = script_page_size;
    }
    // A script without pages has only address 0.
    if (s->map_entry == 0) return a == 0;
    if (index != s->page_index && !walk_to(s, index)) return false;
    s->position = in_page;
    s->offset = a;
    s->free_to_write = script_page_size - in_page;
    // walk_to has brought the flag up to date by now, and position and offset are set above
    // because set_last_page_left reads them.
    if (s->flags & session_last_chunk)
        set_last_page_left(s);
    else
        s->left_to_read = script_page_size - in_page;
    return true;
}

int32_t script_session_tell(const script_session* s) { return s->offset; }

int32_t script_session_bytes_left(const script_session* s) {
    // A follower may read as far as the writer has put, the same limit script_session_get_bytes
    // uses.
    if (follows_background(s)) return s->writer->offset - s->offset;
    return int32_t(int64_t(data_length(s)) - s->offset);
}

void script_session_truncate(script_session* s) {
    script_file* f = file_of(s);
    int32_t p = s->offset;
    if (data_length(s) == uint32_t(p)) return;
    // The length is cut before the pages are, so the address call below works with the new end.
    set_data_length(s, uint32_t(p));
    uint32_t in_page = uint32_t(p) & 0xFFFF;
    if (p > 0 && in_page == 0) {
        // At a page boundary the page before becomes the last one. For 65536 the session goes to
        // 65535 on page 0, so page 1 is among those freed; the place is then set to the full
        // 65536.
        script_session_address(s, p - 1);
        in_page = script_page_size;
    }
    s->next_map_entry = 0;
    script_map_entry current;
    if (get_map_entry(f, s->map_entry, &current) && current.next) {
        uint16_t at = current.next;
        // The chain is cut and the script entry told of its new last map entry before the pages
        // behind it are freed, so neither leads to a freed entry.
        current.next = 0;
        put_map_entry(f, s->map_entry, current);
        script_entry e;
        if (get_script_entry(f, s->script_number, &e)) {
            e.last_map_entry = s->map_entry;
            put_script_entry(f, s->script_number, e);
        }
        // Page and entry numbers have 16 bits, so 65536 rounds are enough for a whole chain, and a
        // damaged one that runs in a circle still ends.
        for (uint32_t guard = 0; at != 0 && guard < 65536; ++guard) {
            script_map_entry m;
            if (!get_map_entry(f, at, &m)) break;
            free_script_page(f, m.page);
            free_map_entry(f, at);
            // m is a copy, so its link can still be used after the entry has been freed.
            at = m.next;
        }
    }
    s->left_to_read = 0;
    s->free_to_write = script_page_size - in_page;
    s->flags |= session_last_chunk;
    s->position = in_page;
    // Put back to p, since the address call may have left it at p - 1.
    s->offset = p;
    write_script_file_header(f);
}

void script_session_flush_page(script_session* s) {
    // Writes only the page in the current buffer; length and header are left to the caller.
    if (s->flags & session_dirty_page) write_current_page(s);
}

void script_session_commit_length(script_session* s) {
    // The stored length is only ever raised here, and only for a background recording; other
    // sessions store theirs at once.
    if ((s->flags & session_background) && s->uncommitted_length > get_script_data_length(file_of(s), s->script_number))
        store_data_length(s, s->uncommitted_length);
}

bool script_session_write_point(script_session* s) {
    if (!s || s->kind != session_kind_paged || !s->paged_file) return false;
    auto lock = lock_for(s);
    // Page first, then length, then header, so that the header does not count bytes whose page has
    // not been handed to the file. The two helpers take no lock themselves, which they must not
    // while it is held here.
    script_session_flush_page(s);
    script_session_commit_length(s);
    return write_script_file_header(file_of(s));
}

void flush_paged_sessions(script_file* f) {
    // Sessions without buffers are passed over, as writing a page needs one. Uncommitted lengths
    // and the file header are not touched.
    for (script_session* s = first_listed_session(); s; s = next_listed_session(s))
        if (s->kind == session_kind_paged && s->paged_file == f && s->buffers[0]) script_session_flush_page(s);
}
