// palettes TESSARO4.RSR interface1.txt ...: builds the interface palettes from their text
// and packs them, with their pictures, the standard button pieces, the backdrop patterns and
// the interface settings, into the application's resource file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/resource_byte_order.h"
#include "interface_text.h"
#include "palette/compiler/palette_packing.h"
#include "palette/model/interface_resources.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "shell/startup/startup.h"

namespace {

void add(Handle h, ResType type, int16_t id, const std::string& name) {
    Str255 pname;
    pname[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(pname + 1, name.data(), pname[0]);
    add_resource_checked(h, type, id, pname);
    WriteResource(h);
    DetachResource(h);
    DisposeHandle(h);
}

bool write_pattern(const interface_text::document& doc, const interface_text::pattern& p) {
    auto it = doc.pictures.find(p.picture);
    if (it == doc.pictures.end()) return false;
    const interface_text::picture_map& m = it->second;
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
        if (p.gray)
            b[14 + i] = uint8_t(m.pixels[i] >> 16);
        else
            std::memcpy(b + 14 + i * 4, &m.pixels[i], 4);
    }
    add(h, four_cc("T3BP"), p.id, "");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: palettes TESSARO4.RSR interface.txt ...\n");
        return 2;
    }
    const std::string rsr = argv[1];
    interface_text::document doc;
    const std::string error = interface_text::parse_files(std::vector<std::string>(argv + 2, argv + argc), &doc);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    const auto cache = std::filesystem::temp_directory_path(ec) / "tessaro-palettes";
    const std::string folder = std::filesystem::path(rsr).parent_path().string();
    SetProgramFolders(folder, folder, cache.string());
    install_resource_byte_order_hook();
    const int16_t ref = OpenResFileAtPath(rsr, fsRdWrPerm);
    if (ref <= 0) {
        std::fprintf(stderr, "palettes: cannot open %s (error %d)\n", rsr.c_str(), ResError());
        return 1;
    }
    UseResFile(ref);
    startup().app_resource_file = ref;
    int failures = 0;
    for (const interface_text::piece& p : doc.pieces) {
        const bool eight = p.type == four_cc("T3BS");
        Handle h = interface_text::make_picture(doc, p.picture, eight);
        if (!h) {
            std::fprintf(stderr, "palettes: piece %d has no picture %s\n", p.id, p.picture.c_str());
            ++failures;
            continue;
        }
        add(h, p.type, p.id, p.name);
    }
    for (const interface_text::pattern& p : doc.patterns)
        if (!write_pattern(doc, p)) {
            std::fprintf(stderr, "palettes: pattern %d has no picture %s\n", p.id, p.picture.c_str());
            ++failures;
        }
    if (doc.has_settings) {
        interface_resources().settings = doc.settings;
        save_interface_settings();
    }
    for (palette_record* p : doc.palettes) {
        interface_text::widen_extents(p, doc.settings);
        set_picture_counters(p->id);
        ppack_palette(p);
        if (!Get1Resource(four_cc("T3PA"), p->id)) {
            std::fprintf(stderr, "palettes: palette %d was not packed\n", p->id);
            ++failures;
        }
    }
    UpdateResFile(ref);
    CloseResFile(ref);
    for (palette_record* p : doc.palettes) {
        auto free_pictures = [](std::vector<palette_object*>& objects, drawer_record* d) {
            for (palette_object* o : objects)
                for (Handle& h : o->pictures)
                    if (h) DisposeHandle(h), h = nullptr;
            if (d)
                for (drawer_item* i : d->items)
                    if (i->picture) DisposeHandle(i->picture), i->picture = nullptr;
        };
        free_pictures(p->objects, p->drawer);
        for (palette_state* s : p->states) free_pictures(s->objects, s->drawer);
        dispose_palette_records(p);
        delete p;
    }
    std::filesystem::remove_all(cache, ec);
    return failures ? 1 : 0;
}
