/*
 * Reads one item of a native picture at a time: its header, tree, rows and tagged records.
 * riff_item_open comes first and riff_item_close last; between them riff_item_seek_channel picks
 * the rows and riff_item_read_row takes them in order, because coded rows after the first are
 * differences from the row above. A coded row passes through decode_coded_row, undo_prediction and
 * convert_row, an uncoded one through convert_row alone. Record lookups move the same stream, so a
 * channel must be sought again before more of its rows are read.
 */
#include "document/native/riff_items.h"

#include <algorithm>
#include <cstring>

#include "base/resource_byte_order.h"
#include "document/formats/pixel_rows.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"

namespace {

// Readers point into this table rather than own a copy, so opening an item that stores a tree
// changes the tree of a reader opened before it.
riff_tree shared_tree;
// A count of 0 means that no default is set; riff_item_open tests for that.
riff_tree default_tree;

// The sign bit marks a leaf, so a walk only has to test for a negative number; value 0x41 is held
// as 0x8041.
constexpr int16_t leaf_bit = int16_t(0x8000);

// An item with just one of the two sizes at zero passes here and is refused in riff_item_open.
bool pixel_item(const riff_item_header& h) { return !(h.rows == 0 && h.row_length == 0) && !(h.flags & riff_no_pixels); }
bool four_byte_rows(uint16_t pixel_type) { return pixel_type == 5 || pixel_type == 7; }

int64_t file_length(const riff_item_reader* r) { return r->stream->file_length; }

bool read_exact(riff_item_reader* r, void* out, int32_t n) {
    if (n <= 0) return true;
    return stream_read(r->stream, out, n) == 0 && r->stream->sticky_error == 0;
}

// The position is compared in 64 bits before it is narrowed, so a sum of item position and offset
// cannot wrap into range. The very end of the file is accepted; a read from there then fails.
bool seek_to(riff_item_reader* r, int64_t position) {
    if (position < 0 || position > file_length(r)) return false;
    stream_seek(r->stream, int32_t(position));
    return true;
}

// The stored tree: byte offsets of the children, leaves as (-1, value).
riff_status load_tree(riff_item_reader* r, int16_t count) {
    // The limit also keeps the read below within the stack buffer. The caller passes only counts
    // above zero.
    if (count > riff_tree_max_nodes) return riff_status::no_memory;
    int64_t bytes = int64_t(count) * 4;
    uint8_t stored[riff_tree_max_nodes * 4];
    if (!read_exact(r, stored, int32_t(bytes))) return riff_status::read_error;
    riff_tree& t = shared_tree;
    t.count = count;
    auto first = [&](int i) { return int16_t(be::get16(stored + 4 * i)); };
    auto second = [&](int i) { return int16_t(be::get16(stored + 4 * i + 2)); };
    for (int i = 0; i < count; ++i) {
        if (first(i) == -1) {
            // A leaf keeps its value on both sides, so a walk that lands on it ends.
            int16_t leaf = int16_t(leaf_bit | (second(i) & 0xFF));
            t.nodes[2 * i] = t.nodes[2 * i + 1] = leaf;
            continue;
        }
        // Leaves are folded into their parents: if node 0 is stored as (4, 8) and the entry at
        // byte 4 is (-1, 0x41), nodes[0] becomes 0x8041 and nodes[1] the index 2, or the leaf
        // stored there.
        for (int side = 0; side < 2; ++side) {
            int16_t offset = side == 0 ? first(i) : second(i);
            // A child may point back to an earlier node. Walks end all the same, since
            // riff_tree_prepare stops after 8 bits and the decoder when the payload is used up.
            if (offset < 0 || offset % 4 != 0 || offset / 4 >= count) return riff_status::read_error;
            int child = offset / 4;
            t.nodes[2 * i + side] = first(child) == -1 ? int16_t(leaf_bit | (second(child) & 0xFF)) : int16_t(child);
        }
    }
    riff_tree_prepare(&t);
    r->tree = &t;
    return riff_status::ok;
}

// The pointer is cleared as well, so riff_item_close may be called again on a closed reader.
void dispose(uint8_t** p) {
    if (*p) DisposePtr(reinterpret_cast<Ptr>(*p));
    *p = nullptr;
}

// Spreads the values 0 to colours - 1 over 0 to 255: with 16 colours, 3 becomes 3 * 255 / 15 = 51.
// Values past the last colour become 0. With 256 colours the table would change nothing, so it is
// not applied. riff_item_open has refused fewer than 2 colours, which would make the divisor zero.
void build_remap(riff_item_reader* r) {
    int colours = r->header.colours;
    r->remapping = colours != 256;
    for (int i = 0; i < 256; ++i) r->remap[i] = i < colours ? uint8_t(i * 255 / (colours - 1)) : 0;
}

// A coded row starts with the method, the row's first byte as it is, and a 16-bit length that
// counts these 4 bytes too.
bool decode_coded_row(riff_item_reader* r) {
    uint8_t head[4];
    if (!read_exact(r, head, 4)) return false;
    int32_t length = be::get16(head + 2);
    int32_t most = r->row_size + 4;
    // Image rows have an even length limit: for 101 bytes the limit is 105, cut to 104, which
    // still leaves the 100 payload bytes an unpacked row needs. The limit also keeps the payload
    // within the coded buffer.
    if (r->channel == 0) most &= ~1;
    if (length < 6 || length > most) return false;
    int32_t payload = length - 4;
    if (!read_exact(r, r->coded, payload)) return false;
    r->row[0] = head[1];
    return riff_decode_payload(head[0], r->coded, payload, *r->tree, r->row, r->row_size);
}

// The row above is added first, then a running sum is taken along the row. What is kept for the
// next row is the state between the two steps: stored 10, 2, 3 is kept as such and comes out as
// 10, 12, 15; a next row of 1, 0, 0 becomes 11, 2, 3 and comes out as 11, 13, 16. Sums wrap at
// 256.
void undo_prediction(riff_item_reader* r) {
    uint8_t* row = r->row;
    const int32_t n = r->row_size;
    if (!r->first_row)
        for (int32_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + r->previous[i]);
    std::memcpy(r->previous, row, size_t(n));
    for (int32_t i = 1; i < n; ++i) row[i] = uint8_t(row[i] + row[i - 1]);
}

void convert_row(riff_item_reader* r, uint32_t* pixels) {
    uint8_t* row = r->row;
    const int32_t n = r->row_size;
    const int32_t length = r->row_length;
    const bool wet = r->channel == 1;
    const uint16_t type = r->header.pixel_type;
    // Type 0 counts the other way round and is turned before the remap, which expects values below
    // colours: with 16 colours a stored 3 becomes 12 and then 204.
    if (type == 0 && !wet) {
        const int colours = r->header.colours;
        for (int32_t i = 0; i < n; ++i) row[i] = uint8_t(colours - 1 - row[i]);
    }
    if (r->remapping)
        for (int32_t i = 0; i < n; ++i) row[i] = r->remap[row[i]];
    // Uncoded rows hold whole 4-byte pixels; coded rows hold four planes one after another, each
    // row_length bytes long.
    if (wet || four_byte_rows(type)) {
        if (r->header.flags & riff_uncoded) big_endian_words_to_pixels(row, pixels, length);
        else planes_to_pixels(row, row + length, row + 2 * length, row + 3 * length, pixels, length);
        return;
    }
    grey_to_pixels(nullptr, row, pixels, length);
}

// The index is what swap_resource_bytes takes; data of a type outside the table (-1) is left in
// its stored order.
int resource_type_index(OSType type) {
    for (int i = 0; i < resource_type_count; ++i)
        if (resource_type_table[i] == type) return i;
    return -1;
}

}  // namespace

// Only decodes the big-endian fields; bytes 0 to 3 and 40 to 43 are passed over. The ranges are
// checked by riff_item_open, so other callers get unchecked values.
riff_item_header parse_riff_item_header(const uint8_t* b) {
    riff_item_header h;
    h.rows = int16_t(be::get16(b + 4));
    h.row_length = int16_t(be::get16(b + 6));
    h.flags = be::get16(b + 8);
    h.pixel_type = be::get16(b + 10);
    h.colours = be::get16(b + 12);
    for (int i = 0; i < 4; ++i) h.channel_offset[i] = be::get32(b + 14 + 4 * i);
    h.resolution_whole = int16_t(be::get16(b + 30));
    h.resolution_fraction = be::get16(b + 32);
    h.tree_nodes = int16_t(be::get16(b + 34));
    h.top = int16_t(be::get16(b + 36));
    h.left = int16_t(be::get16(b + 38));
    h.wet_rect.top = int16_t(be::get16(b + 44));
    h.wet_rect.left = int16_t(be::get16(b + 46));
    h.wet_rect.bottom = int16_t(be::get16(b + 48));
    h.wet_rect.right = int16_t(be::get16(b + 50));
    h.record_area = be::get32(b + 52);
    h.next_item = be::get32(b + 56);
    h.floater_value = be::get32(b + 60);
    return h;
}

riff_tree& riff_shared_tree() { return shared_tree; }

bool riff_tree_valid(const riff_tree& t) {
    if (t.count < 1 || t.count > 512) return false;
    for (int i = 0; i < 2 * t.count; ++i)
        if (t.nodes[i] >= 0 && t.nodes[i] >= t.count) return false;
    return true;
}

// The old default is cleared before anything is checked, so a null, badly sized or invalid tree
// leaves none set. Each node is two 16-bit numbers, hence 4 bytes a node.
void set_riff_default_tree(const int16_t* nodes, int16_t count) {
    default_tree = riff_tree{};
    if (!nodes || count < 1 || count > 512) return;
    std::memcpy(default_tree.nodes, nodes, size_t(count) * 4);
    default_tree.count = count;
    if (!riff_tree_valid(default_tree)) default_tree = riff_tree{};
    else riff_tree_prepare(&default_tree);
}

// Each byte value is walked from the root, highest bit first. If a first bit of 0 leads to a leaf,
// all bytes from 0x00 to 0x7F get that leaf with 1 bit used. The references must be valid already,
// as they are not checked here.
void riff_tree_prepare(riff_tree* t) {
    for (int byte = 0; byte < 256; ++byte) {
        int16_t node = 0;
        uint8_t bits = 0;
        while (bits < 8) {
            int16_t next = t->nodes[2 * node + ((byte >> (7 - bits)) & 1)];
            ++bits;
            node = next;
            if (next < 0) break;
        }
        t->root_step[byte] = node;
        t->root_bits[byte] = bits;
    }
}

// The reader is reset at the start, so the buffers of an earlier item must be closed before this
// call. For an item without pixels the stream is left just past the header and colour table, where
// riff_item_shape_bytes begins.
riff_status riff_item_open(riff_item_reader* r, file_stream* stream, int32_t position) {
    *r = riff_item_reader{};
    r->stream = stream;
    r->item_position = position;
    uint8_t bytes[riff_item_header_size];
    if (!seek_to(r, position) || !read_exact(r, bytes, riff_item_header_size)) return riff_status::read_error;
    riff_item_header& h = r->header;
    h = parse_riff_item_header(bytes);
    if (h.rows < 0 || h.row_length < 0) return riff_status::read_error;
    const bool sized = h.rows != 0 || h.row_length != 0;
    if ((h.flags & riff_no_pixels) && sized) return riff_status::read_error;
    r->has_pixels = pixel_item(h);
    if (r->has_pixels) {
        if (h.rows == 0 || h.row_length == 0) return riff_status::read_error;
        if (h.pixel_type == 6 || h.pixel_type > 7) return riff_status::read_error;
        if (h.colours < 2 || h.colours > 256) return riff_status::read_error;
    }
    if (!(h.flags & riff_no_colour_table)) {
        // Type 1 takes 4 bytes for each colour, the other types 1: 256 colours are 1024 or 256
        // bytes.
        int32_t table = h.pixel_type == 1 ? int32_t(h.colours) * 4 : int32_t(h.colours);
        if (int64_t(stream_tell(stream)) + table > file_length(r)) return riff_status::read_error;
        stream_skip(stream, table);
    }
    if (!r->has_pixels) return riff_status::ok;
    if (h.tree_nodes > 0) {
        if (riff_status s = load_tree(r, h.tree_nodes); s != riff_status::ok) return s;
    } else {
        // An item with pixels needs a tree even when its rows are uncoded.
        if (default_tree.count == 0) return riff_status::read_error;
        r->tree = &default_tree;
    }
    build_remap(r);
    // Four bytes a pixel is the widest row of either channel, so one size serves both.
    r->buffer_bytes = int32_t(h.row_length) * 4 + 64;
    r->row = reinterpret_cast<uint8_t*>(NewPtrClear(r->buffer_bytes));
    r->previous = reinterpret_cast<uint8_t*>(NewPtrClear(r->buffer_bytes));
    r->coded = reinterpret_cast<uint8_t*>(NewPtrClear(r->buffer_bytes));
    if (!r->row || !r->previous || !r->coded) {
        riff_item_close(r);
        return riff_status::no_memory;
    }
    return riff_status::ok;
}

void riff_item_close(riff_item_reader* r) {
    dispose(&r->row);
    dispose(&r->previous);
    dispose(&r->coded);
}

// Must come before the first row, since the row size is 0 until then. The channel's offset counts
// from the start of the item, not of the file.
riff_status riff_item_seek_channel(riff_item_reader* r, int16_t channel) {
    if (!r->has_pixels || channel < 0 || channel > 1) return riff_status::read_error;
    const riff_item_header& h = r->header;
    r->channel = channel;
    if (channel == 0) {
        r->row_length = h.row_length;
        r->row_size = four_byte_rows(h.pixel_type) ? r->row_length * 4 : r->row_length;
    } else {
        // The wet paint lies inside the document; its rows fit the document's buffers.
        const Rect& w = h.wet_rect;
        if (!(h.flags & riff_wet_channel) || w.top < 0 || w.left < 0 || w.bottom < w.top || w.right < w.left ||
            w.bottom > h.rows || w.right > h.row_length)
            return riff_status::read_error;
        r->row_length = w.right - w.left;
        r->row_size = r->row_length * 4;
    }
    r->first_row = true;
    std::memset(r->previous, 0, size_t(r->buffer_bytes));
    if (!seek_to(r, int64_t(r->item_position) + h.channel_offset[channel])) return riff_status::read_error;
    return riff_status::ok;
}

riff_status riff_item_read_row(riff_item_reader* r, uint32_t* pixels) {
    // An empty row, as from a wet rectangle of no width, succeeds without reading or touching the
    // pixels.
    if (!r->has_pixels || r->row_size <= 0) return r->row_size == 0 ? riff_status::ok : riff_status::read_error;
    if (r->header.flags & riff_uncoded) {
        if (!read_exact(r, r->row, r->row_size)) return riff_status::read_error;
    } else {
        if (!decode_coded_row(r)) return riff_status::read_error;
        undo_prediction(r);
    }
    r->first_row = false;
    convert_row(r, pixels);
    return riff_status::ok;
}

bool riff_decode_payload(uint8_t method, const uint8_t* payload, int32_t size, const riff_tree& tree, uint8_t* out,
                         int32_t row_size) {
    switch (method) {
    case 0: {
        // Bits most significant first through a 64-bit window; the first 8 bits of each code
        // go through the root steps at once, the rest of a longer code bit by bit.
        uint64_t window = 0;
        int have = 0;
        int32_t at = 0;
        // Tops the window up to at least 57 bits while payload is left; the next byte goes just
        // below the bits already held.
        auto refill = [&] {
            while (have <= 56 && at < size) {
                window |= uint64_t(payload[at++]) << (56 - have);
                have += 8;
            }
        };
        for (int32_t i = 1; i < row_size; ++i) {
            refill();
            int16_t node = 0;
            // With fewer than 8 bits left the root step would look up bits that are not there, so
            // the last codes are walked singly from the root.
            if (have >= 8) {
                int top = int(window >> 56);
                int16_t step = tree.root_step[top];
                int bits = tree.root_bits[top];
                // Only the bits the code used are dropped: a 3-bit leaf leaves the other 5 for the
                // next code.
                window <<= bits;
                have -= bits;
                if (step < 0) {
                    out[i] = uint8_t(step & 0xFF);
                    continue;
                }
                if (step >= tree.count) return false;
                node = step;
            }
            for (;;) {
                if (have == 0) refill();
                // The payload ran out in the middle of a code.
                if (have == 0) return false;
                int b = int(window >> 63);
                window <<= 1;
                --have;
                int16_t next = tree.nodes[2 * node + b];
                if (next < 0) {
                    out[i] = uint8_t(next & 0xFF);
                    break;
                }
                if (next >= tree.count) return false;
                node = next;
            }
        }
        return true;
    }
    case 1:
        // The row as plain bytes; extra bytes at the end are allowed and ignored.
        if (size < row_size - 1) return false;
        if (row_size > 1) std::memcpy(out + 1, payload, size_t(row_size - 1));
        return true;
    case 2: {
        // Pairs of a kind and a count less one: 1, 4, 200 gives five bytes of 200, and 0, 2 is
        // followed by three bytes to copy. Whatever the runs do not reach is set to zero.
        int32_t at = 0, o = 1;
        while (size - at >= 2) {
            uint8_t kind = payload[at];
            int32_t n = int32_t(payload[at + 1]) + 1;
            at += 2;
            if (o + n > row_size) return false;
            if (kind == 1) {
                if (at >= size) return false;
                std::memset(out + o, payload[at++], size_t(n));
            } else if (kind == 0) {
                if (at + n > size) return false;
                std::memcpy(out + o, payload + at, size_t(n));
                at += n;
            } else {
                return false;
            }
            o += n;
        }
        if (o < row_size) std::memset(out + o, 0, size_t(row_size - o));
        return true;
    }
    default:
        return false;
    }
}

// Walks the records from the item's record area. Each begins with its whole length, type, id, data
// length and name length, followed by the name and the data. A length of zero ends the list and
// means absent; reaching the end of the area without it is a read error.
Handle riff_item_find_record(riff_item_reader* r, OSType type, uint16_t id, riff_status* status,
                             int32_t* position_out) {
    *status = riff_status::ok;
    const riff_item_header& h = r->header;
    if (h.record_area == 0) return nullptr;
    int64_t at = int64_t(r->item_position) + h.record_area;
    int64_t end = file_length(r);
    // The next item bounds the records only when it lies after them; otherwise the end of the file
    // does.
    if (h.next_item != 0 && int64_t(r->item_position) + h.next_item > at)
        end = std::min<int64_t>(end, int64_t(r->item_position) + h.next_item);
    for (;;) {
        uint8_t head[riff_record_header_size];
        if (at + 4 > end || !seek_to(r, at) || !read_exact(r, head, 4)) break;
        uint32_t length = be::get32(head);
        if (length == 0) return nullptr;
        // A length of at least one record header makes each turn of the loop move forward.
        if (length < uint32_t(riff_record_header_size) || at + int64_t(length) > end) break;
        if (!read_exact(r, head + 4, riff_record_header_size - 4)) break;
        uint32_t data_length = be::get32(head + 12);
        uint16_t name_length = be::get16(head + 16);
        if (int64_t(riff_record_header_size) + name_length + int64_t(data_length) > int64_t(length)) break;
        if (be::get32(head + 4) == type && be::get16(head + 8) == id) {
            stream_skip(r->stream, name_length);
            Handle data = NewHandle(Size(data_length));
            if (!data) {
                *status = riff_status::no_memory;
                return nullptr;
            }
            if (!read_exact(r, *data, int32_t(data_length))) {
                DisposeHandle(data);
                break;
            }
            if (int index = resource_type_index(type); index >= 0)
                swap_resource_bytes(1, uint16_t(index), int32_t(data_length), *data);
            // This is where the data starts in the file, past the record's header and name.
            if (position_out) *position_out = int32_t(at + riff_record_header_size + name_length);
            return data;
        }
        at += length;
    }
    *status = riff_status::read_error;
    return nullptr;
}

// Starts at the current stream position, so it must follow riff_item_open directly, before a
// record lookup or channel seek moves the stream.
Handle riff_item_shape_bytes(riff_item_reader* r, riff_status* status) {
    *status = riff_status::read_error;
    const riff_item_header& h = r->header;
    const int64_t at = stream_tell(r->stream);
    int64_t end = file_length(r);
    if (h.next_item != 0) end = std::min<int64_t>(end, int64_t(r->item_position) + h.next_item);
    const int64_t n = end - at;
    if (n <= 0 || n > riff_shape_bytes_max) return nullptr;
    Handle data = NewHandle(Size(n));
    if (!data) {
        *status = riff_status::no_memory;
        return nullptr;
    }
    if (!read_exact(r, *data, int32_t(n))) {
        DisposeHandle(data);
        return nullptr;
    }
    *status = riff_status::ok;
    return data;
}

// The conversion is done in place over the whole handle, so it is to be run once on data that is
// in loaded order.
void riff_record_to_stored_order(OSType type, Handle data) {
    if (!data || !*data) return;
    if (int index = resource_type_index(type); index >= 0)
        swap_resource_bytes(0, uint16_t(index), int32_t(GetHandleSize(data)), *data);
}
