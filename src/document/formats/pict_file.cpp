/*
 * Decodes a QuickDraw picture by playing it into an offscreen 32-bit band of rows and passing the
 * finished rows to the sink. decode_pict measures the picture with size_of, then DrawPicture pulls
 * the opcodes through pict_read_bytes, which finds its source and sink in the static now; one read
 * can therefore run at a time. A picture too big for one band is played again from its start for
 * each band, with the clip and the pixel map's bounds moved down. pict_picture_size shares
 * size_of, so listing and decoding measure alike.
 */
#include "document/formats/pict_file.h"

#include <algorithm>

#include "platform/draw/devices.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"

namespace {

constexpr int32_t header_bytes = 512;
constexpr int64_t band_pixel_limit = 4000000;

struct pict_size {
    int16_t height = 0, width = 0;
    float resolution = 72.0f;
    bool too_large = false;  // a side of the frame is past 32,767 pixels
};

// b points at the picture's start, past the file's 512 bytes. The frame is four words from byte 2;
// when an extended version 2 header follows, its source rectangle at 28 is used instead, and its
// 16.16 resolution at 24 replaces the 72: 0x012C0000 gives 300.
pict_size size_of(const uint8_t* b) {
    auto i16 = [&](int at) { return int16_t(be16(b + at)); };
    pict_size out;
    int32_t h = int32_t(i16(6)) - i16(2), w = int32_t(i16(8)) - i16(4);
    if (be16(b + 10) == 0x0011 && be16(b + 12) == 0x02FF && be16(b + 14) == 0x0C00 && be16(b + 16) == 0xFFFE) {
        h = int32_t(i16(32)) - i16(28);
        w = int32_t(i16(34)) - i16(30);
        out.resolution = float(int32_t(be32(b + 24))) / 65536.0f;
    }
    // Tested before the clamp hides it: a top of -20,000 and a bottom of 20,000 make 40,000.
    out.too_large = h > 32767 || w > 32767;
    out.height = int16_t(std::clamp(h, -1, 32767));
    out.width = int16_t(std::clamp(w, -1, 32767));
    return out;
}

// The read under way, for the drawing's byte source.
struct pict_read {
    picture_source* source = nullptr;
    picture_sink* sink = nullptr;
    int64_t delivered = 0, total = 1;
} now;

// The port's byte source: the file's next bytes, or the end opcode when the file has no more.
void pict_read_bytes(void* buffer, int16_t count) {
    if (count <= 0) return;
    // The progress call may change the current port, so the drawing's port is put back after it.
    GrafPtr port = current_port();
    if (!now.source->read(buffer, count)) {
        // 0x00FF is the opcode that ends a picture, so DrawPicture stops there instead of playing
        // stale bytes.
        static_cast<uint8_t*>(buffer)[0] = 0x00;
        if (count > 1) static_cast<uint8_t*>(buffer)[1] = 0xFF;
        return;
    }
    now.delivered += count;
    now.sink->progress(int32_t(std::min(now.delivered, now.total) * 1000 / now.total), 1000);
    SetPort(port);
}

}  // namespace

decode_outcome decode_pict(picture_source& s, picture_sink& sink) {
    decode_outcome out;
    uint8_t head[40];
    s.seek(header_bytes);
    s.read(head, 40);
    pict_size size = size_of(head);
    // Too small a frame is no picture and no alert; too large a one is refused, not cut short.
    if (size.height < 2 || size.width < 2) {
        out.quiet_failure = true;
        return out;
    }
    if (size.too_large) return out.alert = 20, out;
    const int32_t width = size.width, height = size.height;
    PicHandle pic = NewHandle(10);
    if (!pic) return out.alert = 11, out;
    // A 3000 by 2000 picture wants 6,000,000 pixels and gets 4,000,000, which is 1,333 rows and
    // two bands. If that cannot be had, 2,400,000 is tried, 800 rows and three bands, and so on
    // while a whole row still fits.
    int64_t band_pixels = std::min<int64_t>(int64_t(width) * height, band_pixel_limit);
    reader_buffer band;
    while (band_pixels >= width && !band.allocate(band_pixels * 4)) band_pixels = band_pixels * 6 / 10;
    if (!band) {
        DisposeHandle(pic);
        return out.alert = 11, out;
    }
    const int32_t band_rows = int32_t(band_pixels / width);
    if (!sink.start(int16_t(height), int16_t(width))) {
        DisposeHandle(pic);
        out.quiet_failure = true;
        return out;
    }
    out.started = true;
    PixMapHandle map = NewPixMap();
    CGrafPort port{};
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (!map) {
        DisposeHandle(pic);
        out.quiet_failure = true;
        return out;
    }
    OpenCPort(&port);
    QDProcs procs{};
    procs.getPicProc = pict_read_bytes;
    port.grafProcs = &procs;
    (*map)->baseAddr = band.as<char>();
    (*map)->rowBytes = int16_t((width * 4) | 0x8000);
    (*map)->bounds = Rect{0, 0, int16_t(band_rows), int16_t(width)};
    SetPort(reinterpret_cast<GrafPtr>(&port));
    SetPortBits(reinterpret_cast<const BitMap*>(*map));
    PortSize(int16_t(width), int16_t(height));
    RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    now = pict_read{&s, &sink, 522, 1};
    const int32_t bands = (height + band_rows - 1) / band_rows;
    // Each band reads the file through again, so the total is the length times the bands; the
    // floor of 1 keeps the progress division from dividing by zero.
    now.total = std::max<int64_t>(1, int64_t(bands) * s.length());
    uint32_t* pixels = band.as<uint32_t>();
    bool ran_short = false;
    for (int32_t top = 0; top < height; top += band_rows) {
        std::fill(pixels, pixels + band_pixels, 0x00FFFFFFu);
        s.seek(header_bytes);
        s.ran_short = false;
        // Takes the size word and frame and leaves the source at the first opcode, where
        // pict_read_bytes carries on.
        s.read(*pic, 10);
        SetPort(reinterpret_cast<GrafPtr>(&port));
        Rect clip{int16_t(top), 0, int16_t(std::min(top + band_rows, height)), int16_t(width)};
        ClipRect(&clip);
        // The target is the full frame on each pass; the clip lets just this band's rows through.
        Rect whole{0, 0, int16_t(height), int16_t(width)};
        DrawPicture(pic, &whole);
        ran_short = ran_short || s.ran_short;
        for (int32_t k = 0; k < band_rows && top + k < height; ++k)
            sink.put_row(int16_t(top + k), pixels + int64_t(k) * width);
        // QuickDraw coordinates are 16-bit: with 20,000 rows to a band, a bottom of 40,000 is held
        // at 32,767.
        int16_t next = int16_t(std::min(top + 2 * band_rows, 32767));
        (*map)->bounds = Rect{int16_t(std::min(top + band_rows, 32767)), 0, next, int16_t(width)};
        SetPortBits(reinterpret_cast<const BitMap*>(*map));
    }
    SetPort(saved);
    port.grafProcs = nullptr;
    CloseCPort(&port);
    DisposePixMap(map);
    DisposeHandle(pic);
    now = pict_read{};
    // A picture whose file ended during the drawing keeps what was drawn.
    s.ran_short = ran_short;
    out.set_resolution = true;
    out.resolution = size.resolution;
    out.mask = true;
    return out;
}

picture* read_pict_file(const FSSpec& spec, bool into_current) {
    return read_picture_file(spec, into_current, decode_pict, reader_road{29, 131072, false});
}

void pict_picture_size(file_block* block, uint16_t* height_out, uint16_t* width_out) {
    block_source s(block);
    uint8_t head[40];
    s.seek(header_bytes);
    s.read(head, 40);
    pict_size size = size_of(head);
    *height_out = uint16_t(size.height);
    *width_out = uint16_t(size.width);
}
