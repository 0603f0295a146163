// The gif reader's decoding over arbitrary bytes.
#include "document/formats/gif_file.h"
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return picture_fuzz::run(decode_gif, data, size);
}
