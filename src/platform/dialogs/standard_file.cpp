/*
 * Carries the classic file and colour dialog calls over to chooser functions installed at run
 * time. A file call builds a FileRequest, records it as the last one, and hands it to the chooser;
 * the path that comes back is turned into a volume reference, a name and a type in the SFReply.
 * Replies are cleared first and marked good last, so a missing chooser, a cancel or a failed
 * conversion all look like a cancel to the caller. The choosers, the long-name handler and the
 * last request share one static object.
 */
#include "platform/dialogs/standard_file.h"

#include <cstring>

#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_types.h"
#include "platform/text/strings.h"

namespace {

struct StdFileState {
    stdfile::FileChooser files;
    stdfile::ColourChooser colours;
    stdfile::FileRequest last;
    stdfile::LongNameHandler long_name;
    stdfile::HookedFileChooser hooked;
};

StdFileState& st() {
    static StdFileState s;
    return s;
}

std::string text_of(ConstStr255Param p) { return p ? pstring_to_std(p) : std::string(); }

void clear(SFReply* reply) {
    std::memset(reply, 0, sizeof(*reply));
}

// Fills the reply for a chosen path: its folder as a working directory, its leaf as the name.
bool fill_reply(const std::string& path, SFReply* reply) {
    FSSpec spec;
    // With no slash in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // taken as the leaf. The handler hears only of names over 63 bytes; other errors end quietly
    // as a cancel.
    if (OSErr err = path_to_fsspec(path, &spec); err != noErr) {
        std::string leaf = path.substr(path.rfind('/') + 1);
        if (err == bdNamErr && leaf.size() > 63 && st().long_name) st().long_name(leaf);
        return false;
    }
    if (spec.name[0] > sizeof(reply->fName) - 1) return false;  // refused, never cut
    WDPBRec pb{};
    pb.ioVRefNum = spec.vRefNum;
    pb.ioWDDirID = spec.parID;
    pb.ioWDProcID = 0;
    // On success ioVRefNum holds the new working directory's reference in place of the volume's,
    // which lets the reply name the folder without a directory ID.
    if (PBOpenWD(&pb) != noErr) return false;
    reply->vRefNum = pb.ioVRefNum;
    // The length byte is copied along with the text: a 5-byte name moves 6 bytes.
    std::memcpy(reply->fName, spec.name, size_t(spec.name[0]) + 1);
    std::string leaf(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
    reply->fType = file_type_for_name(leaf);
    reply->good = true;
    return true;
}

// The dialogs open in the default directory, as SetVol left it.
void start_in_default_directory(stdfile::FileRequest& request) {
    std::string folder;
    if (resolve_folder_path(0, 0, &folder) == noErr) request.start_folder = folder;
}

// False when the new-file button ended the dialog.
bool ask(stdfile::FileRequest request, SFReply* reply) {
    // Without a reply nothing is asked, and true keeps SFPGetFile from calling its hook.
    if (!reply) return true;
    clear(reply);
    auto& s = st();
    start_in_default_directory(request);
    // Recorded before the chooser is looked for, so last_request shows the request even when none
    // is installed.
    s.last = request;
    std::string path;
    if (!s.files) return true;
    bool chosen = s.files(request, &path);
    // The marker is compared by text and counts whatever the chooser returned; the reply stays
    // cleared.
    if (request.offer_new_file && path == stdfile::new_file_answer) return false;
    if (chosen) fill_reply(path, reply);
    return true;
}

stdfile::FileRequest open_request(ConstStr255Param prompt, int16_t numTypes, SFTypeList types) {
    stdfile::FileRequest r;
    r.prompt = text_of(prompt);
    // A count of -1 or 0, or a null list, skips the loop and leaves the extensions empty, which
    // means any file.
    for (int16_t i = 0; types && i < numTypes; ++i)
        for (const std::string& ext : extensions_for_file_type(types[i])) r.extensions.push_back(ext);
    return r;
}

}  // namespace

void SFGetFile(Point, ConstStr255Param prompt, FileFilterProc, int16_t numTypes, SFTypeList typeList,
               DlgHookProc, SFReply* reply) {
    ask(open_request(prompt, numTypes, typeList), reply);
}

void SFPGetFile(Point, ConstStr255Param prompt, FileFilterProc, int16_t numTypes, SFTypeList typeList,
                DlgHookProc dlgHook, SFReply* reply, int16_t, ModalFilterPtr) {
    constexpr int16_t new_file_item = 1027;
    stdfile::FileRequest r = open_request(prompt, numTypes, typeList);
    r.offer_new_file = dlgHook != nullptr;
    // The hook runs after the dialog has ended and gets a null dialog, so it must not draw in or
    // read from it.
    if (!ask(r, reply) && dlgHook) dlgHook(new_file_item, nullptr);
}

void SFPutFile(Point, ConstStr255Param prompt, ConstStr255Param origName, DlgHookProc, SFReply* reply) {
    stdfile::FileRequest r;
    r.save = true;
    r.prompt = text_of(prompt);
    r.default_name = text_of(origName);
    ask(r, reply);
}

void SFPPutFile(Point where, ConstStr255Param prompt, ConstStr255Param origName, DlgHookProc dlgHook,
                SFReply* reply, int16_t, ModalFilterPtr) {
    SFPutFile(where, prompt, origName, dlgHook, reply);
}

void SFPGetFileHooked(ConstStr255Param prompt, int16_t numTypes, SFTypeList typeList, stdfile::open_dialog_hook& hook,
                      SFReply* reply, const std::string& start_folder) {
    if (!reply) return;
    clear(reply);
    auto& s = st();
    stdfile::FileRequest r = open_request(prompt, numTypes, typeList);
    if (start_folder.empty())
        start_in_default_directory(r);
    else
        r.start_folder = start_folder;
    s.last = r;
    std::string path;
    if (s.hooked && s.hooked(r, hook, &path)) fill_reply(path, reply);
}

bool ChooseFolder(ConstStr255Param prompt, std::string* path) {
    auto& s = st();
    stdfile::FileRequest r;
    r.folder = true;
    r.prompt = text_of(prompt);
    if (path && !path->empty())
        r.start_folder = *path;
    else
        start_in_default_directory(r);
    s.last = r;
    std::string chosen;
    // On a cancel or an empty answer *path keeps what the caller put there.
    if (!path || !s.files || !s.files(r, &chosen) || chosen.empty()) return false;
    *path = chosen;
    return true;
}

Boolean GetColor(Point, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor) {
    auto& s = st();
    if (!inColor || !outColor || !s.colours) return false;
    // Starts as the input colour, so a chooser that confirms without writing gives that colour
    // back. The caller's outColor is written only after a confirmation.
    RGBColor out = *inColor;
    if (!s.colours(text_of(prompt), *inColor, &out)) return false;
    *outColor = out;
    return true;
}

namespace stdfile {

// The escape ends at the n because that is no hex digit; wording that began with a digit or a to f
// would be read as part of it.
const char* const new_file_answer = "\x01new file";

void set_file_chooser(FileChooser chooser) { st().files = std::move(chooser); }
void set_colour_chooser(ColourChooser chooser) { st().colours = std::move(chooser); }
const FileRequest& last_request() { return st().last; }

void set_hooked_file_chooser(HookedFileChooser chooser) { st().hooked = std::move(chooser); }

void set_long_name_handler(LongNameHandler handler) { st().long_name = std::move(handler); }

void reset() {
    auto& s = st();
    s.files = nullptr;
    s.colours = nullptr;
    s.hooked = nullptr;
    s.last = FileRequest{};
}

}  // namespace stdfile
