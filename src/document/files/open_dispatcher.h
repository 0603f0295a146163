#pragma once
// The open dispatcher: a picture file of any known type is opened in the one shared reader and
// handed to the reader of its type. One file is read at a time.
#include <cstdint>

#include "document/files/file_stream.h"
#include "platform/files/file_paths.h"

struct picture;

// The picture kinds: which reader made a picture.
enum : int16_t {
    kind_native = 1,
    kind_tiff = 2,
    kind_pict = 3,
    kind_photoshop = 4,
    kind_photoshop_plain = 5,
    kind_bmp = 6,
    kind_pcx = 7,
    kind_targa = 8,
    kind_gif = 9,
    kind_jpeg = 10,
    kind_none = 11,
    kind_pyramid = 12,
};

// The stream every picture reader reads through.
file_stream& shared_file_reader();
// Set by a picture reader whose file ended inside its rows (the rows read are kept); cleared
// as each read starts.
bool& picture_read_short();

// The kind of a file type, 0 for a type no reader takes.
int16_t picture_kind_for_type(OSType type);
// The message of list 1 that says a file of the kind is damaged (a file that ended inside its
// rows): its reader's own where it has one (TIFF 42, Photoshop 31, GIF 410), else 17.
int16_t damaged_file_message(int16_t kind);

// Reads the file into a picture (into_current: refills the current document). True with the
// picture and its kind; false with none after the reader's or the dispatcher's alert (19 for a
// type that cannot be read, 18 or 347 when the file does not open).
bool open_file_by_type(const FSSpec& spec, bool into_current, bool with_sections, picture** picture_out,
                       int16_t* kind_out);
