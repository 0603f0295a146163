// tessaro-read FILE OUT: reads FILE through the program's own reader dispatch, as File > Open
// does but without a window, and writes its pixels to OUT as a binary PAM (RGB, or RGB_ALPHA
// with the fourth byte when the picture's mask is in use). A picture with floaters is written
// as the display draws it: the canvas with its floaters composited, colour only. A refused file writes nothing; its
// alert's text goes to standard error and the exit status is 1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "base/resource_byte_order.h"
#include "document/document_setup.h"
#include "document/files/file_type_table.h"
#include "document/formats/avi_file.h"
#include "document/files/open_dispatcher.h"
#include "document/native/riff_reader.h"
#include "floater/composite_row.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "shape/shape_buffers.h"
#include "ui/alerts.h"

namespace {

std::string program_folder(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    return exe.parent_path().string();
}

bool write_pam(const std::string& path, picture* p) {
    const bool layered = !list_is_empty(&p->node.children);
    const bool alpha = p->item_masking_on != 0 && !layered;
    if (layered && !alloc_composite_row(p)) return false;
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    out << "P7\nWIDTH " << p->width << "\nHEIGHT " << p->height << "\nDEPTH " << (alpha ? 4 : 3)
        << "\nMAXVAL 255\nTUPLTYPE " << (alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    std::vector<uint32_t> row(size_t(p->width));
    std::vector<char> bytes;
    for (int16_t y = 0; y < p->height; ++y) {
        if (layered) composite_document_row(p, y, 0, p->width, row.data());
        else read_tile_row(&p->canvas, y, 0, p->width, row.data());
        bytes.clear();
        for (uint32_t px : row) {
            bytes.push_back(char(px >> 16));
            bytes.push_back(char(px >> 8));
            bytes.push_back(char(px));
            if (alpha) bytes.push_back(char(px >> 24));
        }
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    if (layered) free_composite_row();
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessaro-read FILE OUT\n");
        return 2;
    }
    const std::string folder = program_folder(argv[0]);
    std::error_code ec;
    const auto scratch = std::filesystem::temp_directory_path(ec) / ("tessaro-read-" + std::to_string(getpid()));
    SetProgramFolders((scratch / "home").string(), folder, (scratch / "cache").string());
    install_resource_byte_order_hook();
    int16_t app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
    if (app <= 0) {
        std::fprintf(stderr, "tessaro-read: cannot open %s/TESSARO4.RSR\n", folder.c_str());
        return 2;
    }
    UseResFile(app);
    install_file_type_table();
    load_default_riff_tree();
    init_jpeg();
    alloc_flatten_buffers();  // paths of Photoshop files flatten their curves
    int status = 1;
    if (!init_tile_manager()) {
        std::fprintf(stderr, "tessaro-read: no memory for the tiles\n");
    } else {
        FSSpec spec{};
        picture* p = nullptr;
        int16_t kind = 0;
        OSErr err = path_to_fsspec(std::filesystem::absolute(argv[1], ec).string(), &spec);
        if (err != noErr) {
            std::fprintf(stderr, "tessaro-read: %s: the name cannot be used (error %d)\n", argv[1], err);
        } else if (picture* frame = read_movie_first_frame(spec)) {
            // A movie writes its first frame.
            status = write_pam(argv[2], frame) ? 0 : 1;
            if (status) std::fprintf(stderr, "tessaro-read: cannot write %s\n", argv[2]);
            release_picture(frame);
        } else if (open_file_by_type(spec, false, true, &p, &kind) && p) {
            if (picture_read_short()) std::fprintf(stderr, "tessaro-read: the file ends inside its rows\n");
            status = write_pam(argv[2], p) ? 0 : 1;
            if (status) std::fprintf(stderr, "tessaro-read: cannot write %s\n", argv[2]);
            free_picture_record(p);
        } else if (alert_log().empty()) {
            std::fprintf(stderr, "tessaro-read: %s gives no picture\n", argv[1]);
        }
        shutdown_tile_manager();
        reset_shape_buffers();
    }
    CloseResFile(app);
    std::filesystem::remove_all(scratch, ec);
    return status;
}
