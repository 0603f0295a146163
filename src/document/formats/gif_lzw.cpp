/*
 * Expands GIF's LZW codes into colour indices, slice by slice. The single global lzw holds the
 * code table, the string store and the unread bits, so a slice resumes where the last one stopped.
 * Each code after the first following a reset writes its string and, while the table has room,
 * adds the previous string plus one pixel as a new entry. Images of 8 bits take
 * decode_byte_pixels, which works on local copies of the state; smaller depths go through the
 * packing and unpacking functions. Allocation must come first, then a call with first_call set.
 */
#include "document/formats/gif_lzw.h"

#include <cstring>

#include "platform/core/memory.h"

namespace {

// Entries own no bytes: several may point into the same stretch of the store, so stored bytes must
// not change until the next reset.
struct gif_entry {
    uint16_t length;  // pixels; 0 while the entry is empty
    int32_t place;    // of the packed string in the store
};

// Everything that must survive between two slices. width and mask belong together, as do free_at
// and room, and each pair has to be changed in step.
struct gif_lzw_state {
    gif_entry* table = nullptr;  // kGifCodes entries
    uint8_t* store = nullptr;    // kGifStoreBytes
    uint32_t accumulator = 0;    // bits not yet taken, least significant first
    int bits_held = 0;
    int width = 0;
    uint32_t mask = 0;
    int next_free = 0;
    int previous = -1;           // entry of the last string written; -1 after a reset
    int bits = 8;
    int32_t free_at = 0;
    int32_t room = 0;
    bool exhausted = false;
    // One string unpacked and packed while it is made.
    uint8_t pixels[kGifLongestString + 2] = {};
    uint8_t packed[kGifLongestString + 2] = {};
};
gif_lzw_state lzw;

int clear_code() { return 1 << lzw.bits; }
int end_code() { return clear_code() + 1; }

// A width of 9 gives the mask 0x1FF. Both are set here so that the bits taken and the bits dropped
// cannot disagree.
void set_width(int width) {
    lzw.width = width;
    lzw.mask = (1u << width) - 1;
}

// With 2 bits a pixel the roots are 0 to 3, clear is 4, end is 5, the first free code is 6 and
// codes start 3 bits wide. The accumulator is left alone, since after a clear code it already
// holds bits of the next code.
void restart_codes() {
    gif_reset_table(int16_t(lzw.bits));
    set_width(lzw.bits + 1);
    lzw.next_free = clear_code() + 2;
    lzw.previous = -1;
}

// The next code; the caller has made sure two bytes are there.
int read_code(const uint8_t** data, int32_t* count) {
    // At most 11 bits are held on entry to a round, so adding 8 never passes 19 and the 32-bit
    // accumulator suffices. For 3-bit codes the byte 0x8C gives 4, then 1, and its top two bits
    // wait for the next byte.
    while (lzw.bits_held < lzw.width) {
        lzw.accumulator |= uint32_t(*(*data)++) << lzw.bits_held;
        lzw.bits_held += 8;
        --*count;
    }
    int code = int(lzw.accumulator & lzw.mask);
    lzw.accumulator >>= lzw.width;
    lzw.bits_held -= lzw.width;
    return code;
}

void unpack_entry(int code, uint8_t* destination) {
    gif_unpack_pixels(lzw.store + lzw.table[code].place, destination, int16_t(lzw.bits), lzw.table[code].length);
}

// Asks for one value only, so just the first packed byte is read whatever the string's length.
uint8_t first_pixel(int code) {
    uint8_t first;
    gif_unpack_pixels(lzw.store + lzw.table[code].place, &first, int16_t(lzw.bits), 1);
    return first;
}

// Leaves room negative as well as setting the flag; gif_lzw_store_exhausted accepts either sign.
// Nothing has been stored when this runs.
bool fail_for_room(int32_t length) {
    lzw.room -= length;
    lzw.exhausted = true;
    return false;
}

// Stores lzw.pixels[0, length) as the next entry, sharing the bytes just before the free
// pointer when they repeat the string's head.
void add_entry(int32_t length) {
    int32_t n = gif_pack_pixels(lzw.packed, lzw.pixels, int16_t(lzw.bits), length);
    int32_t place = lzw.free_at;
    int32_t used = n;
    // Only the last packed byte may differ or be new. With 4 bits a pixel, four pixels of 7 pack
    // to 77 77; if the store ends in 77, the entry starts at that byte and just one more is
    // written.
    if (n > 1 && lzw.free_at >= n - 1 &&
        std::memcmp(lzw.store + lzw.free_at - (n - 1), lzw.packed, size_t(n - 1)) == 0) {
        place = lzw.free_at - (n - 1);
        lzw.store[lzw.free_at] = lzw.packed[n - 1];
        used = 1;
    } else {
        std::memcpy(lzw.store + lzw.free_at, lzw.packed, size_t(n));
    }
    lzw.table[lzw.next_free] = {uint16_t(length), place};
    lzw.free_at += used;
    lzw.room -= used;
    ++lzw.next_free;
    // Codes widen as soon as the next free code no longer fits: starting at 3 bits, filling entry
    // 7 makes next_free 8 and the width 4. At 12 bits the width stays, even when the table is
    // full.
    if (lzw.next_free >= (1 << lzw.width) && lzw.width < 12) set_width(lzw.width + 1);
}

// Strings are mostly a few pixels long: one of up to 16 is moved as a whole 16 bytes, what
// lies past it being overwritten later (the store and every output have that much room after
// them), and compared as 8-byte words.
constexpr int32_t kSlack = 16;
inline void copy_string(uint8_t* to, const uint8_t* from, int32_t n) {
    if (n > kSlack) {
        std::memmove(to, from, size_t(n));
        return;
    }
    uint8_t whole[kSlack];  // read whole before written: the two may share bytes past n
    std::memcpy(whole, from, kSlack);
    std::memcpy(to, whole, kSlack);
}
inline uint64_t word_at(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
// Short strings are compared through whole words, so up to 8 bytes are read even when n is
// smaller; the memory behind both pointers has to allow that.
inline bool same_bytes(const uint8_t* a, const uint8_t* b, int32_t n) {
    if (n > 16) return std::memcmp(a, b, size_t(n)) == 0;
    if (n == 0) return true;
    const uint64_t first = word_at(a) ^ word_at(b);
    // The mask keeps the low n bytes of the word, which are the first n in memory on a
    // little-endian machine. n of 8 is handled apart because shifting a 64-bit value by 64 is
    // undefined.
    if (n <= 8) return (n == 8 ? first : first & ((uint64_t(1) << (8 * n)) - 1)) == 0;
    // For 9 to 16 bytes the second word ends at the last byte and overlaps the first: with n of 11
    // they cover bytes 0 to 7 and 3 to 10.
    const uint64_t second = word_at(a + n - 8) ^ word_at(b + n - 8);
    return first == 0 && second == 0;
}

// decode_gif_lzw for images of a byte a pixel, where a packed string is the string itself: the
// same codes, strings, store and limits, with the state held in locals while it runs.
bool decode_byte_pixels(const uint8_t** data, int32_t* data_count, uint8_t** output, int32_t* output_space,
                        int16_t* end_flag) {
    // The fixed values of clear_code() and end_code() for 8 bits. This path must be entered only
    // when lzw.bits is 8.
    constexpr int clear = 256, end = 257;
    const uint8_t* in = *data;
    int32_t count = *data_count, space = *output_space;
    uint8_t* out = *output;
    uint32_t accumulator = lzw.accumulator, mask = lzw.mask;
    int held = lzw.bits_held, width = lzw.width, next_free = lzw.next_free, previous = lzw.previous;
    int32_t free_at = lzw.free_at, room = lzw.room;
    gif_entry* const table = lzw.table;
    uint8_t* const store = lzw.store;
    bool ok = true;
    // A code is at most 12 bits and so needs no more than two new bytes, which the data reserve
    // guarantees. Every exit below is a break, since a return would skip writing the locals back.
    while (count > kGifDataReserve && space > kGifOutputReserve) {
        while (held < width) {
            accumulator |= uint32_t(*in++) << held;
            held += 8;
            --count;
        }
        const int code = int(accumulator & mask);
        accumulator >>= width;
        held -= width;
        // A code equal to next_free is still allowed: it names the string that is about to be
        // made. Anything above it cannot have been defined yet.
        if (code > next_free) {
            ok = false;
            break;
        }
        if (code == end) {
            *end_flag = 0;
            break;
        }
        if (code == clear) {
            // restart_codes works on the global state, so the locals it affects are loaded again.
            // The held bits are not among them and carry on.
            restart_codes();
            width = lzw.width;
            mask = lzw.mask;
            next_free = lzw.next_free;
            previous = -1;
            free_at = lzw.free_at;
            room = lzw.room;
            continue;
        }
        const bool known = code < next_free && table[code].length > 0;
        if (!known && previous < 0) {
            ok = false;
            break;
        }
        if (previous < 0) {  // the first code after a reset
            const int32_t length = table[code].length;
            if (length > space) {
                ok = false;
                break;
            }
            copy_string(out, store + table[code].place, length);
            out += length;
            space -= length;
            previous = code;
            continue;
        }
        const int32_t previous_length = table[previous].length, length = previous_length + 1;
        const uint8_t* prior = store + table[previous].place;
        uint8_t last;  // of the new string
        if (known) {
            const int32_t written = table[code].length;
            // The length limit concerns the new entry, so it no longer applies once the table is
            // full and none is made.
            if (written > space || (next_free < kGifCodes && length > kGifLongestString)) {
                ok = false;
                break;
            }
            copy_string(out, store + table[code].place, written);
            last = out[0];
            out += written;
            space -= written;
        } else {
            // The code is the one being defined, so its string must be the previous string
            // followed by that string's own first pixel. After pixel 5, code 258 as the first free
            // code gives 5, 5.
            if (length > kGifLongestString + 1 || length > space) {
                ok = false;
                break;
            }
            copy_string(out, prior, previous_length);
            last = prior[0];
            // Has to come after the copy, which may write 16 bytes and so cover this position.
            out[previous_length] = last;
            out += length;
            space -= length;
        }
        if (next_free < kGifCodes) {
            if (length > room) {
                room -= length;
                lzw.exhausted = true;
                ok = false;
                break;
            }
            // The previous string ends before the free pointer; when the bytes just before it
            // repeat it, the new string overlaps them and takes one byte.
            int32_t place = free_at, used = length;
            // Take a run of colour 5 after a reset: entry 258 is copied to places 256 and 257. For
            // entry 259 those two bytes match the previous string, so it also starts at 256 and
            // adds only place 258.
            if (length > 1 && free_at >= length - 1 && same_bytes(store + free_at - (length - 1), prior, length - 1)) {
                place = free_at - (length - 1);
                used = 1;
            } else {
                copy_string(store + free_at, prior, length - 1);
            }
            // In both cases this is the byte after the repeated head. It is written after
            // copy_string, which may have overwritten it.
            store[place + length - 1] = last;
            table[next_free] = {uint16_t(length), place};
            free_at += used;
            room -= used;
            ++next_free;
            if (next_free >= (1 << width) && width < 12) {
                ++width;
                mask = (1u << width) - 1;
            }
        }
        previous = code;
    }
    *data = in;
    *data_count = count;
    *output = out;
    *output_space = space;
    // The state goes back on success and failure alike: the next slice continues from it, and room
    // tells why a failure happened.
    lzw.accumulator = accumulator;
    lzw.bits_held = held;
    lzw.width = width;
    lzw.mask = mask;
    lzw.next_free = next_free;
    lzw.previous = previous;
    lzw.free_at = free_at;
    lzw.room = room;
    return ok;
}

}  // namespace

bool gif_lzw_allocate() {
    // Gives back tables left from an earlier allocation, so a repeated call does not leak them.
    gif_lzw_release();
    lzw.table = reinterpret_cast<gif_entry*>(NewPtr(Size(sizeof(gif_entry) * kGifCodes)));
    // The extra bytes take the fixed 16-byte copies and word reads that pass the end of a string
    // near the end of the store.
    lzw.store = reinterpret_cast<uint8_t*>(NewPtrClear(kGifStoreBytes + kSlack));
    if (lzw.table && lzw.store) return true;
    gif_lzw_release();
    return false;
}

// The pointers are set to null, so a second call does nothing and decode_gif_lzw refuses to run.
void gif_lzw_release() {
    if (lzw.table) DisposePtr(reinterpret_cast<Ptr>(lzw.table));
    if (lzw.store) DisposePtr(reinterpret_cast<Ptr>(lzw.store));
    lzw.table = nullptr;
    lzw.store = nullptr;
}

// Needs the tables to be allocated. Entries beyond the roots, the clear and end codes among them,
// get length 0.
void gif_reset_table(int16_t bits) {
    if (bits < 1 || bits > 8) bits = 8;
    lzw.bits = bits;
    int roots = 1 << bits;
    for (int i = 0; i < kGifCodes; ++i) lzw.table[i] = {0, 0};
    for (int i = 0; i < roots; ++i) {
        // Places the value in the top bits, as packing a single pixel would: with 2 bits the roots
        // are 0x00, 0x40, 0x80 and 0xC0.
        lzw.store[i] = uint8_t(i << (8 - bits));
        lzw.table[i] = {1, i};
    }
    lzw.free_at = roots;
    lzw.room = kGifStoreBytes - roots;
    lzw.exhausted = false;
}

bool gif_lzw_store_exhausted() { return lzw.exhausted || lzw.room < 0; }

bool decode_gif_lzw(const uint8_t** data, int32_t* data_count, uint8_t** output, int32_t* output_space,
                    int16_t* end_flag, int16_t code_size, bool first_call) {
    if (!lzw.table || !lzw.store || code_size < 1 || code_size > 8) return false;
    // code_size is taken over only here; later calls use the stored depth. Bits left from another
    // image are dropped, or they would shift every code of this one.
    if (first_call) {
        lzw.bits = code_size;
        restart_codes();
        lzw.accumulator = 0;
        lzw.bits_held = 0;
    }
    if (lzw.bits == 8) return decode_byte_pixels(data, data_count, output, output_space, end_flag);
    while (*data_count > kGifDataReserve && *output_space > kGifOutputReserve) {
        int code = read_code(data, data_count);
        if (code > lzw.next_free) return false;
        if (code == end_code()) {
            *end_flag = 0;
            return true;
        }
        if (code == clear_code()) {  // the next code starts afresh: a root, or the end
            restart_codes();
            continue;
        }
        bool known = code < lzw.next_free && lzw.table[code].length > 0;
        if (!known && lzw.previous < 0) return false;
        if (known && lzw.previous < 0) {  // the first code after a reset
            int32_t length = lzw.table[code].length;
            if (length > *output_space) return false;
            unpack_entry(code, *output);
            *output += length;
            *output_space -= length;
            lzw.previous = code;
            continue;
        }
        int32_t previous_length = lzw.table[lzw.previous].length;
        int32_t length = previous_length + 1;  // of the new string
        if (known) {
            int32_t written = lzw.table[code].length;
            if (written > *output_space) return false;
            unpack_entry(code, *output);
            // The new string is built from the previous one and the first pixel just written. With
            // a full table there is nothing to build, and codes are only looked up until a clear
            // code.
            if (lzw.next_free < kGifCodes) {
                if (length > kGifLongestString) return false;
                unpack_entry(lzw.previous, lzw.pixels);
                lzw.pixels[previous_length] = (*output)[0];
            }
            *output += written;
            *output_space -= written;
        } else {
            if (length > kGifLongestString + 1 || length > *output_space) return false;
            unpack_entry(lzw.previous, lzw.pixels);
            lzw.pixels[previous_length] = first_pixel(lzw.previous);
            std::memcpy(*output, lzw.pixels, size_t(length));
            *output += length;
            *output_space -= length;
        }
        if (lzw.next_free < kGifCodes) {
            // length counts pixels, which is never less than the packed bytes, so passing this
            // test means that the packed string fits.
            if (length > lzw.room) return fail_for_room(length);
            add_entry(length);
        }
        lzw.previous = code;
    }
    return true;
}

int32_t gif_pack_pixels(uint8_t* destination, const uint8_t* values, int16_t bits, int32_t n) {
    if (n <= 0) return 0;
    if (bits >= 8) {
        std::memcpy(destination, values, size_t(n));
        return n;
    }
    // Rounds up to whole bytes: three 3-bit values make 9 bits and take 2 bytes. Clearing them
    // first matters because the values are joined with OR.
    int32_t bytes = int32_t((int64_t(n) * bits + 7) / 8);
    std::memset(destination, 0, size_t(bytes));
    uint32_t value_mask = (1u << bits) - 1;
    int64_t bit = 0;
    for (int32_t i = 0; i < n; ++i, bit += bits) {
        int32_t at = int32_t(bit >> 3);
        // The value is placed in a 16-bit window over two bytes. Packing 5, 2, 7 at 3 bits, the
        // last starts at bit 6, is shifted by 7 to 0x380 and completes the bytes AB 80.
        uint32_t window = (values[i] & value_mask) << (16 - bits - int(bit & 7));
        destination[at] = uint8_t(destination[at] | (window >> 8));
        // The second byte is touched only when bits fall into it, so a string that ends on a byte
        // boundary writes nothing past its end.
        if (window & 0xFF) destination[at + 1] = uint8_t(destination[at + 1] | (window & 0xFF));
    }
    return bytes;
}

void gif_unpack_pixels(const uint8_t* packed, uint8_t* destination, int16_t bits, int32_t n) {
    if (n <= 0) return;
    if (bits >= 8) {
        std::memcpy(destination, packed, size_t(n));
        return;
    }
    uint32_t value_mask = (1u << bits) - 1;
    int64_t bit = 0;
    for (int32_t i = 0; i < n; ++i, bit += bits) {
        int32_t at = int32_t(bit >> 3);
        // The mirror of the packing shift: for the third 3-bit value in AB 80 it is 16 - 3 - 6 =
        // 7, and 0xAB80 >> 7, masked with 7, gives 7 back.
        int shift = 16 - bits - int(bit & 7);
        uint32_t window = uint32_t(packed[at]) << 8;
        if (shift < 8) window |= packed[at + 1];  // the value runs into the next byte
        destination[i] = uint8_t((window >> shift) & value_mask);
    }
}
