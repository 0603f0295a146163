#pragma once
// Movies as frame stacks: a file of equally sized uncompressed frames and one document picture
// that shows the current frame. Moving to another frame writes the picture back into its frame
// when it changed and reads the other frame into the same picture.
#include <cstdint>

#include "base/lists.h"
#include "platform/core/types.h"

struct picture;
struct file_block;
struct FSSpec;

// What the display and the window title read through picture::movie_frames.
struct movie_frame_stack {
    Str255 name{};                       // length-prefixed
    int16_t frame_count = 0;
    int16_t current_frame = 0;
    int16_t onion_layers = 0;            // frames the onion skin shows, the current one included
    picture* earlier_frames[4] = {};     // the frames before the current one, in order,
                                         // already weighted for counts 3 to 5
};

// The 20-byte header at the start of the file, in the machine's order once read.
struct frame_stack_header {
    uint32_t frame_count = 0;
    uint16_t height = 0;
    uint16_t width = 0;
    uint16_t byte_order = 0xFFFF;        // 0: big-endian fields and pixels
    uint16_t format = 1;                 // 1 32-bit, 2 16-bit, 3 colour cube, 4 grey
    uint32_t first_offset = 20;
    uint32_t frame_size = 0;
};
constexpr int32_t frame_stack_header_size = 20;
constexpr int16_t max_visible_frames = 5;

struct frame_stack : movie_frame_stack {
    list_node links{};
    file_block* file = nullptr;
    frame_stack_header header{};
    int16_t thumb_height = 0, thumb_width = 0;
    picture* owner = nullptr;
    picture* neighbours[4] = {};
    uint32_t* thumbnails[max_visible_frames] = {};
    picture* slot_pictures[max_visible_frames] = {};
    uint8_t* buffer = nullptr;           // one frame's bytes
    int16_t volume = 0;
    Str63 file_name{};
    int16_t current = 0;
    uint8_t blank_new_frames = 0;
    int16_t visible = 2;
    int16_t current_slot = 1;
};

struct frame_stacks_state {
    list_node list{};                    // open frame stacks
    frame_stack* current = nullptr;
    Point palette_position{40, 100};
    // A movie clone source follows the frames of the movie painted on.
    uint8_t clone_follows_frames = 0;
    uint8_t clone_offset_pending = 0;
    int16_t clone_source_frame = 0;
    int16_t clone_frame_offset = 0;
};
frame_stacks_state& frame_stacks();

// Bytes per pixel of a format (0 outside 1 to 4).
int32_t frame_format_bytes(uint16_t format);
// One picture pixel to the stored form of a format (the low bytes) and back.
uint32_t pack_frame_pixel(uint16_t format, uint32_t pixel);
uint32_t unpack_frame_pixel(uint16_t format, uint32_t stored);

// Reads the header at offset 0 (swapped when big-endian); false on a read error or a header
// that cannot describe frames (a size that is not bytes x width x height, a size of 0, frames
// before offset 20, a format outside 1 to 4, a frame larger than a block of memory holds, or
// frames that run past the end of the file).
bool read_frame_stack_header(file_block* file, frame_stack_header* header);
bool read_frame_stack_header(file_block* file, int16_t* height, int16_t* width, int32_t* frame_count);
// Replaces any file of the name and writes the header of a stack of `frame_count` frames, the
// file long enough to hold them.
bool create_frame_stack_file(ConstStr255Param name, int16_t volume, int16_t height, int16_t width, uint16_t format,
                             uint32_t frame_count);
// A stack on the file (opened read-write), or null with no alert (alert 17, a damaged file,
// for a bad header when `alert_bad` is set).
frame_stack* open_frame_stack(ConstStr255Param name, int16_t volume, bool thumbnails, int16_t visible,
                              int16_t current_slot, bool alert_bad = true);
void dispose_frame_stack(frame_stack* s);

// Frame transfer at 64-bit offsets: false (0) on an index outside the stack or a failed read
// or write. A failed write or length change shows alert 20 and leaves the count as it was.
// Moving to a frame that cannot be read shows it white with alert 17.
bool frame_stack_read_frame(frame_stack* s, int32_t index, picture* p);
bool frame_stack_write_frame(frame_stack* s, int32_t index, picture* p);
bool frame_stack_append_frame(frame_stack* s);
bool frame_stack_write_header(frame_stack* s);
bool frame_stack_store_frame(frame_stack* s);
bool frame_stack_go_to(frame_stack* s, int32_t index, bool blank);
// Reads the current frame again into the picture (Revert on a movie); false, with alert 17,
// when it cannot be read.
bool frame_stack_revert_frame();
void frame_stack_reload_frame();

// The movement commands on the current frame stack.
void frame_stack_first_frame();
void frame_stack_last_frame();
void frame_stack_previous_frame();
void frame_stack_next_frame(int blank);
// Moves the current stack to `index` keeping a movie clone source in step; false when the
// move did not happen.
// `ran_out` (when given) tells that the clone source had no frame there.
bool frame_stack_move_to(int32_t index, bool blank, bool alert_source = true, bool* ran_out = nullptr);

// The stack of a picture (null for a plain picture).
frame_stack* frame_stack_of(const picture* p);
bool frame_stack_is_current();

// Makes a frame stack of `frames` frames of the new-picture settings and opens it; false when
// it was not made (cancelled, no room, or a failed write).
bool new_frame_stack(int16_t width, int16_t height, double resolution, int16_t width_unit, int16_t height_unit,
                     int16_t resolution_unit, uint32_t paper_colour, int16_t frames);
// The current picture becomes frame 0 of a new movie of `frames` frames.
bool new_frame_stack_from_picture(int frames);
// Opens a frame stack file as a document (asks for it without a name).
bool open_frame_stack_document(const unsigned char* name, int16_t volume);
// A movie made by another command: the picture gets the stack, which becomes current and
// shows `index`.
void attach_frame_stack(frame_stack* s, picture* p);
// An open stack becomes the movie of the picture: listed, current at frame 0, its palette shown.
void begin_movie(frame_stack* s, picture* p);
void close_frame_stack(picture* p);
// A movie whose making failed goes without another write.
void discard_frame_stack(picture* p);
void init_frame_stacks();
// The current picture's stack becomes the current one (window activation).
void follow_current_picture();

// Asks for the file of a new movie and its options: the name chosen, the visible frames and
// the pixel format (format 0: the dialog without the format group). False when cancelled.
struct frame_stack_choice {
    Str63 name{};
    int16_t volume = 0;
    int16_t visible = 2;
    uint16_t format = 1;
};
bool ask_new_frame_stack_file(frame_stack_choice* choice, bool with_format);
bool frame_stack_options_dialog(int16_t* visible, uint16_t* format);
// The name beside `name` that a new or reordered movie is written to before it is renamed in.
void frame_stack_side_name(ConstStr255Param name, unsigned char* side);
// Renames the side file over the movie's own name; the stack reopens on it.
bool commit_side_file(frame_stack* s, ConstStr255Param side, ConstStr255Param name);

// File > Open of a movie: a frame stack file opens as a movie, an AVI movie is imported into a
// new one. False when the file is neither (the caller reads it as a picture).
bool open_movie_file(const FSSpec& spec);
