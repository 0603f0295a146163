#pragma once
// The JPEG codec calls over libjpeg-turbo: a decoder that reads its file only through the
// caller's read and seek procedures and delivers the image in bands of whole rows, into one
// grey buffer or three colour buffers of a row stride each, or as 32-bit pixels.
//
// Every call returns 0 on success. Nothing exits the process: a library error, a failure the
// I/O procedures report and a cancel through the progress procedure come back as the result of
// the call that met them, and the decoder then refuses every call but JpegEndDecompress and
// JpegDisposeDecoder.
#include <cstdint>

#include "platform/core/types.h"

// Results of the codec's own.
enum : int32_t {
    kJpegCancelled = 5300,     // the progress procedure asked to stop
    kJpegBadCall = 5400,       // a call out of order, or an argument the decoder cannot take
    kJpegEndOfData = 5110,     // what the read procedure answers at the end of the file
    kJpegReadFailed = 5430,    // what the I/O procedures answer for any other failure
    kJpegLibraryError = 6000,  // plus the library's message code: damaged data, no memory
};

// Colour-space codes of the image information record.
enum : uint16_t {
    kJpegSpaceYCbCr = 101,
    kJpegSpaceGrey = 102,
    kJpegSpaceRGB = 103,
    kJpegSpaceCMYK = 104,
    kJpegSpaceYCCK = 106,
    kJpegSpaceOther = 107,
};

struct JpegLibrary {  // the one library state of the program
    bool started = false;
};

struct JpegDecoderRecord;
using JpegDecoder = JpegDecoderRecord*;

// count in: bytes wanted; out: bytes transferred. Nonzero results are failures; a result
// with bytes transferred still delivers them.
using JpegReadProc = int32_t (*)(JpegDecoder decoder, void* buffer, int32_t* count);
using JpegSeekProc = int32_t (*)(JpegDecoder decoder, int32_t offset);
// Nonzero asks to stop decoding.
using JpegProgressProc = int32_t (*)(JpegDecoder decoder, int32_t done, int32_t total);

struct JpegImageInfo {
    uint32_t reserved;
    Fixed resolution;  // pixels per inch, 16.16
    uint16_t width;
    uint16_t height;
    uint16_t reserved2;
    uint16_t colour_space;
};

int32_t JpegInit(JpegLibrary* library);
int32_t JpegNewDecoder(JpegLibrary* library, JpegDecoder* decoder, int32_t flags);
int32_t JpegSetProgressProc(JpegDecoder decoder, JpegProgressProc proc, int32_t flags);
int32_t JpegSetIOProcs(JpegDecoder decoder, JpegReadProc read, JpegSeekProc seek);
// An input buffer owned by the caller (the decoder has one of its own otherwise).
int32_t JpegSetBuffer(JpegDecoder decoder, void* buffer, int32_t size, int32_t flags);
int32_t JpegSetSourceLength(JpegDecoder decoder, int32_t length);
int32_t JpegReadHeader(JpegDecoder decoder);
int32_t JpegGetImageInfo(JpegDecoder decoder, JpegImageInfo* info);
// The width of a block column and the rows each JpegDecodeBand delivers.
int32_t JpegGetBandSize(JpegDecoder decoder, uint16_t* block_width, uint16_t* band_rows);
int32_t JpegSetBlockColumns(JpegDecoder decoder, int32_t columns);
// Grey: one buffer of `size` bytes, rows of width bytes one after another. Colour: three
// buffers, rows `size` bytes apart. Each must hold band rows rows.
int32_t JpegSetOutputBuffers(JpegDecoder decoder, uint8_t* grey, uint8_t* red, uint8_t* green,
                             uint8_t* blue, int32_t flags, int32_t size);
// In place of JpegSetOutputBuffers: the next bands as 32-bit pixels 0xFFRRGGBB (a grey image
// as equal red, green and blue), rows `row_pixels` apart, band rows rows. Set before the first
// band, every band comes so; the pixels are those of the three colour buffers.
int32_t JpegSetPixelOutput(JpegDecoder decoder, uint32_t* pixels, int32_t row_pixels);
int32_t JpegDecodeBand(JpegDecoder decoder);
// Told by the I/O procedures: the file system's result of a failed access.
int32_t JpegIOError(JpegDecoder decoder, int32_t result);
int32_t JpegEndDecompress(JpegDecoder decoder);
int32_t JpegDisposeDecoder(JpegDecoder decoder);
int32_t JpegRelease(JpegLibrary* library, const int32_t* amount);
int32_t JpegPurge(JpegLibrary* library, const int32_t* amount);

// The last file-system result the I/O procedures told the decoder, 0 when none.
int32_t jpeg_last_io_error(JpegDecoder decoder);
