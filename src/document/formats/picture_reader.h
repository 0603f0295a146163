#pragma once
// What the picture-format readers share: a byte source they decode from, a row sink they
// decode into, and the document road that binds both to the shared reader stream and a
// document picture. The decoders see only the source and the sink, so they run the same
// over a file and over bytes in memory.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "picture/tiles/tile_row_writer.h"
#include "platform/core/memory.h"

struct FSSpec;
struct picture;
struct file_block;
struct file_stream;

// Bytes in file order. A read that cannot give every byte wanted gives what there is, zeroes
// the rest and answers false; the source then remembers that it ran short.
struct picture_source {
    virtual ~picture_source() = default;
    virtual bool read(void* destination, int32_t n) = 0;
    virtual void seek(int32_t position) = 0;
    virtual int32_t tell() const = 0;
    virtual int32_t length() const = 0;
    bool ran_short = false;
    bool skip(int32_t n) {
        if (n <= 0) return true;
        int64_t to = int64_t(tell()) + n;
        if (to > length() || to < 0) {
            seek(length());
            ran_short = true;
            return false;
        }
        seek(int32_t(to));
        return true;
    }
};

// A source over bytes in memory.
struct memory_source : picture_source {
    memory_source(const uint8_t* data, size_t size) : data(data), size(int32_t(size > 0x7FFFFFFF ? 0x7FFFFFFF : size)) {}
    bool read(void* destination, int32_t n) override;
    void seek(int32_t position) override { at = position < 0 ? 0 : position > size ? size : position; }
    int32_t tell() const override { return at; }
    int32_t length() const override { return size; }
    const uint8_t* data;
    int32_t size;
    int32_t at = 0;
};

// Where the decoded rows go. start is called once, with the size, before any row.
struct picture_sink {
    virtual ~picture_sink() = default;
    // False when the picture cannot be made (the sink has shown alert 73 or stays silent).
    virtual bool start(int16_t height, int16_t width) = 0;
    virtual void put_row(int16_t y, const uint32_t* pixels) = 0;
    // After each row; true when the user cancelled (only readers that may be cancelled ask).
    virtual bool progress(int32_t done, int32_t total) = 0;
};

// What a decoder tells the road besides its rows.
struct decode_outcome {
    int16_t alert = 0;           // message of list 1 to show; 0: none
    int32_t alert_parameter = 0; // shown as ^0's first parameter when not 0
    bool started = false;        // the sink's picture was made
    bool cancelled = false;      // ended by the user, no alert
    bool quiet_failure = false;  // no picture and no alert
    bool mask = false;           // the fourth byte holds transparency
    bool set_resolution = false;
    float resolution = 0;        // pixels per inch when set_resolution
    int16_t resolution_unit = 1; // 1 inch, 2 centimetre
    bool failed() const { return alert != 0 || cancelled || quiet_failure; }
};

// A NewPtr block freed when it goes; null when memory is short.
class reader_buffer {
public:
    reader_buffer() = default;
    explicit reader_buffer(int64_t bytes) { allocate(bytes); }
    reader_buffer(const reader_buffer&) = delete;
    reader_buffer& operator=(const reader_buffer&) = delete;
    ~reader_buffer() { release(); }
    bool allocate(int64_t bytes) {
        release();
        if (bytes <= 0 || bytes > 0x7FFFFFFF) return false;
        p = NewPtrClear(Size(bytes));
        n = p ? bytes : 0;
        return p != nullptr;
    }
    void release() {
        if (p) DisposePtr(p);
        p = nullptr;
        n = 0;
    }
    template <typename T = uint8_t>
    T* as() const { return reinterpret_cast<T*>(p); }
    int64_t size() const { return n; }
    explicit operator bool() const { return p != nullptr; }

private:
    Ptr p = nullptr;
    int64_t n = 0;
};

// Writes white rows from `from` to the end: what a file that ended inside its rows leaves.
void fill_rows_white(picture_sink& sink, int16_t from, int16_t height, int16_t width, uint32_t* row);

// The decoder's alert, its parameter (when it has one) as the first parameter text.
void show_reader_alert(const decode_outcome& out);

using picture_decoder = decode_outcome (*)(picture_source& source, picture_sink& sink);

struct reader_road {
    int16_t progress_message = 0;  // entry of message list 1
    int32_t stream_want = 65536;   // the shared stream buffer to reserve
    bool cancellable = false;      // a new document's read may be cancelled
};

// The document road of a reader: reserves the stream buffer and opens the shared reader over
// it, decodes into a new document picture (or the current one, into_current) with
// write_tile_row, shows the decoder's alert and releases what a failed read made. A source
// that ran short leaves the stream's end-of-file error for load_picture to report.
picture* read_picture_file(const FSSpec& spec, bool into_current, picture_decoder decoder, const reader_road& road);

// A file stream (the shared reader's, or one of its plane streams) as a source.
struct stream_source : picture_source {
    explicit stream_source(file_stream* s) : stream(s) {}
    bool read(void* destination, int32_t n) override;
    void seek(int32_t position) override;
    int32_t tell() const override;
    int32_t length() const override;
    file_stream* stream;
};

// The document a reader decodes into: a new document picture (its progress started once it is
// made), or the current one on the revert road. Its rows go to the canvas through one row
// writer, finished when the decoding ends.
struct document_sink : picture_sink {
    bool start(int16_t height, int16_t width) override;
    void put_row(int16_t y, const uint32_t* pixels) override;
    bool progress(int32_t done, int32_t total) override;
    void finish_rows() { rows.reset(); }
    const FSSpec* spec = nullptr;
    const reader_road* road = nullptr;
    bool into_current = false;
    bool progressing = false;
    picture* made = nullptr;
    std::optional<tile_row_writer> rows;
};

// read_picture_file for a reader that decodes through a sink of its own built on `sink`.
picture* run_picture_road(const FSSpec& spec, bool into_current, const reader_road& road, document_sink& sink,
                          const std::function<decode_outcome(picture_source&)>& decode);

// The whole file a size probe reads, through the open block from position 0; false when the
// block cannot be read.
struct block_source : picture_source {
    explicit block_source(file_block* block);
    bool read(void* destination, int32_t n) override;
    void seek(int32_t position) override { at = position; }
    int32_t tell() const override { return at; }
    int32_t length() const override { return size; }
    file_block* block;
    int32_t size = 0;
    int32_t at = 0;
};

// Little- and big-endian fields of a header.
inline uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
inline uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
inline uint16_t be16(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }
inline uint32_t be32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]); }

// A side the picture record can hold: 1 to 32,767.
inline bool picture_side_fits(int64_t side) { return side >= 1 && side <= 32767; }
