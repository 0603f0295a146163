/*
 * Runs the dialog in which a computed-image expression is assembled from five panes of ready-made
 * tokens, then applies the compiled result to the picture or its floating selection. One static
 * editor_state holds the line, the history, the panes and the open dialog; expression_editor fills
 * it before the window is shown, because the drawing and mouse code read it. editor_filter gets
 * the keys and clicks first and edits the line. OK leaves the finished tokens for
 * do_computed_image to compile and run, while item 6 does that with the dialog still open. An undo
 * record is begun before any row is computed, and a failed or cancelled run is rolled back from
 * it.
 */
#include "effects/texture/expression_editor.h"

#include <algorithm>
#include <cstring>

#include "effects/texture/expression_evaluator.h"
#include "effects/texture/named_effect_settings.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/dialogs/dialogs.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "selection/selection_state.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t editor_dialog = 185, explain_dialog = 186, save_dialog = 187, replace_alert = 188,
                  load_dialog = 189;
constexpr ResType expression_type = four_cc("QVCM");
constexpr int16_t messages = 12, token_names = 13, explanations = 14, examples = 15;
constexpr int16_t item_line = 7, item_nothing = 24, item_caption = 25;
// A pane takes three dialog items in a row: this one for the rows, the next for its scroll bar and
// the one after for its caption.
constexpr int16_t pane_items[5] = {8, 11, 14, 17, 20};
constexpr int16_t caption_messages[5] = {15, 16, 17, 18, 20};
constexpr int16_t row_height = 12, chip_height = 13;
constexpr int16_t line_font = 3, line_size = 9;
constexpr int16_t highest_explanation = 103;
constexpr int16_t token_bytes = 46;
constexpr int16_t damaged_message = 3;  // of message list 12
constexpr uint16_t option_key = 0x800, shift_key = 0x200;

// `first` is the index of the entry in the top row and `visible` the number of whole rows in the
// box. The box is in the dialog's local coordinates, so clicks are converted before they are
// compared with it.
struct pane {
    expression_tokens entries;
    int16_t first = 0, visible = 0;
    ControlHandle scroll = nullptr;
    Rect box{};
};

// A ring of eight slots: `next` is written next and `count` stops at 8. `oldest`, `newest` and
// `cursor` are worked out by reset_history_cursor and used for recalling.
struct history {
    expression_tokens slots[8];
    int16_t next = 0, count = 0, oldest = 0, newest = 0, cursor = 0;
};

// The selected entry is an index into the entries of the selected pane, and both are -1 together
// when nothing is selected. A null `dialog` means the editor is closed, and redraw_line and
// redraw_panes then do nothing.
struct editor_state {
    expression_tokens expression;
    history past;
    pane panes[5];
    int16_t selected_pane = -1, selected_entry = -1;
    DialogPtr dialog = nullptr;
    Rect line{};
    // The previous pane click, for double clicks.
    uint32_t last_click = 0;
    Point last_where{};
    int16_t last_row = -1;
};

editor_state& st() {
    static editor_state s;
    return s;
}

// Cuts the string to the 31 characters that fit behind the length byte.
void set_text(expression_token& t, ConstStr255Param s) {
    const uint8_t n = uint8_t(std::min<int>(s[0], 31));
    t.text[0] = n;
    std::memcpy(t.text + 1, s + 1, n);
}

// The text is more than a label: variable tokens share one code, and the compiler tells them apart
// by their text.
expression_token entry(int16_t pane_number, int16_t code, int16_t text_index, int16_t value = 0) {
    expression_token t;
    t.pane = uint8_t(pane_number);
    t.code = code;
    t.value = value;
    Str255 s{};
    GetIndString(s, token_names, text_index);
    set_text(t, s);
    return t;
}

// The explanation index of a token code: its text index in panes 0..2, else 0.
int16_t explanation_index(int16_t code) {
    for (int16_t p = 0; p < 3; ++p)
        for (const expression_token& t : expression_pane_entries(p)) {
            if (t.code != code) continue;
            if (code == token_variable || code == token_number || code == token_end) return 0;
            Str255 s{};
            // Pane entries do not keep their text index, so it is found again by comparing the
            // text with the strings of the list; the first equal string counts.
            for (int16_t i = 1; i <= 104; ++i) {
                GetIndString(s, token_names, i);
                if (s[0] == t.text[0] && std::memcmp(s + 1, t.text + 1, s[0]) == 0) return i;
            }
        }
    return 0;
}

// ---- Drawing ------------------------------------------------------------------------------

void fill_rgb(const Rect& r, uint32_t rgb) {
    // Multiplying by 257 widens 8 bits to 16 over the full range, 0xFF becoming 0xFFFF.
    RGBColor c{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257), uint16_t((rgb & 0xFF) * 257)};
    RGBForeColor(&c);
    PaintRect(&r);
    ForeColor(blackColor);
}

// Leaves the colour set in the port, so the caller goes back to black when it has drawn its line.
void line_colour(uint32_t rgb) {
    RGBColor c{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257), uint16_t((rgb & 0xFF) * 257)};
    RGBForeColor(&c);
}

// Serves as the drawing procedure of the five pane items and finds its pane from the item number.
// Rows past the last entry are painted too, which wipes what was there before scrolling.
void draw_pane(DialogPtr d, int16_t item) {
    editor_state& s = st();
    int16_t p = 0;
    while (p < 5 && pane_items[p] != item) ++p;
    if (p == 5) return;
    pane& pn = s.panes[p];
    const Rect box = dialog_item_box(d, item);
    TextFont(line_font);
    TextSize(line_size);
    for (int16_t r = 0; r < pn.visible; ++r) {
        const Rect row{int16_t(box.top + r * row_height), box.left, int16_t(box.top + (r + 1) * row_height), box.right};
        const int32_t e = pn.first + r;
        const bool has = e < int32_t(pn.entries.size());
        const bool selected = has && s.selected_pane == p && s.selected_entry == e;
        fill_rgb(row, selected ? 0xC0C0C0 : 0xE0E0E0);
        if (r > 0) {
            line_colour(0xA0A0A0);
            MoveTo(row.left, row.top);
            LineTo(int16_t(row.right - 1), row.top);
            ForeColor(blackColor);
        }
        if (!has) continue;
        Str255 text{};
        // Shortening is done on a copy, because the entry must keep its full text for the line and
        // the compiler.
        std::memcpy(text, pn.entries[size_t(e)].text, 32);
        TextFace(selected ? Style(bold) : Style(0));
        truncate_pstr_with_ellipsis(text, int16_t(row.right - row.left - 5));
        MoveTo(int16_t(row.left + 4), int16_t(row.bottom - 3));
        DrawString(text);
        TextFace(0);
    }
    // Drawn after the rows, whose fill covers the edges of the box.
    FrameRect(&box);
    if (pn.scroll) Draw1Control(pn.scroll);
    TextFont(0);
    TextSize(12);
}

// The chips of the line: left edge of each token.
std::vector<int16_t> chip_lefts() {
    editor_state& s = st();
    // One value more than there are tokens: token i spans lefts[i] to lefts[i + 1], and an empty
    // line still has its starting x for the caret.
    std::vector<int16_t> lefts;
    int16_t x = expression_line_start(s.line);
    for (const expression_token& t : s.expression) {
        lefts.push_back(x);
        x = int16_t(x + expression_token_width(t));
    }
    lefts.push_back(x);
    return lefts;
}

void draw_line(DialogPtr, int16_t) {
    editor_state& s = st();
    fill_rgb(s.line, 0xE0E0E0);
    FrameRect(&s.line);
    TextFont(line_font);
    TextSize(line_size);
    const std::vector<int16_t> lefts = chip_lefts();
    for (size_t i = 0; i < s.expression.size(); ++i) {
        const expression_token& t = s.expression[i];
        const Rect chip{int16_t(s.line.top + 1), lefts[i], int16_t(s.line.top + 1 + chip_height), lefts[i + 1]};
        fill_rgb(chip, t.selected ? 0x9494D2 : 0xC6C6E8);
        MoveTo(int16_t(chip.left + 1), int16_t(chip.bottom - 3));
        DrawString(t.text);
    }
    TextFont(0);
    TextSize(12);
}

void draw_caption(DialogPtr d, int16_t item) {
    int16_t n = 19;
    // The caption lies two items after its pane; another item drawn by this procedure keeps
    // message 19.
    for (int16_t p = 0; p < 5; ++p)
        if (pane_items[p] + 2 == item) n = caption_messages[p];
    const Rect box = dialog_item_box(d, item);
    Str255 text{};
    GetIndString(text, messages, n);
    TextFont(line_font);
    TextSize(line_size);
    MoveTo(int16_t((box.left + box.right - StringWidth(text)) / 2), int16_t(box.bottom - 2));
    DrawString(text);
    TextFont(0);
    TextSize(12);
}

void draw_nothing(DialogPtr, int16_t) {}

// Draws outside the dialog's own update, so it selects the dialog's port and then restores the
// previous one.
void redraw_line() {
    editor_state& s = st();
    if (!s.dialog) return;
    GrafPtr saved = current_port();
    SetPort(s.dialog);
    draw_line(s.dialog, item_line);
    SetPort(saved);
}

void redraw_panes() {
    editor_state& s = st();
    if (!s.dialog) return;
    GrafPtr saved = current_port();
    SetPort(s.dialog);
    for (int16_t item : pane_items) draw_pane(s.dialog, item);
    SetPort(saved);
}

// The insertion point for x: before the first token whose centre lies right of x.
int16_t insertion_index(int16_t x) {
    const std::vector<int16_t> lefts = chip_lefts();
    // The halfway mark of a chip decides. For one from x = 4 to 24 the mark is 4 + 10 + 1 = 15, so
    // x = 14 gives the place before it and x = 15 the place after.
    for (size_t i = 0; i + 1 < lefts.size(); ++i) {
        const int16_t width = int16_t(lefts[i + 1] - lefts[i]);
        if (lefts[i] + width / 2 + 1 > x) return int16_t(i);
    }
    return int16_t(lefts.size() - 1);
}

// Drawn in XOR, so a second call with the same index erases the caret. The x comes from the
// current chips, so the expression must not change between the two calls.
void xor_caret(int16_t index) {
    editor_state& s = st();
    const std::vector<int16_t> lefts = chip_lefts();
    const int16_t x = int16_t(lefts[size_t(std::clamp<int16_t>(index, 0, int16_t(lefts.size() - 1)))] - 1);
    PenMode(patXor);
    MoveTo(x, int16_t(s.line.top + 1));
    LineTo(x, int16_t(s.line.bottom - 6));
    PenMode(patCopy);
}

// Erased like the caret by a second call with the same point and width. The frame is centred on
// the pointer and is as wide as the dragged chip.
void xor_frame(Point at, int16_t width) {
    const Rect r{int16_t(at.v - chip_height / 2), int16_t(at.h - width / 2), int16_t(at.v - chip_height / 2 + chip_height),
                 int16_t(at.h - width / 2 + width)};
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameRect(&r);
    PenPat(&qd.black);
    PenMode(patCopy);
}

void deselect_all(expression_tokens& list) {
    for (expression_token& t : list) t.selected = 0;
}

// ---- Hints --------------------------------------------------------------------------------

void check_expression_hints() {
    // Looks for argument and open tokens in a doubtful place, which is either first on the line or
    // behind certain tokens. The search ends at the first hint shown, so one edit brings up one
    // message at most.
    editor_state& s = st();
    const std::vector<int16_t> lefts = chip_lefts();
    for (size_t i = 0; i < s.expression.size(); ++i) {
        const expression_token& t = s.expression[i];
        if (t.code == token_end) return;
        if (t.code != token_argument && t.code != token_open) continue;
        int16_t n = 0;
        if (i == 0) {
            n = t.code == token_argument ? 32 : 30;
        } else {
            const int16_t before = s.expression[i - 1].code;
            const bool last = i + 1 == s.expression.size();
            switch (before) {
            case token_close: n = 21; break;
            case token_assign: n = 25; break;
            case 8: n = 22; break;
            case 10: n = 23; break;
            case 11: n = 24; break;
            case 12: n = 26; break;
            case 13: n = 27; break;
            case 14: n = 28; break;
            case 15: n = 29; break;
            case token_variable:
            case token_number:
            // Behind a variable, a number or code 9 the token is hinted at only while it is the
            // last on the line.
            case 9: n = last ? 31 : 0; break;
            default: break;
            }
        }
        if (n) {
            GrafPtr saved = current_port();
            if (s.dialog) SetPort(s.dialog);
            expression_message_at(n, lefts[i]);
            SetPort(saved);
            return;
        }
    }
}

// ---- Explanation dialog -------------------------------------------------------------------

void explain(int16_t index) {
    DialogPtr d = get_new_dialog_centered(explain_dialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    // Forced into 1 to 103, the range the two stepping buttons keep to as well.
    index = std::clamp<int16_t>(index, 1, highest_explanation);
    // `index` is captured by reference, so show() after a step displays the new entry.
    auto show = [&] {
        Str255 a{}, b{}, c{};
        GetIndString(a, token_names, index);
        GetIndString(b, explanations, index);
        GetIndString(c, examples, index);
        ParamText(a, nullptr, nullptr, nullptr);
        set_item_text(d, 3, b);
        set_item_text(d, 4, c);
        InvalRect(&d->portRect);
    };
    show();
    ShowWindow(d);
    outline_default_button(d);
    for (;;) {
        // Zeroed on each turn, so that a ModalDialog returning without an item ends the loop
        // instead of repeating the last hit.
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == 5 && index > 1) {
            --index;
            show();
        } else if (hit == 6 && index < highest_explanation) {
            ++index;
            show();
        } else if (hit == 1 || hit == 2 || hit == 0) {
            break;
        }
    }
    DisposeDialog(d);
}

void explain_selected() {
    editor_state& s = st();
    if (s.selected_pane < 0) return;
    const expression_token& t = s.panes[s.selected_pane].entries[size_t(s.selected_entry)];
    const int16_t i = explanation_index(t.code);
    // Tokens from the number and variable panes have no explanation index, so the dialog opens at
    // the first entry for them.
    explain(i > 0 ? i : 1);
}

// ---- Mouse --------------------------------------------------------------------------------

void insert_copy(const expression_token& t, int16_t at) {
    editor_state& s = st();
    // Copied before the insertion, which shifts the vector's elements and could move the token `t`
    // refers to. The new token becomes the only selected one.
    expression_token copy = t;
    deselect_all(s.expression);
    copy.selected = 1;
    s.expression.insert(s.expression.begin() + std::clamp<int16_t>(at, 0, int16_t(s.expression.size())), copy);
}

// Selects the entry under the pointer, then takes one of three ways: a double click explains it,
// an option click appends it to the line, and otherwise it is dragged until the button comes up.
void pane_click(int16_t p, Point local, uint16_t modifiers, uint32_t when) {
    editor_state& s = st();
    pane& pn = s.panes[p];
    const int16_t row = int16_t((local.v - pn.box.top) / row_height);
    const int32_t e = pn.first + row;
    // A click below the last entry clears the selection.
    if (row < 0 || e >= int32_t(pn.entries.size())) {
        s.selected_pane = -1;
        s.selected_entry = -1;
        redraw_panes();
        return;
    }
    // A double click needs the same row, less than the system's double-click time and less than 3
    // pixels of movement both ways. The unsigned difference stays right when the tick count wraps
    // round.
    const bool twice = s.last_row == row && when - s.last_click < GetDblTime() &&
                       std::abs(local.h - s.last_where.h) < 3 && std::abs(local.v - s.last_where.v) < 3;
    s.last_click = when;
    s.last_where = local;
    s.last_row = row;
    s.selected_pane = p;
    s.selected_entry = int16_t(e);
    redraw_panes();
    const expression_token t = pn.entries[size_t(e)];
    if (twice) {
        // Forgets this click, so a third quick one starts a new pair instead of opening the
        // explanation again.
        s.last_row = -1;
        explain_selected();
        return;
    }
    if (modifiers & option_key) {
        expression_token copy = t;
        copy.selected = 0;
        s.expression.push_back(copy);
        redraw_line();
        return;
    }
    // Drag: a frame outside the pane, the caret over the line.
    const int16_t width = expression_token_width(t);
    bool frame_shown = false, caret_shown = false;
    Point frame_at{};
    int16_t caret_at = 0;
    // Erases whichever mark is on the screen by drawing it again at the place it was last drawn,
    // which is why frame_at and caret_at change only after this has run.
    auto hide = [&] {
        if (frame_shown) xor_frame(frame_at, width);
        if (caret_shown) xor_caret(caret_at);
        frame_shown = caret_shown = false;
    };
    // Over the line the caret shows where the token would go, and outside the pane a frame follows
    // the pointer. Back over the pane neither is shown.
    auto follow = [&](Point at) {
        hide();
        if (PtInRect(at, &s.line)) {
            caret_at = insertion_index(at.h);
            xor_caret(caret_at);
            caret_shown = true;
        } else if (!PtInRect(at, &pn.box)) {
            frame_at = at;
            xor_frame(at, width);
            frame_shown = true;
        }
    };
    while (StillDown()) {
        Point at;
        GetMouse(&at);
        follow(at);
    }
    Point last;
    GetMouse(&last);
    // The marks have to go before the token is inserted: insertion moves the chips, and the caret
    // would then be XORed at another x and leave a trace.
    hide();
    if (PtInRect(last, &s.line)) {
        insert_copy(t, insertion_index(last.h));
        redraw_line();
        check_expression_hints();
    }
}

void expression_line_click(Point local, uint16_t modifiers) {
    editor_state& s = st();
    const std::vector<int16_t> lefts = chip_lefts();
    int16_t hit = -1;
    for (size_t i = 0; i + 1 < lefts.size(); ++i)
        if (local.h >= lefts[i] && local.h < lefts[i + 1]) hit = int16_t(i);
    // Shift toggles the one chip and leaves the rest of the selection alone; a shift click beside
    // the chips changes nothing.
    if (modifiers & shift_key) {
        if (hit >= 0) s.expression[size_t(hit)].selected ^= 1;
        redraw_line();
        return;
    }
    deselect_all(s.expression);
    if (hit < 0) {
        redraw_line();
        return;
    }
    s.expression[size_t(hit)].selected = 1;
    redraw_line();
    bool shown = false;
    int16_t caret_at = 0;
    // Follows the pointer with the caret, redrawing it only when the insertion point changes. Only
    // the horizontal position counts here.
    while (StillDown()) {
        Point at;
        GetMouse(&at);
        const int16_t i = insertion_index(at.h);
        if (shown && i == caret_at) continue;
        if (shown) xor_caret(caret_at);
        caret_at = i;
        xor_caret(caret_at);
        shown = true;
    }
    if (shown) xor_caret(caret_at);
    Point last;
    GetMouse(&last);
    const int16_t to = insertion_index(last.h);
    if (to == hit || to == hit + 1) return;  // right before or after itself: unchanged
    // Taken as a copy, because the erase below removes the original.
    expression_token t = s.expression[size_t(hit)];
    if (modifiers & option_key) {
        insert_copy(t, to);
    } else {
        s.expression.erase(s.expression.begin() + hit);
        // Removing the token moves the later places down by one. With A B C D, dragging A to place
        // 3 leaves B C D, and inserting at 2 gives B C A D.
        insert_copy(t, int16_t(to > hit ? to - 1 : to));
    }
    redraw_line();
    check_expression_hints();
}

// Keeps the last page full: with 45 entries and 10 visible rows `first` stops at 35. The control
// is set to the limited value, so the bar and the rows agree.
void scroll_to(int16_t p, int16_t first) {
    pane& pn = st().panes[p];
    const int16_t maximum = int16_t(std::max<int32_t>(0, int32_t(pn.entries.size()) - pn.visible));
    pn.first = std::clamp<int16_t>(first, 0, maximum);
    if (pn.scroll) SetCtlValue(pn.scroll, pn.first);
    redraw_panes();
}

// scroll_step receives only the control and the part, so the pane being tracked is passed to it
// here; -1 outside tracking.
int16_t scrolling_pane = -1;

void scroll_step(ControlHandle, int16_t part) {
    if (scrolling_pane < 0) return;
    // Arrows move by one row and the page areas by two. Another part code, such as 0 once the
    // pointer has left the part, moves nothing.
    const int16_t by = part == inUpButton ? -1 : part == inDownButton ? 1 : part == inPageUp ? -2 : part == inPageDown ? 2 : 0;
    scroll_to(scrolling_pane, int16_t(st().panes[scrolling_pane].first + by));
}

// Sees events before ModalDialog does. Returning true ends that call with the item set here;
// returning false leaves the event to the standard handling.
Boolean editor_filter(DialogPtr d, EventRecord* e, int16_t* item) {
    editor_state& s = st();
    if (e->what == keyDown || e->what == autoKey) {
        const uint8_t ch = uint8_t(e->message & charCodeMask);
        switch (ch) {
        case 8:
        case 127:
            // Delete and forward delete remove the selected chips, which need not be next to one
            // another.
            s.expression.erase(std::remove_if(s.expression.begin(), s.expression.end(),
                                              [](const expression_token& t) { return t.selected != 0; }),
                               s.expression.end());
            redraw_line();
            *item = item_nothing;
            return true;
        case 13:
        case 3: *item = ok; return true;
        case 9:
            // Tab steps back through the history.
            recall_expression();
            redraw_line();
            *item = item_nothing;
            return true;
        case 27: *item = cancel; return true;
        default: return false;
        }
    }
    if (e->what != mouseDown) return false;
    GrafPtr saved = current_port();
    // GlobalToLocal converts for the current port, so the dialog's port has to be set before the
    // click is compared with any box.
    SetPort(d);
    Point local = e->where;
    GlobalToLocal(&local);
    bool handled = false;
    for (int16_t p = 0; p < 5 && !handled; ++p) {
        pane& pn = s.panes[p];
        if (PtInRect(local, &pn.box)) {
            pane_click(p, local, e->modifiers, e->when);
            handled = true;
        } else if (pn.scroll) {
            const Rect sb = dialog_item_box(d, int16_t(pane_items[p] + 1));
            if (PtInRect(local, &sb)) {
                ControlHandle c = nullptr;
                const int16_t part = FindControl(local, d, &c);
                if (c == pn.scroll && part) {
                    scrolling_pane = p;
                    // The thumb is dragged without an action procedure and its final value read
                    // afterwards, while the other parts scroll through scroll_step as long as they
                    // are held.
                    if (part == inThumb) {
                        TrackControl(c, local, nullptr);
                        scroll_to(p, GetCtlValue(c));
                    } else {
                        TrackControl(c, local, scroll_step);
                    }
                    scrolling_pane = -1;
                }
                // A click on a bar that hits no part of it, as on a disabled one, is still used up
                // here.
                handled = true;
            }
        }
    }
    if (!handled && PtInRect(local, &s.line)) {
        expression_line_click(local, e->modifiers);
        handled = true;
    }
    SetPort(saved);
    // Item 24 matches none of the cases in expression_editor's loop, so the click ends ModalDialog
    // without a further effect.
    if (handled) *item = item_nothing;
    return handled;
}

// Must run before the window is shown, because draw_pane and the filter use the boxes, entries and
// row counts set here.
void set_up_panes(DialogPtr d) {
    editor_state& s = st();
    for (int16_t p = 0; p < 5; ++p) {
        pane& pn = s.panes[p];
        pn.entries = expression_pane_entries(p);
        pn.first = 0;
        pn.box = dialog_item_box(d, pane_items[p]);
        // One pixel is kept back for the lower frame line: a box 121 high holds (121 - 1) / 12 =
        // 10 rows.
        pn.visible = int16_t((pn.box.bottom - pn.box.top - 1) / row_height);
        const Rect sb = dialog_item_box(d, int16_t(pane_items[p] + 1));
        const int16_t maximum = int16_t(std::max<int32_t>(0, int32_t(pn.entries.size()) - pn.visible));
        pn.scroll = NewControl(d, &sb, reinterpret_cast<const unsigned char*>(""), true, 0, 0, maximum, scrollBarProc, p);
        // When all entries fit there is nowhere to scroll to, and 255 turns the bar inactive.
        if (pn.scroll && maximum == 0) HiliteControl(pn.scroll, 255);
    }
}

// Runs while the dialog still exists, as disposing its window would take the controls with it.
// Clearing the pane drops the handle too, so a second call does not dispose it twice.
void free_panes() {
    editor_state& s = st();
    for (pane& pn : s.panes) {
        if (pn.scroll) DisposeControl(pn.scroll);
        pn = pane{};
    }
    s.selected_pane = s.selected_entry = -1;
}

// Compiles with messages directed to the editor's line. The line is redrawn first to wipe a
// message from an earlier attempt, and the view is withdrawn afterwards because it refers to a
// dialog that will close.
bool compile_in_editor(const expression_instruction** code, int16_t* count) {
    editor_state& s = st();
    expression_error_view view{s.dialog, s.line};
    set_expression_error_view(s.dialog ? &view : nullptr);
    if (s.dialog) redraw_line();
    const bool ok = compile_expression(s.expression, code, count);
    set_expression_error_view(nullptr);
    return ok;
}

// Stores in the machine's own byte order, which get_int16 expects when it reads the bytes back.
void put_int16(std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(b.data() + at, &v, 2); }
int16_t get_int16(const std::vector<uint8_t>& b, size_t at) {
    int16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

}  // namespace

expression_tokens& current_expression() { return st().expression; }

void reset_expression_editor() {
    editor_state& s = st();
    // The scroll bars are disposed first, since overwriting the state would lose their handles.
    free_panes();
    s = editor_state{};
}

expression_tokens expression_pane_entries(int16_t pane_number) {
    expression_tokens e;
    // Consecutive codes take consecutive strings: in run(23, 33, 5) code 25 gets string 7.
    auto run = [&](int16_t first_code, int16_t last_code, int16_t first_text) {
        for (int16_t c = first_code; c <= last_code; ++c) e.push_back(entry(pane_number, c, int16_t(first_text + c - first_code)));
    };
    switch (pane_number) {
    case 0:
        // The pane leaves out codes 20 to 22, 34 to 36, 48 to 50 and 58 to 60, although the
        // compiler accepts them as operands.
        run(16, 19, 1);
        run(23, 33, 5);
        run(37, 47, 16);
        run(51, 57, 27);
        run(61, 63, 34);
        break;
    case 1:
        run(7, 15, 38);
        run(1, 1, 47);
        run(2, 2, 48);
        run(3, 3, 49);
        run(4, 4, 50);
        break;
    case 2:
        run(64, 64, 51);
        run(65, 65, 52);
        run(80, 80, 53);
        run(84, 84, 54);
        run(85, 85, 55);
        run(66, 79, 56);
        run(81, 81, 70);
        run(82, 82, 71);
        run(83, 83, 72);
        run(86, 86, 73);
        run(87, 87, 89);
        run(88, 88, 90);
        run(89, 89, 91);
        run(90, 90, 104);
        break;
    case 3: {
        // Values are in units of 4096 = 1.0 and rounded: a third is 1365, two thirds 2731 and a
        // tenth 410.
        const struct {
            int16_t value, text;
        } numbers[] = {{0, 74},     {4096, 75}, {8192, 92}, {12288, 93}, {16384, 94}, {2048, 76},
                       {1365, 77},  {2731, 78}, {1024, 79}, {3072, 80},  {410, 81},   {819, 82},
                       {1229, 83},  {1638, 84}, {2458, 85}, {2867, 86},  {3277, 87},  {3686, 88}};
        for (const auto& n : numbers) e.push_back(entry(pane_number, token_number, n.text, n.value));
        break;
    }
    case 4:
        // The nine variables differ in nothing but their text, strings 95 to 103.
        for (int16_t i = 0; i < 9; ++i) e.push_back(entry(pane_number, token_variable, int16_t(95 + i)));
        break;
    default: break;
    }
    return e;
}

// ---- History ------------------------------------------------------------------------------

void remember_expression() {
    // Stores a copy with the selection cleared, overwriting the oldest slot once eight are filled.
    // The recall position is left alone; reset_history_cursor has to run before recalling starts
    // from the new entry.
    editor_state& s = st();
    history& h = s.past;
    const int16_t slot = h.next;
    h.next = int16_t((h.next + 1) % 8);
    h.count = int16_t(std::min<int>(h.count + 1, 8));
    deselect_all(s.expression);
    h.slots[slot] = s.expression;
}

// The extra + 8 keeps the remainder from going negative. With next = 2 and count = 5 the oldest
// slot is (-3 + 8) % 8 = 5 and the newest is 1, covering slots 5, 6, 7, 0 and 1.
void reset_history_cursor() {
    history& h = st().past;
    h.oldest = int16_t(((h.next - h.count) % 8 + 8) % 8);
    h.newest = h.cursor = int16_t(((h.next - 1) % 8 + 8) % 8);
}

// Swaps the line with the slot at the cursor, so what was being edited is kept in that slot and
// comes back when the cursor gets round to it. The cursor then steps to the previous slot, going
// from the oldest to the newest.
void recall_expression() {
    editor_state& s = st();
    history& h = s.past;
    if (h.count <= 0) return;
    const int16_t slot = h.cursor;
    h.cursor = h.cursor == h.oldest ? h.newest : int16_t((h.cursor + 7) % 8);
    expression_tokens aside = std::move(s.expression);
    s.expression = std::move(h.slots[slot]);
    h.slots[slot] = std::move(aside);
    // An expression accepted with OK was stored with its end token. It is taken off here because
    // tokens added behind it would be ignored by the compiler.
    if (!s.expression.empty() && s.expression.back().code == token_end) s.expression.pop_back();
    deselect_all(s.expression);
}

int16_t history_count() { return st().past.count; }

// ---- Stored expressions -------------------------------------------------------------------

std::vector<uint8_t> expression_resource_bytes(const expression_tokens& tokens) {
    // Layout: a 16-bit count, then 46 bytes per token. Within a token the first 8 bytes stay zero,
    // then come selected at 8, pane at 9, code at 10, value at 12 and the 32 text bytes at 14.
    std::vector<uint8_t> b(2 + size_t(token_bytes) * tokens.size(), 0);
    put_int16(b, 0, int16_t(tokens.size()));
    for (size_t i = 0; i < tokens.size(); ++i) {
        const size_t at = 2 + size_t(token_bytes) * i;
        b[at + 8] = tokens[i].selected;
        b[at + 9] = tokens[i].pane;
        put_int16(b, at + 10, tokens[i].code);
        put_int16(b, at + 12, tokens[i].value);
        std::memcpy(b.data() + at + 14, tokens[i].text, 32);
    }
    return b;
}

bool expression_from_resource_bytes(const std::vector<uint8_t>& b, expression_tokens* tokens) {
    auto refuse = [] {
        Str255 text{};
        GetIndString(text, messages, damaged_message);
        const std::string shown(reinterpret_cast<const char*>(text + 1), text[0]);
        text_alert(shown.c_str());
        return false;
    };
    if (b.size() < 2) return refuse();
    const int16_t count = get_int16(b, 0);
    // The size has to match the count exactly: 3 tokens need 2 + 3 x 46 = 140 bytes.
    if (count < 0 || b.size() != 2 + size_t(token_bytes) * size_t(count)) return refuse();
    expression_tokens out;
    for (int16_t i = 0; i < count; ++i) {
        const size_t at = 2 + size_t(token_bytes) * size_t(i);
        expression_token t;
        t.selected = 0;
        t.pane = b[at + 9];
        t.code = get_int16(b, at + 10);
        t.value = get_int16(b, at + 12);
        std::memcpy(t.text, b.data() + at + 14, 32);
        // A code outside 0 to 90, or a length byte that would run past the 32-byte text, refuses
        // the whole expression. The caller's list is untouched, because tokens are gathered in
        // `out` until the last has passed.
        if (t.code < 0 || t.code > highest_token_code || t.text[0] > 31) return refuse();
        out.push_back(t);
    }
    *tokens = std::move(out);
    return true;
}

void save_expression() {
    save_named_setting_as(save_dialog, expression_type, expression_resource_bytes(st().expression), replace_alert);
}

bool load_expression(const std::string& name) {
    std::vector<uint8_t> bytes;
    expression_tokens tokens;
    if (!load_named_setting(expression_type, name, &bytes) || !expression_from_resource_bytes(bytes, &tokens))
        return false;
    // The line is remembered only once the new expression has been read, so a damaged one changes
    // neither the line nor the history. With the cursor reset, the first recall brings back the
    // expression just replaced.
    remember_expression();
    st().expression = std::move(tokens);
    deselect_all(st().expression);
    reset_history_cursor();
    redraw_line();
    return true;
}

void load_expression_dialog() {
    std::string name;
    // The third button hands its name to nothing.
    if (choose_named_setting(load_dialog, expression_type, &name) == 1) load_expression(name);
}

// ---- The command --------------------------------------------------------------------------

bool apply_computed_image(const expression_instruction* code, int16_t count, bool* cancelled) {
    if (cancelled) *cancelled = false;
    picture* p = current_picture;
    if (!p) return false;
    bool rect = false, floating = false;
    get_selection_kind_or_all(p, &rect, &floating);
    // A floating picture, if the selection has one, is the target, and the canvas is passed along
    // as a second source. Otherwise the canvas itself is computed and no second source exists.
    picture* floater = floating && p->current_cruiser && p->current_cruiser->type == cruiser_picture
                           ? as_picture(p->current_cruiser)
                           : nullptr;
    bool done = false;
    if (floater) {
        // The user may also abort while the undo record is being made. The flag is read into
        // *cancelled before it is cleared, and cleared so that a later operation does not start
        // out aborted.
        if (!begin_floater_undo_all(p, computed_image_command_id) || user_abort()) {
            if (cancelled) *cancelled = user_abort() != 0;
            set_user_abort(0);
            return false;
        }
        // The floater is computed whole, in its own coordinates starting at 0, 0.
        const expression_target target{floater, Rect{0, 0, floater->height, floater->width}};
        const expression_target canvas{p, p->node.bounds};
        done = run_expression(target, &canvas, code, count);
    } else {
        // With nothing selected the node's bounds are set here, because the undo record and the
        // evaluator both take their area from them.
        if (!p->node.selected)
            p->node.bounds = picture_has_frisket_selection(p) ? p->whole_rect : Rect{0, 0, p->height, p->width};
        if (!begin_canvas_undo_rect(p, &p->node.bounds, computed_image_command_id) || user_abort()) {
            if (cancelled) *cancelled = user_abort() != 0;
            set_user_abort(0);
            return false;
        }
        done = run_expression(expression_target{p, p->node.bounds}, nullptr, code, count);
    }
    // Tested before `done`, so an abort is reported as a cancel whatever run_expression returned.
    if (user_abort()) {
        // A cancel keeps no half-computed picture: the rows already done go back at once.
        if (cancelled) *cancelled = true;
        set_user_abort(0);
        apply_undo(true);
        return false;
    }
    if (!done) {
        // An error before the first row was written: drop the record begun for it.
        apply_undo(true);
        return false;
    }
    p->modified = 1;
    if (p->port) {
        // InvalRect acts on the current port, so the picture's own port is selected for the call.
        GrafPtr saved = current_port();
        SetPort(p->port);
        InvalRect(&p->port->portRect);
        SetPort(saved);
    }
    return true;
}

// Returns true for OK, leaving the tokens in current_expression(), and false otherwise. The line
// starts empty at each opening, while the history from earlier uses can still be recalled.
bool expression_editor() {
    editor_state& s = st();
    s.expression.clear();
    reset_history_cursor();
    DialogPtr d = get_new_dialog_centered(editor_dialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    // The drawing procedures installed below work from these two fields, so they are set before
    // the window can be drawn.
    s.dialog = d;
    s.line = dialog_item_box(d, item_line);
    SetDItem(d, item_line, userItem, reinterpret_cast<Handle>(&draw_line), &s.line);
    for (int16_t item : pane_items) {
        const Rect box = dialog_item_box(d, item);
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(&draw_pane), &box);
        const Rect caption = dialog_item_box(d, int16_t(item + 2));
        SetDItem(d, int16_t(item + 2), userItem | itemDisable, reinterpret_cast<Handle>(&draw_caption), &caption);
    }
    for (int16_t item : {item_nothing, item_caption}) {
        const Rect box = dialog_item_box(d, item);
        SetDItem(d, item, userItem | itemDisable,
                 reinterpret_cast<Handle>(item == item_caption ? &draw_caption : &draw_nothing), &box);
    }
    set_up_panes(d);
    SetCursor(&kArrowCursor);
    ShowWindow(d);
    outline_default_button(d);
    bool result = false;
    for (;;) {
        // An item of 0 after ModalDialog counts as Cancel below, so the loop cannot go on without
        // a dialog event.
        int16_t hit = 0;
        ModalDialog(&editor_filter, &hit);
        if (hit == ok) {
            // A new token has code 0, which is the end token. It is added only if the line does
            // not end with one already.
            if (s.expression.empty() || s.expression.back().code != token_end) {
                expression_token end;
                end.pane = 1;
                s.expression.push_back(end);
            }
            result = true;
            break;
        }
        if (hit == cancel || hit == 0) break;
        if (hit == 3) {
            explain_selected();
        } else if (hit == 4) {
            save_expression();
        } else if (hit == 5) {
            load_expression_dialog();
        } else if (hit == 6) {
            const expression_instruction* code = nullptr;
            int16_t count = 0;
            // Compiles and runs with the dialog open. A failed compilation leaves the line as it
            // is, with the message under the token, and is not put in the history.
            if (compile_in_editor(&code, &count)) {
                remember_expression();
                // Without a picture, or cancelled, the editor closes as Cancel does; a run error
                // (told under the line) leaves it open.
                bool stopped = false;
                if (!current_picture || (!apply_computed_image(code, count, &stopped) && stopped)) break;
            }
        }
    }
    // The panes are released while the window still exists, and `dialog` is cleared before the
    // window goes, so a later redraw finds no dialog to draw in.
    free_panes();
    s.dialog = nullptr;
    DisposeDialog(d);
    return result;
}

// Opens the editor and, after OK, compiles the accepted line and applies it. An expression enters
// the history once it has compiled, even if applying it then fails.
void do_computed_image() {
    if (!expression_editor()) return;
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
    const expression_instruction* code = nullptr;
    int16_t count = 0;
    const bool ok = compile_expression(current_expression(), &code, &count);
    SetCursor(&kArrowCursor);
    if (!ok) return;
    remember_expression();
    // The tokens can go now because the instructions are held in the compiler's own buffer, which
    // lasts until the next compilation.
    current_expression().clear();
    if (!apply_computed_image(code, count, nullptr)) return;
    SetCursor(&kArrowCursor);
}
