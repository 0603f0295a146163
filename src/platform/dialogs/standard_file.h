#pragma once
// The standard file dialogs and the colour picker: Qt's native dialogs in the running
// program, or the test interface's answers.
#include <functional>
#include <string>
#include <vector>

#include "platform/draw/draw_types.h"
#include "platform/events/events.h"

struct SFReply {
    Boolean good;
    Boolean copy;
    OSType fType;
    int16_t vRefNum;  // a working directory of the chosen file's folder
    int16_t version;
    Str63 fName;
};

using SFTypeList = const OSType*;
using FileFilterProc = Boolean (*)(void* paramBlock);
using DlgHookProc = int16_t (*)(int16_t item, GrafPtr dialog);
using ModalFilterPtr = Boolean (*)(GrafPtr dialog, EventRecord* event, int16_t* itemHit);

// Open: files of the listed types (numTypes -1: any), as the program's file-type table gives
// their extensions. The filter is not called: the dialog is the native one. SFPGetFile with a
// hook offers a new-file button; pressing it ends the dialog cancelled and calls the hook with
// item 1027. A chosen name longer than 63 characters is refused (the reply is not good).
void SFGetFile(Point where, ConstStr255Param prompt, FileFilterProc fileFilter, int16_t numTypes,
               SFTypeList typeList, DlgHookProc dlgHook, SFReply* reply);
void SFPGetFile(Point where, ConstStr255Param prompt, FileFilterProc fileFilter, int16_t numTypes,
                SFTypeList typeList, DlgHookProc dlgHook, SFReply* reply, int16_t dlgID,
                ModalFilterPtr filterProc);
void SFPutFile(Point where, ConstStr255Param prompt, ConstStr255Param origName, DlgHookProc dlgHook,
               SFReply* reply);
void SFPPutFile(Point where, ConstStr255Param prompt, ConstStr255Param origName, DlgHookProc dlgHook,
                SFReply* reply, int16_t dlgID, ModalFilterPtr filterProc);

// The folder dialog, opening in the folder *path names (the default directory when empty):
// true with the chosen folder's full path in *path.
bool ChooseFolder(ConstStr255Param prompt, std::string* path);

// The colour picker: true with the chosen colour when the user confirmed.
Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor);

namespace stdfile {

struct FileRequest;

// The open dialog with the program's items beside the file list: a 122 x 122 preview (item
// 1076), the text lines 1097 to 1100, the check box 1041 and the button 1025.
struct open_dialog {
    virtual ~open_dialog() = default;
    // The full path of the selected file; "" when none is.
    virtual std::string selected_path() const = 0;
    virtual void set_item_text(int16_t item, const std::string& text) = 0;
    virtual void set_item_check(int16_t item, bool on) = 0;
    virtual void enable_item(int16_t item, bool on) = 0;
    // The preview is drawn again (draw_preview) before the dialog next waits.
    virtual void invalidate_preview() = 0;
    // Ends the dialog, as OK (with the selected file) or as Cancel.
    virtual void end(bool ok) = 0;
};
// What the program answers to the dialog's events.
struct open_dialog_hook {
    virtual ~open_dialog_hook() = default;
    virtual void init(open_dialog& d) = 0;
    virtual void selection_changed(open_dialog& d) = 0;
    // OK was pressed with a file selected: false keeps the dialog open.
    virtual bool confirm(open_dialog& d) = 0;
    virtual void item_hit(open_dialog& d, int16_t item) = 0;
    // Draws the preview into rect of a 32-bit map.
    virtual void draw_preview(open_dialog& d, PixMapHandle map, const Rect& rect) = 0;
};
// Runs the hooked dialog: true with the chosen path.
using HookedFileChooser = std::function<bool(const FileRequest&, open_dialog_hook& hook, std::string* path)>;
void set_hooked_file_chooser(HookedFileChooser chooser);

}  // namespace stdfile

// The open dialog with a hook: the reply as SFGetFile's. It opens in `start_folder` (a full
// path), or in the default directory when that is empty.
void SFPGetFileHooked(ConstStr255Param prompt, int16_t numTypes, SFTypeList typeList, stdfile::open_dialog_hook& hook,
                      SFReply* reply, const std::string& start_folder = std::string());

namespace stdfile {

struct FileRequest {
    bool save = false;
    std::string prompt;
    std::string default_name;             // save
    std::vector<std::string> extensions;  // open: empty for any file
    bool offer_new_file = false;          // open: a button that asks for a new file instead
    bool folder = false;                  // a folder is chosen, not a file
    std::string start_folder;             // the default directory when asked: the dialog opens there
};
// The chooser's answer for the new-file button.
extern const char* const new_file_answer;
// Answers with a full path (false: cancelled).
using FileChooser = std::function<bool(const FileRequest&, std::string* path)>;
void set_file_chooser(FileChooser chooser);

using ColourChooser = std::function<bool(const std::string& prompt, RGBColor in, RGBColor* out)>;
void set_colour_chooser(ColourChooser chooser);

// Told the name of a chosen file whose name is longer than an FSSpec holds (63
// bytes); the reply stays a cancel.
using LongNameHandler = std::function<void(const std::string& name)>;
void set_long_name_handler(LongNameHandler handler);

// The last request made (for tests).
const FileRequest& last_request();

void reset();

}  // namespace stdfile
