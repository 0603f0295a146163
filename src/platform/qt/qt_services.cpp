// Native services for the layer: file and colour dialogs, the clipboard, the cursor shape,
// the program going to the background and coming back.
#include "platform/qt/qt_services.h"

#include <QtCore/QPointer>
#include <QtGui/QBitmap>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>

#include "platform/cursors/cursors.h"
#include "platform/dialogs/standard_file.h"
#include "platform/events/scrap.h"

namespace {

QPointer<QWidget> g_screen;
QMetaObject::Connection g_clipboard, g_state;
std::string g_clipboard_seen;  // the clipboard's text as we last set or took it

std::string clipboard_text() {
    return QGuiApplication::clipboard()->text().toLatin1().toStdString();
}

void set_clipboard_text(const std::string& text) {
    g_clipboard_seen = text;
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text.data(), int(text.size())));
}

QCursor make_cursor(const cursors::Shown& shown) {
    if (!shown.visible) return QCursor(Qt::BlankCursor);
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) {
            uint16_t bit = uint16_t(0x8000 >> col);
            bool ink = shown.bw.data[row] & bit, opaque = shown.bw.mask[row] & bit;
            uint32_t rgb = shown.colour ? shown.pixels[row * 16 + col] : (ink ? 0x000000u : 0xFFFFFFu);
            image.setPixel(col, row, opaque || (shown.colour && ink) ? (0xFF000000u | rgb) : 0u);
        }
    }
    return QCursor(QPixmap::fromImage(image), shown.bw.hotSpot.h, shown.bw.hotSpot.v);
}

bool choose_file(const stdfile::FileRequest& request, std::string* path) {
    QString prompt = QString::fromLatin1(request.prompt.data(), int(request.prompt.size()));
    QString chosen;
    if (request.save) {
        chosen = QFileDialog::getSaveFileName(g_screen, prompt,
                                              QString::fromLatin1(request.default_name.c_str()));
    } else {
        QString filter;
        for (const auto& ext : request.extensions) filter += QStringLiteral("*.") + QString::fromStdString(ext) + ' ';
        filter = filter.isEmpty() ? QString() : QStringLiteral("Documents (") + filter.trimmed() + ')';
        chosen = QFileDialog::getOpenFileName(g_screen, prompt, QString(), filter);
    }
    if (chosen.isEmpty()) return false;
    *path = chosen.toStdString();
    return true;
}

bool choose_colour(const std::string& prompt, RGBColor in, RGBColor* out) {
    QColor start = QColor::fromRgb(in.red >> 8, in.green >> 8, in.blue >> 8);
    QColor c = QColorDialog::getColor(start, g_screen, QString::fromStdString(prompt));
    if (!c.isValid()) return false;
    *out = RGBColor{uint16_t(c.red() * 0x101), uint16_t(c.green() * 0x101), uint16_t(c.blue() * 0x101)};
    return true;
}

}  // namespace

namespace host::services {

void install(QWidget* screen) {
    g_screen = screen;
    stdfile::set_file_chooser(choose_file);
    stdfile::set_colour_chooser(choose_colour);
    scrap::set_system_clipboard(scrap::SystemClipboard{clipboard_text, set_clipboard_text});
    g_clipboard = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, screen, [] {
        // Our own copies come back here too: only a change from elsewhere is taken in.
        std::string now = clipboard_text();
        if (now == g_clipboard_seen) return;
        g_clipboard_seen = now;
        scrap::system_clipboard_changed();
    });
    g_state = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, screen,
                               [](Qt::ApplicationState state) {
                                   if (state == Qt::ApplicationActive)
                                       scrap::resume();
                                   else if (state == Qt::ApplicationInactive)
                                       scrap::suspend();
                               });
    cursors::set_observer([](const cursors::Shown& shown) {
        if (g_screen) g_screen->setCursor(make_cursor(shown));
    });
}

void remove() {
    QObject::disconnect(g_clipboard);
    QObject::disconnect(g_state);
    cursors::set_observer(nullptr);
    scrap::set_system_clipboard(scrap::SystemClipboard{});
    stdfile::set_file_chooser(nullptr);
    stdfile::set_colour_chooser(nullptr);
    g_screen = nullptr;
}

}  // namespace host::services
