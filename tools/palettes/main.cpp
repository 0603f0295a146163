// palettes TESSARO4.RSR FOLDER LIST interface1.txt ...: writes the interface's description
// documents as native picture files into FOLDER, named as the file list LIST says, and
// rebuilds every palette from them into the application's resource file with the program's
// own compiler: the packed palettes are deleted, the listed documents compiled one by one
// and the changed palettes packed. Any compiler message fails the build, naming the document.
// The backdrop patterns and the interface settings are written as authored.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/resource_byte_order.h"
#include "document/commands/batch_compile.h"
#include "document/files/file_type_table.h"
#include "document/files/open_dispatcher.h"
#include "document/native/riff_reader.h"
#include "interface_source.h"
#include "palette/compiler/palette_description.h"
#include "palette/compiler/palette_documents.h"
#include "palette/compiler/palette_packing.h"
#include "palette/model/interface_resources.h"
#include "palette/runtime/palette_tables.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "riff_encoder/riff_encoder.h"
#include "shell/startup/startup.h"

namespace {

namespace enc = riff_encoding;
using interface_source::layer;

void add(Handle h, ResType type, int16_t id) {
    unsigned char empty[1] = {0};
    replace_resource(h, type, id, empty, true);
    WriteResource(h);
    DetachResource(h);
    DisposeHandle(h);
}

bool write_pattern(const interface_source::source& src, const interface_source::pattern& p, int16_t id) {
    auto it = src.pictures.find(p.picture);
    if (it == src.pictures.end()) return false;
    const interface_source::picture_map& m = it->second;
    const size_t pixels = size_t(m.rows) * size_t(m.columns) * (p.gray ? 1 : 4);
    Handle h = NewHandleClear(Size(14 + pixels));
    if (!h) return false;
    uint8_t* b = reinterpret_cast<uint8_t*>(*h);
    // Host order: the resource layer turns the header (and 32-bit pixels) big-endian.
    b[0] = p.gray ? 1 : 0;
    b[1] = p.id == 0 && !p.gray ? 1 : 0;
    std::memcpy(b + 2, &p.first, 4);
    std::memcpy(b + 6, &p.second, 4);
    std::memcpy(b + 10, &m.rows, 2);
    std::memcpy(b + 12, &m.columns, 2);
    for (size_t i = 0; i < size_t(m.rows) * size_t(m.columns); ++i) {
        const uint32_t px = m.pixels[i] & 0x00FFFFFF;
        if (p.gray) b[14 + i] = uint8_t(px >> 16);
        else std::memcpy(b + 14 + i * 4, &px, 4);
    }
    add(h, four_cc("T3BP"), id);
    return true;
}

// The layers of one level, last compiled first: the compiler walks a list from its end.
void encode_layers(const interface_source::source& src, const std::vector<std::unique_ptr<layer>>& layers,
                   int16_t depth, std::vector<enc::item>* items) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const layer& l = **it;
        enc::item item;
        if (l.group) {
            item = enc::group(depth, l.name);
        } else {
            const int16_t rows = int16_t(l.bottom - l.top), columns = int16_t(l.right - l.left);
            item = enc::floater(l.top, l.left, rows, columns, 0x00FFFFFF, depth, l.name);
            if (!l.picture.empty()) item.pixels = src.pictures.at(l.picture).pixels;
        }
        if (!l.note.empty()) item.records.push_back(enc::note(l.note));
        items->push_back(item);
        if (l.group) encode_layers(src, l.children, int16_t(depth + 1), items);
    }
}

bool write_document(const interface_source::source& src, const interface_source::document& d, const std::string& path) {
    std::vector<enc::item> items;
    enc::item doc;
    doc.rows = d.height;
    doc.row_length = d.width;
    doc.pixels.assign(size_t(d.width) * size_t(d.height), 0x00FFFFFF);
    if (!d.note.empty()) doc.records.push_back(enc::note(d.note));
    items.push_back(doc);
    encode_layers(src, d.layers, 1, &items);
    return enc::write_file(path, enc::encode(items));
}

picture* read_document(const FSSpec& spec) {
    picture* p = nullptr;
    int16_t kind = 0;
    return open_file_by_type(spec, false, true, &p, &kind) ? p : nullptr;
}

std::string log_text(std::FILE* log) {
    std::string out;
    if (!log) return out;
    std::fflush(log);
    std::rewind(log);
    char line[512];
    while (std::fgets(line, sizeof line, log)) out += line;
    std::rewind(log);
    return out;
}

// Opens an icons file of the documents' folder and compiles it as the current picture would be.
bool compile_icons_file(const std::string& file) {
    Str255 name;
    std_to_pstring(file, name);
    FSSpec spec{};
    if (FSMakeFSSpec(kHomeVRefNum, 0, name, &spec) != noErr) return false;
    picture* p = read_document(spec);
    if (!p) return false;
    compile_icons_picture(p);
    free_picture_record(p);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: palettes TESSARO4.RSR FOLDER LIST interface.txt ...\n");
        return 2;
    }
    const std::string rsr = argv[1], folder = argv[2], list_path = argv[3];
    interface_source::source src;
    const std::string error = interface_source::parse_files(std::vector<std::string>(argv + 4, argv + argc), &src);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);

    // The documents, named as the list names their files.
    std::ifstream list_in(list_path);
    if (!list_in) {
        std::fprintf(stderr, "palettes: cannot read %s\n", list_path.c_str());
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(list_in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    std::ofstream list_out(folder + "/interface.lst");
    std::vector<std::string> listed;
    // Icons files are compiled as icons, after the palettes; the file list holds the palettes.
    std::vector<std::string> icons_files;
    for (const std::string& line : lines) {
        std::string name, file;
        split_batch_line(line, &name, &file);
        const interface_source::document* d = nullptr;
        for (const auto& doc : src.documents)
            if (doc->name == name) d = doc.get();
        if (!d || file.find('/') != std::string::npos) {
            std::fprintf(stderr, "%s: no document %s for %s\n", list_path.c_str(), name.c_str(), file.c_str());
            return 1;
        }
        if (!write_document(src, *d, folder + "/" + file)) {
            std::fprintf(stderr, "palettes: cannot write %s/%s\n", folder.c_str(), file.c_str());
            return 1;
        }
        if (d->note.rfind("ICONS", 0) == 0)
            icons_files.push_back(line);
        else
            list_out << line << "\n";
        listed.push_back(name);
    }
    list_out.close();
    for (const auto& doc : src.documents)
        if (std::find(listed.begin(), listed.end(), doc->name) == listed.end()) {
            std::fprintf(stderr, "%s: document %s is not listed\n", list_path.c_str(), doc->name.c_str());
            return 1;
        }

    // The program's road, without windows: its folder is the documents' folder.
    const auto cache = std::filesystem::path(folder) / "cache";
    SetProgramFolders(folder, std::filesystem::path(rsr).parent_path().string(), cache.string());
    install_resource_byte_order_hook();
    const int16_t ref = OpenResFileAtPath(rsr, fsRdWrPerm);
    if (ref <= 0) {
        std::fprintf(stderr, "palettes: cannot open %s (error %d)\n", rsr.c_str(), ResError());
        return 1;
    }
    UseResFile(ref);
    startup().app_resource_file = ref;
    startup().default_volume = kHomeVRefNum;
    int failures = 0;
    for (const interface_source::pattern& p : src.patterns)
        for (int16_t id : {p.id, int16_t(p.id + 1000)})
            if (!write_pattern(src, p, id)) {
                std::fprintf(stderr, "palettes: pattern %d has no picture %s\n", id, p.picture.c_str());
                ++failures;
            }
    if (src.has_settings) {
        interface_resources().settings = src.settings;
        save_interface_settings();
    }
    if (!init_tile_manager()) {
        std::fprintf(stderr, "palettes: the tile manager cannot start\n");
        return 1;
    }
    install_file_type_table();
    load_default_riff_tree();
    compiler_makes_windows() = false;
    batch_document_road road;
    road.open = read_document;
    road.close = free_picture_record;
    set_batch_document_road(road);
    std::FILE* log = std::tmpfile();
    set_compiler_log(log);

    compiler_defers_output() = true;
    build_palette_tables();  // the binders decide which pop-ups the palettes keep
    reset_palette_compiler_build();
    delete_all_palettes();
    palette_compiler_state& c = palette_compiler();
    for (const std::string& line : lines) {
        std::string name, file;
        split_batch_line(line, &name, &file);
        const int before = c.note_errors + c.header_errors;
        const bool icons = std::find(icons_files.begin(), icons_files.end(), line) != icons_files.end();
        if (icons ? !compile_icons_file(file) : !batch_open_file(file, name, kHomeVRefNum)) {
            std::fprintf(stderr, "palettes: %s: %s could not be read\n", name.c_str(), file.c_str());
            ++failures;
        }
        if (c.note_errors + c.header_errors != before) {
            std::istringstream said(log_text(log));
            for (std::string m; std::getline(said, m);) std::fprintf(stderr, "palettes: %s: %s\n", name.c_str(), m.c_str());
            ++failures;
        }
        if (log) {
            std::fclose(log);
            log = std::tmpfile();
            set_compiler_log(log);
        }
    }
    if (!repack_changed_palettes()) {
        std::fprintf(stderr, "palettes: a palette could not be packed\n");
        ++failures;
    }
    compiler_defers_output() = false;
    set_compiler_log(nullptr);
    if (log) std::fclose(log);
    if (!failures) write_compiler_output();
    else SetResFileWritable(ref, false);
    dispose_compiled_palettes();
    menus::reset();  // the pop-ups' menus the descriptions loaded
    shutdown_tile_manager();
    CloseResFile(ref);
    std::filesystem::remove_all(cache, ec);
    return failures ? 1 : 0;
}
