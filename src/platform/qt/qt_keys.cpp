// Qt keys to the character and key code of a key event.
#include <QtCore/qnamespace.h>

#include <cctype>
#include <cstring>

#include "platform/events/events.h"
#include "platform/qt/qt_host.h"

namespace {

struct PrintableKey {
    char character;
    uint8_t code;
};

// Key codes of the printable keys of the US layout, by their unshifted character.
constexpr PrintableKey kPrintable[] = {
    {'a', 0x00}, {'s', 0x01}, {'d', 0x02}, {'f', 0x03}, {'h', 0x04}, {'g', 0x05}, {'z', 0x06},
    {'x', 0x07}, {'c', 0x08}, {'v', 0x09}, {'b', 0x0B}, {'q', 0x0C}, {'w', 0x0D}, {'e', 0x0E},
    {'r', 0x0F}, {'y', 0x10}, {'t', 0x11}, {'1', 0x12}, {'2', 0x13}, {'3', 0x14}, {'4', 0x15},
    {'6', 0x16}, {'5', 0x17}, {'=', 0x18}, {'9', 0x19}, {'7', 0x1A}, {'-', 0x1B}, {'8', 0x1C},
    {'0', 0x1D}, {']', 0x1E}, {'o', 0x1F}, {'u', 0x20}, {'[', 0x21}, {'i', 0x22}, {'p', 0x23},
    {'l', 0x25}, {'j', 0x26}, {'\'', 0x27}, {'k', 0x28}, {';', 0x29}, {'\\', 0x2A}, {',', 0x2B},
    {'/', 0x2C}, {'n', 0x2D}, {'m', 0x2E}, {'.', 0x2F}, {' ', 0x31}, {'`', 0x32},
};

// Shifted characters and the key that gives them.
constexpr char kShifted[] = "!1@2#3$4%5^6&7*8(9)0_-+={[}]|\\:;\"'<,>.?/~`";

uint8_t code_of_printable(char c) {
    char base = char(std::tolower(uint8_t(c)));
    for (size_t i = 0; kShifted[i]; i += 2)
        if (kShifted[i] == c) base = kShifted[i + 1];
    for (const auto& k : kPrintable)
        if (k.character == base) return k.code;
    return 0xFF;
}

struct SpecialKey {
    int qt;
    uint8_t character;
    uint8_t code;
};

constexpr SpecialKey kSpecial[] = {
    {Qt::Key_Return, 13, 0x24},   {Qt::Key_Enter, 3, 0x4C},     {Qt::Key_Tab, 9, 0x30},
    {Qt::Key_Backtab, 9, 0x30},   {Qt::Key_Escape, 27, 0x35},   {Qt::Key_Backspace, 8, 0x33},
    {Qt::Key_Delete, 127, 0x75},  {Qt::Key_Home, 1, 0x73},      {Qt::Key_End, 4, 0x77},
    {Qt::Key_PageUp, 11, 0x74},   {Qt::Key_PageDown, 12, 0x79}, {Qt::Key_Left, 28, 0x7B},
    {Qt::Key_Right, 29, 0x7C},    {Qt::Key_Up, 30, 0x7E},       {Qt::Key_Down, 31, 0x7D},
    {Qt::Key_Help, 5, 0x72},      {Qt::Key_F1, 16, 0x7A},       {Qt::Key_F2, 16, 0x78},
    {Qt::Key_F3, 16, 0x63},       {Qt::Key_F4, 16, 0x76},       {Qt::Key_F5, 16, 0x60},
    {Qt::Key_F6, 16, 0x61},       {Qt::Key_F7, 16, 0x62},       {Qt::Key_F8, 16, 0x64},
    {Qt::Key_F9, 16, 0x65},       {Qt::Key_F10, 16, 0x6D},      {Qt::Key_F11, 16, 0x67},
    {Qt::Key_F12, 16, 0x6F},      {Qt::Key_Clear, 27, 0x47},
};

}  // namespace

namespace host {

bool translate_key(int qt_key, const std::string& text, uint16_t modifiers, uint8_t* character,
                   uint8_t* key_code) {
    for (const auto& k : kSpecial) {
        if (k.qt == qt_key) {
            *character = k.character;
            *key_code = k.code;
            return true;
        }
    }
    char c = 0;
    bool printable_text = text.size() == 1 && uint8_t(text[0]) >= 32 && uint8_t(text[0]) < 127;
    if (printable_text && !(modifiers & cmdKey)) {
        c = text[0];
    } else if (qt_key >= 0x20 && qt_key < 0x7F) {
        // With the command key Qt gives control characters as text: take the key itself.
        c = char(qt_key);
        if (std::isalpha(uint8_t(c))) c = (modifiers & shiftKey) ? char(std::toupper(c)) : char(std::tolower(c));
    } else if (!text.empty() && uint8_t(text[0]) >= 0x80) {
        // Qt's text is UTF-8; the program's characters are single bytes, as Latin-1 gives them
        // (what the clipboard and the menus use too). Anything beyond gives no key.
        uint8_t b0 = uint8_t(text[0]), b1 = text.size() >= 2 ? uint8_t(text[1]) : 0;
        if ((b0 & 0xE0) != 0xC0 || (b1 & 0xC0) != 0x80) return false;
        uint32_t u = (uint32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
        if (u < 0xA0 || u > 0xFF) return false;
        *character = uint8_t(u);
        *key_code = 0;
        return true;
    } else {
        return false;
    }
    uint8_t code = code_of_printable(c);
    *character = uint8_t(c);
    *key_code = code == 0xFF ? 0 : code;
    return true;
}

}  // namespace host
