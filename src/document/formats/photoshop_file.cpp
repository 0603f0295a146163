// The Photoshop reader: header, image resources (resolution, saved paths), the layer and mask
// section, and the merged image, one stream per channel plane.
#include "document/formats/photoshop_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/formats/photoshop_stages.h"
#include "selection/frisket.h"

namespace {

// Covers every field through mode: 4+2, six bytes passed over, then 2+4+4+2+2. Channels therefore
// start at offset 12.
constexpr int32_t header_bytes = 26;

struct photoshop_header {
    uint32_t signature = 0;
    uint16_t version = 0;
    uint16_t channels = 0;
    uint32_t rows = 0, columns = 0;
    uint16_t depth = 0, mode = 0;
};

// The 26 bytes, big-endian, field by field.
photoshop_header swap_photoshop_header(const uint8_t* b) {
    photoshop_header h;
    h.signature = be32(b);
    h.version = be16(b + 4);
    h.channels = be16(b + 12);
    h.rows = be32(b + 14);
    h.columns = be32(b + 18);
    h.depth = be16(b + 22);
    h.mode = be16(b + 24);
    return h;
}

// What the resources section gives the picture.
struct resources_found {
    // Stays false when no usable resource 1005 is met, and the decoder then falls back to 72.
    bool resolution = false;
    Fixed horizontal = 0;
    uint16_t unit = 1;
};

// The image resource blocks; 0 or an alert.
int16_t walk_resources(photoshop_read& r, int32_t start, int32_t length, resources_found* found) {
    picture_source& s = *r.source;
    // Moves in step with `at`, so each block is found from the recorded sizes and not from how
    // many bytes its handler read.
    int32_t left = length;
    int32_t at = start;
    while (left > 0) {
        s.seek(at);
        uint8_t head[7];
        // A damaged tail ends the walk without an alert. The decoder still reaches the next
        // section, because it seeks there from the section's own length.
        if (left < 7 || !s.read(head, 7)) break;
        const uint32_t signature = be32(head);
        const uint16_t id = be16(head + 4);
        unsigned char name[256];
        name[0] = head[6];
        // A name of 3 characters takes (1+3+1)&~1 = 4 bytes, one of 4 takes 6, an empty one 2. The
        // longest, 255, takes 256, which just fills the buffer.
        const int32_t padded_name = (1 + head[6] + 1) & ~1;  // length byte and characters, even
        if (!s.read(name + 1, padded_name - 1)) break;
        uint8_t size_bytes[4];
        if (!s.read(size_bytes, 4)) break;
        // Held in 64 bits so that rounding the largest odd 32-bit size up to even cannot overflow.
        int64_t size = int32_t(be32(size_bytes));
        if (size & 1) ++size;
        // With an empty name and 16 data bytes this is 4+2+2+4+16 = 28.
        const int64_t used = 4 + 2 + padded_name + 4 + size;
        if (size < 0 || used > left) break;  // a block larger than what is left ends the walk
        if (signature == four_cc("8BIM")) {
            if (id == 1005 && size >= 16) {
                uint8_t b[16];
                if (!s.read(b, 16)) return 31;
                found->resolution = true;
                found->horizontal = Fixed(be32(b));
                found->unit = be16(b + 4);
            } else if (id >= 2000 && id <= 2998) {
                // The stream stands at the block's data here. An alert from a damaged path ends
                // the whole read, unlike a damaged block header.
                if (int16_t alert = read_photoshop_path(r, int32_t(size), name)) return alert;
            }
        }
        at += int32_t(used);
        left -= int32_t(used);
    }
    return 0;
}

// Planes are stored one after another but a pixel row needs them together, so each used channel
// keeps a stream and row table of its own.
struct plane_state {
    picture_source* source = nullptr;
    std::vector<uint16_t> counts;  // packed: the plane's byte count of each row
};

}  // namespace

// For 32,767 rows of 65,535 the sum is 2,147,385,345, which still fits 32 bits.
uint32_t sum_row_byte_counts(const uint16_t* table, int32_t rows) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < rows; ++i) sum += table[i];
    return sum;
}

// Walks the sections in file order and refuses what it can before target.start. The layer stage
// then settles, through two flags in r, whether the canvas comes from the first layer, the paper
// colour or the merged image.
decode_outcome decode_photoshop(picture_source& s, photoshop_target& target) {
    decode_outcome out;
    photoshop_read r;
    r.source = &s;
    r.target = &target;
    r.file_length = s.length();
    list_init(&r.outlines);
    // Disposes the outlines still on the list at any return, so a failure after the paths were
    // read leaks none. Declared after r, it is destroyed while r.outlines still exists.
    struct outlines_owner {
        list_node* list;
        ~outlines_owner() { dispose_frisket_list(list); }
    } owner{&r.outlines};
    // Returns `out` with what is already set, so a failure after the picture began still reports
    // started.
    auto fail = [&](int16_t alert) {
        out.alert = alert;
        return out;
    };

    uint8_t b[header_bytes];
    if (!s.read(b, header_bytes)) return fail(31);
    const photoshop_header h = swap_photoshop_header(b);
    if (h.signature != four_cc("8BPS") || h.version != 1) return fail(31);
    // Sides are taken whole: one the picture record cannot hold is refused, not cut.
    if (!picture_side_fits(h.rows) || !picture_side_fits(h.columns)) return fail(31);
    r.rows = int32_t(h.rows);
    r.columns = int32_t(h.columns);
    r.mode = h.mode;

    uint8_t word[4];
    // The colour mode data is passed over. The cap keeps a length above 0x7FFFFFFF from turning
    // negative in the cast.
    if (!s.read(word, 4) || !s.skip(int32_t(std::min<uint32_t>(be32(word), 0x7FFFFFFF)))) return fail(31);
    if (!s.read(word, 4)) return fail(31);
    const uint32_t resources_length = be32(word);
    const int32_t resources_start = s.tell();
    // Checked before the length is cast to signed, so start plus length stays within the file.
    if (resources_length > uint32_t(r.file_length - resources_start)) return fail(31);
    resources_found found;
    if (int16_t alert = walk_resources(r, resources_start, int32_t(resources_length), &found)) return fail(alert);
    s.seek(resources_start + int32_t(resources_length));

    // The layer and mask section.
    if (!s.read(word, 4)) return fail(31);
    const uint32_t section_length = be32(word);
    const int32_t section_start = s.tell();
    if (section_length > uint32_t(r.file_length - section_start)) return fail(31);
    int16_t layer_count = 0;
    int32_t info_end = 0, first_record = 0;
    if (section_length > 0) {
        if (section_length < 4 || !s.read(word, 4)) return fail(31);
        const uint32_t info_length = be32(word);
        if (info_length > section_length - 4) return fail(31);
        if (info_length > 0) {
            uint8_t c[2];
            if (info_length < 2 || !s.read(c, 2)) return fail(31);
            layer_count = int16_t(be16(c));
            // The info length does not count its own 4 bytes, hence the extra 4.
            info_end = section_start + 4 + int32_t(info_length);
            first_record = s.tell();
            // The sign is a flag and the size is the count: -3 means three layers over a paper
            // canvas. Negating in 32 bits lets -32,768 be held to 32,767.
            if (layer_count < 0) {
                layer_count = int16_t(-int32_t(layer_count) > 32767 ? 32767 : -int32_t(layer_count));
                r.fill_canvas_with_paper = true;
            } else {
                // Provisional: read_photoshop_layers clears it when the first layer has to float.
                r.first_layer_into_canvas = layer_count > 0;
            }
        }
    }
    const bool has_layer_section = section_length > 0;
    s.seek(section_start + int32_t(section_length));
    uint8_t c[2];
    if (!s.read(c, 2)) return fail(31);
    const uint16_t compression = be16(c);
    if (compression > 1) return fail(209);
    const bool packed = compression == 1;
    const int32_t merged_start = s.tell();

    // RGB needs its three colour planes; grey and multichannel one.
    const bool rgb = h.mode == 3;
    if ((h.mode != 1 && h.mode != 3 && h.mode != 7) || h.channels < (rgb ? 3 : 1)) return fail(33);
    // An RGB file of 5 channels uses 4, the last as alpha; a grey file of 1 uses 1 and has no
    // alpha.
    const int16_t used = int16_t(std::min<int32_t>(h.channels, rgb ? 4 : 2));
    const bool has_alpha = used == (rgb ? 4 : 2);
    const int32_t rows = r.rows, columns = r.columns;

    // One byte a column for each used plane, 4 for the pixel row, and a margin. Three packed
    // channels of 100 columns and 50 rows ask for 700+4096+300 = 5096.
    int64_t need = int64_t(used + 4) * columns + 4096;
    if (packed) need += int64_t(rows) * used * 2;
    if (!target.make_room(need)) return fail(11);
    if (!target.start(int16_t(rows), int16_t(columns))) {
        out.quiet_failure = true;  // the target showed its alert
        return out;
    }
    out.started = true;
    out.mask = has_alpha;  // the fourth byte holds the file's alpha
    out.set_resolution = true;
    if (found.resolution) {
        const float value = float(found.horizontal) / 65536.0f;
        out.resolution = found.unit == 2 ? value * 2.54f : value;
        out.resolution_unit = found.unit == 2 ? 2 : 1;
    } else {
        out.resolution = 72.0f;
        out.resolution_unit = 1;
    }

    // Must run before the two flags are tested below, since it may change both.
    if (layer_count > 0 && info_end > 0) {
        if (int16_t alert = read_photoshop_layers(r, first_record, info_end, layer_count)) return fail(alert);
    }
    // Handed over after the layers succeeded; until then a failure disposes them with the owner.
    target.take_outlines(&r.outlines);

    std::vector<uint32_t> row(static_cast<size_t>(columns));
    // The canvas already holds the first layer's colour and there is no alpha to add, so the
    // merged image is not read.
    if (r.first_layer_into_canvas && !has_alpha) return out;
    if (r.fill_canvas_with_paper) {
        std::fill(row.begin(), row.end(), (target.paper_colour() & 0xFFFFFF) | 0xFF000000u);
        for (int32_t y = 0; y < rows; ++y) {
            target.put_row(int16_t(y), row.data());
            target.progress(y, rows);
        }
        return out;
    }

    // The planes of the used channels, each read from its own stream.
    std::vector<plane_state> planes(static_cast<size_t>(used));
    int64_t plane_at = merged_start;
    if (packed) {
        std::vector<uint8_t> table(size_t(rows) * 2);
        for (int16_t i = 0; i < used; ++i) {
            // The row tables lie back to back, 2 bytes a row: with 100 rows, channel 2 has its
            // table 400 bytes in.
            s.seek(merged_start + int32_t(int64_t(i) * rows * 2));
            s.read(table.data(), int32_t(table.size()));
            planes[size_t(i)].counts.resize(size_t(rows));
            for (int32_t y = 0; y < rows; ++y) planes[size_t(i)].counts[size_t(y)] = be16(table.data() + 2 * y);
        }
        // The pixel data follows the tables of all the file's channels, including those not used.
        plane_at = merged_start + int64_t(h.channels) * rows * 2;
    }
    for (int16_t i = 0; i < used; ++i) {
        // Held to the file's end, so that a damaged size cannot wrap the 32-bit position.
        const int32_t at = int32_t(std::min<int64_t>(plane_at, r.file_length));
        planes[size_t(i)].source = &target.plane(i, used, at);
        plane_at += packed ? int64_t(sum_row_byte_counts(planes[size_t(i)].counts.data(), rows)) : int64_t(rows) * columns;
    }
    std::vector<std::vector<uint8_t>> bytes(size_t(used), std::vector<uint8_t>(size_t(columns) + 16));
    std::vector<uint8_t> scratch;
    // plane_at now stands at the end of the last used plane; past the file's end means rows are
    // missing.
    bool short_rows = plane_at > r.file_length;
    for (int32_t y = 0; y < rows; ++y) {
        for (int16_t i = 0; i < used; ++i) {
            plane_state& p = planes[size_t(i)];
            // A short row is noted and decoding goes on, so a truncated file still gives a
            // picture.
            if (!read_channel_row(*p.source, packed, packed ? p.counts[size_t(y)] : 0, bytes[size_t(i)].data(), columns,
                                  scratch))
                short_rows = true;
        }
        const uint8_t* alpha = has_alpha ? bytes[size_t(used - 1)].data() : nullptr;
        // alpha cannot be null here: without an alpha channel this case returned before the planes
        // were opened.
        if (r.first_layer_into_canvas) {
            // The first layer made the colour; the merged image gives only its alpha.
            target.layer_row(-1, int16_t(y), 0, int16_t(columns), row.data(), false);
            for (int32_t x = 0; x < columns; ++x) row[size_t(x)] = (row[size_t(x)] & 0xFFFFFF) | uint32_t(alpha[x]) << 24;
        } else if (rgb) {
            const uint8_t *red = bytes[0].data(), *green = bytes[1].data(), *blue = bytes[2].data();
            for (int32_t x = 0; x < columns; ++x)
                row[size_t(x)] = uint32_t(alpha ? alpha[x] : 255) << 24 | uint32_t(red[x]) << 16 | uint32_t(green[x]) << 8 | blue[x];
        } else {
            const uint8_t* grey = bytes[0].data();
            for (int32_t x = 0; x < columns; ++x)
                row[size_t(x)] = uint32_t(alpha ? alpha[x] : 255) << 24 | uint32_t(grey[x]) * 0x010101u;
        }
        target.put_row(int16_t(y), row.data());
        // With a layer section, progress is measured in file bytes, continuing the layer stage's
        // scale; otherwise in rows.
        if (has_layer_section) target.progress(planes[0].source->tell(), r.file_length);
        else target.progress(y, rows);
    }
    // The rows were read through the planes' own sources, so the shortage is passed on to the main
    // one.
    if (short_rows) s.ran_short = true;
    return out;
}
