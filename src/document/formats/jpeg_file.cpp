/*
 * Decodes a JPEG through the codec library, band by band, into a picture sink. The codec fetches
 * its bytes through callbacks that have no access to the caller's objects, so the current source
 * and sink are kept in file-wide pointers while a read runs. decode_jpeg opens a decoder, reads
 * the header, checks the image and then copies each band's rows out; a guard undoes all of it on
 * every return. Because of the shared pointers, one read must finish before another begins.
 */
#include "document/formats/jpeg_file.h"

#include <algorithm>

#include "document/document_setup.h"
#include "picture/tiles/tile_manager.h"
#include "platform/jpeg/jpeg_codec.h"

namespace {

// The read under way: the codec's procedures reach its source and sink through these.
picture_source* source_now = nullptr;
// Null until the sink has been started, and jpeg_progress_proc then reports 0 without calling
// anything.
picture_sink* sink_now = nullptr;
// Set only while read_jpeg runs; otherwise decode_jpeg falls back on a library of its own.
JpegLibrary* library_now = nullptr;

// count goes in as the bytes wanted and comes out as the bytes delivered, measured by the source's
// position. A short read still reports its part before it signals the end of the data.
int32_t jpeg_read_proc(JpegDecoder decoder, void* buffer, int32_t* count) {
    int32_t want = *count, before = source_now->tell();
    bool whole = source_now->read(buffer, want);
    *count = std::clamp(source_now->tell() - before, int32_t(0), want);
    if (whole) return 0;
    JpegIOError(decoder, eofErr);
    return kJpegEndOfData;
}

int32_t jpeg_seek_proc(JpegDecoder decoder, int32_t offset) {
    // An offset equal to the length is accepted: it stands at the end of the file, where the next
    // read delivers nothing.
    if (offset < 0 || offset > source_now->length()) {
        JpegIOError(decoder, posErr);
        return kJpegReadFailed;
    }
    source_now->seek(offset);
    return 0;
}

int32_t jpeg_progress_proc(JpegDecoder, int32_t done, int32_t total) {
    return sink_now && sink_now->progress(done, total) ? 1 : 0;
}

void jpeg_release_memory(JpegLibrary* library) {
    const int32_t all = 0x7FFFFFFF;
    JpegRelease(library, &all);
    JpegPurge(library, &all);
}

// The fallback library is static, so it is kept for later reads and initialised only while it is
// not marked as started. Null makes decode_jpeg fail without an alert.
JpegLibrary* library_for_reads() {
    if (library_now) return library_now;
    static JpegLibrary own;
    if (!own.started && JpegInit(&own) != 0) return nullptr;
    return &own;
}

// Cleans up in the order the codec needs: end the decompression if a header was read, dispose of
// the decoder, then free the library's memory. The shared pointers are cleared last, before the
// source they point to goes out of scope.
struct decoder_guard {
    JpegDecoder decoder = nullptr;
    bool header_read = false;
    JpegLibrary* library = nullptr;
    ~decoder_guard() {
        if (header_read) JpegEndDecompress(decoder);
        if (decoder) JpegDisposeDecoder(decoder);
        if (library) jpeg_release_memory(library);
        source_now = nullptr;
        sink_now = nullptr;
    }
};

}  // namespace

decode_outcome decode_jpeg(picture_source& s, picture_sink& sink) {
    decode_outcome out;
    JpegLibrary* library = library_for_reads();
    if (!library) {
        out.quiet_failure = true;
        return out;
    }
    source_now = &s;
    sink_now = nullptr;
    decoder_guard g;
    g.library = library;
    auto library_error = [&](int32_t result) {
        out.alert = 445;
        out.alert_parameter = result;
        return out;
    };
    if (int32_t r = JpegNewDecoder(library, &g.decoder, 1)) return library_error(r);
    JpegSetProgressProc(g.decoder, jpeg_progress_proc, 1);
    if (int32_t r = JpegSetIOProcs(g.decoder, jpeg_read_proc, jpeg_seek_proc)) return library_error(r);
    JpegSetSourceLength(g.decoder, s.length());
    if (int32_t r = JpegReadHeader(g.decoder)) return library_error(r);
    // Set only after success, because the guard must not end a decompression that never began.
    g.header_read = true;
    JpegImageInfo info{};
    if (int32_t r = JpegGetImageInfo(g.decoder, &info)) return library_error(r);
    if (info.colour_space == kJpegSpaceCMYK || info.colour_space >= kJpegSpaceYCCK) {
        out.alert = 453;
        return out;
    }
    uint16_t block_width = 0, band_rows = 0;
    if (int32_t r = JpegGetBandSize(g.decoder, &block_width, &band_rows)) return library_error(r);
    // A band of no rows would keep the row loop below from advancing, and a block width of 0 would
    // be a division by zero.
    if (block_width == 0 || band_rows == 0) return library_error(kJpegBadCall);
    const int32_t width = info.width, height = info.height;
    // Rounds up so that a partial block at the right edge counts: a width of 100 with blocks of 16
    // gives 7 columns.
    if (int32_t r = JpegSetBlockColumns(g.decoder, (width + block_width - 1) / block_width)) return library_error(r);
    if (!picture_side_fits(width) || !picture_side_fits(height)) return library_error(kJpegBadCall);
    // The codec gives each band as the rows of 32-bit pixels its three colour buffers would
    // make (0xFF000000 | red << 16 | green << 8 | blue, or grey in all three).
    reader_buffer band(int64_t(band_rows) * width * 4);
    if (!band) {
        out.alert = 11;
        return out;
    }
    if (!sink.start(int16_t(height), int16_t(width))) {
        out.quiet_failure = true;
        return out;
    }
    out.started = true;
    sink_now = &sink;
    uint32_t* rows = band.as<uint32_t>();
    if (int32_t r = JpegSetPixelOutput(g.decoder, rows, width)) return library_error(r);
    for (int32_t y = 0; y < height; y += band_rows) {
        if (int32_t r = JpegDecodeBand(g.decoder)) return library_error(r);
        // The last band can reach below the image. With a height of 100 and bands of 16 it starts
        // at row 96, and only 4 of its rows are passed on.
        for (int32_t k = 0; k < band_rows && y + k < height; ++k) sink.put_row(int16_t(y + k), rows + int64_t(k) * width);
    }
    s.ran_short = false;
    out.set_resolution = true;
    // The resolution is 16.16 fixed point, so 4718592 becomes 72.0.
    out.resolution = float(info.resolution) / 65536.0f;
    return out;
}

picture* read_jpeg(const FSSpec& spec, bool into_current) {
    if (!document_setup().jpeg_available) return nullptr;
    // Lends the document's library to decode_jpeg, whose signature has no place for it. It is
    // taken back after the read, so later direct calls use their own.
    library_now = &document_setup().jpeg_library;
    make_memory_available(256000);
    picture* p = read_picture_file(spec, into_current, decode_jpeg, reader_road{444, 65536, true});
    library_now = nullptr;
    return p;
}

void jpeg_picture_size(file_block* block, uint16_t* height_out, uint16_t* width_out) {
    if (!document_setup().jpeg_available) return;
    block_source s(block);
    source_now = &s;
    // Declared after the block source and therefore destroyed before it, so the codec is shut down
    // while its source still exists.
    decoder_guard g;
    g.library = &document_setup().jpeg_library;
    uint8_t io[3072];
    if (JpegNewDecoder(g.library, &g.decoder, 1)) return;
    make_memory_available(256000);
    JpegSetBuffer(g.decoder, io, sizeof io, 0);
    if (JpegSetIOProcs(g.decoder, jpeg_read_proc, jpeg_seek_proc)) return;
    JpegSetSourceLength(g.decoder, s.length());
    if (JpegReadHeader(g.decoder)) return;
    g.header_read = true;
    JpegImageInfo info{};
    if (JpegGetImageInfo(g.decoder, &info)) return;
    *height_out = info.height;
    *width_out = info.width;
}
