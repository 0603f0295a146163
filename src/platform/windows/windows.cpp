/*
 * Keeps the window list and draws every window into one 32-bit screen buffer. Public calls check
 * that a window is known and then edit it inside change, which snapshots what shows, runs the
 * edit, recomputes visibility, repaints only the difference and lets update_active choose the
 * active window. Content that newly shows gathers in a window's update region, which pending
 * reports as update events until BeginUpdate empties it. Region, port and event state meets in the
 * single WmState. init_screen must have run before windows exist, so NewCWindow and the port
 * getters start it on demand.
 */
#include "platform/windows/windows.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/events/tablet.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/resources/resources.h"
#include "platform/time/ticks.h"
#include "platform/windows/window_frames.h"

namespace {

constexpr int16_t kDefaultWidth = 1024;
constexpr int16_t kDefaultHeight = 768;
// At four bytes a pixel, 4095 pixels make a row of 16380 bytes, under the 14-bit limit of 16383;
// 4096 pixels would need 16384.
constexpr int16_t kMaxScreenWidth = 4095;  // the row length must fit a map's 14 bits
constexpr int16_t kMenuBar = kMenuBarHeight;  // the strip the native bar stands for

// Holds what the manager knows of a window beyond its WindowRecord. Copying an Extra copies only
// the handles: NewCWindow makes the regions and CloseWindow disposes of them.
struct Extra {
    RgnHandle vis_struc = nullptr;  // global: what of the window shows
    RgnHandle vis_cont = nullptr;   // global: what of its content shows
    bool updating = false;
};

// The whole state of the manager, reached through st(). The order vector decides which window is
// in front; the nextWindow links in the records are derived from it by relink.
struct WmState {
    // One value per pixel, row after row with no padding. The maps of the main device, the
    // manager's port and the window ports hold its address, so replacing the buffer means updating
    // them.
    std::vector<uint32_t> pixels;
    int16_t width = 0, height = 0;
    // The screen below the menu bar strip, the area windows and desktop share.
    RgnHandle gray = nullptr;
    // The part of gray that no visible window covers, as recompute last found it.
    RgnHandle desk_vis = nullptr;
    CGrafPort wmgr{};
    bool wmgr_open = false;
    std::vector<WindowPeek> order;  // front to back
    std::map<WindowPeek, Extra> extra;
    std::deque<EventRecord> activates;
    // The frontmost visible window outside the floating layer, as update_active last saw it; null
    // when there is none.
    WindowPeek active = nullptr;
    // Starts at 1 because token 0 stands for no window.
    uint32_t next_token = 1;
    bool started = false;
};

WmState& st() {
    static WmState s;
    return s;
}

// A higher number lies nearer the front: dialogs 2, floating windows 1, the rest 0. A style that
// is both dialog and floating counts as a dialog.
int layer_of(const WindowRecord* w) {
    wm::FrameStyle s = wm::style_of(w);
    return s.dialog ? 2 : s.floating ? 1 : 0;
}

// An entry in extra is what makes a window known: NewCWindow adds it and CloseWindow erases it.
// Most public calls do nothing for a window that fails this test.
bool known(WindowPtr w) {
    if (!w) return false;
    return st().extra.count(peek(w)) != 0;
}

// The caller owns the new region and must dispose of it.
RgnHandle rect_rgn(const Rect& r) {
    RgnHandle h = NewRgn();
    RectRgn(h, &r);
    return h;
}

// The window manager's port over the whole screen, made current; returns the port to restore.
GrafPtr begin_wm_drawing() {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(&st().wmgr);
    return saved;
}

// ClipRect acts on the current port, so the clip is opened up before the saved port returns.
// Otherwise the next user of the shared port would start with this drawing's clip.
void end_wm_drawing(GrafPtr saved) {
    Rect wide{-32767, -32767, 32767, 32767};
    ClipRect(&wide);
    SetPort(saved);
}

// Takes a global region. The colour matches kDesktopColour, with which the buffer is first filled,
// so repainted and untouched desktop look the same.
void paint_desktop(RgnHandle rgn) {
    if (!rgn || EmptyRgn(rgn)) return;
    GrafPtr saved = begin_wm_drawing();
    SetClip(rgn);
    RGBColor c{0x7F7F, 0x7F7F, 0x7F7F};
    RGBForeColor(&c);
    PenNormal();
    PaintRgn(rgn);
    // The port is shared, so the grey is not left behind as its foreground colour.
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    end_wm_drawing(saved);
}

// Fills a global region with white through the manager's port, so the window's own port, clip and
// colours play no part.
void erase_global(RgnHandle rgn) {
    if (!rgn || EmptyRgn(rgn)) return;
    GrafPtr saved = begin_wm_drawing();
    SetClip(rgn);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    EraseRgn(rgn);
    end_wm_drawing(saved);
}

// Draws only the frame: what shows of the structure, less the content, and within limit when one
// is given. Pass only windows that have an entry in extra, since the lookup with [] would create
// one and make a stranger known.
void draw_frame_of(WindowPeek w, RgnHandle limit) {
    Extra& x = st().extra[w];
    if (!w->visible || !x.vis_struc) return;
    RgnHandle clip = NewRgn();
    DiffRgn(x.vis_struc, w->contRgn, clip);
    if (limit) SectRgn(clip, limit, clip);
    if (!EmptyRgn(clip)) {
        GrafPtr saved = begin_wm_drawing();
        wm::draw_frame(w, clip);
        end_wm_drawing(saved);
    }
    DisposeRgn(clip);
}

// Rebuilds the nextWindow chain from the order vector; the last window gets null. A window already
// taken out of the order is not touched.
void relink() {
    auto& s = st();
    for (size_t i = 0; i < s.order.size(); ++i)
        s.order[i]->nextWindow = i + 1 < s.order.size() ? s.order[i + 1] : nullptr;
}

// The window's regions from its port's place and size.
void rebuild_regions(WindowPeek w) {
    // Run this after changing the port rectangle or map bounds and before recompute, which reads
    // both regions.
    Rect c = wm::content_rect(w);
    Rect sr = wm::structure_rect(w);
    RectRgn(w->contRgn, &c);
    RectRgn(w->strucRgn, &sr);
}

// What of each window shows, front to back, and the visible regions of the ports.
void recompute() {
    auto& s = st();
    // Collects the structures of the windows handled so far. If the front window spans columns 100
    // to 200 and the next one 150 to 300 on the same rows, the second keeps only 200 to 300.
    RgnHandle covered = NewRgn();
    for (WindowPeek w : s.order) {
        Extra& x = s.extra[w];
        if (!w->visible) {
            SetEmptyRgn(x.vis_struc);
            SetEmptyRgn(x.vis_cont);
            SetEmptyRgn(w->port.visRgn);
            continue;
        }
        // Cutting to gray keeps windows from showing over the menu bar strip.
        SectRgn(w->strucRgn, s.gray, x.vis_struc);
        DiffRgn(x.vis_struc, covered, x.vis_struc);
        SectRgn(w->contRgn, x.vis_struc, x.vis_cont);
        CopyRgn(x.vis_cont, w->port.visRgn);
        Rect c = wm::content_rect(w);
        const Rect& pr = w->port.portRect;
        // visRgn is in the port's local coordinates while the regions above are global. With the
        // content's left edge at 50 and portRect.left at 0, the region moves by -50.
        OffsetRgn(w->port.visRgn, int16_t(pr.left - c.left), int16_t(pr.top - c.top));
        UnionRgn(covered, w->strucRgn, covered);
    }
    DiffRgn(s.gray, covered, s.desk_vis);
    DisposeRgn(covered);
}

// Queues an activate or deactivate event. The message is the window's token, not its address, so a
// late reader can find out that the window has gone.
void post_activate(WindowPeek w, bool on) {
    EventRecord e;
    e.what = activateEvt;
    e.message = w->token;
    e.when = TickCount();
    GetGlobalMouse(&e.where);
    // activeFlag is cleared from the current modifiers first, so that the bit depends on the
    // parameter alone: set for activation, clear for deactivation.
    e.modifiers = uint16_t((events::current_modifiers() & ~activeFlag) | (on ? activeFlag : 0));
    st().activates.push_back(e);
}

// Finds the frontmost visible window that is not floating and, if it differs from the last one,
// changes both highlights and queues the deactivation ahead of the activation. Floating windows
// are passed over, so showing or raising one does not deactivate the document beneath.
void update_active() {
    auto& s = st();
    WindowPeek now = nullptr;
    for (WindowPeek w : s.order) {
        if (w->visible && layer_of(w) != 1) {
            now = w;
            break;
        }
    }
    if (now == s.active) return;
    // One deactivation and one activation wait at a time, as in the Toolbox: those of an
    // earlier change not yet taken are out of date.
    s.activates.clear();
    WindowPeek old = s.active;
    s.active = now;
    if (old) {
        old->hilited = false;
        draw_frame_of(old, nullptr);
        post_activate(old, false);
    }
    if (now) {
        now->hilited = true;
        draw_frame_of(now, nullptr);
        post_activate(now, true);
    }
}

// Every change of place, size, order or visibility goes through here: what newly shows of a
// window's content is erased and added to its update region (a moved window's content that
// showed before and after is copied instead), frames are redrawn and the desktop repainted.
template <typename Mutate>
void change(Mutate mutate, WindowPeek moved = nullptr, int16_t dh = 0, int16_t dv = 0) {
    auto& s = st();
    // Copies of the visible content before the edit. They have to be copies, because recompute
    // overwrites the regions in place.
    std::map<WindowPeek, RgnHandle> old_vis;
    for (WindowPeek w : s.order) {
        RgnHandle r = NewRgn();
        CopyRgn(s.extra[w].vis_cont, r);
        old_vis[w] = r;
    }
    RgnHandle old_desk = NewRgn();
    CopyRgn(s.desk_vis, old_desk);
    // Read before mutate runs, since the edit itself may alter visibility.
    bool was_visible = moved && moved->visible;

    mutate();
    relink();
    recompute();

    // A moved window keeps the pixels that showed before and show after.
    RgnHandle copied = NewRgn();
    if (moved && was_visible && moved->visible && old_vis.count(moved)) {
        CopyRgn(old_vis[moved], copied);
        // Shifted by the move, the old visible content tells where its pixels would land; the
        // intersection drops those that are now covered or off the screen.
        OffsetRgn(copied, dh, dv);
        SectRgn(copied, s.extra[moved].vis_cont, copied);
        if (!EmptyRgn(copied)) {
            // Source and destination can overlap, so the copy reads from a snapshot. Moving right
            // by 10, column 110 takes its value from column 100, which the same loop may already
            // have overwritten in the live buffer.
            std::vector<uint32_t> before = s.pixels;
            int n = rgn_rect_count(copied);
            for (int i = 0; i < n; ++i) {
                Rect r;
                rgn_rect(copied, i, &r);
                for (int v = r.top; v < r.bottom; ++v) {
                    int sv = v - dv;
                    if (v < 0 || v >= s.height || sv < 0 || sv >= s.height) continue;
                    for (int h = r.left; h < r.right; ++h) {
                        int sh = h - dh;
                        if (h < 0 || h >= s.width || sh < 0 || sh >= s.width) continue;
                        s.pixels[size_t(v) * size_t(s.width) + size_t(h)] =
                            before[size_t(sv) * size_t(s.width) + size_t(sh)];
                    }
                }
            }
        }
    }

    for (WindowPeek w : s.order) {
        if (!w->visible) continue;
        RgnHandle exposed = NewRgn();
        CopyRgn(s.extra[w].vis_cont, exposed);
        // A window that was not in the order before, such as a new one, has no old region, so all
        // its visible content counts as exposed.
        if (old_vis.count(w)) DiffRgn(exposed, old_vis[w], exposed);
        if (w == moved) {
            // Against where it was, everything of it is new except what was copied.
            CopyRgn(s.extra[w].vis_cont, exposed);
            DiffRgn(exposed, copied, exposed);
        }
        if (!EmptyRgn(exposed)) {
            erase_global(exposed);
            // Erasing alone would leave blank content; the update region is what makes pending ask
            // the program to draw it.
            UnionRgn(w->updateRgn, exposed, w->updateRgn);
        }
        DisposeRgn(exposed);
    }
    for (auto it = s.order.rbegin(); it != s.order.rend(); ++it) draw_frame_of(*it, nullptr);
    RgnHandle desk = NewRgn();
    // Only desktop that was covered before is painted; the rest still has its pixels.
    DiffRgn(s.desk_vis, old_desk, desk);
    paint_desktop(desk);
    DisposeRgn(desk);
    DisposeRgn(copied);
    DisposeRgn(old_desk);
    for (auto& [w, r] : old_vis) DisposeRgn(r);
    // Comes last because it redraws frames and needs the final order and visible regions.
    update_active();
}

// The first index a window of this layer may take: just after the windows of higher layers.
size_t front_slot(int layer) {
    auto& s = st();
    size_t i = 0;
    while (i < s.order.size() && layer_of(s.order[i]) > layer) ++i;
    return i;
}

// One past the last window of this layer, which equals front_slot when the layer is empty.
size_t back_slot(int layer) {
    auto& s = st();
    size_t i = 0;
    while (i < s.order.size() && layer_of(s.order[i]) >= layer) ++i;
    return i;
}

void remove_from_order(WindowPeek w) {
    auto& s = st();
    s.order.erase(std::remove(s.order.begin(), s.order.end(), w), s.order.end());
}

// Puts w into the order and keeps the layers sorted, highest first. Null or an unknown window for
// behind means the back of w's layer. It only edits the vector, so it has to run inside change for
// the links, regions and pixels to follow.
void place(WindowPeek w, WindowPtr behind) {
    auto& s = st();
    remove_from_order(w);
    int layer = layer_of(w);
    size_t at;
    // Tested before known, which would not recognise this marker and would send the window to the
    // back.
    if (behind == kFirstWindowOfClass) {
        at = front_slot(layer);
    } else if (!behind || !known(behind)) {
        at = back_slot(layer);
    } else {
        auto it = std::find(s.order.begin(), s.order.end(), peek(behind));
        at = size_t(it - s.order.begin()) + 1;
        // Keeps the window in its own layer. With a dialog, a floating window and two documents in
        // the order, a document's slots run from 2 to 4; asked to go behind the dialog, at index
        // 1, it lands at 2.
        at = std::clamp(at, front_slot(layer), back_slot(layer));
    }
    s.order.insert(s.order.begin() + long(at), w);
}

// Mouse tracking while the button stays down.
template <typename Step>
void track(Step step) {
    // A starting value no real mouse position should equal, so step runs at least once even if the
    // mouse stays still.
    Point last{-32768, -32768};
    for (;;) {
        Point p;
        GetGlobalMouse(&p);
        if (!(p == last)) {
            step(p, last);
            last = p;
        }
        // The loop ends here without another look at the mouse, which is why callers read the
        // position again after track returns.
        if (!WaitMouseUp()) break;
        uint32_t t;
        // Waits one tick between polls instead of spinning.
        Delay(1, &t);
    }
}

// Drawing the same outline twice in XOR mode restores the pixels, so each call either shows or
// removes it. Calls must come in pairs with an unchanged region and nothing drawn beneath in
// between.
void xor_outline(RgnHandle rgn) {
    GrafPtr saved = begin_wm_drawing();
    SetClip(st().gray);
    PenNormal();
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameRgn(rgn);
    PenNormal();
    end_wm_drawing(saved);
}

// Tells window ports from others by looking the address up in extra; a port that belongs to no
// known window gives null.
WindowPeek window_of_port(GrafPtr port) {
    if (!port) return nullptr;
    WindowPeek w = peek(port);
    return st().extra.count(w) ? w : nullptr;
}

// The pending source: activate events first, then the front window with something to update.
bool pending(uint16_t mask, EventRecord* event, bool remove) {
    auto& s = st();
    if ((mask & activMask) && !s.activates.empty()) {
        *event = s.activates.front();
        if (remove) s.activates.pop_front();
        return true;
    }
    if (mask & updateMask) {
        for (WindowPeek w : s.order) {
            // An update event is made afresh from the update region and never queued, so remove
            // has no effect on it. The same window is reported again until BeginUpdate or a Valid
            // call empties the region.
            if (!w->visible || EmptyRgn(w->updateRgn)) continue;
            *event = EventRecord{};
            event->what = updateEvt;
            event->message = w->token;
            event->when = TickCount();
            GetGlobalMouse(&event->where);
            event->modifiers = events::current_modifiers();
            return true;
        }
    }
    return false;
}

// Each DisposeWindow takes the front window out of the order, which is what ends the loop.
void dispose_all() {
    auto& s = st();
    while (!s.order.empty()) DisposeWindow(reinterpret_cast<WindowPtr>(s.order.front()));
}

}  // namespace

// Sets up the buffer, the main device's map, the manager's port and the event hooks. Called while
// already started, it first disposes of every window through windows::reset.
void init_screen(int16_t width, int16_t height) {
    auto& s = st();
    if (s.started) windows::reset();
    width = std::clamp<int16_t>(width, 64, kMaxScreenWidth);
    height = std::clamp<int16_t>(height, 64, 4095);
    if (!GetMainDevice()) InitGraf();
    s.width = width;
    s.height = height;
    s.pixels.assign(size_t(width) * size_t(height), wm::kDesktopColour);
    GDHandle main = GetMainDevice();
    PixMap* pm = *(*main)->gdPMap;
    // Assigned after pixels has its new size, because growing the vector can move its storage.
    pm->baseAddr = reinterpret_cast<Ptr>(s.pixels.data());
    pm->rowBytes = int16_t(kPixMapFlag | uint16_t(width * 4));
    pm->bounds = Rect{0, 0, height, width};
    (*main)->gdRect = pm->bounds;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (s.wmgr_open) CloseCPort(&s.wmgr);
    OpenCPort(&s.wmgr);
    s.wmgr_open = true;
    SetPort(saved);
    if (!s.gray) s.gray = NewRgn();
    if (!s.desk_vis) s.desk_vis = NewRgn();
    SetRectRgn(s.gray, 0, kMenuBar, width, height);
    // With no windows yet, all of the gray area is visible desktop.
    CopyRgn(s.gray, s.desk_vis);
    // The menu bar strip: the native bar holds the menus.
    for (int v = 0; v < kMenuBar && v < height; ++v)
        for (int h = 0; h < width; ++h) s.pixels[size_t(v) * size_t(width) + size_t(h)] = 0x00FFFFFF;
    // From here on the event code gets activate and update events by calling pending, and the hook
    // lets it carry out a resize the host has noted.
    events::set_pending_source(pending);
    events::set_wait_hook(apply_pending_screen_size);
    s.started = true;
    if (host::running()) host::set_screen(s.pixels.data(), width, height, width * 4);
}

// Changes the screen size while keeping the windows open, unlike init_screen. Windows keep their
// global positions, even where that leaves them outside a smaller screen.
void resize_screen(int16_t width, int16_t height) {
    auto& s = st();
    if (!s.started) return;
    width = std::clamp<int16_t>(width, 64, kMaxScreenWidth);
    height = std::clamp<int16_t>(height, 64, 4095);
    if (width == s.width && height == s.height) return;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), wm::kDesktopColour);
    for (int v = 0; v < std::min(height, s.height); ++v)
        std::copy_n(s.pixels.begin() + ptrdiff_t(v) * s.width, std::min(width, s.width),
                    pixels.begin() + ptrdiff_t(v) * width);
    for (int v = 0; v < kMenuBar && v < height; ++v)
        std::fill_n(pixels.begin() + ptrdiff_t(v) * width, width, 0x00FFFFFFu);
    // The old buffer now belongs to the local vector and is freed on return, so every map that
    // points at it must be moved before then.
    s.pixels.swap(pixels);
    s.width = width;
    s.height = height;

    auto move_onto_screen = [&](PixMapHandle pm) {
        if (!pm || !*pm) return;
        (*pm)->baseAddr = reinterpret_cast<Ptr>(s.pixels.data());
        (*pm)->rowBytes = int16_t(kPixMapFlag | uint16_t(width * 4));
        // The top left corner stays, because in a window's map it encodes where the window lies;
        // only the extent follows the new screen.
        Rect& b = (*pm)->bounds;
        b.bottom = int16_t(b.top + height);
        b.right = int16_t(b.left + width);
    };
    GDHandle main = GetMainDevice();
    move_onto_screen((*main)->gdPMap);
    (*main)->gdRect = (*(*main)->gdPMap)->bounds;
    move_onto_screen(s.wmgr.portPixMap);
    s.wmgr.portRect = (*s.wmgr.portPixMap)->bounds;
    SetRectRgn(s.wmgr.visRgn, 0, 0, width, height);
    for (WindowPeek w : s.order) move_onto_screen(w->port.portPixMap);

    SetRectRgn(s.gray, 0, kMenuBar, width, height);
    // This bypasses change: the whole visible desktop is painted and every window's visible
    // content erased and marked for update, not just the newly gained area.
    recompute();
    paint_desktop(s.desk_vis);
    for (auto it = s.order.rbegin(); it != s.order.rend(); ++it) {
        WindowPeek w = *it;
        if (!w->visible) continue;
        erase_global(s.extra[w].vis_cont);
        UnionRgn(w->updateRgn, s.extra[w].vis_cont, w->updateRgn);
        draw_frame_of(w, nullptr);
    }
    if (host::running()) {
        host::set_screen(s.pixels.data(), width, height, width * 4);
        host::screen_changed(Rect{0, 0, height, width});
    }
    tablet::set_screen_area(Rect{0, 0, height, width});
}

void apply_pending_screen_size() {
    int w = 0, h = 0;
    // Capping before the cast keeps large sizes positive. As an int16_t, 40000 would become -25536
    // and then be clamped to the minimum of 64.
    if (host::take_pending_resize(&w, &h)) resize_screen(int16_t(std::min(w, 32767)), int16_t(std::min(h, 32767)));
}

// Uses the host's client area when it has a width, otherwise the default size. On a running
// manager this closes all windows, as init_screen does.
void InitWindows() {
    int16_t w = kDefaultWidth, h = kDefaultHeight;
    if (host::running() && host::client_width() > 0) {
        w = int16_t(host::client_width());
        h = int16_t(host::client_height());
    }
    init_screen(w, h);
}

// The bounds are the content rectangle in global coordinates. Without storage the record is
// allocated here and own_storage notes that DisposeWindow must free it; storage from the caller is
// zeroed and stays the caller's.
WindowPtr NewCWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                     int16_t procID, WindowPtr behind, Boolean goAwayFlag, int32_t refCon) {
    auto& s = st();
    if (!s.started) InitWindows();
    if (!bounds) return nullptr;
    WindowPeek w = static_cast<WindowPeek>(storage);
    bool own = false;
    if (!w) {
        w = reinterpret_cast<WindowPeek>(NewPtrClear(Size(sizeof(WindowRecord))));
        if (!w) return nullptr;
        own = true;
    } else {
        std::memset(static_cast<void*>(w), 0, sizeof(WindowRecord));
    }
    w->own_storage = own;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    OpenCPort(&w->port);
    w->strucRgn = NewRgn();
    w->contRgn = NewRgn();
    w->updateRgn = NewRgn();
    Extra x;
    x.vis_struc = NewRgn();
    x.vis_cont = NewRgn();
    // Nothing has been registered yet, so when a region is missing the order and extra stay as
    // they were and null is returned.
    if (!w->port.visRgn || !w->strucRgn || !w->contRgn || !w->updateRgn || !x.vis_struc || !x.vis_cont) {
        ClosePort(&w->port);
        DisposeRgn(w->strucRgn);
        DisposeRgn(w->contRgn);
        DisposeRgn(w->updateRgn);
        DisposeRgn(x.vis_struc);
        DisposeRgn(x.vis_cont);
        if (own) DisposePtr(reinterpret_cast<Ptr>(w));
        SetPort(saved);
        return nullptr;
    }
    int16_t width = int16_t(bounds->right - bounds->left), height = int16_t(bounds->bottom - bounds->top);
    // Local coordinates start at 0,0 in the content's top left corner. A negative width or height
    // becomes 0.
    w->port.portRect = Rect{0, 0, std::max<int16_t>(height, 0), std::max<int16_t>(width, 0)};
    Rect& b = (*w->port.portPixMap)->bounds;
    // Position is stored as the negated map origin: content at top 100, left 50 gives bounds
    // starting at -100, -50, so local 0,0 falls on screen row 100, column 50.
    b = Rect{int16_t(-bounds->top), int16_t(-bounds->left), int16_t(s.height - bounds->top),
             int16_t(s.width - bounds->left)};
    SetPort(saved);
    w->procID = procID;
    w->windowKind = userKind;
    w->goAwayFlag = goAwayFlag;
    w->spareFlag = wm::style_of(w).zoom;
    w->refCon = refCon;
    w->token = s.next_token++;
    w->title[0] = 0;
    // A Pascal string: the first byte is the length, so a title of three characters copies four
    // bytes.
    if (title) std::memcpy(w->title, title, size_t(title[0]) + 1);
    w->userState = *bounds;
    Rect gray_box = (**s.gray).rgnBBox;
    // The zoomed-out size fills the gray area with a gap of 3 and room for the title bar. On a
    // 1024 by 768 screen it runs from column 3 to 1021 and ends at row 765.
    w->stdState = Rect{int16_t(gray_box.top + kTitleBarHeight + 3), int16_t(gray_box.left + 3),
                       int16_t(gray_box.bottom - 3), int16_t(gray_box.right - 3)};
    rebuild_regions(w);
    // Has to precede change, which reads the visible regions through extra.
    s.extra[w] = x;
    // update_active skips floating windows, so nothing there would ever highlight them.
    if (layer_of(w) == 1) w->hilited = true;
    change([&] {
        // The window joins the order inside the edit, so the snapshot in change does not contain
        // it and all its visible content is erased and marked.
        place(w, behind);
        w->visible = visible;
    });
    return reinterpret_cast<WindowPtr>(w);
}

WindowPtr NewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                    int16_t procID, WindowPtr behind, Boolean goAwayFlag, int32_t refCon) {
    return NewCWindow(storage, bounds, title, visible, procID, behind, goAwayFlag, refCon);
}

// Builds a window from a WIND resource: the fixed fields first, then the title from the same
// reader. A resource that ends early gives null and no window.
WindowPtr GetNewCWindow(int16_t windowID, void* storage, WindowPtr behind) {
    Handle h = GetResource(four_cc("WIND"), windowID);
    if (!h || !*h) return nullptr;
    be::Reader r(*h, size_t(GetHandleSize(h)));
    WindowTemplate t = read_window_template(r);
    unsigned char title[256];
    title[0] = r.u8();
    r.bytes(title + 1, title[0]);
    if (r.failed()) return nullptr;
    return NewCWindow(storage, &t.bounds, title, t.visible, t.procID, behind, t.goAway, t.refCon);
}

// Reads 18 bytes in resource order: eight for the bounds, two for procID, two flags each followed
// by a skipped byte, and four for refCon. It leaves the reader at whatever follows, which
// GetNewCWindow takes as the title.
WindowTemplate read_window_template(be::Reader& r) {
    WindowTemplate t;
    t.bounds.top = r.i16();
    t.bounds.left = r.i16();
    t.bounds.bottom = r.i16();
    t.bounds.right = r.i16();
    t.procID = r.i16();
    t.visible = r.u8() != 0;
    r.skip(1);
    t.goAway = r.u8() != 0;
    r.skip(1);
    t.refCon = r.i32();
    return t;
}

WindowPtr GetNewWindow(int16_t windowID, void* storage, WindowPtr behind) {
    return GetNewCWindow(windowID, storage, behind);
}

// Takes the window off the screen and releases its port and regions, but not the record itself;
// DisposeWindow does that.
void CloseWindow(WindowPtr win) {
    if (!known(win)) return;
    auto& s = st();
    WindowPeek w = peek(win);
    // Done while the window still has its port and regions.
    KillControls(win);
    if (s.active == w) s.active = nullptr;  // a closed window gets no deactivate event
    // Removing it through change repaints what it covered and picks the next active window. Its
    // regions may be disposed of only afterwards, since change still reads them for its snapshot.
    change([&] {
        remove_from_order(w);
        w->visible = false;
    });
    Extra& x = s.extra[w];
    DisposeRgn(x.vis_struc);
    DisposeRgn(x.vis_cont);
    s.extra.erase(w);
    // Events still queued for it go.
    std::deque<EventRecord> keep;
    // If this was the last window that could be active, update_active finds null on both sides and
    // returns before clearing the queue, so an activation for it could still be waiting.
    for (const auto& e : s.activates)
        if (e.message != w->token) keep.push_back(e);
    s.activates.swap(keep);
    GrafPtr current = nullptr;
    GetPort(&current);
    ClosePort(&w->port);
    if (current && current != &w->port) SetPort(current);
    DisposeRgn(w->strucRgn);
    DisposeRgn(w->contRgn);
    DisposeRgn(w->updateRgn);
    w->strucRgn = w->contRgn = w->updateRgn = nullptr;
    update_active();
}

void DisposeWindow(WindowPtr win) {
    if (!known(win)) return;
    WindowPeek w = peek(win);
    bool own = w->own_storage;
    CloseWindow(win);
    if (own) DisposePtr(reinterpret_cast<Ptr>(w));
}

void ShowHide(WindowPtr win, Boolean show) {
    if (!known(win) || peek(win)->visible == show) return;
    change([&] { peek(win)->visible = show; });
}

void ShowWindow(WindowPtr w) { ShowHide(w, true); }
void HideWindow(WindowPtr w) { ShowHide(w, false); }

// Moves the window to the front of its own layer only; a document still stays behind floating
// windows and dialogs.
void BringToFront(WindowPtr win) {
    if (!known(win)) return;
    change([&] { place(peek(win), kFirstWindowOfClass); });
}

void SelectWindow(WindowPtr win) {
    if (!known(win)) return;
    BringToFront(win);
    // Floating windows get no highlight from update_active, so it is set here.
    if (layer_of(peek(win)) == 1) HiliteWindow(win, true);
}

void SendBehind(WindowPtr win, WindowPtr behind) {
    // place takes the window out of the order before searching for behind, so a window could not
    // be found as its own reference.
    if (!known(win) || win == behind) return;
    change([&] { place(peek(win), behind); });
}

// Changes only the look of the frame; the active window and the event queue stay as they are.
void HiliteWindow(WindowPtr win, Boolean hilite) {
    if (!known(win)) return;
    WindowPeek w = peek(win);
    if (w->hilited == hilite) return;
    w->hilited = hilite;
    draw_frame_of(w, nullptr);
}

WindowPtr FrontWindow() {
    for (WindowPeek w : st().order)
        if (w->visible) return reinterpret_cast<WindowPtr>(w);
    return nullptr;
}

WindowPtr FrontNonFloatingWindow() {
    for (WindowPeek w : st().order)
        if (w->visible && layer_of(w) != 1) return reinterpret_cast<WindowPtr>(w);
    return nullptr;
}

// Takes a global point and returns the part hit, with the window in out. The menu bar strip is
// tested first, then windows from front to back, so the frontmost one containing the point wins.
int16_t FindWindow(Point where, WindowPtr* out) {
    auto& s = st();
    if (out) *out = nullptr;
    if (where.v >= 0 && where.v < kMenuBar && where.h >= 0 && where.h < s.width) return inMenuBar;
    for (WindowPeek w : s.order) {
        if (!w->visible || !PtInRgn(where, w->strucRgn)) continue;
        if (out) *out = reinterpret_cast<WindowPtr>(w);
        if (PtInRgn(where, w->contRgn)) {
            // The grow box lies inside the content, so it is tested here and not with the frame
            // parts.
            Rect g = wm::grow_box(w);
            return PtInRect(where, &g) ? inGrow : inContent;
        }
        Rect close = wm::close_box(w), zoom = wm::zoom_box(w), title = wm::title_rect(w);
        if (PtInRect(where, &close)) return inGoAway;
        if (PtInRect(where, &zoom)) return w->zoomed ? inZoomIn : inZoomOut;
        if (PtInRect(where, &title)) return inDrag;
        // The rest of the frame drags the window if it has a title bar and otherwise counts as
        // content.
        return wm::style_of(w).title ? inDrag : inContent;
    }
    return inDesk;
}

void MoveWindow(WindowPtr win, int16_t hGlobal, int16_t vGlobal, Boolean front) {
    if (!known(win)) return;
    WindowPeek w = peek(win);
    Rect c = wm::content_rect(w);
    int16_t dh = int16_t(hGlobal - c.left), dv = int16_t(vGlobal - c.top);
    if (dh || dv) {
        change(
            [&] {
                Rect& b = (*w->port.portPixMap)->bounds;
                // The map origin is the negated position, so it moves the opposite way: content
                // going from 50 to 80 has dh 30 and takes bounds.left from -50 to -80.
                OffsetRect(&b, int16_t(-dh), int16_t(-dv));
                // The update region is global, so areas still waiting to be drawn must travel with
                // the content.
                OffsetRgn(w->updateRgn, dh, dv);
                rebuild_regions(w);
            },
            w, dh, dv);
    }
    if (front) SelectWindow(win);
}

// Resizes from the fixed top left corner. Pixels that stay visible are kept, and only content that
// newly shows is erased and marked for update.
void SizeWindow(WindowPtr win, int16_t width, int16_t height, Boolean) {
    if (!known(win) || width < 0 || height < 0) return;
    WindowPeek w = peek(win);
    Rect& pr = w->port.portRect;
    if (pr.right - pr.left == width && pr.bottom - pr.top == height) return;
    change([&] {
        pr.right = int16_t(pr.left + width);
        pr.bottom = int16_t(pr.top + height);
        rebuild_regions(w);
        // After shrinking, areas outside the new content must not keep asking for updates.
        SectRgn(w->updateRgn, w->contRgn, w->updateRgn);
    });
}

// Drags an outline of rgn until the button is released and returns the offset, vertical in the
// high half and horizontal in the low half. 0x80008000 means no move: either rgn was null or the
// button came up outside slopRect. The region itself is not changed.
int32_t DragGrayRgn(RgnHandle rgn, Point startPt, const Rect* limitRect, const Rect* slopRect,
                    int16_t axis, void (*actionProc)()) {
    if (!rgn) return int32_t(0x80008000u);
    RgnHandle outline = NewRgn();
    Point offset{0, 0};
    bool drawn = false;
    auto offset_for = [&](Point p) {
        if (limitRect) {
            // The limit holds the mouse point, not the outline. Right and bottom edges are
            // exclusive, hence the -1.
            p.h = std::clamp(p.h, limitRect->left, int16_t(limitRect->right - 1));
            p.v = std::clamp(p.v, limitRect->top, int16_t(limitRect->bottom - 1));
        }
        Point o{int16_t(p.v - startPt.v), int16_t(p.h - startPt.h)};
        // Axis 1 allows horizontal movement only, axis 2 vertical only; any other value leaves
        // both free.
        if (axis == 1) o.v = 0;
        if (axis == 2) o.h = 0;
        return o;
    };
    Point final_pt = startPt;
    track([&](Point p, Point) {
        final_pt = p;
        Point o = offset_for(p);
        // The mouse can move while the limit or axis holds the offset still; then the outline
        // stays and actionProc is not called.
        if (drawn && o == offset) return;
        if (drawn) xor_outline(outline);
        CopyRgn(rgn, outline);
        OffsetRgn(outline, o.h, o.v);
        xor_outline(outline);
        drawn = true;
        offset = o;
        if (actionProc) actionProc();
    });
    GetGlobalMouse(&final_pt);
    if (drawn) xor_outline(outline);
    DisposeRgn(outline);
    if (slopRect && !PtInRect(final_pt, slopRect)) return int32_t(0x80008000u);
    Point o = offset_for(final_pt);
    // The uint16_t casts stop a negative horizontal offset from spilling into the upper half: 5
    // down and 3 left gives 0x0005FFFD.
    return int32_t((uint32_t(uint16_t(o.v)) << 16) | uint16_t(o.h));
}

void DragWindow(WindowPtr win, Point startPt, const Rect* boundsRect) {
    if (!known(win)) return;
    WindowPeek w = peek(win);
    Rect limit = boundsRect ? *boundsRect : (**st().gray).rgnBBox;
    // The same rectangle limits the drag and serves as slop, so letting go outside it cancels the
    // move.
    int32_t moved = DragGrayRgn(w->strucRgn, startPt, &limit, &limit, 0, nullptr);
    bool command = events::current_modifiers() & cmdKey;
    if (moved != int32_t(0x80008000u) && moved != 0) {
        Rect c = wm::content_rect(w);
        int16_t dv = int16_t(uint32_t(moved) >> 16), dh = int16_t(moved & 0xFFFF);
        MoveWindow(win, int16_t(c.left + dh), int16_t(c.top + dv), false);
    }
    // With the command key down at the end of the drag, the window moves without coming forward.
    // Without it, even a plain click on the title bar selects the window.
    if (!command) SelectWindow(win);
}

// Only tracks and returns the new size, height in the high half and width in the low half; the
// caller applies it with SizeWindow. 320 wide by 200 high gives 0x00C80140, and 0 means the size
// did not change.
int32_t GrowWindow(WindowPtr win, Point startPt, const Rect* sizeRect) {
    if (!known(win)) return 0;
    WindowPeek w = peek(win);
    Rect c = wm::content_rect(w);
    int16_t w0 = int16_t(c.right - c.left), h0 = int16_t(c.bottom - c.top);
    Rect limits = sizeRect ? *sizeRect : Rect{80, 80, 32767, 32767};
    auto size_for = [&](Point p) {
        int32_t nw = w0 + (p.h - startPt.h), nh = h0 + (p.v - startPt.v);
        // In sizeRect, left and right are the least and greatest width, top and bottom the least
        // and greatest height. The inner max keeps the bounds in order when the greatest is below
        // the least, and the least then wins.
        nw = std::clamp<int32_t>(nw, limits.left, std::max<int32_t>(limits.left, limits.right));
        nh = std::clamp<int32_t>(nh, limits.top, std::max<int32_t>(limits.top, limits.bottom));
        return Point{int16_t(nh), int16_t(nw)};
    };
    RgnHandle outline = NewRgn();
    bool drawn = false;
    Point last_size{h0, w0};
    track([&](Point p, Point) {
        Point sz = size_for(p);
        if (drawn && sz == last_size) return;
        if (drawn) xor_outline(outline);
        Rect sr = wm::structure_rect(w);
        Rect r{sr.top, sr.left, int16_t(c.top + sz.v + 1), int16_t(c.left + sz.h + 1)};
        RectRgn(outline, &r);
        xor_outline(outline);
        drawn = true;
        last_size = sz;
    });
    if (drawn) xor_outline(outline);
    DisposeRgn(outline);
    Point p;
    GetGlobalMouse(&p);
    Point sz = size_for(p);
    if (sz.h == w0 && sz.v == h0) return 0;
    return int32_t((uint32_t(uint16_t(sz.v)) << 16) | uint16_t(sz.h));
}

void ZoomWindow(WindowPtr win, int16_t partCode, Boolean front) {
    if (!known(win)) return;
    WindowPeek w = peek(win);
    Rect target;
    if (partCode == inZoomOut) {
        // The present place and size are saved before the move, so that zooming back in restores
        // them.
        w->userState = wm::content_rect(w);
        target = w->stdState;
        w->zoomed = true;
    } else {
        target = w->userState;
        w->zoomed = false;
    }
    // Moving comes first and keeps the old size, so the pixels that stay visible are copied;
    // SizeWindow then exposes only what is gained.
    MoveWindow(win, target.left, target.top, false);
    SizeWindow(win, int16_t(target.right - target.left), int16_t(target.bottom - target.top), true);
    if (front) SelectWindow(win);
}

namespace {
// The answer depends on where the mouse is after release, so leaving the box and coming back still
// counts as a hit.
Boolean track_in(const Rect& box) {
    bool inside = false;
    track([&](Point p, Point) { inside = PtInRect(p, &box); });
    Point p;
    GetGlobalMouse(&p);
    return PtInRect(p, &box);
}
}  // namespace

Boolean TrackBox(WindowPtr win, Point, int16_t) {
    if (!known(win)) return false;
    return track_in(wm::zoom_box(peek(win)));
}

Boolean TrackGoAway(WindowPtr win, Point) {
    if (!known(win)) return false;
    return track_in(wm::close_box(peek(win)));
}

void DrawGrowIcon(WindowPtr win) {
    if (!known(win)) return;
    WindowPeek w = peek(win);
    if (!wm::style_of(w).grow) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // Drawing goes through the window's own port in local coordinates, so its clip and visible
    // region apply.
    SetPort(win);
    PenNormal();
    const Rect& pr = w->port.portRect;
    Rect box{int16_t(pr.bottom - kGrowBoxSize), int16_t(pr.right - kGrowBoxSize), pr.bottom, pr.right};
    MoveTo(int16_t(box.left - 1), pr.top);
    LineTo(int16_t(box.left - 1), int16_t(pr.bottom - 1));
    MoveTo(pr.left, int16_t(box.top - 1));
    LineTo(int16_t(pr.right - 1), int16_t(box.top - 1));
    EraseRect(&box);
    // Two squares of equal size, the second 3 pixels further down and right; a is framed last and
    // lies on top. A window that is not highlighted shows an empty box.
    if (w->hilited) {
        Rect a{int16_t(box.top + 3), int16_t(box.left + 3), int16_t(box.bottom - 5), int16_t(box.right - 5)};
        Rect b{int16_t(box.top + 6), int16_t(box.left + 6), int16_t(box.bottom - 2), int16_t(box.right - 2)};
        FrameRect(&b);
        FrameRect(&a);
    }
    SetPort(saved);
}

void SetWTitle(WindowPtr win, ConstStr255Param title) {
    if (!known(win)) return;
    WindowPeek w = peek(win);
    w->title[0] = 0;
    if (title) std::memcpy(w->title, title, size_t(title[0]) + 1);
    draw_frame_of(w, nullptr);
}

void GetWTitle(WindowPtr win, Str255 title) {
    if (!title) return;
    title[0] = 0;
    if (known(win)) std::memcpy(title, peek(win)->title, size_t(peek(win)->title[0]) + 1);
}

void SetWRefCon(WindowPtr win, int32_t refCon) {
    if (known(win)) peek(win)->refCon = refCon;
}

int32_t GetWRefCon(WindowPtr win) { return known(win) ? peek(win)->refCon : 0; }
int16_t GetWKind(WindowPtr win) { return known(win) ? peek(win)->windowKind : 0; }

// Narrows the port's visible region to the part that needs drawing, so that drawing elsewhere has
// no effect until EndUpdate. A change to the windows in between runs recompute, which brings back
// the full visible region.
void BeginUpdate(WindowPtr win) {
    if (!known(win)) return;
    WindowPeek w = peek(win);
    Extra& x = st().extra[w];
    RgnHandle local = NewRgn();
    CopyRgn(w->updateRgn, local);
    Rect c = wm::content_rect(w);
    const Rect& pr = w->port.portRect;
    OffsetRgn(local, int16_t(pr.left - c.left), int16_t(pr.top - c.top));
    SectRgn(w->port.visRgn, local, w->port.visRgn);
    DisposeRgn(local);
    // Emptied only after its copy has been used; from now on pending no longer reports this window
    // unless new areas are added.
    SetEmptyRgn(w->updateRgn);
    x.updating = true;
}

void EndUpdate(WindowPtr win) {
    if (!known(win)) return;
    st().extra[peek(win)].updating = false;
    // Rebuilds visRgn from the window order instead of restoring a saved copy, so changes made
    // during the update are included.
    recompute();
}

namespace {
// The current port's window and the offset from its local to global coordinates.
WindowPeek current_window(int16_t* dh, int16_t* dv) {
    GrafPtr port = nullptr;
    GetPort(&port);
    WindowPeek w = window_of_port(port);
    if (!w) return nullptr;
    Rect c = wm::content_rect(w);
    *dh = int16_t(c.left - w->port.portRect.left);
    *dv = int16_t(c.top - w->port.portRect.top);
    return w;
}

// Adds a region to the update region of the current port's window, or takes it away. It works on
// the current port, so callers must set the window's port first; if that port is no window,
// nothing happens.
void inval(RgnHandle local, bool add) {
    int16_t dh = 0, dv = 0;
    WindowPeek w = current_window(&dh, &dv);
    if (!w || !local) return;
    RgnHandle g = NewRgn();
    CopyRgn(local, g);
    // The argument is local but update regions are global: with the content at column 50 and
    // portRect.left at 0, local column 10 becomes 60.
    OffsetRgn(g, dh, dv);
    SectRgn(g, w->contRgn, g);
    if (add)
        UnionRgn(w->updateRgn, g, w->updateRgn);
    else
        DiffRgn(w->updateRgn, g, w->updateRgn);
    DisposeRgn(g);
}
}  // namespace

void InvalRect(const Rect* r) {
    if (!r) return;
    RgnHandle h = rect_rgn(*r);
    inval(h, true);
    DisposeRgn(h);
}

void InvalRgn(RgnHandle rgn) { inval(rgn, true); }

void ValidRect(const Rect* r) {
    if (!r) return;
    RgnHandle h = rect_rgn(*r);
    inval(h, false);
    DisposeRgn(h);
}

void ValidRgn(RgnHandle rgn) { inval(rgn, false); }

void CalcVis(WindowPtr) { recompute(); }
void CalcVisBehind(WindowPtr, RgnHandle) { recompute(); }

// Repaints one window's frame and erases and marks its content, or paints the desktop when win is
// null. A null clobbered means everything that shows.
void PaintOne(WindowPtr win, RgnHandle clobbered) {
    auto& s = st();
    if (!win) {
        RgnHandle d = NewRgn();
        CopyRgn(s.desk_vis, d);
        if (clobbered) SectRgn(d, clobbered, d);
        paint_desktop(d);
        DisposeRgn(d);
        return;
    }
    if (!known(win)) return;
    WindowPeek w = peek(win);
    draw_frame_of(w, clobbered);
    RgnHandle c = NewRgn();
    CopyRgn(s.extra[w].vis_cont, c);
    if (clobbered) SectRgn(c, clobbered, c);
    erase_global(c);
    UnionRgn(w->updateRgn, c, w->updateRgn);
    DisposeRgn(c);
}

// Paints from startWindow to the back, that window included, and then the desktop. Null starts at
// the front; a window not in the order leaves only the desktop painted.
void PaintBehind(WindowPtr startWindow, RgnHandle clobbered) {
    auto& s = st();
    bool on = !startWindow;
    std::vector<WindowPeek> order = s.order;
    for (WindowPeek w : order) {
        if (reinterpret_cast<WindowPtr>(w) == startWindow) on = true;
        if (on) PaintOne(reinterpret_cast<WindowPtr>(w), clobbered);
    }
    PaintOne(nullptr, clobbered);
}

// Returns the manager's own region, which recompute reads, so callers must not change or dispose
// of it.
RgnHandle GetGrayRgn() {
    if (!st().started) InitWindows();
    return st().gray;
}

void GetWMgrPort(GrafPtr* port) {
    if (!st().started) InitWindows();
    if (port) *port = &st().wmgr;
}

void GetMouse(Point* where) {
    if (!where) return;
    GetGlobalMouse(where);
    GlobalToLocal(where);
}

// Meant for activate and update events, whose message is a window token.
WindowPtr EventWindow(const EventRecord& event) { return window_from_token(event.message); }

uint32_t window_token(WindowPtr w) { return known(w) ? peek(w)->token : 0; }

// Returns null once the window is closed, so an event taken earlier does not lead to a stale
// pointer.
WindowPtr window_from_token(uint32_t token) {
    if (token == 0) return nullptr;
    for (WindowPeek w : st().order)
        if (w->token == token) return reinterpret_cast<WindowPtr>(w);
    return nullptr;
}

namespace screen {
// The address holds only until init_screen or resize_screen replaces the buffer.
const uint32_t* pixels() { return st().pixels.data(); }
int16_t width() { return st().width; }
int16_t height() { return st().height; }
int32_t row_bytes() { return int32_t(st().width) * 4; }
// Takes a global point. Outside the screen it returns 0, which cannot be told from a black pixel;
// the top byte is masked off.
uint32_t pixel(Point g) {
    auto& s = st();
    if (g.v < 0 || g.h < 0 || g.v >= s.height || g.h >= s.width) return 0;
    return s.pixels[size_t(g.v) * size_t(s.width) + size_t(g.h)] & 0x00FFFFFF;
}
}  // namespace screen

namespace windows {
// Closes all windows and detaches from the event code. The gray region and the manager's port stay
// for init_screen to reuse, and the next NewCWindow starts the manager again.
void reset() {
    auto& s = st();
    dispose_all();
    s.activates.clear();
    s.active = nullptr;
    s.started = false;
    events::set_pending_source(nullptr);
    events::set_wait_hook(nullptr);
}
}  // namespace windows
