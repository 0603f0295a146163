// The JPEG codec calls: band decoding through the caller's read and seek procedures, checked
// against the library's own decode of the same bytes; damaged, cut and refused files.
#include "platform/jpeg/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The tests fill this by position in braces, so a new field belongs at the end, with a default;
// moving one would silently change the meaning of existing cases.
struct Encoding {
    int width, height, components;
    J_COLOR_SPACE space;
    bool progressive;
    // Used for three-component pictures only; 2 by 2 gives 4:2:0 and 1 by 1 gives 4:4:4, since the
    // other components keep the library's default of 1 by 1.
    int h_samp = 2, v_samp = 2;  // of the first component
    unsigned comment = 0;         // bytes of a comment marker the decoder skips
    uint8_t density_unit = 1;     // 1 per inch, 2 per centimetre
    uint16_t density = 150;
};

// A picture with some structure (gradients and a diagonal), encoded by the library.
Bytes encode(const Encoding& e) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard error manager exits the process on a fatal error, so a picture the library
    // cannot encode ends the whole test program instead of failing one case.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null pointer and a zero size make the library allocate the output itself and grow it as
    // needed; the buffer then belongs to this function.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(e.width);
    c.image_height = JDIMENSION(e.height);
    c.input_components = e.components;
    c.in_color_space = e.space;
    // The defaults depend on in_color_space, so that must be set first. They also overwrite
    // sampling, density and the scan layout, so the case's own choices have to follow.
    jpeg_set_defaults(&c);
    if (e.components == 3) {
        c.comp_info[0].h_samp_factor = e.h_samp;
        c.comp_info[0].v_samp_factor = e.v_samp;
    }
    c.density_unit = e.density_unit;
    c.X_density = c.Y_density = e.density;
    if (e.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (e.comment) {
        std::vector<JOCTET> text(e.comment, 'c');
        // A marker may only be written after jpeg_start_compress and before the first scanline.
        jpeg_write_marker(&c, JPEG_COM, text.data(), e.comment);
    }
    std::vector<uint8_t> row(size_t(e.width * e.components));
    while (c.next_scanline < c.image_height) {
        int y = int(c.next_scanline);
        // Each component is shifted by 60 so that swapped channels show up, and the diagonal adds
        // 128. At x = 2, y = 2, k = 1 the sample is 14 + 6 + 60 + 128 = 208; larger sums wrap at
        // 256.
        for (int x = 0; x < e.width; ++x)
            for (int k = 0; k < e.components; ++k)
                row[size_t(x * e.components + k)] = uint8_t((x * 7 + y * 3 + k * 60 + (x == y ? 128 : 0)) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Finishing flushes the last bytes and sets out and size to their final values, so the copy
    // must come after it, and the free after the copy.
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// The library's own decode, as RGB or grey rows.
Bytes reference_decode(const Bytes& file, bool grey) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header picks a default output space, so the override goes after it and before
    // jpeg_start_decompress, which fixes the output size used below.
    d.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    Bytes pixels(size_t(d.output_width) * d.output_height * d.output_components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {pixels.data() + size_t(d.output_scanline) * d.output_width * d.output_components};
        jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return pixels;
}

// The file the procedures read: the bytes, a position, and what they answer.
struct Source {
    // Not owned: the vector must outlive every read made through it.
    const Bytes* bytes = nullptr;
    size_t position = 0;
    int reads = 0;
    int seeks = 0;
    int progress_calls = 0;
};
// The procedures receive only the decoder, so they find their file here. Each run assigns a fresh
// Source first, which also clears the counters, and the counts of the last run stay readable
// afterwards.
Source source;

// On entry count holds the bytes wanted, on return the bytes delivered. A short read still hands
// over what is left, then reports an error through JpegIOError and returns kJpegEndOfData, the
// result the tests for cut files expect.
int32_t read_proc(JpegDecoder d, void* buffer, int32_t* count) {
    ++source.reads;
    // The minimum keeps the unsigned subtraction from wrapping after a seek past the end: with 100
    // bytes and position 120, left is 0.
    size_t left = source.bytes->size() - std::min(source.position, source.bytes->size());
    size_t n = std::min(size_t(*count), left);
    if (n) std::memcpy(buffer, source.bytes->data() + source.position, n);
    source.position += n;
    // Must be worked out before the next line overwrites the requested count.
    bool short_read = n < size_t(*count);
    *count = int32_t(n);
    if (!short_read) return 0;
    JpegIOError(d, -39);
    return kJpegEndOfData;
}

// Takes the offset as absolute from the start of the file and accepts positions beyond the end;
// the next read there delivers nothing and reports the end.
int32_t seek_proc(JpegDecoder, int32_t offset) {
    ++source.seeks;
    source.position = size_t(offset);
    return 0;
}

// Returning 0 lets decoding go on; a nonzero answer is the request to stop, as the Cancel
// procedure further down makes.
int32_t progress_proc(JpegDecoder, int32_t done, int32_t total) {
    EXPECT_LE(done, total);
    ++source.progress_calls;
    return 0;
}

struct Decoded {
    int32_t result = 0;       // the first failing call's result
    JpegImageInfo info{};
    Bytes pixels;             // RGB or grey rows, as the bands delivered them
    uint16_t band_rows = 0;
};

// The calls in the order the picture reader makes them; as_pixels: the bands come as 32-bit
// pixels, turned back into the bytes the colour or grey buffers would hold.
Decoded decode(const Bytes& file, bool as_pixels = false) {
    source = Source{&file};
    Decoded out;
    JpegLibrary library;
    EXPECT_EQ(JpegInit(&library), 0);
    JpegDecoder d = nullptr;
    EXPECT_EQ(JpegNewDecoder(&library, &d, 1), 0);
    JpegSetProgressProc(d, progress_proc, 1);
    JpegSetIOProcs(d, read_proc, seek_proc);
    JpegSetSourceLength(d, int32_t(file.size()));
    // Wrapped in a lambda so that each early return still reaches the end and dispose calls below,
    // which are expected to succeed after a failed decode too.
    auto run = [&]() -> int32_t {
        if (int32_t r = JpegReadHeader(d)) return r;
        if (int32_t r = JpegGetImageInfo(d, &out.info)) return r;
        uint16_t block = 0;
        if (int32_t r = JpegGetBandSize(d, &block, &out.band_rows)) return r;
        // Rounded up so the columns cover the full width: with 16-pixel blocks a width of 50 gives
        // 65 / 16 = 4 columns, or 64 pixels.
        if (int32_t r = JpegSetBlockColumns(d, (out.info.width + block - 1) / block)) return r;
        size_t w = out.info.width, h = out.info.height, band = out.band_rows;
        bool grey = out.info.colour_space == kJpegSpaceGrey;
        // One band per plane, reused for each band. The 0xEE filler makes samples the decoder
        // failed to write likely to differ from the reference. Grey pictures use the first buffer
        // only.
        std::vector<Bytes> buffers(3, Bytes(band * w, 0xEE));
        out.pixels.assign(w * h * (grey ? 1 : 3), 0);
        if (as_pixels) {
            // The longer stride shows whether the decoder steps by the row length it was given:
            // one that stepped by the image width would put the second row 3 pixels early.
            std::vector<uint32_t> rows(band * (w + 3), 0xEEEEEEEE);  // rows 3 pixels longer than the image
            if (int32_t r = JpegSetPixelOutput(d, rows.data(), int32_t(w + 3))) return r;
            for (size_t y = 0; y < h; y += band) {
                if (int32_t r = JpegDecodeBand(d)) return r;
                // The last band may be partly outside the picture: at height 37 with 16-row bands,
                // the band at row 32 supplies 5 rows and the others are ignored.
                for (size_t row = 0; row < band && y + row < h; ++row)
                    for (size_t x = 0; x < w; ++x) {
                        const uint32_t p = rows[row * (w + 3) + x];
                        EXPECT_EQ(p >> 24, 0xFFu);
                        if (grey) {
                            // Multiplying by 0x010101 repeats the low byte, so 0x40 must appear as
                            // 0x404040, with red, green and blue equal.
                            EXPECT_EQ(p & 0xFFFFFF, (p & 0xFF) * 0x010101u);
                            out.pixels[(y + row) * w + x] = uint8_t(p);
                            continue;
                        }
                        // The shifts are 16, 8 and 0, so 0xFF102030 becomes the bytes 10, 20, 30
                        // in red, green, blue order, matching the reference rows.
                        for (int k = 0; k < 3; ++k) out.pixels[((y + row) * w + x) * 3 + k] = uint8_t(p >> (16 - 8 * k));
                    }
            }
            return 0;
        }
        for (size_t y = 0; y < h; y += band) {
            // Unlike the pixel output, which is set once before the loop, the buffers are handed
            // over again before each band. Grey goes in the first pointer and the three colour
            // planes in the next three, with null for the unused ones.
            int32_t r = grey ? JpegSetOutputBuffers(d, buffers[0].data(), nullptr, nullptr, nullptr, 1, int32_t(band * w))
                             : JpegSetOutputBuffers(d, nullptr, buffers[0].data(), buffers[1].data(),
                                                    buffers[2].data(), 1, int32_t(w));
            if (r) return r;
            if ((r = JpegDecodeBand(d))) return r;
            for (size_t row = 0; row < band && y + row < h; ++row)
                for (size_t x = 0; x < w; ++x) {
                    if (grey) {
                        out.pixels[(y + row) * w + x] = buffers[0][row * w + x];
                        continue;
                    }
                    for (int k = 0; k < 3; ++k) out.pixels[((y + row) * w + x) * 3 + k] = buffers[size_t(k)][row * w + x];
                }
        }
        return 0;
    };
    out.result = run();
    EXPECT_EQ(JpegEndDecompress(d), 0);
    EXPECT_EQ(JpegDisposeDecoder(d), 0);
    int32_t all = 0x7FFFFFFF;
    JpegRelease(&library, &all);
    JpegPurge(&library, &all);
    return out;
}

TEST(platform_jpeg, BandsMatchTheLibrarysOwnDecode) {
    struct Case {
        const char* what;
        Encoding e;
        uint16_t space, band_rows;
        // In pixels per inch, 16.16 fixed point; the default matches Encoding's density of 150.
        // Per-centimetre values are multiplied by 2.54: 100 becomes 254, while 16385 becomes about
        // 41618, over the limit, and is held at 32767. A density without a unit is expected to
        // come back as 72.
        Fixed resolution = 150 << 16;
    } cases[] = {
        {"colour 4:2:0", {64, 48, 3, JCS_RGB, false}, kJpegSpaceYCbCr, 16},
        {"colour 4:4:4, width 5", {5, 9, 3, JCS_RGB, false, 1, 1}, kJpegSpaceYCbCr, 8},
        {"grey", {33, 20, 1, JCS_GRAYSCALE, false}, kJpegSpaceGrey, 8},
        {"progressive", {50, 40, 3, JCS_RGB, true}, kJpegSpaceYCbCr, 16},
        {"height no multiple of the band", {40, 37, 3, JCS_RGB, false}, kJpegSpaceYCbCr, 16},
        {"a comment longer than the input buffer", {24, 24, 3, JCS_RGB, false, 2, 2, 9000}, kJpegSpaceYCbCr, 16},
        {"per centimetre", {8, 8, 1, JCS_GRAYSCALE, false, 2, 2, 0, 2, 100}, kJpegSpaceGrey, 8, Fixed(254.0 * 65536 + 0.5)},
        {"more than the fixed form holds", {8, 8, 1, JCS_GRAYSCALE, false, 2, 2, 0, 2, 16385}, kJpegSpaceGrey, 8,
         Fixed(32767) << 16},
        {"no density", {8, 8, 1, JCS_GRAYSCALE, false, 2, 2, 0, 0, 0}, kJpegSpaceGrey, 8, Fixed(72) << 16},
    };
    for (const Case& c : cases) {
        Bytes file = encode(c.e);
        // The same pixels through three colour buffers, or as 32-bit pixels.
        Decoded as_pixels = decode(file, true);
        // An assertion, because comparing pixels after a failed decode says nothing; it leaves the
        // test at once, so later cases do not run.
        ASSERT_EQ(as_pixels.result, 0) << c.what;
        EXPECT_EQ(as_pixels.pixels, reference_decode(file, c.space == kJpegSpaceGrey)) << c.what;
        Decoded got = decode(file);
        ASSERT_EQ(got.result, 0) << c.what;
        EXPECT_EQ(got.info.width, c.e.width) << c.what;
        EXPECT_EQ(got.info.height, c.e.height) << c.what;
        EXPECT_EQ(got.info.resolution, c.resolution) << c.what;
        EXPECT_EQ(got.info.colour_space, c.space) << c.what;
        EXPECT_EQ(got.band_rows, c.band_rows) << c.what;
        EXPECT_EQ(got.pixels, reference_decode(file, c.space == kJpegSpaceGrey)) << c.what;
        EXPECT_GT(source.progress_calls, 0) << c.what;
        // The counters belong to the buffer run just above, as decode() resets them at its start.
        // Only the case with a 9000-byte comment is expected to seek; the others must get by with
        // reads alone.
        EXPECT_EQ(source.seeks > 0, c.e.comment > 4096) << c.what;  // a long skip seeks
    }
}

TEST(platform_jpeg, FailuresComeBackAsResults) {
    Bytes good = encode({64, 64, 3, JCS_RGB, false});

    Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
    EXPECT_EQ(decode(cut).result, kJpegEndOfData);  // not padded and passed off as whole

    // Twenty bytes hold just the start marker (2) and the JFIF segment (18), so the data runs out
    // while the header is still being read.
    Bytes header_only(good.begin(), good.begin() + 20);
    EXPECT_EQ(decode(header_only).result, kJpegEndOfData);

    Bytes not_jpeg(200, 'x');
    // The library's own errors come back as its message code added to kJpegLibraryError, so the
    // exact cause can be checked.
    EXPECT_EQ(decode(not_jpeg).result, kJpegLibraryError + int32_t(JERR_NO_SOI));

    Bytes empty;
    EXPECT_EQ(decode(empty).result, kJpegEndOfData);

    Bytes damaged = good;  // a frame height of 0
    // After the marker FF C0 come two length bytes and one precision byte, which puts the height
    // at i + 5 and i + 6. The encoder writes this marker for baseline files, so the search needs a
    // non-progressive picture.
    for (size_t i = 0; i + 8 < damaged.size(); ++i)
        if (damaged[i] == 0xFF && damaged[i + 1] == 0xC0) {
            damaged[i + 5] = damaged[i + 6] = 0;
            break;
        }
    // Any library error will do here; the check does not depend on which message the library picks
    // for a zero height.
    EXPECT_GE(decode(damaged).result, kJpegLibraryError);

    // A progress procedure that asks to stop ends the decoder for good.
    Bytes progressive = encode({64, 64, 3, JCS_RGB, true});
    source = Source{&progressive};
    struct Cancel {
        // A static member function converts to the plain function pointer that JpegSetProgressProc
        // takes.
        static int32_t proc(JpegDecoder, int32_t, int32_t) { return 1; }
    };
    JpegLibrary library;
    JpegInit(&library);
    JpegDecoder d = nullptr;
    ASSERT_EQ(JpegNewDecoder(&library, &d, 1), 0);
    JpegSetProgressProc(d, Cancel::proc, 1);
    JpegSetIOProcs(d, read_proc, seek_proc);
    // The header is read successfully even with the cancelling procedure installed; the stop is
    // expected only once a band is decoded.
    ASSERT_EQ(JpegReadHeader(d), 0);
    JpegImageInfo info;
    JpegGetImageInfo(d, &info);
    uint16_t block, band;
    JpegGetBandSize(d, &block, &band);
    JpegSetBlockColumns(d, (info.width + block - 1) / block);
    std::vector<Bytes> buffers(3, Bytes(size_t(band) * info.width));
    ASSERT_EQ(JpegSetOutputBuffers(d, nullptr, buffers[0].data(), buffers[1].data(), buffers[2].data(), 1, info.width), 0);
    EXPECT_EQ(JpegDecodeBand(d), kJpegCancelled);
    EXPECT_EQ(JpegDecodeBand(d), kJpegCancelled);  // the decoder stays failed
    EXPECT_EQ(JpegEndDecompress(d), 0);
    EXPECT_EQ(JpegDisposeDecoder(d), 0);
}

TEST(platform_jpeg, FourComponentImagesAreReportedAndNotDecoded) {
    Bytes cmyk = encode({16, 16, 4, JCS_CMYK, false});
    source = Source{&cmyk};
    JpegLibrary library;
    JpegInit(&library);
    JpegDecoder d = nullptr;
    ASSERT_EQ(JpegNewDecoder(&library, &d, 1), 0);
    JpegSetIOProcs(d, read_proc, seek_proc);
    ASSERT_EQ(JpegReadHeader(d), 0);
    JpegImageInfo info;
    ASSERT_EQ(JpegGetImageInfo(d, &info), 0);
    // Either four-component space is accepted, so the test does not depend on which one the
    // encoder stores.
    EXPECT_TRUE(info.colour_space == kJpegSpaceCMYK || info.colour_space == kJpegSpaceYCCK) << info.colour_space;
    uint16_t block, band;
    JpegGetBandSize(d, &block, &band);
    JpegSetBlockColumns(d, (info.width + block - 1) / block);
    std::vector<Bytes> buffers(3, Bytes(size_t(band) * info.width));
    JpegSetOutputBuffers(d, nullptr, buffers[0].data(), buffers[1].data(), buffers[2].data(), 1, info.width);
    // The header and image info calls succeed first, so a caller can learn the colour space and
    // handle the file another way; only decoding is refused.
    EXPECT_EQ(JpegDecodeBand(d), kJpegBadCall);
    JpegEndDecompress(d);
    JpegDisposeDecoder(d);
}

TEST(platform_jpeg, CallsOutOfOrderAreRefused) {
    JpegLibrary library;
    JpegDecoder d = nullptr;
    // JpegInit has to come first; the refused call must also leave the decoder pointer null.
    EXPECT_EQ(JpegNewDecoder(&library, &d, 1), kJpegBadCall);  // not started
    EXPECT_EQ(d, nullptr);
    JpegInit(&library);
    ASSERT_EQ(JpegNewDecoder(&library, &d, 1), 0);
    EXPECT_EQ(JpegReadHeader(d), kJpegBadCall);  // no read procedure
    JpegImageInfo info;
    EXPECT_EQ(JpegGetImageInfo(d, &info), kJpegBadCall);
    EXPECT_EQ(JpegDecodeBand(d), kJpegBadCall);
    Bytes file = encode({20, 20, 3, JCS_RGB, false});
    source = Source{&file};
    JpegSetIOProcs(d, read_proc, seek_proc);
    ASSERT_EQ(JpegReadHeader(d), 0);
    EXPECT_EQ(JpegSetBlockColumns(d, 1), kJpegBadCall);  // 16 columns do not cover 20
    // Four bytes per row cannot hold the 20-pixel width. The refused call leaves no buffers set,
    // which is why the band decode after it is refused as well.
    uint8_t small[4];
    EXPECT_EQ(JpegSetOutputBuffers(d, nullptr, small, small, small, 1, 4), kJpegBadCall);  // row under the width
    EXPECT_EQ(JpegDecodeBand(d), kJpegBadCall);  // no buffers
    JpegEndDecompress(d);
    JpegDisposeDecoder(d);
}

}  // namespace
