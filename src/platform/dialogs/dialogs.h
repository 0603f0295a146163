#pragma once
// The Dialog Manager: dialogs and alerts from 'DLOG', 'ALRT' and 'DITL' resources, drawn by
// the layer in the Toolbox screen.
//
// A dialog's item list (items) keeps the 'DITL' layout as stored, big-endian: a count less
// one, then per item a 4-byte placeholder (always 0; GetDItem gives the item's handle), the
// rectangle, a type byte (bit 128 disabled), a length byte and the data padded to even.
// HideDItem moves an item's rectangle 16384 pixels to the right, ShowDItem back.
// Static texts show the ParamText parameters in place of ^0..^3.
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dialogs/textedit.h"
#include "platform/windows/windows.h"

struct DialogRecord {
    WindowRecord window;  // first: a dialog pointer is its window
    Handle items;
    TEHandle textH;
    int16_t editField;  // the active edit item less one, -1 for none
    int16_t editOpen;
    int16_t aDefItem;   // the default item (1)
};
using DialogPtr = WindowPtr;
using DialogPeek = DialogRecord*;

// Item types.
enum : int16_t {
    userItem = 0,
    ctrlItem = 4,
    btnCtrl = 0,
    chkCtrl = 1,
    radCtrl = 2,
    resCtrl = 3,
    statText = 8,
    editText = 16,
    iconItem = 32,
    picItem = 64,
    itemDisable = 128,
};

enum : int16_t { ok = 1, cancel = 2 };
constexpr int16_t kHiddenItemOffset = 16384;

using ModalFilterProc = Boolean (*)(DialogPtr dialog, EventRecord* event, int16_t* itemHit);
using UserItemProc = void (*)(DialogPtr dialog, int16_t item);

DialogPtr NewDialog(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                    int16_t procID, WindowPtr behind, Boolean goAwayFlag, int32_t refCon,
                    Handle items);  // the items are copied
DialogPtr GetNewDialog(int16_t dialogID, void* storage, WindowPtr behind);  // null when missing
void CloseDialog(DialogPtr d);
void DisposeDialog(DialogPtr d);
void DisposDialog(DialogPtr d);

void DrawDialog(DialogPtr d);
void UpdtDialog(DialogPtr d, RgnHandle updateRgn);
Boolean IsDialogEvent(const EventRecord* event);
// Handles the event for its dialog: true with the dialog and item hit for a press on an
// enabled item (a control released inside it), or a key typed into an edit field.
Boolean DialogSelect(const EventRecord* event, DialogPtr* dialog, int16_t* itemHit);
// Runs the front dialog until an item is hit. The filter sees every event first; without it
// (or when it declines) Return and Enter choose the default item, Escape and command-period
// the Cancel button (item 2).
void ModalDialog(ModalFilterProc filter, int16_t* itemHit);

// Items, numbered from 1. For user items the handle is the drawing procedure.
void GetDItem(DialogPtr d, int16_t item, int16_t* type, Handle* handle, Rect* box);
void SetDItem(DialogPtr d, int16_t item, int16_t type, Handle handle, const Rect* box);
void HideDItem(DialogPtr d, int16_t item);
void ShowDItem(DialogPtr d, int16_t item);
int16_t CountDITL(DialogPtr d);
int16_t FindDItem(DialogPtr d, Point local);  // the item under the point less one, -1 for none

void GetIText(Handle item, Str255 text);
void SetIText(Handle item, ConstStr255Param text);
void SelIText(DialogPtr d, int16_t item, int16_t strtSel, int16_t endSel);
void DlgCut(DialogPtr d);
void DlgCopy(DialogPtr d);
void DlgPaste(DialogPtr d);
void DlgDelete(DialogPtr d);

// Alerts: the alert's dialog, shown until a button is hit. The item hit (-1 when the
// alert resource is missing or damaged).
int16_t Alert(int16_t alertID, ModalFilterProc filter);
int16_t StopAlert(int16_t alertID, ModalFilterProc filter);
int16_t NoteAlert(int16_t alertID, ModalFilterProc filter);
int16_t CautionAlert(int16_t alertID, ModalFilterProc filter);

namespace dialogs {

// What the test interface sees of an alert about to run.
struct AlertShown {
    int16_t id = 0;
    int16_t kind = 0;  // 0 plain, 1 stop, 2 note, 3 caution
    std::vector<std::string> texts;  // its static texts with the parameters in place
    DialogPtr dialog = nullptr;
};
// When set, each alert is drawn and handed to the observer; an item it returns (above 0) is
// the alert's answer at once, 0 lets the alert run on injected events.
void set_alert_observer(std::function<int16_t(const AlertShown&)> observer);

// The text of an item, with ParamText substitution for static texts.
std::string item_text(DialogPtr d, int16_t item);

// Headless runs: ModalDialog gives up with item 0 after this many idle passes (0: never).
void set_modal_idle_limit(int passes);
// Headless runs: each pass of ModalDialog that finds no event runs the next queued action
// (which typically injects input), so a test can act inside a running dialog step by step.
void queue_modal_idle_action(std::function<void()> action);
// The same two for a dialog's own event loop, on a pass that found no event: runs the next
// queued action (and resets `idle`), else counts the pass; true once the limit is reached.
bool modal_idle_pass(int* idle);
// While ModalDialog runs, an update of another window that is not a dialog goes to `redraw`,
// which serves it and returns true (false: served blank).
void set_background_update(std::function<bool(WindowPtr)> redraw);
// While ModalDialog runs, an activate or deactivate event of another window that is not a
// dialog goes to `refresh`, so that the window can draw its own parts to match its highlight.
void set_background_activate(std::function<void(WindowPtr)> refresh);

void reset();

}  // namespace dialogs
