/*
 * Lists the items of a library file and stores new ones, each as a data resource and a preview
 * resource sharing one id. Storing looks the name up first: a known name frees its id by removing
 * both old resources, a new name gets an unused id. Both parts are then added and the file
 * updated.
 */
#include "colour/colour_library_items.h"

#include <algorithm>
#include <cstring>

#include "materials/library_files.h"
#include "platform/core/memory.h"
#include "materials/library_resource_items.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/dialog_popups.h"

namespace {

void remove_resource(OSType type, int16_t id) {
    // Loading is off because removing an entry needs no data. RemoveResource leaves the handle's
    // memory to the caller, hence the disposal.
    SetResLoad(false);
    Handle h = Get1Resource(type, id);
    SetResLoad(true);
    if (!h) return;
    RemoveResource(h);
    DisposeHandle(h);
}

bool add_resource(const std::vector<uint8_t>& bytes, OSType type, int16_t id, ConstStr255Param name) {
    Handle h = NewHandle(Size(bytes.size()));
    if (!h) return false;
    std::memcpy(*h, bytes.data(), bytes.size());
    AddResource(h, type, id, name);
    if (ResError() != noErr) {
        DisposeHandle(h);
        return false;
    }
    // The bytes must be written while the handle still belongs to the file; detaching then makes
    // it ours to dispose.
    WriteResource(h);
    DetachResource(h);
    DisposeHandle(h);
    return ResError() == noErr;
}

}  // namespace

std::vector<std::string> library_item_names(int16_t file, OSType type) {
    std::vector<std::string> out;
    if (file <= 0) return out;
    saved_res_file keep;
    UseResFile(file);
    // An unknown reference leaves another file current, whose items must not be listed.
    if (CurResFile() != file) return out;
    SetResLoad(false);
    const int16_t count = Count1Resources(type);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = Get1IndResource(type, i);
        if (!h) continue;
        Str255 name{};
        GetResInfo(h, nullptr, nullptr, name);
        out.push_back(pstring_to_std(name));
    }
    SetResLoad(true);
    return out;
}

bool store_library_item(int16_t file, int16_t kind, OSType type, OSType preview_type, ConstStr255Param name,
                        const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& preview) {
    if (file <= 0 || !name || !name[0]) return false;
    saved_res_file keep;
    UseResFile(file);
    // An item of the name gives its place (and its id) to the new one.
    int16_t id = 0;
    if (find_resource_item(kind, file, name, &id)) {
        remove_resource(type, id);
        remove_resource(preview_type, id);
    } else {
        id = Unique1ID(type);
    }
    if (!add_resource(bytes, type, id, name) || !add_resource(preview, preview_type, id, name)) return false;
    UpdateResFile(file);
    return ResError() == noErr;
}

std::vector<uint8_t> preview_block(int16_t width, int16_t height, const std::vector<uint32_t>& pixels) {
    // Width 2 and height 3 give 8 + 24 = 32 bytes; missing pixels stay zero, surplus ones are cut.
    std::vector<uint8_t> out(8 + size_t(width) * size_t(height) * 4, 0);
    const int16_t head[4] = {0, 0, height, width};
    std::memcpy(out.data(), head, sizeof head);
    std::memcpy(out.data() + 8, pixels.data(), std::min(pixels.size() * 4, out.size() - 8));
    return out;
}
