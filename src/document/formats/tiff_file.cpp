/*
 * Decodes a TIFF picture from a seekable source into rows of 32-bit pixels, and can report its
 * size alone. The header and the chain of directories are walked first, which sets the byte order
 * and picks a directory; the tag values are then checked against what the decoder can handle, and
 * the strips are laid out and buffers allocated. Only after that is the sink started, and one loop
 * opens strips, unpacks rows, turns samples into pixels and hands them on. Everything shares the
 * source's single file position and its ran_short flag, so each lookup seeks first and the flag is
 * cleared between stages.
 */
#include "document/formats/tiff_file.h"

#include <algorithm>
#include <vector>

#include "document/formats/pixel_rows.h"
#include "document/formats/tiff_strips.h"

namespace {

// The limit is on the unpacked size, since an LZW strip is decoded whole into memory. An RGB
// picture 1000 pixels wide has 3000-byte rows, so strips of 87 rows (261000 bytes) pass and strips
// of 88 (264000) are refused.
constexpr int32_t lzw_strip_limit = 262144;
constexpr int max_directories = 256;

// One directory entry with its value field left as raw file bytes. Whether those bytes are the
// value or an offset to it depends on type and count, so decoding waits until the entry is used.
struct tiff_entry {
    uint16_t type = 0;
    uint32_t count = 0;
    uint8_t field[4] = {};
    bool present = false;
};

struct tiff_reader {
    picture_source* s = nullptr;
    bool big = false;

    uint16_t u16(const uint8_t* b) const { return big ? be16(b) : le16(b); }
    uint32_t u32(const uint8_t* b) const { return big ? be32(b) : le32(b); }
    uint16_t read16() {
        uint8_t b[2];
        s->read(b, 2);
        return u16(b);
    }
    uint32_t read32() {
        uint8_t b[4];
        s->read(b, 4);
        return u32(b);
    }
    // The entry's value field as one number: SHORT count 1 its first two bytes, else 32 bits.
    uint32_t value(const tiff_entry& e) const {
        // Short values sit at the front of the field in either byte order. In a big-endian file
        // SHORT 5 is stored as 00 05 00 00, which read as 32 bits would be 327680.
        if (e.type == 3 && e.count == 1) return u16(e.field);
        if ((e.type == 1 || e.type == 2) && e.count == 1) return e.field[0];
        return u32(e.field);
    }
    // Item i of an array of SHORT or LONG entries: inside the value field when it fits.
    uint32_t item(const tiff_entry& e, uint32_t i) {
        uint32_t size = e.type == 3 ? 2 : 4;
        // Two SHORTs fill the field exactly, so item 1 is at field + 2. Larger arrays live
        // elsewhere: item 3 of a LONG array at offset 1000 is read from 1012. That path moves the
        // file position, so callers must seek again before reading anything else.
        if (uint64_t(e.count) * size <= 4) return size == 2 ? u16(e.field + 2 * i) : u32(e.field);
        s->seek(int32_t(std::min<uint64_t>(uint64_t(u32(e.field)) + uint64_t(i) * size, 0x7FFFFFFF)));
        return size == 2 ? read16() : read32();
    }
    // The first of a list of 16-bit values (BitsPerSample, Compression).
    uint32_t first_short(const tiff_entry& e) {
        // Three samples of 8 bits take 6 bytes, so there the field holds an offset; a single SHORT
        // or a pair is read from the field itself.
        if (e.count <= 1 || (e.type == 3 && e.count <= 2)) return e.type == 3 ? u16(e.field) : value(e);
        s->seek(int32_t(std::min<uint32_t>(u32(e.field), 0x7FFFFFFF)));
        return read16();
    }
};

// The initial values stand for tags that are absent from the directory. A rows_per_strip of
// 0xFFFFFFFF means the whole picture is one strip.
struct tiff_directory {
    uint32_t new_subfile = 0, subfile = 1, width = 0, length = 0, bits = 1, compression = 1, photometric = 0;
    uint32_t samples = 1, rows_per_strip = 0xFFFFFFFF, planar = 1, unit = 2, predictor = 1;
    // These are kept as entries because their data may lie elsewhere in the file, and following an
    // offset while the directory is being read would lose the place in it.
    tiff_entry bits_entry, compression_entry, offsets, counts, x_resolution, colour_map, width_entry, length_entry;
    bool tiled = false;
};

// Reads the directory at `offset`; the offset of the next.
uint32_t read_directory(tiff_reader& r, uint32_t offset, tiff_directory* d) {
    *d = tiff_directory{};
    r.s->seek(int32_t(std::min<uint32_t>(offset, 0x7FFFFFFF)));
    uint16_t n = r.read16();
    for (uint16_t i = 0; i < n && !r.s->ran_short; ++i) {
        uint8_t b[12];
        if (!r.s->read(b, 12)) break;
        tiff_entry e;
        e.type = r.u16(b + 2);
        e.count = r.u32(b + 4);
        std::memcpy(e.field, b + 8, 4);
        e.present = true;
        // For an array stored outside the entry this number is an offset, which is why the array
        // tags below keep e instead of v.
        uint32_t v = r.value(e);
        switch (r.u16(b)) {
        case 254: d->new_subfile = v & 0xFFFF; break;
        case 255: d->subfile = v & 0xFFFF; break;
        case 256: d->width = v; break;
        case 257: d->length = v; break;
        case 258: d->bits_entry = e; break;
        case 259: d->compression_entry = e; break;
        case 262: d->photometric = v & 0xFFFF; break;
        case 273: d->offsets = e; break;
        case 277: d->samples = v & 0xFFFF; break;
        case 278: d->rows_per_strip = v; break;
        case 279: d->counts = e; break;
        case 282: d->x_resolution = e; break;
        case 284: d->planar = v & 0xFFFF; break;
        case 296: d->unit = v & 0xFFFF; break;
        case 317: d->predictor = v & 0xFFFF; break;
        case 320: d->colour_map = e; break;
        case 322:
        case 323:
        case 324:
        case 325: d->tiled = true; break;
        default: break;
        }
    }
    // The link follows the last entry directly, so it is right only if all n entries were read;
    // the caller tests ran_short before using it.
    return r.read32();
}

// The header and the first full-resolution directory; 0 or the alert.
int16_t choose_directory(tiff_reader& r, tiff_directory* d) {
    uint8_t h[8];
    r.s->seek(0);
    bool whole = r.s->read(h, 8);
    if (!whole || !((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) return 40;
    // The byte order must be set before the first u16 or u32 call, including the test for 42 just
    // below.
    r.big = h[0] == 'M';
    if (r.u16(h + 2) != 42) return 40;
    uint32_t offset = r.u32(h + 4);
    std::vector<uint32_t> seen;
    for (int i = 0; i < max_directories; ++i) {
        // An offset of 0 ends the chain, and a repeated one would loop for ever.
        if (offset == 0 || std::find(seen.begin(), seen.end(), offset) != seen.end()) return 36;
        seen.push_back(offset);
        uint32_t next = read_directory(r, offset, d);
        if (r.s->ran_short) return 36;
        // Bits 0 and 2 of new_subfile mark a reduced-size copy and a transparency mask. A value of
        // 2, one page of several, is accepted, while 1 or 4 moves on to the next directory.
        if (d->subfile == 1 && (d->new_subfile & 5) == 0) return 0;
        offset = next;
    }
    return 36;
}

// The state of one separately stored colour plane, or of the whole picture when samples are
// interleaved. `at` points into row or into decoded, depending on the compression, and holds for
// the current row only.
struct tiff_plane {
    std::vector<uint32_t> offsets;
    reader_buffer row, compressed, decoded;
    int32_t position = 0;        // file position of the next uncompressed bytes
    int32_t decoded_at = 0;      // cursor in the decoded strip
    uint8_t* at = nullptr;       // the plane's bytes of the row being made
    // The packed-row decoders advance input and lower budget as they go, so both carry over from
    // one row of a strip to the next.
    const uint8_t* input = nullptr;
    int32_t budget = 0;
};

}  // namespace

decode_outcome decode_tiff(picture_source& s, picture_sink& sink) {
    decode_outcome out;
    tiff_reader r;
    r.s = &s;
    tiff_directory d;
    if ((out.alert = choose_directory(r, &d))) return out;
    // The first sample's depth stands for all samples.
    if (d.bits_entry.present) d.bits = r.first_short(d.bits_entry);
    if (d.compression_entry.present) d.compression = r.first_short(d.compression_entry);
    float resolution = 0;
    if (d.x_resolution.present) {
        s.seek(int32_t(std::min<uint32_t>(r.u32(d.x_resolution.field), 0x7FFFFFFF)));
        // Numerator and denominator are read in file order. The division is between whole numbers,
        // so 725/10 gives 72.
        uint32_t num = r.read32(), den = r.read32();
        resolution = den ? float(num / den) : 0.0f;  // a denominator of 0 is no resolution
    }
    uint32_t palette[256];
    std::fill(palette, palette + 256, 0xFF000000u);
    if (d.colour_map.present) {
        s.seek(int32_t(std::min<uint32_t>(r.u32(d.colour_map.field), 0x7FFFFFFF)));
        // The colour map holds all 256 reds, then the greens, then the blues, 16 bits each; the
        // high byte of each is kept, so 0x8000 becomes 0x80.
        uint16_t v[768];
        for (auto& x : v) x = r.read16();
        for (int i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | uint32_t(v[i] >> 8) << 16 | uint32_t(v[256 + i] >> 8) << 8 | uint32_t(v[512 + i] >> 8);
    }
    // A resolution or colour map that runs past the end of the file does not stop the picture, so
    // its mark is wiped here.
    s.ran_short = false;

    const uint32_t c = d.compression;
    if (c == 32865) return out.alert = 41, out;
    if (!(c == 1 || c == 2 || c == 5 || c == 32773 || c == 32809) || (c == 5 && d.predictor > 2)) return out.alert = 37, out;
    if (d.photometric > 3) return out.alert = 211, out;
    const bool palette_image = d.photometric == 3;
    // Palette pictures are counted with rgb so that the depth and plane checks below cover both;
    // chunky_rgb separates them again.
    const bool rgb = (d.samples == 3 && d.photometric == 2) || palette_image;
    const bool rgba = d.samples == 4 && d.photometric == 2;
    const bool inverted = d.photometric == 0;
    if ((rgb || rgba) ? d.bits != 8 : !(d.bits == 1 || d.bits == 4 || d.bits == 6 || d.bits == 8))
        return out.alert = 38, out;
    if (c == 2 && d.bits != 1) return out.alert = 37, out;  // fax rows are one bit a pixel
    // A palette image in planes has one plane of one sample; planar RGB with alpha is refused.
    if (!(d.planar == 1 || (d.planar == 2 && rgb && (!palette_image || d.samples == 1)))) return out.alert = 39, out;
    const bool planar = d.planar == 2 && d.samples > 1;  // one sample in planes is one plane
    if (d.tiled || !d.offsets.present) return out.alert = 37, out;
    // The sides are checked before they are narrowed to int32_t here and to int16_t for the sink.
    if (!picture_side_fits(d.width) || !picture_side_fits(d.length)) return out.alert = 42, out;
    const int32_t width = int32_t(d.width), height = int32_t(d.length);
    const int planes = planar ? 3 : 1;
    const bool chunky_rgb = rgb && !planar && !palette_image;
    const bool lzw_predictor = c == 5 && d.predictor == 2;

    // Bytes for one sample per pixel, rounded up to a whole byte: 5 pixels of 6 bits are 30 bits
    // and take 4 bytes. decoded_row then covers all the samples that are stored together.
    const int32_t row_bytes = int32_t((int64_t(width) * d.bits + 7) / 8);
    const int32_t decoded_row = rgba ? row_bytes * 4 : chunky_rgb ? row_bytes * 3 : row_bytes;

    // Strip layout.
    uint32_t rps = d.rows_per_strip == 0 ? 0xFFFFFFFF : d.rows_per_strip;
    uint32_t strip_count;
    const bool single = d.offsets.count == 1 && (rps == 0xFFFFFFFF || uint32_t(height) <= rps);
    if (single) {
        strip_count = 1;
        rps = uint32_t(height);
    } else if (d.offsets.count < 2) {
        strip_count = (uint32_t(height) + rps - 1) / rps;
    } else {
        strip_count = d.offsets.count;
        if (rps == 0xFFFFFFFF || rps > uint32_t(height)) rps = uint32_t(height);
    }
    // Offsets are listed plane by plane. With 9 offsets each plane has 3 strips, and strip 1 of
    // plane 2 is entry 2 x 3 + 1 = 7.
    if (planar) strip_count /= 3;
    // Two offsets shared among three planes come to 0, for example.
    if (strip_count == 0) return out.alert = 37, out;
    // Only the strips the rows need are read.
    const uint32_t needed = std::min<uint32_t>(strip_count, (uint32_t(height) + rps - 1) / rps);
    std::vector<tiff_plane> plane(static_cast<size_t>(planes));
    for (int p = 0; p < planes; ++p) {
        plane[size_t(p)].offsets.resize(needed);
        for (uint32_t i = 0; i < needed; ++i) {
            uint64_t at = uint64_t(p) * strip_count + i;
            plane[size_t(p)].offsets[i] = at < d.offsets.count ? r.item(d.offsets, uint32_t(at)) : 0;
        }
    }
    // Worked out in 64 bits so that the size checks below see the true product before it is cast
    // to int32_t.
    const int64_t strip_size = int64_t(rps) * row_bytes * (rgba ? 4 : chunky_rgb ? 3 : 1);
    int64_t max_compressed = 0;
    if (c != 1) {
        if (single) {
            // The byte count tag is not consulted for a single strip, which may use all that
            // follows its offset. An offset past the end gives a negative number, which the clamp
            // below raises to 1.
            max_compressed = int64_t(s.length()) - plane[0].offsets[0];
        } else if (d.counts.present) {
            // The counts of the strips read, never the whole list: a file may claim billions.
            for (int p = 0; p < planes; ++p)
                for (uint32_t i = 0; i < needed; ++i) {
                    const uint64_t at = uint64_t(p) * strip_count + i;
                    if (at < d.counts.count)
                        max_compressed = std::max<int64_t>(max_compressed, r.item(d.counts, uint32_t(at)));
                }
        }
        // Nothing past the file's end can be read.
        max_compressed = std::clamp<int64_t>(max_compressed, 1, std::max(1, s.length()));
    }
    // Each strip reads the largest byte count. Where that would read the file over and over
    // (many strips, one count as large as the file), a strip reads its own count instead.
    const bool own_counts = c != 1 && d.counts.present && !single &&
                            int64_t(needed) * planes * max_compressed > 64 * int64_t(std::max(1, s.length()));
    s.ran_short = false;
    if (c == 5 && strip_size > lzw_strip_limit) return out.alert = 37, out;
    if (strip_size > 0x7FFFFFFF) return out.alert = 11, out;

    for (auto& pl : plane) {
        // Four times row_bytes holds the widest interleaved row, that of rgba.
        bool ok = pl.row.allocate(planar ? int64_t(row_bytes) + 128 : int64_t(row_bytes) * 4 + 512);
        if (ok && c != 1) ok = pl.compressed.allocate(max_compressed);
        if (ok && c == 5) ok = pl.decoded.allocate(std::max<int64_t>(strip_size, 1));
        if (!ok) return out.alert = 11, out;
    }
    reader_buffer pixels(int64_t(width) * 4);
    if (!pixels) return out.alert = 11, out;
    // The refusals above come before this call, so a file turned down there never starts the sink.
    // From here on, failures are reported after rows may have been delivered.
    if (!sink.start(int16_t(height), int16_t(width))) {
        out.quiet_failure = true;
        return out;
    }
    out.started = true;

    // Low-bit grey spans the whole range, as other decoders read it: level v of n levels is
    // v x 255 / (n - 1), so 4-bit 15 and 6-bit 63 are white.
    uint8_t grey[256];
    int levels = d.bits == 1 ? 2 : d.bits == 4 ? 16 : d.bits == 6 ? 64 : 256;
    // 6-bit level 32 becomes 32 x 255 / 63 = 129. The min holds entries past the last level at
    // 255, which also keeps the value within a byte.
    for (int i = 0; i < 256; ++i) grey[i] = uint8_t(std::min(i, levels - 1) * 255 / (levels - 1));

    uint32_t* px = pixels.as<uint32_t>();
    // With no strip open and both row counters at 0, the first row opens strip 0.
    int32_t strip = -1;
    int32_t strip_rows = 0, taken = 0;
    bool failed = false;
    ccitt_bits bits;
    for (int32_t y = 0; y < height; ++y) {
        if (failed) {
            std::fill(px, px + width, 0x00FFFFFFu);
        } else {
            bool blank = false;
            if (taken >= strip_rows) {
                // When the offsets run out before the rows do, the remaining rows are blank
                // instead of an error.
                if (uint32_t(strip + 1) >= needed) {
                    blank = true;
                } else {
                    ++strip;
                    taken = 0;
                    // The last strip holds what is left: 100 rows in strips of 40 leave (99 % 40)
                    // + 1 = 20. Taking 1 off first makes 80 rows give 40 and not 0.
                    strip_rows = (uint32_t(strip) + 1 == strip_count && strip_count > 1) ? int32_t((uint32_t(height) - 1) % rps) + 1
                                                                                          : int32_t(rps);
                    for (int p = 0; p < planes; ++p) {
                        tiff_plane& pl = plane[size_t(p)];
                        pl.position = int32_t(std::min<uint32_t>(pl.offsets[size_t(strip)], 0x7FFFFFFF));
                        // Uncompressed rows are read from the file one at a time below, so nothing
                        // is loaded here.
                        if (c == 1) continue;
                        int64_t take = max_compressed;
                        // 1000 strips that each read a 100000-byte file would come to 100 million
                        // bytes, well over 64 times its length, so each strip looks up its own
                        // count.
                        if (own_counts) {
                            uint64_t at = uint64_t(p) * strip_count + uint32_t(strip);
                            take = at < d.counts.count ? std::clamp<int64_t>(r.item(d.counts, uint32_t(at)), 1, max_compressed) : 1;
                        }
                        // This must follow the count lookup, which may have moved the file
                        // position.
                        s.seek(pl.position);
                        s.read(pl.compressed.as(), int32_t(take));
                        s.ran_short = false;  // a compressed strip may reach past the end
                        pl.input = pl.compressed.as();
                        pl.budget = int32_t(take);
                        if (c == 5) {
                            pl.decoded_at = 0;
                            // A strip whose codes end early still succeeds, with zeros for the
                            // rest; a code that does not fit the table or the strip fails the
                            // picture.
                            if (!decode_tiff_lzw_strip(pl.compressed.as(), int32_t(take), pl.decoded.as(),
                                                       int32_t(strip_size)))
                                failed = true;
                        }
                    }
                    // One bit reader serves all the rows of a strip, so it is set up when the
                    // strip opens and not for each row.
                    if (c == 2) ccitt_begin(&bits, plane[0].compressed.as(), plane[0].budget);
                }
            }
            if (blank) {
                for (auto& pl : plane) {
                    pl.at = pl.row.as();
                    std::memset(pl.at, 0xFF, size_t(decoded_row));
                }
            } else if (!failed) {
                ++taken;
                for (int p = 0; p < planes && !failed; ++p) {
                    tiff_plane& pl = plane[size_t(p)];
                    uint8_t* row = pl.row.as();
                    pl.at = row;
                    switch (c) {
                    case 1:
                        // Planes are read in turn, so each read leaves the position in another
                        // plane's strip; interleaved rows follow one another and normally need no
                        // seek.
                        if (s.tell() != pl.position) s.seek(pl.position);
                        if (!s.read(row, decoded_row)) {
                            // The file ends inside its rows: the rest is white.
                            fill_rows_white(sink, int16_t(y), int16_t(height), int16_t(width), px);
                            // failed is still false, so a truncated uncompressed file counts as
                            // decoded and keeps its resolution.
                            goto rows_done;
                        }
                        pl.position += decoded_row;
                        break;
                    case 2:
                        failed = !decode_ccitt_row(&bits, row, row_bytes, width);
                        break;
                    case 32773: failed = !decode_packbits_row(&pl.input, &pl.budget, row, decoded_row); break;
                    // This decoder counts pixels, two to a byte, so it is given width and not a
                    // byte count.
                    case 32809: failed = !decode_thunderscan_row(&pl.input, &pl.budget, row, width); break;
                    case 5:
                        // The row is used where the strip was decoded.
                        pl.at = pl.decoded.as() + pl.decoded_at;
                        pl.decoded_at += decoded_row;
                        break;
                    }
                    if (c == 2) break;  // a fax strip is one plane
                }
            }
            if (failed) {
                std::fill(px, px + width, 0x00FFFFFFu);
            } else {
                for (int p = 0; p < planes; ++p) {
                    uint8_t* row = plane[size_t(p)].at;
                    // Each byte is stored as its difference from the same sample one pixel back,
                    // so with step 1 the bytes 10, 5, 250 become 10, 15, 9, wrapping at 256. This
                    // has to precede the inversion, because the differences were taken between
                    // stored values. Blank rows hold no differences and are skipped.
                    if (lzw_predictor && !blank) {
                        int step = rgba ? 4 : chunky_rgb ? 3 : 1;
                        for (int32_t i = step; i < decoded_row; ++i) row[i] = uint8_t(row[i] + row[i - step]);
                    }
                    if (inverted)
                        for (int32_t i = 0; i < decoded_row; ++i) row[i] = uint8_t(~row[i]);
                }
                const uint8_t* a = plane[0].at;
                if (rgba) {
                    rgba_bytes_to_pixels_inverted(a, px, width);
                } else if (chunky_rgb) {
                    rgb_bytes_to_pixels(a, px, width);
                } else if (palette_image) {
                    indices_to_pixels(a, palette, px, width);
                } else if (planar) {
                    planes_to_pixels(nullptr, a, plane[1].at, plane[2].at, px, width, 0);
                } else if (d.bits == 8) {
                    grey_to_pixels(nullptr, a, px, width);
                } else {
                    for (int32_t x = 0; x < width; ++x) {
                        uint32_t v;
                        switch (d.bits) {
                        case 1: v = (a[x / 8] >> (7 - (x & 7))) & 1 ? 255 : 0; break;
                        // The even pixel is in the high four bits of the byte.
                        case 4: v = grey[(x & 1) ? a[x / 2] & 15 : a[x / 2] >> 4]; break;
                        case 6: {
                            int32_t bit = x * 6;
                            // A 6-bit sample may straddle two bytes, so both are joined and
                            // shifted: pixel 1 starts at bit 6 and is shifted by 10 - 6 = 4. On
                            // the last byte of the row a 0 stands in for the next one, and those
                            // bits are shifted out.
                            uint32_t two = uint32_t(a[bit / 8]) << 8 | (bit / 8 + 1 < row_bytes ? a[bit / 8 + 1] : 0);
                            v = grey[(two >> (10 - bit % 8)) & 63];
                            break;
                        }
                        default: v = a[x]; break;
                        }
                        px[x] = 0xFF000000u | v * 0x010101u;
                    }
                }
            }
        }
        sink.put_row(int16_t(y), px);
        // Cancelling returns at once with no alert and with started still set, so the caller can
        // tell that rows were already delivered.
        if (sink.progress(y, height)) {
            out.cancelled = true;
            return out;
        }
    }
rows_done:
    // A strip that failed to unpack still let the loop finish with white rows; the error is
    // reported only now.
    if (failed) return out.alert = 42, out;
    out.set_resolution = true;
    // Unit 3 is dots per centimetre, so 100 becomes 254 per inch. A missing or zero resolution
    // falls back to 72.
    out.resolution = resolution == 0 ? 72.0f : d.unit == 3 ? resolution * 2.54f : resolution;
    out.resolution_unit = d.x_resolution.present && d.unit == 3 ? 2 : 1;
    out.mask = rgba;
    return out;
}

picture* read_tiff(const FSSpec& spec, bool into_current) {
    return read_picture_file(spec, into_current, decode_tiff, reader_road{27, 32768, true});
}

// Reads the header and directories but no strips. The checks decode_tiff makes on compression,
// depth and side lengths are not made here, so a size does not promise that the picture will
// decode.
void tiff_picture_size(file_block* block, uint16_t* height_out, uint16_t* width_out) {
    block_source s(block);
    tiff_reader r;
    r.s = &s;
    tiff_directory d;
    if (choose_directory(r, &d) != 0) {
        *height_out = 0;
        *width_out = 0;
        return;
    }
    *height_out = uint16_t(d.length);
    *width_out = uint16_t(d.width);
}
