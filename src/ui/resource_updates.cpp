/*
 * Writes a resource file's changes to disk, with an alert on refusal, and lets a scope gather
 * several changes into one write.
 */
#include "ui/resource_updates.h"

#include <string>

#include "platform/resources/resources.h"
#include "ui/alerts.h"

bool update_resource_file(int16_t file) {
    std::string path;
    if (file <= 0 || !GetResFilePath(file, &path)) return false;
    UpdateResFile(file);
    if (ResError() == noErr) return true;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    text_alert(("The file \"" + name + "\" could not be written: the disk is full or refused the change.").c_str());
    return false;
}

resource_change::resource_change(int16_t file) : file_(file), held_(file > 0) {
    if (held_) HoldResFileUpdates(file_, true);
}

resource_change::~resource_change() { commit(); }

bool resource_change::commit() {
    if (!held_) return false;
    // Cleared first, so that the destructor after an explicit commit() neither updates the file
    // nor alerts a second time.
    held_ = false;
    HoldResFileUpdates(file_, false);
    return update_resource_file(file_);
}
