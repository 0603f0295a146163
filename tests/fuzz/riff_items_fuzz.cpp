// Reads arbitrary bytes as a native picture file through the file stream and the item reader:
// every item of the chain, its rows of both channels, its records, a shape item's node and a
// frisket section's chunk. Nothing may read or write outside its buffers, and every failure
// must come back as a status.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/files/file_stream.h"
#include "document/native/riff_items.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "selection/frisket.h"
#include "shape/frisket_chunk.h"
#include "shape/shape_buffers.h"
#include "shape/shape_node.h"
#include "shape/shape_records.h"

namespace {

// Writes each input to a file in a private folder, opens it through the file stream and follows
// the item chain from position 0. One riff_item_reader serves the whole chain: pixel rows first,
// then shape node and friskets, then a few more records by type. Folders and the default tree are
// set up once per process, while the stream, its buffer and the reader are set up anew for every
// input. A failed status just ends that part of the walk.
constexpr int max_items = 64;

// A folder of this run's own, removed at exit (its name outlives every destructor).
const char* folder() {
    static char path[] = "/tmp/riff_fuzz_XXXXXX";
    // mkdtemp replaces the X's in path itself and rejects a name without them, so it may run only
    // once.
    static bool made = false;
    if (!made) {
        if (!mkdtemp(path)) abort();
        made = true;
        std::atexit([] { std::filesystem::remove_all(path); });
    }
    return path;
}

void install_default_tree() {
    static bool done = false;
    if (done) return;
    done = true;
    std::vector<int16_t> nodes;
    for (int i = 0; i < 511; ++i) {
        for (int c : {2 * i + 1, 2 * i + 2}) {
            // Entries 0 to 254 are inner nodes and the high bit marks a leaf, so every leaf lies
            // eight steps down. Entry 127 has children 255 and 256, stored as leaves 0 and 1;
            // entry 254 ends with leaf 255. Entries from 255 up name their own leaf twice.
            int16_t v = i < 255 ? int16_t(c < 255 ? c : (c - 255) | 0x8000) : int16_t((i - 255) | 0x8000);
            nodes.push_back(v);
        }
    }
    set_riff_default_tree(nodes.data(), 511);
}

// A shape item's node, and a frisket section's chunk, read and given back.
void read_shape_and_friskets(riff_item_reader& r) {
    const riff_item_header& h = r.header;
    if (h.rows == 0 && h.row_length == 0 && (h.flags & riff_no_pixels)) {
        riff_status s;
        if (Handle bytes = riff_item_shape_bytes(&r, &s)) {
            size_t used = 0;
            const size_t n = size_t(GetHandleSize(bytes));
            if (shape_node* node = read_native_shape_node(reinterpret_cast<const uint8_t*>(*bytes), n, &used)) {
                if (used > n) abort();
                shape_node_dispose(node);
            }
            DisposeHandle(bytes);
        }
    }
    riff_status s;
    if (Handle h = riff_item_find_record(&r, OSType('Q') << 24 | OSType('V') << 16 | OSType('K') << 8 | 'T', 0, &s)) {
        list_node list;
        list_init(&list);
        unpack_frisket_chunk(&list, reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), true, nullptr);
        // The unpacking result is ignored, so the list is disposed however far it was filled;
        // list_init keeps that valid when it stayed empty.
        dispose_frisket_list(&list);
        DisposeHandle(h);
    }
}

void read_item(riff_item_reader& r) {
    if (!r.has_pixels) return;
    std::vector<uint32_t> pixels(size_t(r.header.row_length) + 16);
    for (int16_t channel = 0; channel < 2; ++channel) {
        if (channel == 1 && !(r.header.flags & riff_wet_channel)) break;
        if (riff_item_seek_channel(&r, channel) != riff_status::ok) return;
        // The second channel covers only the wet rectangle: top 10 and bottom 25 give 15 rows, and
        // an empty or inverted one gives none.
        int32_t rows = channel == 0 ? r.header.rows : r.header.wet_rect.bottom - r.header.wet_rect.top;
        for (int32_t y = 0; y < rows && y < 4096; ++y)
            if (riff_item_read_row(&r, pixels.data()) != riff_status::ok) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        SetProgramFolders(folder(), folder(), folder());
        started = true;
    }
    install_default_tree();
    alloc_flatten_buffers();
    std::string path = std::string(folder()) + "/input.RIF";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    if (!alloc_stream_buffer(-65536)) abort();
    static file_stream stream;
    // The stream is static, so it is cleared to keep the previous input's state out of this run.
    stream = file_stream{};
    // A Pascal string: the length byte 9, then the same file name that was appended to the path
    // above.
    const unsigned char name[] = {9, 'i', 'n', 'p', 'u', 't', '.', 'R', 'I', 'F'};
    init_file_block(&stream.block, name, kHomeVRefNum, 0, fsRdPerm);
    if (open_file_block_data(&stream.block) != noErr) abort();
    stream_open(&stream, 0, 1, 0);
    riff_item_reader r;
    int32_t at = 0;
    for (int n = 0; n < max_items; ++n) {
        if (riff_item_open(&r, &stream, at) != riff_status::ok) break;
        read_item(r);
        read_shape_and_friskets(r);
        for (const char* type : {"PCOL", "IPAR", "NOTE", "WRAP", "ANNO"}) {
            riff_status s;
            OSType t = OSType(type[0]) << 24 | OSType(type[1]) << 16 | OSType(type[2]) << 8 | OSType(type[3]);
            if (Handle h = riff_item_find_record(&r, t, 0, &s)) DisposeHandle(h);
        }
        // The offset counts from the item's own position and is added in 64 bits so that it cannot
        // wrap. Position 100 with offset 60 leads to 160.
        int64_t next = int64_t(r.item_position) + r.header.next_item;
        riff_item_close(&r);
        // Only a strictly later position inside the input is followed, so a chain that points back
        // or at itself ends here.
        if (r.header.next_item == 0 || next <= at || next >= int64_t(size)) break;
        at = int32_t(next);
    }
    // This also runs after the close inside the loop, so riff_item_close must accept a reader that
    // is already closed.
    riff_item_close(&r);
    PBClose(reinterpret_cast<ParmBlkPtr>(&stream.block.pb));
    free_stream_buffer();
    return 0;
}
