// The document road of the picture readers: the shared reader stream as their source, a
// document picture as their sink. Kept apart from the decoders, which need neither.
#include <algorithm>

#include "document/files/file_block.h"
#include "document/files/file_stream.h"
#include "document/files/open_dispatcher.h"
#include "document/formats/picture_reader.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

// The result code is not looked at. ioMisc is cleared first, so a call that fails without writing
// it leaves a length of 0.
block_source::block_source(file_block* b) : block(b) {
    b->pb.ioParam.ioMisc = 0;
    PBGetEOF(reinterpret_cast<ParmBlkPtr>(&b->pb));
    size = b->pb.ioParam.ioMisc;
}

bool block_source::read(void* destination, int32_t n) {
    if (n <= 0) return true;
    // seek only records a number, so the block's own position is set again from it before each
    // read.
    set_file_block_position(block, at);
    OSErr err = read_file_block(block, destination, n);
    int32_t got = std::clamp(block->pb.ioParam.ioActCount, int32_t(0), n);
    // After an error the reported count is held to the bytes before the file's end: at 90 in a
    // file of 100, a request for 20 counts at most 10, and the rest is zeroed.
    if (err != noErr) got = std::min(got, std::max(0, size - at));
    at += got;
    if (got < n) {
        std::memset(static_cast<uint8_t*>(destination) + got, 0, size_t(n - got));
        ran_short = true;
        return false;
    }
    return true;
}

// The number becomes the second and fourth of ParamText's four texts. When it is 0, ParamText is
// not called and the texts set earlier stay in force.
void show_reader_alert(const decode_outcome& out) {
    static const unsigned char empty[1] = {0};
    if (out.alert_parameter != 0) {
        Str255 number;
        NumToString(out.alert_parameter, number);
        ParamText(empty, number, empty, number);
    }
    message_alert(out.alert);
}

bool stream_source::read(void* destination, int32_t n) {
    if (n <= 0) return true;
    int32_t before = stream_tell(stream);
    if (stream_read(stream, destination, n) == 0) return true;
    // A failed read returns no count, so the bytes delivered are taken from how far the stream's
    // position moved.
    int32_t got = std::clamp(stream_tell(stream) - before, int32_t(0), n);
    std::memset(static_cast<uint8_t*>(destination) + got, 0, size_t(n - got));
    ran_short = true;
    return false;
}
void stream_source::seek(int32_t position) { stream_seek(stream, position); }
int32_t stream_source::tell() const { return stream_tell(stream); }
int32_t stream_source::length() const { return stream->file_length; }

// Sets up the row writer on the picture's canvas. put_row uses that writer unchecked, so a decoder
// may send rows only after this has answered true.
bool document_sink::start(int16_t height, int16_t width) {
    if (into_current) {
        made = reset_current_picture(height, width, false);
        if (made) rows.emplace(&made->canvas, made->width, made->height);
        return made != nullptr;  // alert 73 shown
    }
    document_file_record file{};
    file.volume = uint32_t(int32_t(spec->vRefNum));
    file.directory = uint32_t(spec->parID);
    // The name is copied with its length byte: a name of 5 characters moves 6 bytes.
    std::memcpy(file.name, spec->name, size_t(spec->name[0]) + 1);
    made = new_document_picture(height, width, &file, true);
    if (!made) {
        message_alert(73);
        return false;
    }
    rows.emplace(&made->canvas, made->width, made->height);
    Str255 text;
    GetIndString(text, 1, road->progress_message);
    // On the revert road run_picture_road has already started the progress; here it starts only
    // once the new picture exists, so a refused picture leaves none to end.
    progress_start(text);
    progressing = true;
    return true;
}

void document_sink::put_row(int16_t y, const uint32_t* pixels) { rows->put_row(y, pixels); }

bool document_sink::progress(int32_t done, int32_t total) {
    if (!progressing) return false;
    bool may_cancel = road->cancellable && !into_current;
    if (!may_cancel) set_cancel_disabled(1);
    // The share done is in 65536ths: row 50 of 200 gives 16384. The clamp keeps done equal to
    // total at 65535, where 65536 would wrap to 0.
    uint16_t at = total > 0 ? uint16_t(std::clamp<int64_t>(int64_t(done) * 65536 / total, 0, 65535)) : 0;
    bool cancelled = progress_update(at);
    if (!may_cancel) set_cancel_disabled(0);
    // A cancel counts only where the road allows it, even if the update reports one.
    return may_cancel && cancelled;
}

picture* read_picture_file(const FSSpec& spec, bool into_current, picture_decoder decoder, const reader_road& road) {
    document_sink sink;
    return run_picture_road(spec, into_current, road, sink,
                            [&](picture_source& source) { return decoder(source, sink); });
}

picture* run_picture_road(const FSSpec& spec, bool into_current, const reader_road& road, document_sink& sink,
                          const std::function<decode_outcome(picture_source&)>& decode) {
    if (!alloc_stream_buffer(road.stream_want)) {
        message_alert(11);
        return nullptr;
    }
    file_stream* stream = &shared_file_reader();
    stream_open(stream, 0, 1, 0);
    stream_source source(stream);
    sink.spec = &spec;
    sink.road = &road;
    sink.into_current = into_current;
    if (into_current) {
        // The revert road starts its progress before the picture is reset.
        Str255 text;
        GetIndString(text, 1, road.progress_message);
        progress_start(text);
        sink.progressing = true;
    }
    decode_outcome out = decode(source);
    // The writer was given a pointer to the picture's canvas, so it is finished before a failed
    // picture is freed below.
    sink.finish_rows();
    if (sink.progressing) progress_end();
    free_stream_buffer();
    picture* p = sink.made;
    if (out.failed()) {
        // Only a picture made by this read is freed; on the revert road it is the current picture,
        // which stays with its document.
        if (p && !into_current) free_picture_record(p);
        if (out.alert) show_reader_alert(out);
        return nullptr;
    }
    // A decoder that neither failed nor started the sink ends here, with no alert.
    if (!p) return nullptr;
    if (out.set_resolution) p->resolution = out.resolution;
    p->resolution_unit = out.resolution_unit;
    p->whole_rect = Rect{0, 0, p->height, p->width};
    p->node.bounds = p->whole_rect;
    p->item_masking_on = out.mask ? 1 : 0;  // the fourth byte is the picture's own mask
    p->mask_changed = 1;
    p->pixel_type = 7;
    // The picture is kept although bytes were missing. A decoder decides this by what it leaves in
    // ran_short: decode_targa clears it after reading ahead past the end.
    if (source.ran_short) picture_read_short() = true;
    return p;
}
