// The window manager driven through the test interface.
#include "platform/windows/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/testing/test_interface.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "support/temp_dir.h"

namespace {

// Runs each case in a fresh 640 x 480 test session, opens windows, scripts the mouse and then
// compares regions, pixels and event order with exact numbers. Making, moving or reordering
// windows leaves activate and update events waiting, so most cases call drain before the step they
// measure; what is found afterwards then comes from that step alone. Mouse gestures are queued in
// full before the tracking call that consumes them. Rectangles read top, left, bottom, right and
// points read vertical, horizontal.
constexpr uint32_t kRed = 0x00FF0000;
constexpr uint32_t kWhite = 0x00FFFFFF;

class platform_windows : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ui_test::start(640, 480)); }
    void TearDown() override { ui_test::stop(); }

    // The bounds are the content rectangle in global coordinates, and the title bar and frame lie
    // outside it: Rect{100, 100, 300, 400} gives content 200 high and 300 wide with the title bar
    // above row 100.
    static WindowPtr make(Rect bounds, int16_t proc = zoomDocProc, const char* title = "Doc") {
        Str255 t;
        c_to_pstring(title, t);
        return NewCWindow(nullptr, &bounds, t, true, proc, kFirstWindowOfClass, true, 0);
    }

    // Takes every waiting event, serving updates as the program does; what came, in order.
    static std::vector<std::pair<uint16_t, WindowPtr>> drain() {
        std::vector<std::pair<uint16_t, WindowPtr>> got;
        EventRecord e;
        // An update event stays due until its window is served, so an update that never cleared
        // would keep this loop going; the cap of 100 events ends it.
        for (int guard = 0; guard < 100 && GetNextEvent(everyEvent, &e); ++guard) {
            WindowPtr w = EventWindow(e);
            if (e.what == updateEvt) {
                // The pair is enough to clear the update region even though nothing is drawn
                // between the calls.
                BeginUpdate(w);
                EndUpdate(w);
            }
            uint16_t what = e.what;
            // Activation and deactivation arrive under the same event code and differ in one
            // modifier bit, so a code of its own lets the tests compare plain pairs.
            if (what == activateEvt && !(e.modifiers & activeFlag)) what = 100;  // deactivate
            got.emplace_back(what, w);
        }
        return got;
    }

    static void paint(WindowPtr w, uint32_t colour) {
        SetPort(w);
        // RGBColor has 16 bits a channel. Multiplying by 0x101 repeats the byte, so 0xFF becomes
        // 0xFFFF and full intensity stays exact.
        RGBColor c{uint16_t(((colour >> 16) & 0xFF) * 0x101), uint16_t(((colour >> 8) & 0xFF) * 0x101),
                   uint16_t((colour & 0xFF) * 0x101)};
        RGBForeColor(&c);
        PaintRect(&w->portRect);
    }

    // Compares the whole shape and not just the bounding box, so a region with a notch or a hole
    // in it does not pass for the rectangle.
    static bool region_is(RgnHandle rgn, Rect want) {
        RgnHandle r = NewRgn();
        RectRgn(r, &want);
        bool same = EqualRgn(r, rgn);
        DisposeRgn(r);
        return same;
    }
};

TEST_F(platform_windows, FindWindowParts) {
    // Made first, so w opens in front of it. The two contents share rows 200..300 and columns
    // 300..400, where the last case clicks.
    WindowPtr back = make(Rect{200, 300, 400, 600});
    WindowPtr w = make(Rect{100, 100, 300, 400});
    drain();
    struct Case {
        Point where;
        int16_t part;
        WindowPtr window;
    };
    // The title bar runs from 81 to 100; close box 85..96 x 107..118; zoom box 85..96 x 382..393.
    const Case cases[] = {
        {{150, 150}, inContent, w},  {{90, 200}, inDrag, w},     {{90, 112}, inGoAway, w},
        {{90, 387}, inZoomOut, w},   {{295, 395}, inGrow, w},    {{440, 50}, inDesk, nullptr},
        {{5, 10}, inMenuBar, nullptr}, {{350, 500}, inContent, back},
        {{250, 350}, inContent, w},  // where both overlap, the front one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.where.v) + "," + std::to_string(c.where.h));
        ui_test::click(c.where);
        EventRecord e;
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        // An address no window has. The desktop and menu bar cases pass only if FindWindow itself
        // writes null here.
        WindowPtr found = reinterpret_cast<WindowPtr>(1);
        EXPECT_EQ(FindWindow(e.where, &found), c.part);
        EXPECT_EQ(found, c.window);
        // Only the press was taken above; whatever else the click queued must not be met by the
        // next case.
        FlushEvents(everyEvent, 0);
    }
    // Zoomed out, the zoom box zooms back in.
    ZoomWindow(w, inZoomOut, false);
    drain();
    // The zoom moved the window, so the box is located from the structure's corner. Before the
    // zoom the same offsets gave 81 + 8 = 89 and 401 - 12 = 389, inside 85..96 x 382..393.
    Rect zb = (**peek(w)->strucRgn).rgnBBox;
    EXPECT_EQ(FindWindow(Point{int16_t(zb.top + 8), int16_t(zb.right - 12)}, nullptr), inZoomIn);
}

TEST_F(platform_windows, DraggingUpdatesExactlyWhatItUncovered) {
    WindowPtr back = make(Rect{100, 100, 300, 300});
    WindowPtr front = make(Rect{150, 150, 250, 250}, documentProc);
    drain();
    paint(back, 0x000000FF);
    paint(front, kRed);
    // Press in the title bar (131..150), drag 100 pixels right, release.
    ui_test::press(Point{140, 200});
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    WindowPtr hit = nullptr;
    ASSERT_EQ(FindWindow(e.where, &hit), inDrag);
    ASSERT_EQ(hit, front);
    // The moves and the release have to be waiting before DragWindow is called, as nothing can
    // feed the mouse while it tracks.
    ui_test::move(Point{140, 250});
    ui_test::move(Point{140, 300});
    ui_test::release(Point{140, 300});
    Rect limits{20, 0, 480, 640};
    DragWindow(front, e.where, &limits);

    Rect moved = (**peek(front)->contRgn).rgnBBox;
    // The content moved from columns 150..250 to 250..350, so the structure now begins at column
    // 249. Of the old columns 149..251 that leaves 149..249 uncovered.
    EXPECT_EQ(moved, (Rect{150, 250, 250, 350}));
    // The old structure (131..251 x 149..251) less the new one, all of it the back window's
    // content, is the only thing to update.
    EXPECT_TRUE(region_is(peek(back)->updateRgn, Rect{131, 149, 251, 249}));
    EXPECT_TRUE(EmptyRgn(peek(front)->updateRgn));
    // Local (50, 50) is (200, 300) on the screen now, while screen point (200, 200) was the same
    // spot of the window before the drag.
    EXPECT_EQ(ui_test::window_pixel(front, Point{50, 50}), kRed);  // its pixels came along
    EXPECT_EQ(ui_test::screen_pixel(Point{200, 200}), kWhite);    // uncovered, erased
    EXPECT_EQ(ui_test::screen_pixel(Point{120, 120}), 0x000000FFu);  // untouched

    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, updateEvt);
    EXPECT_EQ(got[0].second, back);
}

TEST_F(platform_windows, SelectingAWindowUpdatesWhatWasHidden) {
    WindowPtr w = make(Rect{100, 100, 200, 200}, documentProc);
    WindowPtr cover = make(Rect{80, 180, 260, 400}, documentProc);  // covers w's right part
    drain();
    SelectWindow(w);  // to the front: its right part was hidden, now shows and needs drawing
    // The cover's content starts at column 180 and its frame one pixel earlier, hence 179. Just
    // content is counted, so the rows stop at w's own 100..200.
    EXPECT_TRUE(region_is(peek(w)->updateRgn, Rect{100, 179, 200, 200}));
    drain();
    EXPECT_EQ(peek(w)->nextWindow, peek(cover));
}

TEST_F(platform_windows, FrontWindowActivatesTheOneBehindDeactivates) {
    WindowPtr a = make(Rect{100, 100, 200, 200});
    auto got = drain();
    // A lower bound, because update events may follow; the activation is expected ahead of them.
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0], (std::pair<uint16_t, WindowPtr>{activateEvt, a}));
    EXPECT_TRUE(peek(a)->hilited);

    WindowPtr b = make(Rect{150, 150, 250, 250});
    got = drain();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], (std::pair<uint16_t, WindowPtr>{100, a}));  // deactivate first
    EXPECT_EQ(got[1], (std::pair<uint16_t, WindowPtr>{activateEvt, b}));
    EXPECT_FALSE(peek(a)->hilited);
    EXPECT_TRUE(peek(b)->hilited);
    EXPECT_EQ(FrontWindow(), b);
    EXPECT_EQ(peek(b)->nextWindow, peek(a));

    SelectWindow(a);
    got = drain();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], (std::pair<uint16_t, WindowPtr>{100, b}));
    EXPECT_EQ(got[1], (std::pair<uint16_t, WindowPtr>{activateEvt, a}));
    EXPECT_EQ(FrontWindow(), a);

    // A floating palette comes in front without taking the activation.
    WindowPtr f = make(Rect{40, 500, 140, 600}, floatProc, "Tools");
    // The palette's own update may well be among these, so only activations are ruled out.
    got = drain();
    for (auto& g : got) EXPECT_NE(g.first, activateEvt);
    EXPECT_EQ(FrontWindow(), f);
    EXPECT_EQ(FrontNonFloatingWindow(), a);
    // Bringing a document forward keeps it below the palette.
    SelectWindow(b);
    EXPECT_EQ(FrontWindow(), f);
    // The order is now palette, b, a.
    EXPECT_EQ(peek(f)->nextWindow, peek(b));

    // Hiding the active window activates the next one.
    drain();
    // The drain above took the events of selecting b; otherwise they would mix with those of
    // hiding it.
    HideWindow(b);
    got = drain();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], (std::pair<uint16_t, WindowPtr>{100, b}));
    EXPECT_EQ(got[1], (std::pair<uint16_t, WindowPtr>{activateEvt, a}));
}

TEST_F(platform_windows, OnlyTheLatestActivationWaits) {
    WindowPtr a = make(Rect{100, 100, 200, 200});
    WindowPtr b = make(Rect{150, 150, 250, 250});
    SelectWindow(a);  // three changes, none taken yet
    std::vector<std::pair<uint16_t, WindowPtr>> activations;
    for (auto& g : drain())
        if (g.first == activateEvt || g.first == 100) activations.push_back(g);
    // Opening a, opening b and selecting a would make several events if each were kept. What waits
    // is the last change alone: b goes inactive, a becomes active.
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0], (std::pair<uint16_t, WindowPtr>{100, b}));
    EXPECT_EQ(activations[1], (std::pair<uint16_t, WindowPtr>{activateEvt, a}));
}

TEST_F(platform_windows, UpdatesBeginEndAndInvalRect) {
    WindowPtr w = make(Rect{100, 100, 200, 300});
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(activMask, &e));
    // EventAvail looks at the event without taking it, so the update is still there for the calls
    // below.
    ASSERT_TRUE(EventAvail(updateMask, &e));
    EXPECT_EQ(EventWindow(e), w);
    // A new window owes its whole content, and the update region is kept in global coordinates.
    EXPECT_TRUE(region_is(peek(w)->updateRgn, Rect{100, 100, 200, 300}));
    // Until it is served, the update stays due.
    ASSERT_TRUE(GetNextEvent(updateMask, &e));
    ASSERT_TRUE(GetNextEvent(updateMask, &e));
    BeginUpdate(w);
    // BeginUpdate itself empties the region; from here on the window no longer asks for an update.
    EXPECT_TRUE(EmptyRgn(peek(w)->updateRgn));
    EndUpdate(w);
    EXPECT_FALSE(GetNextEvent(updateMask, &e));

    SetPort(w);
    Rect r{10, 20, 30, 60};  // local
    // InvalRect works on the current port in local coordinates, which is why SetPort comes first.
    // With the content's corner at (100, 100), 10, 20, 30, 60 becomes 110, 120, 130, 160.
    InvalRect(&r);
    EXPECT_TRUE(region_is(peek(w)->updateRgn, Rect{110, 120, 130, 160}));
    // While updating, drawing reaches only the update region.
    BeginUpdate(w);
    paint(w, kRed);
    EndUpdate(w);
    // The paint call covers the whole port, yet only (15, 25) lies within the invalidated 10..30 x
    // 20..60; (50, 100) keeps its erased white.
    EXPECT_EQ(ui_test::window_pixel(w, Point{15, 25}), kRed);
    EXPECT_EQ(ui_test::window_pixel(w, Point{50, 100}), kWhite);
    SetPort(w);
    InvalRect(&r);
    // Validating the same rectangle takes back the request just made, leaving nothing due.
    ValidRect(&r);
    EXPECT_TRUE(EmptyRgn(peek(w)->updateRgn));

    Point p{int16_t(5), int16_t(7)};
    LocalToGlobal(&p);
    EXPECT_EQ(p, (Point{105, 107}));
    ui_test::move(Point{150, 150});
    // GetMouse answers in the current port's coordinates: 150 - 100 = 50 both ways.
    GetMouse(&p);
    EXPECT_EQ(p, (Point{50, 50}));
}

TEST_F(platform_windows, TrackGoAwayGrowAndClose) {
    WindowPtr w = make(Rect{100, 100, 300, 400});
    drain();
    // The close box covers rows 85..96 and columns 107..118, so a release at (91, 113) still
    // counts as inside.
    ui_test::press(Point{90, 112});
    ui_test::release(Point{91, 113});
    EXPECT_TRUE(TrackGoAway(w, Point{90, 112}));
    ui_test::press(Point{90, 112});
    ui_test::release(Point{90, 200});  // let go outside the box
    EXPECT_FALSE(TrackGoAway(w, Point{90, 112}));

    ui_test::press(Point{295, 395});
    ui_test::move(Point{325, 445});
    ui_test::release(Point{325, 445});
    Rect limits{80, 80, 1000, 1000};
    int32_t size = GrowWindow(w, Point{295, 395}, &limits);
    // The new size is packed with the height in the high word: 200 + 30 = 230 high, 300 + 50 = 350
    // wide. SizeWindow below takes the width first.
    EXPECT_EQ(size, (230 << 16) | 350);
    SizeWindow(w, 350, 230, true);
    EXPECT_EQ((**peek(w)->contRgn).rgnBBox, (Rect{100, 100, 330, 450}));
    drain();

    WindowPtr behind = make(Rect{120, 120, 200, 200});
    // The new window opened in front. Once sent back it lies wholly under w's content, 100..330 x
    // 100..450, so closing w uncovers all of it.
    SendBehind(behind, w);
    drain();
    EXPECT_EQ(FrontWindow(), w);
    DisposeWindow(w);
    // What the closed window covered of the one behind is to be drawn again.
    EXPECT_TRUE(region_is(peek(behind)->updateRgn, Rect{120, 120, 200, 200}));
    EXPECT_EQ(FrontWindow(), behind);
    EXPECT_EQ(window_from_token(1), nullptr);
}

TEST_F(platform_windows, DragGrayRgnLimitsAndZoomRoundTrip) {
    RgnHandle r = NewRgn();
    // SetRectRgn takes left, top, right, bottom, unlike Rect: the region spans rows 30..80 and
    // columns 10..60, and the press at (40, 20) falls in it.
    SetRectRgn(r, 10, 30, 60, 80);
    Rect limit{20, 0, 200, 300};
    ui_test::press(Point{40, 20});
    ui_test::move(Point{90, 70});
    ui_test::release(Point{90, 70});
    // The result is the distance moved, vertical in the high word: 90 - 40 and 70 - 20.
    EXPECT_EQ(DragGrayRgn(r, Point{40, 20}, &limit, &limit, 0, nullptr), (50 << 16) | 50);
    ui_test::press(Point{40, 20});
    ui_test::release(Point{90, 70});
    EXPECT_EQ(DragGrayRgn(r, Point{40, 20}, &limit, &limit, 2, nullptr), 50 << 16);  // vertical only
    ui_test::press(Point{40, 20});
    ui_test::release(Point{400, 70});  // outside the slop rectangle: no move
    // Both halves hold 0x8000, which cannot be mistaken for a drag of zero distance. Row 400 is
    // well beyond the slop's bottom of 200.
    EXPECT_EQ(DragGrayRgn(r, Point{40, 20}, &limit, &limit, 0, nullptr), int32_t(0x80008000u));
    DisposeRgn(r);

    WindowPtr w = make(Rect{100, 100, 200, 200});
    ZoomWindow(w, inZoomOut, true);
    Rect zoomed = (**peek(w)->contRgn).rgnBBox;
    // The top is 20 for the menu bar, 19 for the title bar and 3 of margin; the other sides are 3
    // short of 480, 0 and 640.
    EXPECT_EQ(zoomed, (Rect{42, 3, 477, 637}));  // the desktop less the title bar and a margin
    ZoomWindow(w, inZoomIn, true);
    // Zooming in has to bring back the bounds the window had before it was zoomed out.
    EXPECT_EQ((**peek(w)->contRgn).rgnBBox, (Rect{100, 100, 200, 200}));
}

TEST_F(platform_windows, WindowFromItsResource) {
    test_support::TempDir dir;
    std::string path = dir.file("wind.rsr");
    ASSERT_EQ(CreateResFileAtPath(path), noErr);
    ASSERT_GT(OpenResFileAtPath(path, fsRdWrPerm), 0);
    // The fields are big-endian 16-bit values, so the bytes 1, 4 are 256 + 4 = 260. The title at
    // the end is length-prefixed.
    const uint8_t wind[] = {0, 50, 0, 60, 0, 150, 1, 4,    // bounds: 50, 60, 150, 260
                            0, 8,                          // zoomDocProc
                            1, 0, 1, 0,                    // visible, close box
                            0, 0, 0x12, 0x34,              // refCon
                            3, 'P', 'i', 'c'};
    Handle h = NewHandle(sizeof(wind));
    std::memcpy(*h, wind, sizeof(wind));
    // The handle belongs to the resource file from here on, so it is not disposed of in this test.
    AddResource(h, four_cc("WIND"), 128, nullptr);
    WindowPtr w = GetNewCWindow(128, nullptr, kFirstWindowOfClass);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ((**peek(w)->contRgn).rgnBBox, (Rect{50, 60, 150, 260}));
    EXPECT_EQ(GetWRefCon(w), 0x1234);
    Str255 t;
    GetWTitle(w, t);
    EXPECT_EQ(pstring_to_std(t), "Pic");
    EXPECT_TRUE(peek(w)->visible);
    // With content top 50 and right 260, the zoom box offsets used in FindWindowParts give rows
    // 35..46 and columns 242..253.
    EXPECT_EQ(FindWindow(Point{36, 250}, nullptr), inZoomOut);
    EXPECT_EQ(GetNewCWindow(129, nullptr, kFirstWindowOfClass), nullptr);
    ResetResourceManager();
}

}  // namespace
