#include "materials/library_files.h"

#include <cstring>
#include <string>

#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/services/alerts.h"

namespace {

const library_kind kinds[] = {
    {1, four_cc("QVPB"), four_cc("PICT"), false}, {2, four_cc("QVPP"), four_cc("QVPG"), false},
    {3, four_cc("QVPF"), four_cc("QVKT"), false}, {4, four_cc("QVBL"), four_cc("BLKS"), false},
    {5, four_cc("QVSE"), four_cc("RECS"), false}, {6, four_cc("PICD"), four_cc("FLOT"), true},
    {7, four_cc("QVGZ"), four_cc("QVRA"), false}, {8, four_cc("QVWZ"), four_cc("WEAV"), false},
    {9, four_cc("QVLZ"), four_cc("LITE"), false}, {10, four_cc("PATL"), four_cc("FLOT"), true},
    {11, four_cc("NOZL"), four_cc("FLOT"), true},
};

// Restores the current resource file on every way out.
class SavedResFile {
public:
    SavedResFile() : saved_(CurResFile()) {}
    ~SavedResFile() { UseResFile(saved_); }

private:
    int16_t saved_;
};

bool same_name(ConstStr255Param a, ConstStr255Param b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

}  // namespace

const library_kind* library_kind_for_file_type(OSType file_type) {
    for (const library_kind& k : kinds)
        if (k.file_type == file_type) return &k;
    return nullptr;
}

bool create_resource_library(ConstStr255Param name, int16_t volume, OSType file_type) {
    SavedResFile saved;
    FSDelete(name, volume);
    FSSpec spec{};
    OSErr err = FSMakeFSSpec(volume, 0, name, &spec);
    if (err != noErr && err != fnfErr) return false;
    FSpCreateResFile(&spec, kLibraryCreator, file_type, 0);
    if (ResError() != noErr) return false;
    FInfo info{};
    if (FSpGetFInfo(&spec, &info) == noErr) {
        info.fdType = file_type;
        info.fdCreator = kLibraryCreator;
        FSpSetFInfo(&spec, &info);
    }
    return true;
}

int16_t open_library_file(ConstStr255Param name, int16_t volume, int16_t open_message) {
    SavedResFile saved;
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    if (ref <= 0) ref = OpenRFPerm(name, volume, fsRdPerm);
    if (ref > 0) return ref;
    ParamText(nullptr, nullptr, nullptr, name);
    message_alert(open_message);
    return -1;
}

int16_t open_resource_library(ConstStr255Param name, int16_t volume, OSType item_type,
                              OSType other_item_type, int16_t open_message, OSType* found_type) {
    if (found_type) *found_type = 0;
    SavedResFile saved;
    int16_t ref = open_library_file(name, volume, open_message);
    if (ref <= 0) return -1;
    UseResFile(ref);
    OSType found = 0;
    if (Count1Resources(item_type) > 0)
        found = item_type;
    else if (other_item_type != 0 && Count1Resources(other_item_type) > 0)
        found = other_item_type;
    if (found == 0) {
        CloseResFile(ref);
        message_alert(143);
        return -1;
    }
    if (found_type) *found_type = found;
    return ref;
}

Handle read_library_item(int16_t file, OSType type, ConstStr255Param name, int16_t* id,
                         Size min_size) {
    if (file <= 0 || !name) return nullptr;
    SavedResFile saved;
    UseResFile(file);
    if (CurResFile() != file) return nullptr;
    SetResLoad(false);
    Handle found = nullptr;
    int16_t count = Count1Resources(type);
    for (int16_t i = 1; i <= count && !found; ++i) {
        Handle h = Get1IndResource(type, i);
        if (!h) continue;
        Str255 item_name{};
        int16_t item_id = 0;
        GetResInfo(h, &item_id, nullptr, item_name);
        if (same_name(item_name, name)) {
            found = h;
            if (id) *id = item_id;
        }
    }
    SetResLoad(true);
    if (!found) return nullptr;
    LoadResource(found);
    if (ResError() != noErr || !*found) return nullptr;
    DetachResource(found);
    if (GetHandleSize(found) < min_size) {
        DisposeHandle(found);
        std::string text = "The library item \"" + pstring_to_std(name) + "\" is damaged.";
        text_alert(text.c_str());
        return nullptr;
    }
    return found;
}
