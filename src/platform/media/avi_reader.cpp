/*
 * Finds the first video stream of a RIFF AVI file and hands out its frames as packed bitmaps.
 * avi_open checks the outer header, then walk descends through the nested lists and collects the
 * movie's size, the stream's bitmap header, and the offset and size of the frame chunks. avi_frame
 * needs a movie filled that way: it works from the stored path and chunk table, without walking
 * the file again.
 */
#include "platform/media/avi_reader.h"

#include <cstring>
#include <algorithm>
#include <fstream>

namespace {

uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
bool is(const uint8_t* b, const char* tag) { return std::memcmp(b, tag, 4) == 0; }

// Bounds-checked access to the file; size must be set before the first read, since a size of 0
// refuses reads of one byte or more.
struct reader {
    std::ifstream in;
    uint64_t size = 0;
    bool read(uint64_t at, void* out, uint32_t n) {
        // Comparing n with size - at, rather than at + n with size, cannot wrap round for a large
        // offset.
        if (at > size || n > size - at) return false;
        // A short read leaves the stream in a failed state, in which seekg would do nothing, so
        // the state is cleared first.
        in.clear();
        in.seekg(std::streamoff(at));
        in.read(static_cast<char*>(out), std::streamsize(n));
        return bool(in);
    }
};

// Lists nested deeper than this are stepped over like unknown chunks, which bounds the recursion
// on a malformed file.
constexpr int max_depth = 8;

// Walks the chunks of [at, end) and fills the movie from what it knows.
void walk(reader& r, uint64_t at, uint64_t end, avi_movie* m, int depth, bool* in_video, bool* in_movi) {
    while (at + 8 <= end) {
        uint8_t head[12];
        if (!r.read(at, head, 8)) return;
        const uint32_t n = le32(head + 4);
        const uint64_t body = at + 8;
        if (n > end - body) return;  // a chunk that runs past its list ends the walk
        if (is(head, "LIST") && n >= 4 && depth < max_depth) {
            if (!r.read(body, head + 8, 4)) return;
            // The nested walk gets copies of the flags, so being inside movi or a stream list does
            // not leak out to the lists that follow.
            bool video = *in_video, movi = *in_movi;
            if (is(head + 8, "strl")) video = false;
            if (is(head + 8, "movi")) movi = true;
            walk(r, body + 4, body + n, m, depth + 1, &video, &movi);
            if (is(head + 8, "strl") && video) *in_video = false;
        } else if (is(head, "avih") && n >= 40) {
            uint8_t h[40];
            if (r.read(body, h, 40)) {
                // Clamped before the cast so that a huge count stays positive as an int32_t.
                m->frames = int32_t(std::min<uint32_t>(le32(h + 16), 0x7FFFFFFF));
                m->width = int32_t(std::min<uint32_t>(le32(h + 32), 0x7FFF));
                m->height = int32_t(std::min<uint32_t>(le32(h + 36), 0x7FFF));
            }
        } else if (is(head, "strh") && n >= 8) {
            uint8_t h[8];
            // Only the first vids stream sets the flag, so the next strf in its list is the one
            // kept as the format.
            if (r.read(body, h, 8) && is(h, "vids") && !m->has_video) {
                m->has_video = true;
                *in_video = true;
            }
        } else if (is(head, "strf") && *in_video && m->format.empty() && n >= 40 && n <= 40 + 256 * 4 + 64) {
            // Between 40 and 1128 bytes here: the header, up to 256 four-byte colours and 64 bytes
            // to spare. A failed read leaves the format empty, and avi_frame then refuses the
            // movie.
            m->format.resize(n);
            if (!r.read(body, m->format.data(), n)) m->format.clear();
            *in_video = false;
        } else if (*in_movi && head[0] == '0' && head[1] == '0' && head[2] == 'd' && (head[3] == 'b' || head[3] == 'c')) {
            m->chunks.emplace_back(uint32_t(body), n);
        }
        // Chunks start on even offsets, so one with an odd length is followed by a pad byte: 5
        // bytes of data advance by 6.
        at = body + n + (n & 1);
    }
}

}  // namespace

bool avi_open(const std::string& path, avi_movie* m) {
    *m = avi_movie{};
    reader r;
    r.in.open(path, std::ios::binary);
    if (!r.in) return false;
    r.in.seekg(0, std::ios::end);
    r.size = uint64_t(r.in.tellg());
    uint8_t head[12];
    if (!r.read(0, head, 12) || !is(head, "RIFF") || !is(head + 8, "AVI ")) return false;
    // The walk stops at whichever comes first, the end of the file or the end the RIFF header
    // declares, so a truncated file is read as far as it goes.
    const uint64_t end = std::min<uint64_t>(r.size, 8 + uint64_t(le32(head + 4)));
    bool video = false, movi = false;
    walk(r, 12, end, m, 0, &video, &movi);
    if (m->width <= 0 || m->height <= 0) return false;
    m->path = path;
    if (m->format.size() >= 40) {
        // A movie in another format still opens, with its size and frame count, but decodable
        // stays false.
        const uint32_t compression = le32(m->format.data() + 16);
        const uint16_t bits = uint16_t(m->format[14] | m->format[15] << 8);
        m->decodable = compression == 0 && (bits == 8 || bits == 16 || bits == 24);
    }
    return true;
}

bool avi_frame(const avi_movie& m, int32_t index, std::vector<uint8_t>* dib) {
    if (index < 0 || size_t(index) >= m.chunks.size() || m.format.size() < 40) return false;
    const int32_t w = int32_t(le32(m.format.data() + 4));
    const int32_t h = int32_t(le32(m.format.data() + 8));
    const uint16_t bits = uint16_t(m.format[14] | m.format[15] << 8);
    if (w <= 0 || w > 0x7FFF || h == 0 || h < -0x7FFF || h > 0x7FFF || (bits != 8 && bits != 16 && bits != 24))
        return false;
    const int32_t rows = h < 0 ? -h : h;
    // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, giving 16
    // bytes. At the largest size admitted above, 98304 * 32767 = 3221127168 still fits the 32-bit
    // product.
    const uint32_t stride = ((uint32_t(w) * bits + 31) / 32) * 4;
    const uint32_t need = stride * uint32_t(rows);
    const auto [offset, size] = m.chunks[size_t(index)];
    // A frame shorter than its bitmap (a dropped frame) does not read.
    if (size < need) return false;
    std::ifstream in(m.path, std::ios::binary);
    std::vector<uint8_t> bits_data(need);
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(bits_data.data()), std::streamsize(need));
    if (!in) return false;
    dib->assign(m.format.begin(), m.format.end());
    // Rows bottom-up, as a packed bitmap has them.
    uint8_t* header = dib->data();
    // The height is written back as a positive little-endian number, because the rows are
    // delivered bottom-up even when the stream stored them top-down.
    for (int i = 0; i < 4; ++i) header[8 + i] = uint8_t(uint32_t(rows) >> (8 * i));
    if (h < 0) {
        // Swaps the outer rows inwards; with an odd number of rows the middle one stays where it
        // is.
        for (int32_t y = 0; y < rows / 2; ++y)
            std::swap_ranges(bits_data.begin() + long(y) * stride, bits_data.begin() + long(y + 1) * stride,
                             bits_data.begin() + long(rows - 1 - y) * stride);
    }
    dib->insert(dib->end(), bits_data.begin(), bits_data.end());
    return true;
}
