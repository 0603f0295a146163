/*
 * Decodes JPEG images band by band through libjpeg, reading from procedures the caller supplies. A
 * decoder is made from a started library and given its read procedure; then the header is read,
 * the block columns and an output are set, and bands are decoded until the rows run out. Library
 * calls that can fail run inside guarded: an error, a failed read or a cancel jumps back to it,
 * and the first failure is kept in the record and blocks further decoding. Ending the
 * decompression does not clear that failure.
 */
#include "platform/jpeg/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// The most working memory one decoder may take (a progressive image keeps all its
// coefficients): past it the library fails cleanly instead of asking for more.
constexpr long kWorkingMemory = 1L << 30;
// A hostile progressive file can repeat scans without end; real ones have a dozen or so.
constexpr int kMostScans = 1000;
constexpr int32_t kOwnBufferSize = 4096;

}  // namespace

// The record must stay where it was allocated: the library holds pointers to errors, source,
// progress and the record itself, and buffer may point at own_buffer.
struct JpegDecoderRecord {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};

    JpegReadProc read = nullptr;
    JpegSeekProc seek = nullptr;
    JpegProgressProc progress_proc = nullptr;

    uint8_t own_buffer[kOwnBufferSize]{};
    uint8_t* buffer = own_buffer;
    int32_t buffer_size = kOwnBufferSize;
    int32_t source_length = -1;  // unknown
    int64_t position = 0;        // of the next byte read from the file

    int32_t failure = 0;         // what ended the decoder; every later call answers it
    int32_t io_error = 0;
    bool header_read = false;
    bool started = false;
    uint16_t colour_space = 0;
    uint16_t block_width = 0;
    uint16_t band_rows = 0;
    // 0 means not set yet, and JpegDecodeBand refuses to run until it is.
    int32_t block_columns = 0;

    uint8_t* out[3] = {};        // grey in out[0], or red, green and blue
    int32_t out_size = 0;
    bool out_grey = false;
    bool out_set = false;
    uint32_t* pixels = nullptr;  // or 32-bit pixels, rows pixel_stride apart
    int32_t pixel_stride = 0;
    std::vector<uint8_t> row;    // one decoded row, interleaved
};

namespace {

JpegDecoderRecord* record_of(j_common_ptr cinfo) { return static_cast<JpegDecoderRecord*>(cinfo->client_data); }

// Leaves the library by jumping to the latest setjmp, so it may be called only from code running
// under one. result must not be 0, because guarded would then report success. The first failure is
// kept.
[[noreturn]] void fail(JpegDecoderRecord* d, int32_t result) {
    if (!d->failure) d->failure = result;
    std::longjmp(d->jump, 1);
}

// The library requires that this does not return. Adding the message code to the base lets a
// caller tell which library error it was.
void error_exit(j_common_ptr cinfo) {
    fail(record_of(cinfo), kJpegLibraryError + cinfo->err->msg_code);
}

void emit_message(j_common_ptr, int) {}  // warnings and traces are not shown
void output_message(j_common_ptr) {}

// Nothing to prepare: the source starts with no bytes in its buffer, so the library's first need
// goes to fill_input_buffer.
void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
    JpegDecoderRecord* d = static_cast<JpegDecoderRecord*>(cinfo->client_data);
    // The request is cut to what is left when the length is known: with a 4096-byte buffer, length
    // 10000 and position 8192, it asks for 1808.
    int32_t want = d->buffer_size;
    if (d->source_length >= 0 && d->position < d->source_length && d->source_length - d->position < want)
        want = int32_t(d->source_length - d->position);
    int32_t count = want;
    int32_t result = d->read ? d->read(d, d->buffer, &count) : kJpegReadFailed;
    // A count outside the request cannot be trusted, so it is treated as a read of nothing.
    if (count < 0 || count > want) {
        count = 0;
        if (!result) result = kJpegReadFailed;
    }
    // Bytes that did arrive are used even when the read also returned an error; only an empty read
    // ends the decoder. For that reason this never returns FALSE, the library's sign for
    // suspending.
    if (count == 0) fail(d, result ? result : kJpegEndOfData);
    d->position += count;
    d->source.next_input_byte = d->buffer;
    d->source.bytes_in_buffer = size_t(count);
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    JpegDecoderRecord* d = static_cast<JpegDecoderRecord*>(cinfo->client_data);
    if (count <= 0) return;
    if (size_t(count) <= d->source.bytes_in_buffer) {
        d->source.next_input_byte += count;
        d->source.bytes_in_buffer -= size_t(count);
        return;
    }
    // position is already past the buffered bytes, so those count toward the skip: at position
    // 4096 with 100 bytes left, skipping 600 leads to 4596.
    int64_t target = d->position + (count - int64_t(d->source.bytes_in_buffer));
    d->source.bytes_in_buffer = 0;
    // The seek procedure takes a 32-bit offset.
    if (target > INT32_MAX) fail(d, kJpegEndOfData);
    // The buffer was emptied above, so after a seek the next need reads from the new place.
    if (d->seek) {
        int32_t result = d->seek(d, int32_t(target));
        if (result) fail(d, result);
        d->position = target;
        return;
    }
    while (d->position < target) {  // no seek procedure: read and drop
        fill_input_buffer(cinfo);
        // The last read usually goes past the target, and the surplus must stay available. With
        // target 4596 and a read ending at 8192, over is 3596, so the first 500 of 4096 bytes are
        // dropped.
        int64_t over = d->position - target;
        if (over > 0) {
            d->source.next_input_byte += d->source.bytes_in_buffer - size_t(over);
            d->source.bytes_in_buffer = size_t(over);
            return;
        }
        d->source.bytes_in_buffer = 0;
    }
}

void progress_monitor(j_common_ptr cinfo) {
    JpegDecoderRecord* d = record_of(cinfo);
    // Checked before looking for a progress procedure, so the cap on scans holds without one.
    if (d->cinfo.input_scan_number > kMostScans) fail(d, kJpegLibraryError + int32_t(JERR_BAD_PROGRESSION));
    if (!d->progress_proc) return;
    const jpeg_progress_mgr& p = d->progress;
    // Keeps the division below from dividing by zero.
    long limit = p.pass_limit > 0 ? p.pass_limit : 1;
    // Each pass counts as 1000 steps: one pass done of two and the second half through reports
    // 1500 of 2000. A nonzero answer from the procedure cancels the decoding.
    int64_t done = int64_t(p.completed_passes) * 1000 + int64_t(p.pass_counter) * 1000 / limit;
    int64_t total = int64_t(p.total_passes > 0 ? p.total_passes : 1) * 1000;
    if (d->progress_proc(d, int32_t(done), int32_t(total))) fail(d, kJpegCancelled);
}

// Runs a call into the library with its errors turned into the decoder's failure. Nothing
// with a destructor may live in the frames a failure jumps over.
template <typename Call>
int32_t guarded(JpegDecoderRecord* d, Call call) {
    // After a failure the library is not entered again; the same code comes back.
    if (d->failure) return d->failure;
    // Zero on the first pass, nonzero when fail jumps here. There is one jump buffer per decoder,
    // so guarded calls must not be nested.
    if (setjmp(d->jump)) return d->failure;
    call();
    return 0;
}

uint16_t space_code(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE: return kJpegSpaceGrey;
        case JCS_YCbCr: return kJpegSpaceYCbCr;
        case JCS_RGB: return kJpegSpaceRGB;
        case JCS_CMYK: return kJpegSpaceCMYK;
        case JCS_YCCK: return kJpegSpaceYCCK;
        default: return kJpegSpaceOther;
    }
}

// Pixels per inch as 16.16, held to what the fixed form holds; 72 when the file gives none.
Fixed resolution_of(const jpeg_decompress_struct& c) {
    double per_inch = 72.0;
    // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre gives 299.72.
    // Unit 0 states only a pixel ratio, so 72 stays.
    if (c.X_density != 0 && c.density_unit == 1) per_inch = c.X_density;
    if (c.X_density != 0 && c.density_unit == 2) per_inch = c.X_density * 2.54;
    if (per_inch > 32767.0) per_inch = 32767.0;
    return Fixed(per_inch * 65536.0 + 0.5);
}

// Files in other colour spaces can still have their header read and their size reported;
// JpegDecodeBand is what refuses them.
bool decodable(uint16_t space) {
    return space == kJpegSpaceGrey || space == kJpegSpaceYCbCr || space == kJpegSpaceRGB;
}

}  // namespace

int32_t JpegInit(JpegLibrary* library) {
    if (!library) return kJpegBadCall;
    library->started = true;
    return 0;
}

int32_t JpegNewDecoder(JpegLibrary* library, JpegDecoder* decoder, int32_t) {
    if (!decoder) return kJpegBadCall;
    *decoder = nullptr;
    if (!library || !library->started) return kJpegBadCall;
    auto* d = new (std::nothrow) JpegDecoderRecord;
    if (!d) return kJpegLibraryError + int32_t(JERR_OUT_OF_MEMORY);
    // The error handlers and client_data must be in place before the library is called, as
    // creation itself can fail through them. Creation keeps these two and clears the rest of
    // cinfo, so mem, src and progress are set after it.
    d->cinfo.client_data = d;
    d->cinfo.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = error_exit;
    d->errors.emit_message = emit_message;
    d->errors.output_message = output_message;
    int32_t result = guarded(d, [d] { jpeg_create_decompress(&d->cinfo); });
    if (result) {
        delete d;
        return result;
    }
    d->cinfo.mem->max_memory_to_use = kWorkingMemory;
    d->source.init_source = init_source;
    d->source.fill_input_buffer = fill_input_buffer;
    d->source.skip_input_data = skip_input_data;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = term_source;
    d->cinfo.src = &d->source;
    d->progress.progress_monitor = progress_monitor;
    d->cinfo.progress = &d->progress;
    *decoder = d;
    return 0;
}

// A null procedure turns reporting off.
int32_t JpegSetProgressProc(JpegDecoder d, JpegProgressProc proc, int32_t) {
    if (!d) return kJpegBadCall;
    d->progress_proc = proc;
    return d->failure;
}

// Fixed once the header has been read, because the buffer may already hold bytes from this source.
// seek may be null; skipping then reads and drops.
int32_t JpegSetIOProcs(JpegDecoder d, JpegReadProc read, JpegSeekProc seek) {
    if (!d || !read || d->header_read) return kJpegBadCall;
    d->read = read;
    d->seek = seek;
    return d->failure;
}

// The buffer stays the caller's: it is never freed here and must last as long as the decoder
// reads.
int32_t JpegSetBuffer(JpegDecoder d, void* buffer, int32_t size, int32_t) {
    if (!d || !buffer || size <= 0 || d->header_read) return kJpegBadCall;
    d->buffer = static_cast<uint8_t*>(buffer);
    d->buffer_size = size;
    return d->failure;
}

// Used only to size reads, so that they do not ask for bytes past the end.
int32_t JpegSetSourceLength(JpegDecoder d, int32_t length) {
    if (!d || length < 0) return kJpegBadCall;
    d->source_length = length;
    return d->failure;
}

int32_t JpegReadHeader(JpegDecoder d) {
    if (!d || !d->read || d->header_read) return kJpegBadCall;
    // Set before the library runs, so JpegEndDecompress cleans up even after a header that failed.
    d->header_read = true;  // from here the caller ends the decompression
    int32_t result = guarded(d, [d] { jpeg_read_header(&d->cinfo, TRUE); });
    if (result) return result;
    d->colour_space = space_code(d->cinfo.jpeg_color_space);
    // Grey stays one byte a pixel, and YCbCr and RGB both come out as RGB. Other spaces keep the
    // library's choice.
    if (d->colour_space == kJpegSpaceGrey) d->cinfo.out_color_space = JCS_GRAYSCALE;
    else if (decodable(d->colour_space)) d->cinfo.out_color_space = JCS_RGB;
    // DCTSIZE is 8, so an image with colour halved both ways, sampling 2 by 2, has 16 by 16
    // blocks, and one without subsampling 8 by 8.
    d->block_width = uint16_t(d->cinfo.max_h_samp_factor * DCTSIZE);
    d->band_rows = uint16_t(d->cinfo.max_v_samp_factor * DCTSIZE);
    return 0;
}

int32_t JpegGetImageInfo(JpegDecoder d, JpegImageInfo* info) {
    if (!d || !info || !d->header_read) return kJpegBadCall;
    if (d->failure) return d->failure;
    *info = {};
    info->resolution = resolution_of(d->cinfo);
    // JPEG stores both sides in 16 bits, so the casts lose nothing.
    info->width = uint16_t(d->cinfo.image_width);
    info->height = uint16_t(d->cinfo.image_height);
    info->colour_space = d->colour_space;
    return 0;
}

int32_t JpegGetBandSize(JpegDecoder d, uint16_t* block_width, uint16_t* band_rows) {
    if (!d || !block_width || !band_rows || !d->header_read) return kJpegBadCall;
    if (d->failure) return d->failure;
    *block_width = d->block_width;
    *band_rows = d->band_rows;
    return 0;
}

int32_t JpegSetBlockColumns(JpegDecoder d, int32_t columns) {
    if (!d || !d->header_read || d->failure) return d ? (d->failure ? d->failure : kJpegBadCall) : kJpegBadCall;
    // The blocks must cover the image: 100 pixels at block width 16 need 7 columns, as 6 reach
    // only 96. The product is taken in 64 bits so a huge count cannot overflow.
    if (columns <= 0 || int64_t(columns) * d->block_width < int64_t(d->cinfo.image_width)) return kJpegBadCall;
    d->block_columns = columns;
    return 0;
}

int32_t JpegSetOutputBuffers(JpegDecoder d, uint8_t* grey, uint8_t* red, uint8_t* green,
                             uint8_t* blue, int32_t, int32_t size) {
    if (!d || !d->header_read) return kJpegBadCall;
    if (d->failure) return d->failure;
    int64_t width = d->cinfo.image_width;
    bool grey_image = d->colour_space == kJpegSpaceGrey;
    // size means two things. For grey it is the whole buffer, which must hold a full band of
    // packed rows. For colour it is the distance between rows in each plane, so the caller must
    // give every plane size times band_rows bytes.
    if (grey_image ? (!grey || size < width * d->band_rows) : (!red || !green || !blue || size < width))
        return kJpegBadCall;
    d->out[0] = grey_image ? grey : red;
    d->out[1] = green;
    d->out[2] = blue;
    d->out_grey = grey_image;
    d->out_size = size;
    d->out_set = true;
    return 0;
}

// Between bands this may be called again to move the target. Once set, pixel output takes
// precedence over byte buffers.
int32_t JpegSetPixelOutput(JpegDecoder d, uint32_t* pixels, int32_t row_pixels) {
    if (!d || !d->header_read || !pixels || row_pixels < int64_t(d->cinfo.image_width)) return kJpegBadCall;
    if (d->failure) return d->failure;
    if (d->started && !d->pixels) return kJpegBadCall;  // the bands so far went to byte buffers
    d->pixels = pixels;
    d->pixel_stride = row_pixels;
    d->out_set = true;
    return 0;
}

// Every band is written from the start of the current output, so the caller must use the rows, or
// move the pixel pointer, before the next call.
int32_t JpegDecodeBand(JpegDecoder d) {
    if (!d || !d->header_read || !d->out_set || !d->block_columns) return kJpegBadCall;
    if (d->failure) return d->failure;
    if (!decodable(d->colour_space)) return kJpegBadCall;
    if (!d->started) {
        // Pixels come straight from the library's colour conversion: blue, green, red and 255
        // in memory order are 0xFFRRGGBB.
        if (d->pixels) d->cinfo.out_color_space = JCS_EXT_BGRA;
        int32_t result = guarded(d, [d] { jpeg_start_decompress(&d->cinfo); });
        if (result) return result;
        d->started = true;
        // Done outside guarded because allocating may throw. The vector lives in the record, so a
        // later jump does not pass over its destructor.
        if (!d->pixels) d->row.assign(size_t(d->cinfo.output_width) * size_t(d->cinfo.output_components), 0);
    }
    // All rows are out already; asking for one more band is a bad call, not an empty band.
    if (d->cinfo.output_scanline >= d->cinfo.output_height) return kJpegBadCall;
    if (d->pixels) {
        return guarded(d, [d] {
            JSAMPROW rows[64];
            // JPEG sampling factors go up to 4, so a band has at most 32 rows and the array is
            // large enough.
            const int band = std::min<int>(d->band_rows, 64);
            int given = 0;
            while (given < band && d->cinfo.output_scanline < d->cinfo.output_height) {
                int n = 0;
                // The library may give fewer rows than asked for, so the pointers are set up again
                // from the first row still missing.
                for (; n < band - given; ++n)
                    rows[n] = reinterpret_cast<JSAMPROW>(d->pixels + int64_t(given + n) * d->pixel_stride);
                JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows, JDIMENSION(n));
                // Without this, a call that yields no rows would loop forever.
                if (got == 0) fail(d, kJpegEndOfData);
                given += int(got);
            }
        });
    }
    return guarded(d, [d] {
        size_t width = d->cinfo.output_width;
        // Grey rows are packed one after another; colour rows lie out_size bytes apart in each
        // plane.
        size_t stride = d->out_grey ? width : size_t(d->out_size);
        // The last band may be short: 20 rows in bands of 16 leave 4, and the buffer rows after
        // them are not touched.
        for (int band_row = 0; band_row < d->band_rows && d->cinfo.output_scanline < d->cinfo.output_height;
             ++band_row) {
            JSAMPROW rows[1] = {d->row.data()};
            if (jpeg_read_scanlines(&d->cinfo, rows, 1) != 1) fail(d, kJpegEndOfData);
            const uint8_t* in = d->row.data();
            size_t at = size_t(band_row) * stride;
            if (d->out_grey) {
                std::memcpy(d->out[0] + at, in, width);
                continue;
            }
            uint8_t *r = d->out[0] + at, *g = d->out[1] + at, *b = d->out[2] + at;
            for (size_t x = 0; x < width; ++x) {
                r[x] = in[3 * x];
                g[x] = in[3 * x + 1];
                b[x] = in[3 * x + 2];
            }
        }
    });
}

// Lets a read or seek procedure leave its own error code for jpeg_last_io_error. It does not stop
// the decoder; the procedure's result does that.
int32_t JpegIOError(JpegDecoder d, int32_t result) {
    if (!d) return kJpegBadCall;
    d->io_error = result;
    return 0;
}

int32_t JpegEndDecompress(JpegDecoder d) {
    if (!d) return kJpegBadCall;
    // Uses setjmp directly, as guarded would return at once on a failed decoder and leave the
    // image's memory held.
    if (d->header_read && !setjmp(d->jump)) jpeg_abort_decompress(&d->cinfo);  // reads nothing
    d->header_read = d->started = d->out_set = false;
    d->block_columns = 0;
    return 0;
}

int32_t JpegDisposeDecoder(JpegDecoder d) {
    if (!d) return kJpegBadCall;
    // Must come before the delete, since the library's structure lies inside the record.
    jpeg_destroy_decompress(&d->cinfo);
    delete d;
    return 0;
}

int32_t JpegRelease(JpegLibrary* library, const int32_t*) { return library ? 0 : kJpegBadCall; }
int32_t JpegPurge(JpegLibrary* library, const int32_t*) { return library ? 0 : kJpegBadCall; }

int32_t jpeg_last_io_error(JpegDecoder d) { return d ? d->io_error : 0; }
