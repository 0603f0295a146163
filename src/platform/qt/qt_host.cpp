// The Qt main window, its client area showing the Toolbox screen, and the event backend.
#include "platform/qt/qt_host.h"

#include "platform/events/scrap.h"

#include <QtGui/QInputDevice>
#include <QtCore/QEventLoop>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtGui/QCloseEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPointingDevice>
#include <QtGui/QTabletEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

#include <clocale>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/draw/regions.h"
#include "platform/events/events.h"
#include "platform/events/tablet.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_menu_bar.h"
#include "platform/qt/qt_services.h"
#include "platform/time/ticks.h"

namespace {

// Qt's Control stands for the Toolbox command key and Meta for control. qt_modifiers is the
// inverse and must change with it, or injected events would come back with other modifiers.
uint16_t toolbox_modifiers(Qt::KeyboardModifiers m) {
    uint16_t out = 0;
    if (m & Qt::ControlModifier) out |= cmdKey;
    if (m & Qt::ShiftModifier) out |= shiftKey;
    if (m & Qt::AltModifier) out |= optionKey;
    if (m & Qt::MetaModifier) out |= controlKey;
    return out;
}

Qt::KeyboardModifiers qt_modifiers(uint16_t m) {
    Qt::KeyboardModifiers out;
    if (m & cmdKey) out |= Qt::ControlModifier;
    if (m & shiftKey) out |= Qt::ShiftModifier;
    if (m & optionKey) out |= Qt::AltModifier;
    if (m & controlKey) out |= Qt::MetaModifier;
    return out;
}

// Key codes of the modifier keys, for GetKeys.
void note_modifier_keys(uint16_t m) {
    // Each state is set or cleared on every call. A modifier let go while another window had the
    // keys is therefore put right by the next mouse, wheel or key event.
    events::set_key_state(0x37, m & cmdKey);
    events::set_key_state(0x38, m & shiftKey);
    events::set_key_state(0x3A, m & optionKey);
    events::set_key_state(0x3B, m & controlKey);
}

// Coordinates are floored before the clamp, so 12.7 gives 12, -0.5 gives -1 and 40000 gives 32767.
// Point takes the vertical value first.
Point to_point(const QPointF& p) {
    auto clamp = [](double v) { return int16_t(std::lround(std::fmax(-32768.0, std::fmin(32767.0, std::floor(v))))); };
    return Point{clamp(p.y()), clamp(p.x())};
}

// Declared ahead because the widget calls these two, while their bodies need HostState, which
// holds the widget.
void wake_waiter();
void note_resize(int width, int height);

// The client area. Its local coordinates serve as the Toolbox's global ones, so positions go into
// event records without any offset. Handlers update the shared input state first, then post a
// record, then wake the pump.
class ScreenWidget : public QWidget {
public:
    ScreenWidget() {
        setAcceptDrops(true);
        setMouseTracking(true);
        setTabletTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Qt no longer erases the background before a paint, so paintEvent has to cover the whole
        // widget itself; hence its grey fills.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Borrowed through set_screen, not copied. The buffer must stay valid until another call
    // replaces it, since the repaint timer reads it again and again.
    const uint32_t* pixels = nullptr;
    // row_bytes is the distance between rows in bytes, not in pixels.
    int width_px = 0, height_px = 0, row_bytes = 0;
    host::DropHandler drop_handler;

protected:
    // Tab is a key for the program, not focus movement.
    bool focusNextPrevChild(bool) override { return false; }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!pixels) {
            p.fillRect(rect(), QColor(128, 128, 128));
            return;
        }
        // QImage wraps the buffer without copying it, and Format_RGB32 ignores the top byte of a
        // pixel.
        QImage image(reinterpret_cast<const uchar*>(pixels), width_px, height_px, row_bytes,
                     QImage::Format_RGB32);
        p.drawImage(0, 0, image);
        // Until the screen follows a new size, what lies past it is grey.
        if (width() > width_px) p.fillRect(width_px, 0, width() - width_px, height(), QColor(128, 128, 128));
        // This strip runs the full width, so both fills cover the corner. A 640x480 screen in an
        // 800x600 widget gets 160x600 grey at the right and 800x120 below.
        if (height() > height_px) p.fillRect(0, height_px, width(), height() - height_px, QColor(128, 128, 128));
    }

    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // The new size is only noted here; the screen buffer is still the old one until the owner
        // takes the size with take_pending_resize and calls set_screen.
        if (follows_size) note_resize(e->size().width(), e->size().height());
    }

public:
    bool follows_size = false;

protected:

    void mousePressEvent(QMouseEvent* e) override { mouse(mouseDown, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(mouseUp, e); }
    // Qt sends a double click in place of the second press, so it must count as a press or the
    // program would see two releases for one mouseDown.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(mouseDown, e); }
    // nullEvent marks a move for mouse(): the position and modifiers are updated and no record is
    // posted.
    void mouseMoveEvent(QMouseEvent* e) override { mouse(nullEvent, e); }

    // One event a turned axis; a trackpad's many small turns add up in the program.
    void wheelEvent(QWheelEvent* e) override {
        uint16_t mods = toolbox_modifiers(e->modifiers());
        events::set_modifiers(mods);
        note_modifier_keys(mods);
        Point where = to_point(e->position());
        events::set_mouse(where);
        const QPoint turn = e->angleDelta();
        // Posts one record for one axis. A diagonal turn gives two records, vertical first; a turn
        // of (0, -120) gives a single vertical one. The clamp keeps a large delta from wrapping in
        // the 16-bit cast.
        auto post_turn = [&](bool horizontal, int delta) {
            if (delta == 0) return;
            EventRecord r;
            r.what = osEvt;
            r.message = wheel_message(horizontal, int16_t(std::clamp(delta, -32767, 32767)));
            r.where = where;
            r.modifiers = events::current_modifiers();
            events::post(r);
        };
        post_turn(false, turn.y());
        post_turn(true, turn.x());
        e->accept();
        wake_waiter();
    }

    void keyPressEvent(QKeyEvent* e) override { key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }

    // Stores the pen's state before Qt produces the matching mouse event, so pressure and tilt are
    // already current when the mouseDown is posted.
    void tabletEvent(QTabletEvent* e) override {
        tablet::Sample s;
        s.x = e->position().x();
        s.y = e->position().y();
        s.pressure = e->pressure();
        s.x_tilt = e->xTilt();
        s.y_tilt = e->yTilt();
        s.eraser = e->pointerType() == QPointingDevice::PointerType::Eraser;
        s.in_proximity = true;
        tablet::update(s);
        // Left unaccepted, so Qt goes on to give the press, move and release as mouse events.
        e->ignore();
    }

    void dragEnterEvent(QDragEnterEvent* e) override {
        // A drag without addresses stays unaccepted, and Qt then delivers no drop for it.
        if (e->mimeData() && e->mimeData()->hasUrls()) e->acceptProposedAction();
    }

    // Addresses that are not local files are skipped. With no local path left, or no handler set,
    // the drop has no effect beyond waking the pump.
    void dropEvent(QDropEvent* e) override {
        std::vector<std::string> paths;
        if (e->mimeData())
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        e->acceptProposedAction();
        // The handler runs inside Qt's event delivery, before the pump returns to the program.
        if (!paths.empty() && drop_handler) drop_handler(paths);
        wake_waiter();
    }

private:
    // Shared path of press, release, double click and move. Left and right buttons are treated
    // alike; others update the position and modifiers but post nothing.
    void mouse(uint16_t what, QMouseEvent* e) {
        Point where = to_point(e->position());
        uint16_t mods = toolbox_modifiers(e->modifiers());
        // Must come before the record is filled, because current_modifiers() is read back from
        // this state.
        events::set_modifiers(mods);
        note_modifier_keys(mods);
        events::set_mouse(where);
        // Moves end here without waking the pump, so a waiting program sleeps on while the pointer
        // travels.
        if (what == nullEvent) return;
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        events::set_button(what == mouseDown);
        EventRecord r;
        r.what = what;
        r.where = where;
        r.modifiers = events::current_modifiers();
        events::post(r);
        wake_waiter();
    }

    void key(QKeyEvent* e, bool down) {
        uint16_t mods = toolbox_modifiers(e->modifiers());
        events::set_modifiers(mods);
        note_modifier_keys(mods);
        uint8_t character = 0, code = 0;
        // Keys without a translation, such as a modifier alone, post nothing, but the modifier
        // state above has been updated by then.
        if (!host::translate_key(e->key(), e->text().toStdString(), mods, &character, &code)) return;
        events::set_key_state(code, down);
        EventRecord r;
        r.what = down ? (e->isAutoRepeat() ? autoKey : keyDown) : keyUp;
        if (!down && e->isAutoRepeat()) return;  // a held key's repeats come as auto-keys only
        // The key code goes in the second byte and the character in the lowest: code 0x24 with
        // character 0x0D gives 0x240D.
        r.message = (uint32_t(code) << 8) | character;
        // Nothing here may take in Qt's pending input: the keys typed after this one would be
        // handled inside this handler and queued before it.
        r.where = events::mouse_position();
        r.modifiers = events::current_modifiers();
        events::post(r);
        wake_waiter();
    }
};

class MainWindow : public QMainWindow {
public:
    // When empty, a close request is granted.
    std::function<bool()> close_hook;
    // Stays true once set. It lives in the window, so a stop and a new start begin with false.
    bool quit = false;

protected:
    void closeEvent(QCloseEvent* e) override {
        // The program decides; the window stays until the layer is stopped.
        e->ignore();
        if (!close_hook || close_hook()) quit = true;
        wake_waiter();
    }
};

// Declared here because HostState holds one by value; pump is defined further down, where it can
// reach that state.
class QtBackend : public events::Backend {
public:
    void pump(uint32_t max_ticks) override;
};

// Adapter that lets the event code test a point against a region through an opaque reference; it
// is registered in start().
bool point_in_region(RgnHandleRef region, Point where) {
    return PtInRgn(where, static_cast<RgnHandle>(region));
}

// Qt and its devices stay up until the process ends; they are never torn down at exit.
struct HostState {
    // Null when the process already had an application object before start().
    QApplication* own_app = nullptr;
    MainWindow* window = nullptr;
    bool minimised_for_tests = false;
    int application_state_for_tests = -1;  // -1 Qt's own, 0 inactive, 1 active
    ScreenWidget* screen = nullptr;
    QtBackend backend;
    // Points at a loop on pump's stack, so it may be non-null only while that loop runs.
    QEventLoop* waiting = nullptr;
    // Both pens are made by stylus() at first use and kept for later injected events.
    QPointingDevice* pen = nullptr;
    QPointingDevice* eraser = nullptr;
    bool quit_pending = false;
    std::function<void()> quit_handler;
    bool resizable = false;
    int pending_width = 0, pending_height = 0;  // 0: no new size to take
    std::function<bool(const std::string&)> url_opener;
};

// Created by the first call and not deleted, so the reference stays valid across stop() and a
// later start().
HostState& st() {
    static HostState* s = new HostState;
    return *s;
}

void wake_waiter() {
    // Without a running wait this does nothing, so handlers can call it no matter how they were
    // reached, for example from process_events.
    if (st().waiting) st().waiting->quit();
}

// Keeps the latest size only: several resizes between two takes collapse into one.
void note_resize(int width, int height) {
    st().pending_width = width;
    st().pending_height = height;
    wake_waiter();
}

void run_quit_if_requested() {
    auto& s = st();
    if (!s.quit_pending) return;
    // Cleared before the call. A handler that pumps events does not start itself again, and a
    // request it makes is kept for the next pump.
    s.quit_pending = false;
    if (s.quit_handler) s.quit_handler();
}

// Takes in pending input, runs a requested quit, then waits if nothing is queued. The wait ends at
// the time limit or when a handler calls wake_waiter, and it may return with no event. A quit
// requested during the wait runs at the next pump, since the check comes before the wait.
void QtBackend::pump(uint32_t max_ticks) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    run_quit_if_requested();
    // Zero ticks is a plain poll, and a queued event must be handed out before any sleep.
    if (max_ticks == 0 || events::queue_length() > 0) return;
    if (TicksAreVirtual()) {
        // Nothing arrives while a test holds the clock: the wait passes at once.
        AdvanceTicks(max_ticks);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    st().waiting = &loop;
    // Ticks are sixtieths of a second: 30 become 500 ms, 1 becomes 16 ms. The loop is the timer's
    // context object, so a timer still pending after an early wake is dropped with the loop.
    QTimer::singleShot(int(max_ticks * 1000 / 60), &loop, &QEventLoop::quit);
    loop.exec();
    // Must happen before the loop goes out of scope, or the next wake_waiter would call a
    // destroyed object.
    st().waiting = nullptr;
}

// Qt hands the pen's proximity changes to the application, not to a widget.
class ProximityFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Observes only; the event goes on to its normal handling.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::TabletEnterProximity) tablet::enter_proximity();
        else if (e->type() == QEvent::TabletLeaveProximity) tablet::leave_proximity();
        return QObject::eventFilter(watched, e);
    }
};

// Makes the devices that injected tablet events name as their source. Pen and eraser are separate
// devices, and tabletEvent tells them apart by pointer type.
QPointingDevice* stylus(bool eraser) {
    auto& s = st();
    auto& slot = eraser ? s.eraser : s.pen;
    if (!slot) {
        slot = new QPointingDevice(
            eraser ? QStringLiteral("tablet eraser") : QStringLiteral("tablet pen"), eraser ? 2 : 1,
            QInputDevice::DeviceType::Stylus,
            eraser ? QPointingDevice::PointerType::Eraser : QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
            1, 3);
    }
    return slot;
}

}  // namespace

namespace host {

// Order matters: the application object comes first, then the checks that need it, the window, and
// last the hooks that point into the window. A second call while the window exists returns true
// and ignores its arguments.
bool start(const std::string& title, int width, int height, bool resizable) {
    auto& s = st();
    if (s.window) return true;
    if (!QApplication::instance()) {
        // QApplication keeps references to argc and argv for as long as it lives, so they must be
        // static.
        static int argc = 1;
        static char name[] = "tessaro";
        static char* argv[] = {name, nullptr};
        s.own_app = new QApplication(argc, argv);
    }
    // Qt takes the locale from the environment; numbers are read and written with '.',
    // the program localises its decimal separator itself.
    setlocale(LC_NUMERIC, "C");
    watch_single_instance();
    // The tablet driver opens only with a stylus among the input devices.
    bool stylus = false;
    for (const QInputDevice* d : QInputDevice::devices())
        if (d && d->type() == QInputDevice::DeviceType::Stylus) stylus = true;
    tablet::set_stylus_present(stylus);
    // An application object made elsewhere may be of a kind without widget support; no window can
    // be created then.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    s.window = new MainWindow;
    s.window->setWindowTitle(QString::fromStdString(title));
    s.screen = new ScreenWidget;
    s.resizable = resizable;
    if (resizable) {
        // The minimum is the requested size, capped at 640x480: a 1024x768 request may shrink to
        // 640x480, a 500x400 one no further than itself.
        s.screen->setMinimumSize(std::min(width, 640), std::min(height, 480));
        s.screen->resize(width, height);
        // Set before the window is shown, because Qt delivers a hidden widget's resize on showing.
        // The real client size then becomes a pending size for the window layer.
        s.screen->follows_size = true;
    } else {
        s.screen->setFixedSize(width, height);
    }
    s.window->setCentralWidget(s.screen);
    host::menubar::attach(s.window->menuBar());
    host::services::install(s.screen);
    // Looks the window up at each call instead of capturing it, so a missing window is simply
    // skipped.
    set_raise_handler([] {
        if (auto* w = st().window) {
            w->showNormal();
            w->raise();
            w->activateWindow();
        }
    });
    // The backend lives in HostState and outlasts the window; stop() unregisters it.
    events::set_backend(&s.backend);
    events::set_region_test(point_in_region);
    // The window owns the filter, so deleting the window also takes it off the application.
    QCoreApplication::instance()->installEventFilter(new ProximityFilter(s.window));
    // The screen is drawn into from anywhere: show it as it stands thirty times a second.
    auto* repaint = new QTimer(s.window);
    QObject::connect(repaint, &QTimer::timeout, s.screen, [] {
        if (st().screen && st().screen->isVisible()) st().screen->update();
    });
    repaint->start(33);
    tablet::set_screen_area(Rect{0, 0, int16_t(height), int16_t(width)});
    return true;
}

// Undoes start() so that it can be called again. Whatever refers to the window or its widgets is
// detached before the window is deleted.
void stop() {
    auto& s = st();
    if (!s.window) return;
    host::menubar::attach(nullptr);
    host::services::remove();
    scrap::reset();  // the scrap's handle goes with the window it served
    set_raise_handler(nullptr);
    // A request or handler left over would otherwise run in the first pump after a new start.
    s.quit_pending = false;
    s.quit_handler = nullptr;
    menus::set_popup_handler(nullptr);
    events::set_backend(nullptr);
    // Also deletes the children: the screen widget with its drop handler, the menu bar, the
    // repaint timer and the proximity filter.
    delete s.window;
    s.window = nullptr;
    s.minimised_for_tests = false;
    s.resizable = false;
    s.pending_width = s.pending_height = 0;
    s.url_opener = nullptr;
    s.screen = nullptr;
    // Carries out pending deleteLater calls now, as no event loop may run after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool running() { return st().window != nullptr; }

void show_main_window(const Rect* placed) {
    auto& s = st();
    if (!s.window) return;
    // An empty or inverted rectangle is treated like null and falls through to the default
    // placement.
    if (placed && placed->bottom > placed->top && placed->right > placed->left) {
        // Uses the same geometry that main_window_rect reports, so a saved rectangle restores the
        // same place. Top 50, left 100, bottom 650, right 900 gives 800x600 at (100, 50).
        s.window->setGeometry(placed->left, placed->top, placed->right - placed->left, placed->bottom - placed->top);
        s.window->show();
        s.screen->setFocus();
        return;
    }
    // The main window takes the desktop's work area, as a maximised window does.
    if (s.resizable && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            s.window->setGeometry(screen->availableGeometry());
        s.window->showMaximized();
    } else {
        s.window->show();
    }
    // Keys go to the focus widget, so without this the screen might not receive them.
    s.screen->setFocus();
}

void main_window_rect(Rect* r) {
    *r = Rect{0, 0, 0, 0};
    auto& s = st();
    if (!s.window) return;
    const QRect g = s.window->geometry();
    *r = Rect{int16_t(g.top()), int16_t(g.left()), int16_t(g.top() + g.height()), int16_t(g.left() + g.width())};
}

bool main_window_maximised() { return st().window && st().window->isMaximized(); }

bool main_window_minimised() {
    auto& s = st();
    // The test flag can only add a minimised state; clearing it does not hide a real one.
    return s.window && (s.window->isMinimized() || s.minimised_for_tests);
}

void set_main_window_minimised(bool minimised) { st().minimised_for_tests = minimised; }

bool application_active() {
    const int forced = st().application_state_for_tests;
    if (forced >= 0) return forced == 1;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void set_application_active_for_tests(bool active) { st().application_state_for_tests = active ? 1 : 0; }
void clear_application_state_for_tests() { st().application_state_for_tests = -1; }

// Gives the widget a new picture without changing the widget's size. Before start() the call is
// dropped, not remembered; null pixels paint the area grey.
void set_screen(const uint32_t* pixels, int width, int height, int row_bytes) {
    auto* w = st().screen;
    if (!w) return;
    w->pixels = pixels;
    w->width_px = width;
    w->height_px = height;
    w->row_bytes = row_bytes;
    w->update();
}

void screen_changed(const Rect& r) {
    // Converts edges to a position and size: top 10, left 20, bottom 30, right 60 repaints 40x20
    // at (20, 10). Painting follows later, from the event loop.
    if (auto* w = st().screen) w->update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

bool take_pending_resize(int* width, int* height) {
    auto& s = st();
    // On false the outputs are left untouched, so callers must not read them.
    if (s.pending_width <= 0 || s.pending_height <= 0) return false;
    *width = s.pending_width;
    *height = s.pending_height;
    s.pending_width = s.pending_height = 0;
    return true;
}

void resize_client(int width, int height) {
    auto* w = st().screen;
    if (!w) return;
    // Lifts the limits set by start(); a fixed-size widget would otherwise ignore the resize.
    w->setMinimumSize(1, 1);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->follows_size = true;
    w->resize(width, height);
    note_resize(width, height);  // a hidden widget hears of its size only when shown
}

void set_help_menu(const std::string& title, const std::vector<HelpItem>& items,
                   std::function<void(int id)> chosen) {
    host::menubar::set_help(title, items, std::move(chosen));
}

bool choose_help_item(int id) { return host::menubar::choose_help(id); }

bool can_open_urls() {
    // A test's opener counts as an opener, so help can be tried on a machine without xdg-open.
    if (st().url_opener) return true;
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

bool open_url(const std::string& url) {
    if (st().url_opener) return st().url_opener(url);
    if (!can_open_urls()) return false;
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void set_url_opener(std::function<bool(const std::string& url)> opener) {
    st().url_opener = std::move(opener);
}

// The widget's own size, which can differ from the size given to set_screen until the screen
// follows a resize.
int client_width() { return st().screen ? st().screen->width() : 0; }
int client_height() { return st().screen ? st().screen->height() : 0; }

void process_events() {
    // Does nothing before an application object exists. Otherwise it matches the opening steps of
    // pump, including the quit handler.
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    run_quit_if_requested();
}

void request_quit() {
    st().quit_pending = true;
    // Cuts a running wait short; the handler itself runs at the following pump.
    wake_waiter();
}

bool menu_command(uint16_t command) {
    if (command == 0xFFFF) {
        request_quit();
        return true;
    }
    if (command == 0) {
        // With an empty menu bar there is no About item to deliver, and the result is false.
        auto ids = menus::bar_menu_ids();
        return !ids.empty() && menus::deliver_choice(ids.front(), 1);
    }
    return false;
}

// Kept in HostState, so it may be set before start(); stop() clears it. The drop handler and close
// hook below live in the window's objects and are ignored when there is no window.
void set_quit_handler(std::function<void()> handler) { st().quit_handler = std::move(handler); }

void set_drop_handler(DropHandler handler) {
    if (st().screen) st().screen->drop_handler = std::move(handler);
}

void set_close_hook(std::function<bool()> hook) {
    if (st().window) st().window->close_hook = std::move(hook);
}

bool quit_requested() { return st().window && st().window->quit; }

void inject_mouse(int kind, Point global, uint16_t modifiers) {
    auto* w = st().screen;
    if (!w) return;
    QPointF local(global.h, global.v);
    QEvent::Type type = kind == 1 ? QEvent::MouseButtonPress
                        : kind == 2 ? QEvent::MouseButtonRelease
                                    : QEvent::MouseMove;
    Qt::MouseButton button = kind == 0 ? Qt::NoButton : Qt::LeftButton;
    // Qt expects the buttons held after the event: left for a press, none for a release. A move
    // reports left while Button() says it is down, which makes it a drag.
    Qt::MouseButtons buttons = kind == 1 ? Qt::LeftButton : Qt::NoButton;
    if (kind == 0 && Button()) buttons = Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, qt_modifiers(modifiers));
    // sendEvent delivers at once, so the record is already queued when this returns.
    QCoreApplication::sendEvent(w, &e);
}

void inject_key(int qt_key, const std::string& text, uint16_t modifiers, bool autorepeat,
                bool release) {
    auto* w = st().screen;
    if (!w) return;
    QKeyEvent e(release ? QEvent::KeyRelease : QEvent::KeyPress, qt_key, qt_modifiers(modifiers),
                QString::fromStdString(text), autorepeat);
    QCoreApplication::sendEvent(w, &e);
}

void post_key(int qt_key, const std::string& text, uint16_t modifiers, bool release) {
    // postEvent takes ownership of the event, so it has to be allocated; the sent events elsewhere
    // can live on the stack.
    if (auto* w = st().screen)
        QCoreApplication::postEvent(w, new QKeyEvent(release ? QEvent::KeyRelease : QEvent::KeyPress, qt_key,
                                                     qt_modifiers(modifiers), QString::fromStdString(text)));
}

// The main window's focus widget: where its keys go whenever it is the active window.
bool screen_has_keyboard_focus() { return st().screen && st().window->focusWidget() == st().screen; }

void take_keyboard_focus_away() {
    if (st().screen) st().screen->clearFocus();
}

void inject_wheel(Point global, int vertical, int horizontal, uint16_t modifiers) {
    auto* w = st().screen;
    if (!w) return;
    QPointF local(global.h, global.v);
    // The angle delta is (x, y), so the horizontal turn comes first. A vertical 120 reaches
    // wheelEvent as one vertical record.
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(horizontal, vertical), Qt::NoButton,
                  qt_modifiers(modifiers), Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

bool inject_menu_choice(int16_t menuID, int16_t item) { return host::menubar::choose(menuID, item); }

void inject_drop(const std::vector<std::string>& paths, Point global) {
    auto* w = st().screen;
    if (!w) return;
    // May live on the stack, since both events are delivered before this function returns.
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data.setUrls(urls);
    QPointF local(global.h, global.v);
    QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QDropEvent drop(local, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
}

void inject_tablet(const TabletInput& input) {
    auto* w = st().screen;
    if (!w) return;
    QEvent::Type type = input.kind == 1 ? QEvent::TabletPress
                        : input.kind == 2 ? QEvent::TabletRelease
                                          : QEvent::TabletMove;
    QPointF local(input.x, input.y);
    Qt::MouseButton button = input.kind == 0 ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons buttons = input.kind == 2 ? Qt::NoButton : Qt::LeftButton;
    // A move with no button down is a hovering pen.
    if (input.kind == 0 && !Button()) buttons = Qt::NoButton;
    QTabletEvent e(type, stylus(input.eraser), local, w->mapToGlobal(local), input.pressure,
                   float(input.x_tilt), float(input.y_tilt), 0.0f, 0.0, 0.0f, Qt::NoModifier, button,
                   buttons);
    // Starts unaccepted, so the event counts as taken only if a receiver accepts it. ScreenWidget
    // ignores it, which leads to the mouse event below.
    e.setAccepted(false);
    QCoreApplication::sendEvent(w, &e);
    // A tablet event nobody took comes again as a mouse event, as the windowing system does.
    if (!e.isAccepted()) inject_mouse(input.kind, to_point(local), 0);
}

void inject_tablet_proximity(bool near, bool eraser) {
    if (!st().screen) return;
    QTabletEvent e(near ? QEvent::TabletEnterProximity : QEvent::TabletLeaveProximity, stylus(eraser),
                   QPointF(), QPointF(), 0.0, 0.0f, 0.0f, 0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::NoButton,
                   Qt::NoButton);
    // Sent to the application object because ProximityFilter is installed there, not on the
    // widget.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &e);
}

}  // namespace host
