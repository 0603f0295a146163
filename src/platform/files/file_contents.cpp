/*
 * Works out a file's type code from its contents alone, ignoring its name. read_head takes the
 * first 528 bytes and the last 18 in one go, and the checks then work on that copy without
 * touching the file again. file_type_from_contents tries them in a fixed order and the first match
 * wins, with leading signatures ahead of the formats recognised by plausible header fields. The
 * result is 0 when the file cannot be read, is empty or matches nothing.
 */
#include "platform/files/file_contents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/bytes.h"

namespace {

// What the checks look at: the first bytes (as many as there are, up to 528) and the last 18.
struct file_head {
    uint8_t bytes[528] = {};
    // Count of bytes really read; the rest of the array stays zero, so a check asks has() before
    // trusting a field.
    int64_t got = 0;
    uint8_t tail[18] = {};
    int64_t size = 0;
    bool has(int64_t n) const { return got >= n; }
};

uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t le32(const uint8_t* b) { return uint32_t(le16(b)) | uint32_t(le16(b + 2)) << 16; }

bool read_head(const std::string& path, file_head* h) {
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before fstat can turn
    // it down.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);  // never a pipe or a device
    if (ok) {
        h->size = st.st_size;
        ssize_t n = pread(fd, h->bytes, sizeof h->bytes, 0);
        h->got = n > 0 ? n : 0;
        // The tail is read when the file has at least 18 bytes; a short read is wiped so that half
        // a footer cannot match.
        if (h->size >= int64_t(sizeof h->tail) && pread(fd, h->tail, sizeof h->tail, h->size - int64_t(sizeof h->tail)) != 18)
            std::memset(h->tail, 0, sizeof h->tail);
    }
    close(fd);
    return ok && h->got > 0;
}

bool starts(const file_head& h, const char* text, size_t at = 0) {
    size_t n = std::strlen(text);
    // The length test comes first, so a short file fails instead of matching against the zero
    // fill.
    return h.has(int64_t(at + n)) && std::memcmp(h.bytes + at, text, n) == 0;
}

bool is_bmp(const file_head& h) {
    if (!starts(h, "BM") || !h.has(18)) return false;
    switch (le32(h.bytes + 14)) {  // the information header's size names its version
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: return true;
    default: return false;
    }
}

bool is_pcx(const file_head& h) {
    const uint8_t* b = h.bytes;
    return h.has(128) && b[0] == 10 && (b[1] == 0 || (b[1] >= 2 && b[1] <= 5)) && b[2] <= 1 &&
           (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8);
}

// The first item header of a native file: a picture of grey or 32-bit pixels whose first
// channel lies inside the file.
bool is_native(const file_head& h) {
    if (!h.has(64)) return false;
    const uint8_t* b = h.bytes;
    const int16_t rows = int16_t(be::get16(b + 4)), row_length = int16_t(be::get16(b + 6));
    const uint16_t pixel_type = be::get16(b + 10), colours = be::get16(b + 12);
    const uint32_t channel = be::get32(b + 14);
    // The channel offset must lie past the 64 header bytes and before the end of the file. The
    // comparison is in 64 bits, so an offset above 2^31 does not turn negative.
    return rows > 0 && row_length > 0 && (pixel_type == 0 || pixel_type == 7) && colours >= 2 && colours <= 256 &&
           channel >= 64 && int64_t(channel) < h.size;
}

// The version opcode after the 512-byte header and the picture's size and frame.
bool is_pict(const file_head& h) {
    if (!h.has(526)) return false;
    // 512 header bytes, 2 of size and 8 of frame put the opcode at 522. Version 2 uses two-byte
    // opcodes, 0x0011 then 0x02FF; version 1 has the single bytes 0x11 and 0x01.
    const uint8_t* v = h.bytes + 522;
    return (be::get16(v) == 0x0011 && be::get16(v + 2) == 0x02FF) || (v[0] == 0x11 && v[1] == 0x01);
}

bool is_targa(const file_head& h) {
    // The newer Targa footer settles the matter by itself. Without it the header has no signature,
    // so its fields have to agree with one another.
    if (h.size >= 26 && std::memcmp(h.tail, "TRUEVISION-XFILE.\0", 18) == 0) return true;
    if (!h.has(18)) return false;
    const uint8_t* b = h.bytes;
    const uint8_t map_type = b[1], type = b[2], entry_bits = b[7], depth = b[16], descriptor = b[17];
    const uint16_t map_length = le16(b + 5), width = le16(b + 12), height = le16(b + 14);
    if (map_type > 1 || width == 0 || height == 0 || (descriptor & 0xC0)) return false;
    const bool mapped = type == 1 || type == 9, true_colour = type == 2 || type == 10, grey = type == 3 || type == 11;
    if (mapped) {
        if (map_type != 1 || map_length == 0 || !(depth == 8 || depth == 16)) return false;
    } else if (true_colour) {
        if (!(depth == 15 || depth == 16 || depth == 24 || depth == 32)) return false;
    } else if (grey) {
        if (!(depth == 8 || depth == 16)) return false;
    } else {
        return false;
    }
    if (map_type == 1 && !(entry_bits == 15 || entry_bits == 16 || entry_bits == 24 || entry_bits == 32)) return false;
    if (map_type == 0 && map_length != 0) return false;
    // The header, the id, the map and, uncompressed, every pixel must be there.
    int64_t need = 18 + int64_t(b[0]) + (map_type ? int64_t(map_length) * ((entry_bits + 7) / 8) : 0);
    // Depth rounds up to whole bytes, so 15 bits take 2. At 24 bits, 100 by 50 with no id or map
    // needs 18 + 15000 = 15018 bytes. Run-length types, 9 and up, have no predictable size and
    // need just one byte more.
    need += type < 9 ? int64_t(width) * height * ((depth + 7) / 8) : 1;
    return h.size >= need;
}

}  // namespace

namespace files_internal {

OSType file_type_from_contents(const std::string& path) {
    file_head h;
    if (!read_head(path, &h)) return 0;
    const uint8_t* b = h.bytes;
    if (starts(h, "II*") && h.has(4) && b[3] == 0) return four_cc("TIFF");
    // The zero byte is compared separately because starts measures its text with strlen, which
    // would stop there.
    if (starts(h, "MM") && h.has(4) && b[2] == 0 && b[3] == 42) return four_cc("TIFF");
    if (starts(h, "GIF87a") || starts(h, "GIF89a")) return four_cc("GIFf");
    if (h.has(3) && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return four_cc("JPEG");
    if (is_bmp(h)) return four_cc("BMP ");
    if (starts(h, "8BPS")) return four_cc("8BPS");
    if (starts(h, "RIFF") && starts(h, "AVI ", 8)) return four_cc("AVI ");
    if (is_pcx(h)) return four_cc("PCX ");
    if (is_native(h)) return four_cc("RIFF");
    if (is_pict(h)) return four_cc("PICT");
    // Targa comes last: its header test accepts many byte patterns, and an earlier place would let
    // it claim files that a stricter check recognises.
    if (is_targa(h)) return four_cc("TPIC");
    return 0;
}

}  // namespace files_internal
