// Native services for the layer: file and colour dialogs, the clipboard, the cursor shape,
// the program going to the background and coming back.
#include "platform/qt/qt_services.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QBitmap>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "platform/core/bytes.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/devices.h"
#include "platform/events/scrap.h"

namespace {

// Parent of the dialogs and the widget that wears the cursor. The pointer turns null by itself if
// the widget is destroyed; dialogs then open without a parent and cursor changes are dropped.
QPointer<QWidget> g_screen;
// Kept so that remove() can undo exactly the two connections install() makes.
QMetaObject::Connection g_clipboard, g_state;
std::string g_clipboard_seen;  // the clipboard's text as we last set or took it

bool g_setting = false;  // our own change of the clipboard is under way
// A private format that carries the DIB's own bytes; clipboard_dib() looks for it before it tries
// an image.
const QString kDibFormat = QStringLiteral("application/x-tessaro-dib");

std::string clipboard_text() {
    return QGuiApplication::clipboard()->text().toLatin1().toStdString();
}

// The text is remembered before it is set, and g_setting covers a dataChanged signal sent from
// inside setText(). If the signal comes later, the handler in install() still finds the same text
// in g_clipboard_seen and ignores it.
void set_clipboard_text(const std::string& text) {
    g_clipboard_seen = text;
    g_setting = true;
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text.data(), int(text.size())));
    g_setting = false;
}

// A 24-bit bottom-up DIB of an image: rows of ((width + 1) * 3) rounded down to a multiple of
// 4 bytes, 2800 pixels per metre.
std::vector<uint8_t> dib_of(const QImage& source) {
    // RGB32 makes each pixel one 32-bit word, 0xFFRRGGBB, which the shifts below rely on.
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // This equals width * 3 rounded up to a multiple of 4: a width of 5 gives 18, cut to 16, for
    // 15 bytes of pixels; a width of 4 gives 15, cut to 12, with no padding.
    const uint32_t row_bytes = uint32_t((w + 1) * 3) & ~3u;
    // The zero fill matters: the compression field at offset 16, the last header fields and the
    // padding of each row are not written again.
    std::vector<uint8_t> dib(40 + size_t(row_bytes) * size_t(h), 0);
    uint8_t* d = dib.data();
    le::put32(d, 40);
    le::put32(d + 4, uint32_t(w));
    le::put32(d + 8, uint32_t(h));
    le::put16(d + 12, 1);
    le::put16(d + 14, 24);
    le::put32(d + 20, row_bytes * uint32_t(h));
    le::put32(d + 24, 2800);
    le::put32(d + 28, 2800);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        // Image row 0 is the top one and goes last: with h = 3 it lands in DIB row 2.
        uint8_t* row = d + 40 + size_t(h - 1 - y) * row_bytes;
        for (int x = 0; x < w; ++x) {
            // A DIB stores blue, green, red; blue is the low byte of the word.
            row[x * 3] = uint8_t(src[x]);
            row[x * 3 + 1] = uint8_t(src[x] >> 8);
            row[x * 3 + 2] = uint8_t(src[x] >> 16);
        }
    }
    return dib;
}

// The image of an uncompressed 24- or 32-bit DIB; null when its header or size is wrong.
QImage image_of(const std::vector<uint8_t>& dib) {
    if (dib.size() < 40) return QImage();
    const uint8_t* d = dib.data();
    const uint32_t header = le::get32(d);
    // The height is signed: a negative one means that the rows run from the top down.
    const int32_t w = int32_t(le::get32(d + 4)), raw_h = int32_t(le::get32(d + 8));
    const uint16_t bits = le::get16(d + 14);
    // The header may be longer than 40 bytes, since the pixels are looked for right after its
    // stated length, but it must fit in the data. Compression must be 0.
    if (header < 40 || header > dib.size() || le::get32(d + 16) != 0 || (bits != 24 && bits != 32)) return QImage();
    const int32_t h = raw_h < 0 ? -raw_h : raw_h;
    if (w < 1 || h < 1 || w > 32767 || h > 32767) return QImage();
    // Bits rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16
    // bytes, the same row length that dib_of() writes.
    const uint64_t row_bytes = (uint64_t(w) * bits + 31) / 32 * 4;
    // Reckoned in 64 bits: the largest size let through, 32767 by 32767 at 32 bits, needs
    // 4294705156 bytes, more than a signed 32-bit number holds. Data beyond the last row is
    // accepted.
    if (header + row_bytes * uint64_t(h) > dib.size()) return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    // Qt gives a null image when it can't allocate the pixels, and scanLine() must not be used on
    // it.
    if (image.isNull()) return image;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = d + header + row_bytes * uint64_t(raw_h < 0 ? y : h - 1 - y);
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            // Steps 3 or 4 bytes; the fourth byte of a 32-bit pixel is ignored, and the result is
            // always opaque.
            const uint8_t* px = row + x * (bits / 8);
            out[x] = 0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
        }
    }
    return image;
}

// Prefers the private format, whose bytes are handed over unchanged and unchecked, and otherwise
// converts whatever image the clipboard offers. On false, *dib is left as it was.
bool clipboard_dib(std::vector<uint8_t>* dib) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    if (data->hasFormat(kDibFormat)) {
        QByteArray bytes = data->data(kDibFormat);
        dib->assign(bytes.begin(), bytes.end());
        return true;
    }
    if (!data->hasImage()) return false;
    QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) return false;
    *dib = dib_of(image);
    return true;
}

// The image with the DIB itself beside it, so that what we put reads back byte for byte.
void set_clipboard_dib(const std::vector<uint8_t>& dib) {
    // Doubles as the check of the DIB: if it can't be read as an image, the clipboard keeps its
    // present contents.
    QImage image = image_of(dib);
    if (image.isNull()) return;
    // The clipboard takes ownership in setMimeData(), so it is not deleted here.
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData(kDibFormat, QByteArray(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size())));
    g_setting = true;
    QGuiApplication::clipboard()->setMimeData(data);
    g_setting = false;
}

// Builds a 16 by 16 cursor from the one-bit image and mask, or from the colour pixels when there
// are any. Without colour, a set mask bit shows black or white and a clear one is transparent,
// whatever the image bit. With colour, a bit set in either shows the pixel's own colour.
QCursor make_cursor(const cursors::Shown& shown) {
    if (!shown.visible) return QCursor(Qt::BlankCursor);
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) {
            // The highest bit is the leftmost pixel: column 0 tests 0x8000, column 15 tests
            // 0x0001.
            uint16_t bit = uint16_t(0x8000 >> col);
            bool ink = shown.bw.data[row] & bit, opaque = shown.bw.mask[row] & bit;
            uint32_t rgb = shown.colour ? shown.pixels[row * 16 + col] : (ink ? 0x000000u : 0xFFFFFFu);
            image.setPixel(col, row, opaque || (shown.colour && ink) ? (0xFF000000u | rgb) : 0u);
        }
    }
    return QCursor(QPixmap::fromImage(image), shown.bw.hotSpot.h, shown.bw.hotSpot.v);
}

// The open dialogs' filter: the files of the requested kinds by every extension that names
// them, and every file, for a picture whose name has none (its contents tell its kind).
QString open_filter(const stdfile::FileRequest& request) {
    // Extensions "bmp" and "pct" become "Documents (*.bmp *.pct);;All files (*)". With no
    // extensions the filter stays empty, so nothing is held back.
    QString patterns;
    for (const auto& ext : request.extensions) patterns += QStringLiteral("*.") + QString::fromStdString(ext) + ' ';
    if (patterns.isEmpty()) return QString();
    return QStringLiteral("Documents (") + patterns.trimmed() + QStringLiteral(");;All files (*)");
}

// A folder request is tested first, then a save, and anything else is an open. False means that
// the user cancelled, and *path is then untouched.
bool choose_file(const stdfile::FileRequest& request, std::string* path) {
    QString prompt = QString::fromLatin1(request.prompt.data(), int(request.prompt.size()));
    const QString start = QString::fromStdString(request.start_folder);
    QString chosen;
    if (request.folder) {
        chosen = QFileDialog::getExistingDirectory(g_screen, prompt, start);
    } else if (request.save) {
        QString name = QString::fromLatin1(request.default_name.c_str());
        chosen = QFileDialog::getSaveFileName(g_screen, prompt, start.isEmpty() ? name : start + '/' + name);
    } else {
        const QString filter = open_filter(request);
        if (request.offer_new_file) {
            // Qt's own dialog, so that it can carry the button that asks for a new file.
            QFileDialog dialog(g_screen, prompt, start, filter);
            // The button is added to the dialog's own layout, which a native dialog would not
            // show.
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            dialog.setFileMode(QFileDialog::ExistingFile);
            bool asked = false;
            auto* button = new QPushButton(QStringLiteral("New..."), &dialog);
            // Capturing by reference is fine here: the button can only be clicked during exec(),
            // while these locals are alive.
            QObject::connect(button, &QPushButton::clicked, &dialog, [&] {
                asked = true;
                dialog.reject();
            });
            if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(button, grid->rowCount(), 0);
            const bool accepted = dialog.exec() == QDialog::Accepted;
            // Tested before the result, because the button closes the dialog through reject() and
            // would otherwise look like a cancel.
            if (asked) {
                *path = stdfile::new_file_answer;
                return true;
            }
            if (accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().front();
        } else {
            chosen = QFileDialog::getOpenFileName(g_screen, prompt, start, filter);
        }
    }
    if (chosen.isEmpty()) return false;
    *path = chosen.toStdString();
    return true;
}

// Qt's own file dialog with the program's preview, text lines, check box and button beside it.
class hooked_dialog : public QFileDialog, public stdfile::open_dialog {
public:
    // Order matters here: the widgets and the pixel map are made before hook.init(), which may
    // already set texts, checks or the preview through this object.
    hooked_dialog(QWidget* parent, const QString& prompt, const QString& filter, stdfile::open_dialog_hook& hook)
        : QFileDialog(parent, prompt, QString(), filter), hook(hook), pixels(122 * 122, 0xFFFFFF) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setFileMode(QFileDialog::ExistingFile);
        auto* side = new QWidget(this);
        auto* column = new QVBoxLayout(side);
        preview = new QLabel(side);
        preview->setFixedSize(122, 122);
        column->addWidget(preview);
        for (int16_t item : {1097, 1098, 1099, 1100}) {
            auto* line = new QLabel(side);
            // Items 1097 to 1100 take slots 0 to 3, so 1099 is lines[2]; set_item_text() uses the
            // same sum.
            lines[item - 1097] = line;
            column->addWidget(line);
        }
        numbered = new QCheckBox(QStringLiteral("Open numbered Files"), side);
        browse = new QPushButton(QStringLiteral("Browse"), side);
        column->addWidget(numbered);
        column->addWidget(browse);
        column->addStretch();
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(side, 0, grid->columnCount(), grid->rowCount(), 1);
        // Uses clicked, which only the user's action sends: a setChecked() made by the hook does
        // not come back as a hit.
        QObject::connect(numbered, &QCheckBox::clicked, this, [this] { hit(1041); });
        QObject::connect(browse, &QPushButton::clicked, this, [this] { hit(1025); });
        QObject::connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
            // A selected folder counts as no selection, so the hook sees an empty path.
            current = QFileInfo(path).isFile() ? path.toStdString() : std::string();
            this->hook.selection_changed(*this);
            redraw();
        });
        // The map draws straight into the vector's storage, so pixels must never be resized while
        // the map exists.
        map = NewPixMap();
        if (map) {
            (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
            (*map)->rowBytes = int16_t(uint16_t(122 * 4) | kPixMapFlag);
            (*map)->bounds = Rect{0, 0, 122, 122};
        }
        this->hook.init(*this);
        stale = true;
        redraw();
    }
    // The map goes first; the pixels it points to are freed only after this body, with the other
    // members.
    ~hooked_dialog() override {
        if (map) DisposePixMap(map);
    }
    std::string selected_path() const override { return current; }
    void set_item_text(int16_t item, const std::string& text) override {
        if (item >= 1097 && item <= 1100) lines[item - 1097]->setText(QString::fromLatin1(text.data(), int(text.size())));
    }
    void set_item_check(int16_t item, bool on) override {
        if (item == 1041) numbered->setChecked(on);
    }
    void enable_item(int16_t item, bool on) override {
        if (item == 1041) numbered->setEnabled(on);
        if (item == 1025) browse->setEnabled(on);
    }
    // Only marks the preview. It is drawn at the next redraw(), which follows each selection
    // change, item hit and accept().
    void invalidate_preview() override { stale = true; }
    void end(bool ok) override {
        if (ok) {
            chosen_ok = true;
            // Calls Qt's version directly: our own accept() would ask the hook to confirm a second
            // time.
            QFileDialog::accept();
        } else {
            QFileDialog::reject();
        }
    }
    void accept() override {
        // A name typed into the field counts as selected; a folder typed (or chosen) is gone
        // into, as Qt's own Open does.
        const QStringList typed = selectedFiles();
        if (!typed.isEmpty() && QFileInfo(typed.front()).isDir()) {
            QFileDialog::accept();
            return;
        }
        // The hook hears of a typed name only when it differs from the current selection, which it
        // already knows.
        if (!typed.isEmpty() && QFileInfo(typed.front()).isFile() && typed.front().toStdString() != current) {
            current = typed.front().toStdString();
            hook.selection_changed(*this);
        }
        // If the hook declines, the dialog stays open with its selection.
        if (!current.empty() && hook.confirm(*this)) end(true);
        redraw();
    }
    bool chosen_ok = false;
    std::string current;

private:
    void hit(int16_t item) {
        hook.item_hit(*this, item);
        redraw();
    }
    // Draws only when something marked the preview stale. The mark is cleared before the hook
    // draws, so that an invalidation made during drawing survives until the next call.
    void redraw() {
        if (!stale || !map) return;
        stale = false;
        hook.draw_preview(*this, map, Rect{0, 0, 122, 122});
        // This image only borrows the pixels; copy() gives the label its own, which later drawing
        // can't change.
        QImage image(reinterpret_cast<const uchar*>(pixels.data()), 122, 122, 122 * 4, QImage::Format_RGB32);
        preview->setPixmap(QPixmap::fromImage(image.copy()));
    }
    // A reference, so the hook must outlive the dialog.
    stdfile::open_dialog_hook& hook;
    std::vector<uint32_t> pixels;
    PixMapHandle map = nullptr;
    QLabel* preview = nullptr;
    QLabel* lines[4] = {};
    QCheckBox* numbered = nullptr;
    QPushButton* browse = nullptr;
    bool stale = true;
};

bool choose_file_hooked(const stdfile::FileRequest& request, stdfile::open_dialog_hook& hook, std::string* path) {
    const QString filter = open_filter(request);
    hooked_dialog dialog(g_screen, QString::fromLatin1(request.prompt.data(), int(request.prompt.size())), filter, hook);
    if (!request.start_folder.empty()) dialog.setDirectory(QString::fromStdString(request.start_folder));
    dialog.exec();
    // The outcome is read from chosen_ok, which end(true) sets, not from the result of exec().
    if (!dialog.chosen_ok || dialog.current.empty()) return false;
    *path = dialog.current;
    return true;
}

}  // namespace

namespace host::services {

// Runs the Open step without showing the dialog: it types a name and calls accept() as the button
// would. If the name is a folder, the dialog goes into it, *folder tells where it ended up and the
// result is false.
bool press_open_with_name(const std::string& start, const std::string& typed, stdfile::open_dialog_hook& hook,
                          std::string* folder, std::string* chosen) {
    hooked_dialog dialog(g_screen, QString(), QString(), hook);
    dialog.setDirectory(QString::fromStdString(start));
    // The object name that Qt's own, non-native dialog gives its name field.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    name->setText(QString::fromStdString(typed));
    dialog.accept();
    *folder = dialog.directory().absolutePath().toStdString();
    if (!dialog.chosen_ok) return false;
    *chosen = dialog.current;
    return true;
}

}  // namespace host::services

namespace {

// Qt's colours are used with 8 bits a channel: the high byte goes in, and the way back multiplies
// by 0x101, so 0x1234 returns as 0x1212 and 0xFF becomes the full 0xFFFF. A cancelled dialog gives
// an invalid colour and leaves *out alone.
bool choose_colour(const std::string& prompt, RGBColor in, RGBColor* out) {
    QColor start = QColor::fromRgb(in.red >> 8, in.green >> 8, in.blue >> 8);
    QColor c = QColorDialog::getColor(start, g_screen, QString::fromStdString(prompt));
    if (!c.isValid()) return false;
    *out = RGBColor{uint16_t(c.red() * 0x101), uint16_t(c.green() * 0x101), uint16_t(c.blue() * 0x101)};
    return true;
}

}  // namespace

namespace host::services {

// Connects the layer's hooks to the functions above; remove() takes them out again. Both signal
// connections use the screen as context, so they also end when it is destroyed.
void install(QWidget* screen) {
    g_screen = screen;
    stdfile::set_file_chooser(choose_file);
    stdfile::set_hooked_file_chooser(choose_file_hooked);
    stdfile::set_colour_chooser(choose_colour);
    scrap::set_system_clipboard(
        scrap::SystemClipboard{clipboard_text, set_clipboard_text, clipboard_dib, set_clipboard_dib});
    g_clipboard = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, screen, [] {
        // Our own copies come back here too: only a change from elsewhere is taken in.
        if (g_setting) return;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        std::string now = clipboard_text();
        // Unchanged text is ignored unless there is an image too, since images are not compared
        // with anything.
        if (now == g_clipboard_seen && !(data && data->hasImage())) return;
        g_clipboard_seen = now;
        scrap::system_clipboard_changed();
    });
    g_state = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, screen,
                               [](Qt::ApplicationState state) {
                                   // Other application states, such as hidden, do nothing.
                                   if (state == Qt::ApplicationActive)
                                       scrap::resume();
                                   else if (state == Qt::ApplicationInactive)
                                       scrap::suspend();
                               });
    cursors::set_observer([](const cursors::Shown& shown) {
        // The observer is not tied to the widget's lifetime, hence the test.
        if (g_screen) g_screen->setCursor(make_cursor(shown));
    });
}

// Expects rows from the top, without padding. It leaves g_setting alone, so the dataChanged
// handler treats the picture as one from elsewhere.
void set_clipboard_image(int width, int height, const std::vector<uint32_t>& pixels) {
    if (width < 1 || height < 1 || pixels.size() < size_t(width) * size_t(height)) return;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, 0xFF000000u | pixels[size_t(y) * size_t(width) + size_t(x)]);
    QGuiApplication::clipboard()->setImage(image);
}

bool clipboard_image(int* width, int* height, std::vector<uint32_t>* pixels) {
    // Converting a null image gives a null image, so one test afterwards covers an empty
    // clipboard.
    QImage image = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    *width = image.width();
    *height = image.height();
    pixels->assign(size_t(*width) * size_t(*height), 0);
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) (*pixels)[size_t(y) * size_t(*width) + size_t(x)] = image.pixel(x, y) & 0xFFFFFF;
    return true;
}

// Undoes install(), so that no callback reaches the screen afterwards.
void remove() {
    QObject::disconnect(g_clipboard);
    QObject::disconnect(g_state);
    cursors::set_observer(nullptr);
    scrap::set_system_clipboard(scrap::SystemClipboard{});
    stdfile::set_file_chooser(nullptr);
    stdfile::set_hooked_file_chooser(nullptr);
    stdfile::set_colour_chooser(nullptr);
    g_screen = nullptr;
}

}  // namespace host::services
