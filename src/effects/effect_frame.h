#pragma once
// The one frame every colour, tone, texture and distortion effect runs through: the choice of
// the working area, the undo record begun before the first pixel changes, one pass over the
// tile rows of the area (into the tiles with cancellable progress, or into the dialog's
// preview), an effect dialog's event loop and the redraw after a run. An effect gives its
// per-pixel rule and its choices as parameters; it never writes a second frame.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"

struct picture;
struct tile_map;

// The working area of one run.
struct effect_area {
    picture* document = nullptr;  // the current picture
    picture* target = nullptr;    // the document, or the current floater
    Rect rect{};                  // in the target's own pixels
    bool floating = false;        // the target is the current floater
    bool through_mask = false;    // the result is blended back through the mask
};

// Picks the area for the current picture. False when the command must end with nothing done:
// no picture, a group or a shape as the current node, a floater that is not a picture.
bool choose_effect_area(effect_area* area);

// Begins the undo record: the floater's every tile, or the canvas tiles under the rectangle.
// `mask_option` chooses the mask variant (option 1 for a floater, `canvas_option` for the
// canvas). False, with user_abort cleared, when saving was cancelled, or could not start for
// want of memory (the user is told with message 11). With `quiet` only a cancel answers
// false: a record not begun for memory is left to the caller's check of its record.
bool begin_effect_undo(const effect_area& area, uint16_t command_id, bool mask_option,
                       uint8_t canvas_option = 1, bool quiet = false);
// For commands that must own the newest undo record after beginning it: alert 249 and false
// when the document's undo list is empty or its newest record is another command's.
bool effect_undo_is_newest(const effect_area& area, uint16_t command_id);
// The same check, answering the newest record's saved tiles (in the target's own pixels), or
// null after alert 249.

tile_map* effect_undo_tiles(picture* document, uint16_t command_id);

enum class effect_pass_result : uint8_t { done, cancelled, failed };

// Works on one row of `count` pixels in place.
using effect_row_rule = void (*)(uint32_t* row, int32_t count, const void* context);
// The same, told the row's number.
using effect_row_rule_at = void (*)(uint32_t* row, int32_t count, int16_t y, const void* context);
// Called with each row as read, before any copy for the mask: the rule's per-row sources
// (paper grain, the clone source's row) are read here.
using effect_row_start = void (*)(int16_t y, int16_t left, int16_t count, const uint32_t* row,
                                  const void* context);

struct effect_pass {
    picture* target = nullptr;
    Rect rect{};
    bool through_mask = false;
    bool preview = false;         // into the preview's work buffer, no tile touched
    bool mask_as_grey = false;    // a preview row shows the mask byte m as m x 0x010101
    bool mask_tinted = false;     // a preview row shows p tinted by the mask colour where m < 255
    int16_t message = 0;          // progress text: an entry of message list 1
    // Rows that sample other rows of the source: each finished row goes to the target's
    // scratch tile map, and a second pass (progress text `second_message`) copies them back.
    bool through_scratch = false;
    int16_t second_message = 0;
    // Rows that sample the unchanged area (displacements): with `undo_command` set, the newest
    // undo record of `undo_owner` (the document; the target when null) must be that command's,
    // else alert 249 and failed with nothing changed. With `into_undo` too, each finished row
    // goes into the record's saved tiles, so the canvas stays as it was while the rows are
    // worked, and after the last row the area is swapped: the canvas takes the result and the
    // record the pixels from before. A cancel first puts the rows written back from the canvas.
    // Neither matters in preview.
    uint16_t undo_command = 0;
    picture* undo_owner = nullptr;
    bool into_undo = false;
    // The rule works on each row alone and touches nothing shared (no tile, no noise ring):
    // rows then go through in chunks, the rule on several at once across the worker pool,
    // with the same bytes. Only without a row start.
    bool rows_apart = false;
    effect_row_rule rule = nullptr;
    effect_row_rule_at rule_at = nullptr;  // in place of `rule` when set
    effect_row_start row_start = nullptr;
    const void* context = nullptr;
};

// Runs the rule over every row of the rectangle. Not in preview: rows are read and written
// through the target's canvas with progress; a cancel ends the progress, undoes the partial
// change with apply_undo(true), clears user_abort and answers cancelled. Out of memory for
// the row buffers: alert 11 and failed. With the preview off a preview pass does nothing.
effect_pass_result run_effect_pass(const effect_pass& pass);

// The preview pass over what the dialog's frame shows, then the frame drawn.
void preview_effect_pass(effect_pass pass);
// The same with the effect's own pass: `run` is given the shown picture and rectangle.
void preview_effect_run(void (*run)(picture* shown, const Rect& rect, void* context), void* context);

// After a done pass: the mask outline traced again in mask view (unless the effect never
// changes the mask byte), the document's window port, the selection rectangle redrawn, the
// modified flag, the menus.
void finish_effect(const effect_area& area, bool mask_may_change = true);

// The dialog loop of an effect. `item_hit` is called with each item the dialog reports other
// than OK and Cancel; `accept` decides whether OK may end the dialog (it may put text back).
// Return and Enter act as OK, Escape as Cancel; events the dialog does not claim go to the
// shell's standard filter; a press in the preview frame pans the preview. True for OK.
// With `document_press`, a press in the content of the current document window goes to it
// (with the image point under it) instead of the shell's filter.
struct effect_dialog_calls {
    void (*item_hit)(DialogPtr dialog, int16_t item, void* context) = nullptr;
    bool (*accept)(DialogPtr dialog, void* context) = nullptr;
    void (*document_press)(const EventRecord& event, Point image, void* context) = nullptr;
    // Asked after each press handled: true ends the dialog as OK.
    bool (*finished)(void* context) = nullptr;
    // With no event: sets the cursor for where the mouse is (else the preview's rule).
    void (*idle_cursor)(DialogPtr dialog, void* context) = nullptr;
    // A key other than Return, Enter and Escape, before the dialog sees it; true when taken.
    bool (*key)(DialogPtr dialog, uint8_t ch, void* context) = nullptr;
    // After each event the shell's standard filter took (a palette press, say).
    void (*filtered)(DialogPtr dialog, void* context) = nullptr;
    // Given to the shell's filter: puts back what the dialog shows over the document window.
    void (*update)(EventRecord* event) = nullptr;
    // The dialog's own activate and deactivate events, before the dialog sees them.
    void (*activated)(DialogPtr dialog, bool active, void* context) = nullptr;
    void* context = nullptr;
};
bool run_effect_dialog(DialogPtr dialog, const effect_dialog_calls& calls);
// Where the press that `item_hit` answers went down, in the dialog's local coordinates (the
// mouse may have moved on since: a drag reads StillDown and GetMouse after it).
Point effect_dialog_press();

// The item rectangle, and the item turned into a user item drawn by `draw`.
Rect effect_dialog_user_item(DialogPtr dialog, int16_t item, void (*draw)(DialogPtr, int16_t));

// A pass whose rows outside code asks for (a plug-in filter) instead of the frame walking
// them. Rows are numbered from the area's top; what is read is the colour alone (the fourth
// byte 0), what is written goes back through the mask when the area says so, and every pixel
// keeps its mask byte. The undo record is begun before; a cancel or end_effect_rows(false)
// undoes whatever was written and leaves no record.
struct effect_rows {
    picture* target = nullptr;
    Rect rect{};
    bool through_mask = false;
    int16_t message = 0;  // progress text: an entry of message list 1
    // The frame's own.
    uint32_t* row = nullptr;
    uint32_t* copy = nullptr;
    bool in_progress = false;
    bool cancelled = false;
};
// Buffers and progress; false when memory ran out (alert 11 shown, the undo record undone).
bool begin_effect_rows(effect_rows* rows);
// False for a range outside the area (nothing read or written) or after a cancel.
bool read_effect_rows(effect_rows* rows, int32_t first, int32_t count, uint32_t* pixels);
bool write_effect_rows(effect_rows* rows, int32_t first, int32_t count, const uint32_t* pixels);
// Progress at `fraction` (0 to 1) of the work; true once the user cancelled.
bool effect_rows_progress(effect_rows* rows, double fraction);
// Ends the progress and gives the buffers back; `keep` false undoes the change.
void end_effect_rows(effect_rows* rows, bool keep);

struct dialog_slider;
// A slider on a user item drawn by `draw`, labelled by entry `label` of string list 2: the
// item holds the label, right-aligned in the widest label measured so far, and the read-out.
// Null when memory is short.
dialog_slider* effect_dialog_slider(DialogPtr dialog, int16_t item, int16_t label, Fixed minimum, Fixed maximum,
                                    Fixed* bound, void (*change)(), void (*readout)(Fixed, unsigned char*),
                                    Fixed step, void (*draw)(DialogPtr, int16_t));
