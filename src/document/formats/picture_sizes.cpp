/*
 * Finds a picture file's size by opening it and handing the block to the reader that knows its
 * type, and scales a stored picture into a 120-pixel square. The two functions share no state. In
 * the first, both sides start at 0, so a probe that leaves them alone counts as having found no
 * size.
 */
#include "document/formats/picture_sizes.h"

#include <algorithm>

#include "document/files/file_block.h"
#include "document/formats/bmp_file.h"
#include "document/formats/gif_file.h"
#include "document/formats/jpeg_file.h"
#include "document/formats/pcx_file.h"
#include "document/formats/photoshop_file.h"
#include "document/formats/pict_file.h"
#include "document/formats/targa_file.h"
#include "document/formats/tiff_file.h"
#include "document/native/riff_reader.h"
#include "document/formats/avi_file.h"
#include "floater/pyramid_image.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/pict.h"
#include "platform/files/file_manager.h"

// The outputs are untouched when the file does not open; after that they are always written, with
// 0 for a type without a probe.
bool probe_picture_size(const FSSpec& spec, OSType type, uint16_t* rows, uint16_t* columns) {
    file_block block{};
    init_file_block(&block, spec.name, spec.vRefNum, spec.parID, fsRdPerm);
    if (open_file_block_data(&block) != noErr) return false;
    uint16_t h = 0, w = 0;
    int16_t sh = 0, sw = 0;
    switch (type) {
    case four_cc("RIFF"):
        if (riff_header_size(&block, &sh, &sw)) h = uint16_t(sh), w = uint16_t(sw);
        break;
    case four_cc("TIFF"): tiff_picture_size(&block, &h, &w); break;
    case four_cc("PICT"): pict_picture_size(&block, &h, &w); break;
    case four_cc("8BPS"): photoshop_picture_size(&block, spec.vRefNum, spec.parID, spec.name, &h, &w, true); break;
    case four_cc("BMP "): bmp_picture_size(&block, &h, &w); break;
    case four_cc("PCX "): pcx_picture_size(&block, &h, &w); break;
    case four_cc("TPIC"): targa_picture_size(&block, &h, &w); break;
    case four_cc("GIFf"): gif_picture_size(&block, &h, &w); break;
    case four_cc("JPEG"): jpeg_picture_size(&block, &h, &w); break;
    case four_cc("QVFS"):
    case four_cc("AVI "): {
        int32_t frames = 0;
        movie_picture_size(spec, type, &block, &sh, &sw, &frames);
        // A negative side becomes 0 here; cast directly, -1 would turn into 65535.
        h = uint16_t(std::max<int16_t>(sh, 0));
        w = uint16_t(std::max<int16_t>(sw, 0));
        break;
    }
    case four_cc("PYRA"):
        if (read_pyramid_size(block.pb.ioParam.ioRefNum, &sh, &sw)) h = uint16_t(sh), w = uint16_t(sw);
        break;
    default: break;  // the old Photoshop probe is not here
    }
    // Each case leaves by break, so the opened file is closed whether or not a size was found.
    PBClose(reinterpret_cast<ParmBlkPtr>(&block.pb));
    *rows = h;
    *columns = w;
    return h != 0 || w != 0;
}

bool draw_picture_in_square(Handle pic, const Rect& area) {
    constexpr int32_t side = 120;
    // The frame's four sides end at byte 10, so a shorter handle cannot be measured.
    if (!pic || !*pic || GetHandleSize(pic) < 10) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(*pic);
    auto be = [](const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); };
    const int32_t fh = be(b + 6) - be(b + 2), fw = be(b + 8) - be(b + 4);
    if (fh <= 0 || fw <= 0) return false;
    Rect in = area;
    InsetRect(&in, 1, 1);
    const int32_t longer = std::max(fh, fw), shorter = std::min(fh, fw);
    // A frame 300 high and 400 wide gives a short side of 300 x 120 / 400 = 90 and a move of 15:
    // it is drawn 120 wide and 90 high, 15 pixels down.
    const int32_t short_side = shorter * side / longer, move = (side - short_side) / 2;
    Rect to{in.top, in.left, int16_t(in.top + side), int16_t(in.left + side)};
    // A square frame comes this way too, with a move of 0.
    if (fw >= fh) to.top = int16_t(in.top + move), to.bottom = int16_t(to.top + short_side);
    else to.left = int16_t(in.left + move), to.right = int16_t(to.left + short_side);
    DrawPicture(pic, &to);
    return true;
}
