#pragma once
// The Movie menu (menu 184): editing the current frame stack as a whole, and the image hose
// nozzle made from a movie's frames.
#include <cstdint>

struct frame_stack;

void do_movie_menu(int16_t item);
void adjust_movie_menu();

// The frame commands; each works on the current frame stack and refuses what does not lie in
// it. The file is rewritten beside its name and renamed in, so an interruption leaves the old
// movie or the new one whole.
bool insert_blank_frames(int32_t count, int32_t index);
bool delete_frames(int32_t first, int32_t count);
bool erase_frames(int32_t first, int32_t count);
bool insert_frame_stack_file(int32_t index);
void set_movie_clone_source();

struct movie_menu_options {
    int32_t insert_count = 1;
    int16_t insert_position = 3;   // 0 before, 1 after, 2 start, 3 end
    int32_t insert_frame = 1;
    int16_t movie_position = 3;
    int32_t movie_frame = 1;
    int16_t grain_mode = 0;        // 0 none, 1 random, 2 fixed step
    int32_t grain_h = 0, grain_v = 3;
};
movie_menu_options& movie_options();

// The grid of a nozzle made from n frames: rows and frames per row.
void nozzle_grid(int32_t n, int32_t* rows, int32_t* columns);
void make_nozzle_from_frame_stack();
