#pragma once
// A reader of AVI movies whose video stream holds uncompressed device-independent bitmaps
// (8, 16 or 24 bits). Each frame comes back as a packed bitmap: the 40-byte information
// header, its colour table, then the bits, rows bottom-up and padded to 4 bytes (a top-down
// stream is turned over). Everything read from the file is checked against the file's size.
#include <cstdint>
#include <string>
#include <vector>

struct avi_movie {
    int32_t width = 0, height = 0;
    int32_t frames = 0;                 // the movie's length in frames
    bool has_video = false;             // a 'vids' stream was found
    bool decodable = false;             // its frames are uncompressed bitmaps
    std::vector<uint8_t> format;        // the stream's bitmap information header and table
    std::vector<std::pair<uint32_t, uint32_t>> chunks;  // offset and size of each frame
    std::string path;
};

// Reads the movie's headers and frame index; false when the file is not an AVI movie.
bool avi_open(const std::string& path, avi_movie* movie);
// Frame i as a packed bitmap; false past the last frame or on a frame that does not read.
bool avi_frame(const avi_movie& movie, int32_t index, std::vector<uint8_t>* dib);
