// makelibs TESSARO4.RSR OUTPUT_FOLDER: writes the default library files that start-up opens
// (named by string list 3 of the application's resources) into the output folder, the
// default light sets in the main support file among them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "brush/variant/brush_variant.h"
#include "effects/texture/default_light_sets.h"
#include "materials/default_libraries.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "base/resource_byte_order.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: makelibs TESSARO4.RSR OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string resources = argv[1];
    const std::string out = argv[2];
    std::error_code ec;
    const auto cache = std::filesystem::temp_directory_path(ec) / "tessaro-makelibs";
    SetProgramFolders(out, out, cache.string());
    install_resource_byte_order_hook();

    int16_t app = OpenResFileAtPath(resources, fsRdPerm);
    if (app <= 0) {
        std::fprintf(stderr, "makelibs: cannot open %s (error %d)\n", resources.c_str(),
                     ResError());
        return 1;
    }
    UseResFile(app);
    pen_block pen;
    method_block method;
    make_default_variant(&pen, &method);
    std::string failed = write_default_libraries(kHomeVRefNum, pen, method);
    if (failed.empty()) {
        // The main support file is the lighting library start-up opens.
        Str255 main_support;
        GetIndString(main_support, 3, names_main_support_file);
        failed = write_default_light_sets(main_support, kHomeVRefNum);
    }
    CloseResFile(app);
    std::filesystem::remove_all(cache, ec);
    if (!failed.empty()) {
        std::fprintf(stderr, "makelibs: %s\n", failed.c_str());
        return 1;
    }
    std::ofstream(out + "/makelibs.stamp") << "default libraries written\n";
    return 0;
}
