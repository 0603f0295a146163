// Resource files named through the file manager's folders.
#include <string>

#include "platform/files/file_paths.h"
#include "platform/resources/resource_error.h"
#include "platform/resources/resources.h"

namespace {

// The path of `name` in the folder; false (with ResError set) when it has none.
bool path_of(int16_t vRefNum, int32_t dirID, ConstStr255Param name, std::string* path) {
    // A null name becomes bdNamErr here and is not passed on to the resolver.
    OSErr err = name ? resolve_file_path_err(vRefNum, dirID, name, path) : OSErr(bdNamErr);
    if (err != noErr) resmgr::set_error(err);
    return err == noErr;
}

}  // namespace

int16_t OpenRFPerm(ConstStr255Param name, int16_t vRefNum, int8_t permission) {
    return HOpenResFile(vRefNum, 0, name, permission);
}

int16_t HOpenResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param name, int8_t permission) {
    std::string path;
    // path_of has already set ResError, so the failure needs only the -1.
    if (!path_of(vRefNum, dirID, name, &path)) return -1;
    return OpenResFileAtPath(path, permission);
}

// The spec's folder and name go through HOpenResFile, so a name that does not resolve is reported
// as it is there.
int16_t FSpOpenResFile(const FSSpec* spec, int8_t permission) {
    if (!spec) {
        resmgr::set_error(paramErr);
        return -1;
    }
    return HOpenResFile(spec->vRefNum, spec->parID, spec->name, permission);
}

void CreateResFile(ConstStr255Param name) {
    // Volume 0 and directory 0 stand for the default folder.
    HCreateResFile(0, 0, name);
}

void HCreateResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param name) {
    std::string path;
    // When the name does not resolve, nothing is created and ResError, set by path_of, is the
    // caller's only sign of it.
    if (path_of(vRefNum, dirID, name, &path)) CreateResFileAtPath(path);
}

// Creator, file type and script tag are ignored; the file is created from its place and name
// alone.
void FSpCreateResFile(const FSSpec* spec, OSType, OSType, int16_t) {
    if (!spec) {
        resmgr::set_error(paramErr);
        return;
    }
    HCreateResFile(spec->vRefNum, spec->parID, spec->name);
}
