// makelibs TESSARO4.RSR OUTPUT_FOLDER SOURCE.txt...: writes the default library files that
// start-up opens (named by string list 3 of the application's resources) into the output
// folder, from the library sources (resources/libraries/, read in the order given): the
// brushes, papers, patterns, nozzles and colour set, the empty portfolio and path library,
// and the main support file with the light sets and the brush looks.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/resource_byte_order.h"
#include "brush/commands/method_popups.h"
#include "library_source.h"
#include "picture/tiles/tile_manager.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/startup/program_folder.h"
#include "writers.h"

namespace {

constexpr int16_t kMostMethods = 34;
constexpr int16_t kFirstMethodMenu = 150;  // + the category, 1 to 7

// The names of the method pop-ups, each with its method.
makelibs::source_names method_names() {
    makelibs::source_names names;
    for (int16_t method = 1; method <= kMostMethods; ++method) {
        find_method_category(method);
        const method_popup_state& at = method_popups();
        if (at.category > 7) continue;
        MenuHandle menu = GetMenu(int16_t(kFirstMethodMenu + at.category));
        if (!menu) continue;
        Str255 item;
        GetItem(menu, at.in_category, item);
        names.methods[pstring_to_std(item)] = method;
        DisposeMenu(menu);
    }
    reset_method_popups();
    return names;
}

// The file name of string list 3 at `item`; an error text when the list has none.
std::string file_name(int16_t item, Str255 out) {
    GetIndString(out, 3, item);
    if (out[0] == 0) return "string list 3 has no file name at item " + std::to_string(item);
    return {};
}

std::string write_all(const makelibs::library_source& source) {
    Str255 brushes, papers, paths, support, portfolio, colours, patterns, nozzles;
    for (auto [item, name] : {std::pair{names_brush_library, brushes}, {names_paper_library, papers},
                              {names_path_library, paths}, {names_main_support_file, support},
                              {names_portfolio, portfolio}, {names_colour_set, colours},
                              {names_pattern_library, patterns}, {names_nozzle_library, nozzles}})
        if (auto e = file_name(item, name); !e.empty()) return e;
    using namespace makelibs;
    paper_grains grains;
    for (auto write : std::vector<std::function<std::string()>>{
             [&] { return write_brush_library(source, brushes); },
             [&] { return write_paper_library(source, papers, &grains); },
             [&] { return write_pattern_library(source, patterns); },
             [&] { return write_nozzle_library(source, nozzles); },
             [&] { return write_empty_store(portfolio, four_cc("PICD")); },
             [&] { return write_empty_resource_file(paths); },
             [&] { return write_empty_resource_file(support); },
             [&] { return write_light_sets(source, support); },
             [&] { return write_brush_looks(source, support, brushes, papers, grains); },
             [&] { return write_colour_set(source, colours); },
         })
        if (auto e = write(); !e.empty()) return e;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: makelibs TESSARO4.RSR OUTPUT_FOLDER SOURCE.txt...\n");
        return 2;
    }
    const std::string resources = argv[1];
    const std::string out = argv[2];
    const std::vector<std::string> sources(argv + 3, argv + argc);
    // The scratch file of the pictures drawn here lives in a folder of this run's own.
    std::error_code ec;
    const std::string cache = out + "/makelibs-scratch";
    std::filesystem::create_directories(cache, ec);
    SetProgramFolders(out, out, cache);
    install_resource_byte_order_hook();

    const int16_t app = OpenResFileAtPath(resources, fsRdPerm);
    if (app <= 0) {
        std::fprintf(stderr, "makelibs: cannot open %s (error %d)\n", resources.c_str(), ResError());
        return 1;
    }
    UseResFile(app);
    makelibs::library_source source;
    std::string failed = makelibs::parse_library_sources(sources, method_names(), &source);
    if (failed.empty() && !init_tile_manager()) failed = "cannot start the tile manager";
    if (failed.empty()) failed = write_all(source);
    shutdown_tile_manager();
    CloseResFile(app);
    std::filesystem::remove_all(cache, ec);
    if (!failed.empty()) {
        std::fprintf(stderr, "makelibs: %s\n", failed.c_str());
        return 1;
    }
    std::ofstream(out + "/makelibs.stamp") << "default libraries written\n";
    return 0;
}
