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

// The colour picker: true with the chosen colour when the user confirmed.
Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor);

namespace stdfile {

struct FileRequest {
    bool save = false;
    std::string prompt;
    std::string default_name;             // save
    std::vector<std::string> extensions;  // open: empty for any file
    bool offer_new_file = false;          // open: a button that asks for a new file instead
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
