/*
 * Creates and opens libraries kept as resource files and reads single items from them by name.
 * open_resource_library builds on open_library_file and adds the check that the file holds items;
 * the file number it returns is what read_library_item takes. The current resource file is state
 * shared by the whole program, so functions that change it hold a saved_res_file, which puts the
 * earlier one back on every return.
 */
#include "materials/library_files.h"

#include <cstring>
#include <string>

#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

namespace {

bool same_name(ConstStr255Param a, ConstStr255Param b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

}  // namespace

saved_res_file::saved_res_file() : saved_(CurResFile()) {}
saved_res_file::~saved_res_file() { UseResFile(saved_); }

bool create_resource_library(ConstStr255Param name, int16_t volume, OSType file_type) {
    const library_kind* k = library_kind_for_file_type(file_type);
    if (!k || k->storage != library_storage::resource_file) return false;
    saved_res_file saved;
    // The result is ignored because there may be no old file to delete. fnfErr from FSMakeFSSpec
    // is accepted below for the same reason: it means that the name is free.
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

bool check_library_file_type(ConstStr255Param name, int16_t volume, int16_t kind, OSType also) {
    FInfo info{};
    if (!name || GetFInfo(name, volume, &info) != noErr || info.fdType == 0) return true;
    if (library_file_type_is_kind(info.fdType, kind) || (also != 0 && info.fdType == also)) return true;
    ParamText(nullptr, nullptr, nullptr, name);
    message_alert(19);
    return false;
}

int16_t open_library_file(ConstStr255Param name, int16_t volume, int16_t open_message) {
    saved_res_file saved;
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
    saved_res_file saved;
    int16_t ref = open_library_file(name, volume, open_message);
    if (ref <= 0) return -1;
    // Count1Resources looks only in the current resource file, so the opened file must be made
    // current before its items are counted.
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
    saved_res_file saved;
    UseResFile(file);
    // UseResFile returns no result, so the switch is checked here; otherwise the search could run
    // in some other file.
    if (CurResFile() != file) return nullptr;
    // With loading off, the search gets handles without reading each item's data. It must be
    // turned on again before LoadResource and before any return, since the setting is global.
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
    // Once detached, the handle no longer belongs to the file: it outlives the closing of the file
    // and is freed with DisposeHandle.
    DetachResource(found);
    if (GetHandleSize(found) < min_size) {
        DisposeHandle(found);
        std::string text = "The library item \"" + pstring_to_std(name) + "\" is damaged.";
        text_alert(text.c_str());
        return nullptr;
    }
    return found;
}
