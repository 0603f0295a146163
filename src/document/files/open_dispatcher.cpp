/*
 * Turns a file's type code into a picture kind, opens the file in one shared stream and runs the
 * reader for that kind. open_file_by_type works in a fixed order: refuse kinds without a reader,
 * let a pyramid file build its document, open the data, read, close, then record the file's place,
 * name and kind in the picture. The stream and the short-read flag are single objects shared by
 * all callers, so a second open must not start while a read is under way.
 */
#include "document/files/open_dispatcher.h"
#include "floater/pyramid_open.h"

#include <cstring>

#include "document/files/file_type_table.h"
#include "document/formats/bmp_file.h"
#include "document/formats/gif_file.h"
#include "document/formats/jpeg_file.h"
#include "document/formats/pcx_file.h"
#include "document/formats/photoshop_file.h"
#include "document/formats/pict_file.h"
#include "document/formats/targa_file.h"
#include "document/formats/tiff_file.h"
#include "document/native/riff_reader.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/files/file_manager.h"
#include "ui/alerts.h"

namespace {

file_stream reader;
bool read_short = false;

// The file's type; 0 when its information cannot be read.
OSType file_type_of(const FSSpec& spec) {
    FInfo info{};
    if (FSpGetFInfo(&spec, &info) != noErr) return 0;
    return info.fdType;
}

// Pyramid images are opened through their own dialog (pyramid_open.h). The old Photoshop form
// keeps its header in a resource fork that files on this system lack: it is refused like any
// unreadable type.
bool has_reader(int16_t kind) {
    // The range test leans on the order of the enum: BMP to JPEG are 6 to 10 with no gap, so a new
    // kind placed between them would count as readable.
    return kind == kind_native || kind == kind_tiff || kind == kind_pict || kind == kind_photoshop ||
           (kind >= kind_bmp && kind <= kind_jpeg);
}

// with_sections reaches only the native reader; the others are not told of it.
picture* read_by_kind(int16_t kind, const FSSpec& spec, bool into_current, bool with_sections) {
    switch (kind) {
    case kind_native: return read_riff_picture(spec, into_current, with_sections);
    case kind_tiff: return read_tiff(spec, into_current);
    case kind_pict: return read_pict_file(spec, into_current);
    case kind_photoshop: return read_photoshop_file(spec, into_current, true);
    case kind_bmp: return read_bmp_file(spec, into_current);
    case kind_pcx: return read_pcx_file(spec, into_current);
    case kind_targa: return read_targa_file(spec, into_current);
    case kind_gif: return read_gif(spec, into_current);
    case kind_jpeg: return read_jpeg(spec, into_current);
    default: return nullptr;
    }
}

}  // namespace

file_stream& shared_file_reader() { return reader; }
bool& picture_read_short() { return read_short; }

int16_t picture_kind_for_type(OSType type) {
    switch (type) {
    case four_cc("RIFF"): return kind_native;
    case four_cc("TIFF"): return kind_tiff;
    case four_cc("PICT"): return kind_pict;
    case four_cc("8BPS"): return kind_photoshop;
    case four_cc("8BIM"): return kind_photoshop_plain;
    case four_cc("BMP "): return kind_bmp;
    case four_cc("PCX "): return kind_pcx;
    case four_cc("TPIC"): return kind_targa;
    case four_cc("GIFf"): return kind_gif;
    case four_cc("JPEG"): return kind_jpeg;
    case four_cc("PYRA"): return kind_pyramid;
    default: return 0;
    }
}

int16_t damaged_file_message(int16_t kind) {
    switch (kind) {
    case kind_tiff: return 42;
    case kind_photoshop: return 31;
    case kind_gif: return 410;
    default: return 17;
    }
}

bool open_file_by_type(const FSSpec& spec, bool into_current, bool with_sections, picture** picture_out,
                       int16_t* kind_out) {
    *picture_out = nullptr;
    int16_t kind = picture_kind_for_type(file_type_of(spec));
    if (kind == 0 || (!has_reader(kind) && kind != kind_pyramid)) {
        message_alert(19);
        return false;
    }
    // Set before the file is opened, so the kind can be filled in even when the result is false.
    if (kind_out) *kind_out = kind;
    // A pyramid file becomes a document at the resolution its dialog asks for.
    picture* pyramid_document = kind == kind_pyramid ? open_pyramid_document(spec) : nullptr;
    if (kind == kind_pyramid && !pyramid_document) return false;
    // The readers are given only the spec and read through this shared block, so it must be open
    // before read_by_kind runs and stay open until it returns.
    init_file_block(&reader.block, spec.name, spec.vRefNum, spec.parID, fsRdPerm);
    OSErr err = open_file_block_data(&reader.block);
    if (err) {
        report_open_failure(err, spec.name);
        // The pyramid document was made before the open, so it has to be released here or it would
        // leak.
        if (pyramid_document) release_picture(pyramid_document);
        return false;
    }
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
    read_short = false;
    picture* p = pyramid_document ? pyramid_document : read_by_kind(kind, spec, into_current, with_sections);
    // Reached with or without a picture, so a reader that fails still has its file closed and the
    // cursor put back.
    PBClose(reinterpret_cast<ParmBlkPtr>(&reader.block.pb));
    InitCursor();
    if (!p) return false;
    p->file_volume = spec.vRefNum;
    p->file_directory = spec.parID;
    // At most 64 bytes are copied, the length byte and 63 characters. For a 70-character name the
    // copied length byte still says 70, and the next line sets it to 63.
    std::memcpy(p->file_name, spec.name, size_t(spec.name[0] > 63 ? 63 : spec.name[0]) + 1);
    p->file_name[0] = spec.name[0] > 63 ? 63 : spec.name[0];
    p->picture_kind = kind;
    // A resolution under 0.2, such as 0, is replaced by 72.
    if (p->resolution < 0.2f) p->resolution = 72.0f;
    *picture_out = p;
    return true;
}
