/*
 * Reads files in order through slices of one shared buffer. alloc_stream_buffer has to succeed
 * before stream_open gives a stream its slice; reading, skipping and seeking then work within it
 * and refill it when it runs dry. The position is derived: buffer_file_pos plus the distance of
 * read_ptr from buffer_start. in_buffer counts the bytes still to be taken and left_in_file those
 * from the position to the end, so the fields must change together. Reads answer 0 for success, 1
 * for an end after some data and 2 for none, with the cause in sticky_error.
 */
#include "document/files/file_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/core/memory.h"

namespace {

constexpr int32_t slice_align = 1024;
constexpr int32_t buffer_max = 65536;

stream_buffer_state shared;

int32_t position_of(const file_stream* s) {
    return s->buffer_file_pos + int32_t(s->read_ptr - s->buffer_start);
}

// Reads one slice at `at` into the buffer start; the bytes that came, with the result.
int32_t read_slice(file_stream* s, int32_t at, OSErr* err) {
    set_file_block_position(&s->block, at);
    *err = read_file_block(&s->block, s->buffer_start, s->buffer_size);
    int32_t got = s->block.pb.ioParam.ioActCount;
    return got < 0 ? 0 : std::min(got, s->buffer_size);
}

// Reaching the end of the file must not hide an earlier real error; any other error replaces the
// one before.
void note_error(file_stream* s, OSErr err) {
    if (s->sticky_error != 0 && s->sticky_error != eofErr && err == eofErr) return;
    s->sticky_error = err;
}

int16_t refill(file_stream* s, bool had_data) {
    int32_t p = position_of(s);
    // Reads start on a 1024-byte boundary counted from align_origin. With origin 0 and position
    // 5000 the slice is read from 4096, and the first 904 bytes are stepped over.
    int32_t a = s->align_origin + (p - s->align_origin) / slice_align * slice_align;
    int32_t skip = p - a;
    int32_t got = 0;
    for (;;) {
        OSErr err = noErr;
        got = read_slice(s, a, &err);
        if (err >= 0) break;
        if (err == eofErr) {
            // An end of file with bytes past the skipped part is just the last, short slice, not
            // an error.
            if (got > skip) break;
            if (s->sticky_error == 0 && s->more_data) {
                // A nonzero answer from the callback ends the stream. Zero reads the same slice
                // again, so the callback must answer zero only when more data has come or will
                // come.
                if (s->more_data(s)) {
                    s->sticky_error = eofErr;
                    break;
                }
                continue;
            }
        }
        note_error(s, err);
        break;
    }
    s->buffer_file_pos = a;
    s->read_ptr = s->buffer_start + skip;
    s->in_buffer = std::max<int32_t>(0, got - skip);
    if (s->in_buffer > 0) return 0;
    return had_data ? 1 : 2;
}

// With a more_data callback the file may still grow, so the count alone does not show the end.
bool nothing_left(const file_stream* s) { return s->left_in_file <= 0 && !s->more_data; }

// Reads n bytes at the stream's position into `to`, past the buffer, which stays empty at the
// new position; 0 when all came, else as refill answers (the sticky error set).
int16_t read_direct(file_stream* s, uint8_t* to, int32_t n, int32_t* copied) {
    const int32_t at = position_of(s);
    set_file_block_position(&s->block, at);
    OSErr err = read_file_block(&s->block, to, n);
    const int32_t got = std::clamp(s->block.pb.ioParam.ioActCount, int32_t(0), n);
    // The buffer is left empty at the new position, so that position_of stays right and the next
    // refill starts there.
    s->buffer_file_pos = at + got;
    s->read_ptr = s->buffer_start;
    s->in_buffer = 0;
    s->left_in_file -= got;
    *copied += got;
    if (got == n) return 0;
    note_error(s, err < 0 ? err : OSErr(eofErr));
    if (s->sticky_error == 0) s->sticky_error = eofErr;
    return *copied > 0 ? 1 : 2;
}

// n must not exceed in_buffer.
void consume(file_stream* s, int32_t n) {
    s->read_ptr += n;
    s->in_buffer -= n;
    s->left_in_file -= n;
}

}  // namespace

stream_buffer_state& stream_buffer() { return shared; }

bool alloc_stream_buffer(int32_t want) {
    // An existing buffer is kept whatever size is now wanted.
    if (shared.size > 0) return true;
    free_stream_buffer();
    int64_t size;
    // A want of 0 or more is memory to leave free, and the buffer takes the rest up to 65536
    // bytes; a negative want asks for that many bytes itself.
    if (want >= 0) {
        Size grow = 0;
        MaxMem(&grow);
        size = int64_t(FreeMem()) - want + int64_t(grow) - 4096;
        size = std::min<int64_t>(size, buffer_max);
    } else {
        size = -int64_t(want);
    }
    // A want of -10000 becomes 9728 here; the loop then tries 9728, 8704 and so on until an
    // allocation succeeds.
    size = size / 512 * 512;
    if (size < 1024) size = 1024;
    for (; size > 0; size -= 1024) {
        if (Ptr p = NewPtr(Size(size))) {
            shared.buffer = reinterpret_cast<uint8_t*>(p);
            shared.size = int32_t(size);
            return true;
        }
    }
    return false;
}

// Open streams point into this memory, so they must not be read after it is freed.
void free_stream_buffer() {
    if (shared.buffer) DisposePtr(reinterpret_cast<Ptr>(shared.buffer));
    shared = stream_buffer_state{};
}

int32_t stream_open(file_stream* s, int16_t index, int16_t count, int32_t start) {
    if (count < 1) count = 1;
    if (index < 0 || index >= count) index = 0;
    // With 65536 bytes and three streams each slice is 21504 bytes, a multiple of 1024, and index
    // 2 starts at 43008.
    s->buffer_size = shared.size / count / slice_align * slice_align;
    s->buffer_start = shared.buffer + int32_t(index) * s->buffer_size;
    s->read_ptr = s->buffer_start;
    s->in_buffer = 0;
    s->sticky_error = 0;
    s->more_data = nullptr;
    s->slice_index = index;
    s->slice_count = count;
    s->align_origin = 0;
    s->buffer_file_pos = start;
    // Cleared so that a length the call does not fill in counts as 0.
    s->block.pb.ioParam.ioMisc = 0;
    PBGetEOF(reinterpret_cast<ParmBlkPtr>(&s->block.pb));
    s->file_length = s->block.pb.ioParam.ioMisc;
    s->left_in_file = s->file_length - start;
    return s->file_length;
}

int16_t stream_read(file_stream* s, void* destination, int32_t n) {
    if (nothing_left(s) && n > 0) {
        if (s->sticky_error == 0) s->sticky_error = eofErr;
        return 2;
    }
    auto* out = static_cast<uint8_t*>(destination);
    int32_t copied = 0;
    while (copied < n) {
        if (s->buffer_size <= 0) {
            note_error(s, eofErr);
            return 2;
        }
        int32_t take = std::min(n - copied, s->in_buffer);
        if (take > 0) {
            std::memcpy(out + copied, s->read_ptr, size_t(take));
            consume(s, take);
            copied += take;
            continue;
        }
        // With a slice of 21504 bytes, 1000 buffered and 30000 wanted, the first 1000 are copied
        // and the other 29000 read directly. A stream with a callback goes through refill instead,
        // since only refill calls it.
        if (n - copied >= s->buffer_size && !s->more_data) {
            // Nothing buffered and a slice or more wanted: straight into the destination.
            if (int16_t r = read_direct(s, out + copied, n - copied, &copied)) return r;
            continue;
        }
        if (int16_t r = refill(s, copied > 0)) {
            if (s->sticky_error == 0) s->sticky_error = eofErr;
            return r;
        }
    }
    return 0;
}

// Never touches the file: a skip past the buffer only records the new position, and the next read
// fetches from there. A negative n counts as 0. The answer is true when nothing is left to read.
bool stream_skip(file_stream* s, int32_t n) {
    if (n < 0) n = 0;
    if (n < s->in_buffer) {
        s->read_ptr += n;
        s->in_buffer -= n;
    } else {
        // Must be worked out before read_ptr is reset, since the position depends on it.
        int32_t to = position_of(s) + n;
        s->in_buffer = 0;
        s->read_ptr = s->buffer_start;
        s->buffer_file_pos = to;
    }
    s->left_in_file -= n;
    return nothing_left(s);
}

void stream_seek(file_stream* s, int32_t position) {
    s->sticky_error = 0;
    // Bytes already taken are given back first, so in_buffer covers the whole slice again and a
    // short step back needs no file access.
    int32_t consumed = int32_t(s->read_ptr - s->buffer_start);
    s->in_buffer += consumed;
    s->left_in_file += consumed;
    s->read_ptr = s->buffer_start;
    if (position < 0) position = 0;
    int32_t d = position - s->buffer_file_pos;
    if (d >= 0 && d < s->in_buffer) {
        consume(s, d);
        return;
    }
    // Back before a buffer that holds something: the slice around the position is read at once.
    if (position < s->buffer_file_pos && s->buffer_size > 0 && s->in_buffer > 0) {
        // The slice is laid so that the position falls about three quarters into it, which lets
        // further steps back hit the buffer. With a 16384-byte slice and position 50000 the read
        // starts at 36864.
        int32_t at = std::max<int32_t>(0, position - s->buffer_size / 4 * 3) / slice_align * slice_align;
        OSErr err = noErr;
        int32_t got = read_slice(s, at, &err);
        if (err < 0 && !(err == eofErr && got > 0)) note_error(s, err);
        s->buffer_file_pos = at;
        s->in_buffer = got;
        s->left_in_file = s->file_length - at;
        int32_t into = position - at;
        if (into <= got) {
            consume(s, into);
            return;
        }
    }
    // Otherwise the buffer is emptied and only the position noted; the next read fills it.
    s->in_buffer = 0;
    s->read_ptr = s->buffer_start;
    s->buffer_file_pos = position;
    s->left_in_file = s->file_length - position;
}

// A line end of 13, 10 or either pair of them is stored as a single 13, so "ab" with 13 and 10
// gives length 3. size includes the closing zero. When size - 1 characters are stored the result
// is -1 and the rest stays for the next call, even if only the line end remains.
int16_t stream_read_line(file_stream* s, char* destination, int32_t* length_out, int32_t size) {
    int32_t stored = 0;
    if (length_out) *length_out = 0;
    if (size < 1) return -1;
    destination[0] = 0;
    if (nothing_left(s)) return 2;
    int16_t result = 0;
    for (;;) {
        if (stored >= size - 1) {
            result = -1;
            break;
        }
        if (s->in_buffer <= 0) {
            if (nothing_left(s) || s->buffer_size <= 0) {
                result = stored > 0 ? 1 : 2;
                break;
            }
            if (int16_t r = refill(s, stored > 0)) {
                result = r;
                break;
            }
        }
        char c = char(*s->read_ptr);
        consume(s, 1);
        if (c == 13 || c == 10) {
            char pair = c == 13 ? 10 : 13;
            // The second half of a pair may lie in the next slice. A failing refill does not
            // matter to this line, which is already complete.
            if (s->in_buffer <= 0 && !nothing_left(s)) refill(s, true);
            if (s->in_buffer > 0 && char(*s->read_ptr) == pair) consume(s, 1);
            destination[stored++] = 13;
            break;
        }
        destination[stored++] = c;
    }
    destination[stored] = 0;
    if (length_out) *length_out = stored;
    return result;
}

// Counts what the caller has taken; bytes waiting in the buffer are not included.
int32_t stream_tell(const file_stream* s) { return position_of(s); }
