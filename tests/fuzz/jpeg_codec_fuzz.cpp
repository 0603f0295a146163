// The JPEG codec calls over arbitrary bytes, in the order the picture reader makes them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/jpeg/jpeg_codec.h"

namespace {

// Feeds the decoder from the fuzz input through two callbacks that share these variables, then
// decodes band by band into planes sized from the header. They are file-wide because the callbacks
// receive only the decoder, so each run must reset them before reading starts.
const uint8_t* input = nullptr;
size_t input_size = 0, position = 0;

int32_t read_proc(JpegDecoder, void* buffer, int32_t* count) {
    size_t left = position < input_size ? input_size - position : 0;
    size_t n = left < size_t(*count) ? left : size_t(*count);
    if (n) std::memcpy(buffer, input + position, n);
    position += n;
    // Compared before *count is overwritten with what was copied: with 10 bytes left and 16 asked
    // for, 10 are copied, *count becomes 10 and end of data is returned.
    bool short_read = n < size_t(*count);
    *count = int32_t(n);
    return short_read ? kJpegEndOfData : 0;
}

int32_t seek_proc(JpegDecoder, int32_t offset) {
    if (offset < 0) return kJpegReadFailed;
    // An offset past the end is accepted here; the next read then finds nothing left and reports
    // end of data.
    position = size_t(offset);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    input = data;
    input_size = size;
    position = 0;
    static JpegLibrary library;
    JpegInit(&library);
    JpegDecoder d = nullptr;
    if (JpegNewDecoder(&library, &d, 1)) return 0;
    JpegSetIOProcs(d, read_proc, seek_proc);
    JpegSetSourceLength(d, int32_t(size));
    JpegImageInfo info{};
    uint16_t block = 0, band = 0;
    // The calls return nonzero on failure, so each step runs only if the one before it succeeded,
    // and block is filled before it divides. The block columns round up: width 17 with blocks of 8
    // gives 3.
    if (!JpegReadHeader(d) && !JpegGetImageInfo(d, &info) && !JpegGetBandSize(d, &block, &band) &&
        uint64_t(info.width) * info.height <= 4000000 &&
        !JpegSetBlockColumns(d, (info.width + block - 1) / block)) {
        size_t w = info.width;
        std::vector<uint8_t> planes(size_t(band) * w * 3 + 1);
        uint8_t* r = planes.data();
        uint8_t* g = r + size_t(band) * w;
        uint8_t* b = g + size_t(band) * w;
        bool grey = info.colour_space == kJpegSpaceGrey;
        for (uint32_t y = 0; y < info.height; y += band) {
            int32_t result = grey ? JpegSetOutputBuffers(d, r, nullptr, nullptr, nullptr, 1, int32_t(band * w))
                                  : JpegSetOutputBuffers(d, nullptr, r, g, b, 1, int32_t(w));
            if (result || JpegDecodeBand(d)) break;
        }
    }
    // Reached after a refused header or a failed band too, so a decoder once created is disposed
    // of on either path.
    JpegEndDecompress(d);
    JpegDisposeDecoder(d);
    return 0;
}
