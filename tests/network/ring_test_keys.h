#pragma once
// The passphrase the ring tests' sites share, typed into the session dialog, and its key as a
// bare transport holds it (stretched once a process).
#include <cstring>

#include "network/ring_wire.h"
#include "platform/dialogs/dialogs.h"
#include "ui/dialog_drawing.h"

namespace ring_test {

inline const char* const passphrase = "paint together";

inline const auth_key& passphrase_key() {
    static const auth_key key = [] {
        auth_key k{};
        ring_passphrase_key(passphrase, &k);
        return k;
    }();
    return key;
}

// Types a passphrase into the session dialog's field.
inline void type_passphrase(DialogPtr d, const char* text = passphrase) {
    unsigned char p[256];
    p[0] = uint8_t(std::strlen(text));
    std::memcpy(p + 1, text, p[0]);
    set_item_text(d, 11, p);
}

}  // namespace ring_test
