/*
 * Wraps two File Manager calls, so callers need no parameter block or spare volume variable.
 */
#include "ui/volumes.h"

#include "platform/files/file_manager.h"

OSErr flush_volume(int16_t volume) {
    ParamBlockRec pb{};
    pb.ioParam.ioVRefNum = volume;
    return PBFlushVol(&pb);
}

OSErr default_volume_name(unsigned char* name) {
    int16_t volume = 0;
    name[0] = 0;
    return GetVol(name, &volume);
}
