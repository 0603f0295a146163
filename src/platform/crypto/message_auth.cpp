/*
 * Wraps libsodium's passphrase hash, key derivation, keyed tags and random numbers in fixed-size
 * arrays, with each call first going through the one-time start and failing or giving zeros when
 * that fails.
 */
#include "platform/crypto/message_auth.h"

#include <sodium.h>

#include <cstring>

// The header states its sizes as plain numbers; a disagreement with the library stops the build
// here.
static_assert(auth_key_size == crypto_auth_KEYBYTES && auth_tag_size == crypto_auth_BYTES);
static_assert(auth_key_size == crypto_kdf_KEYBYTES && auth_salt_size == crypto_pwhash_SALTBYTES);

bool crypto_available() {
    // sodium_init answers 1 when already started, so just negative values mean failure. The local
    // static runs it once, even when threads race.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool key_from_passphrase(std::string_view passphrase, const uint8_t (&salt)[auth_salt_size], auth_key* out) {
    // Cleared first, so a failed start does not leave the caller's old key in place.
    out->fill(0);
    if (!crypto_available()) return false;
    return crypto_pwhash(out->data(), out->size(), passphrase.data(), passphrase.size(), salt,
                         crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

auth_key derive_key(const auth_key& master, uint64_t id, const char (&context)[9]) {
    auth_key key{};
    if (crypto_available()) crypto_kdf_derive_from_key(key.data(), key.size(), id, context, master.data());
    return key;
}

auth_tag make_tag(const auth_key& key, const uint8_t* data, size_t n) {
    auth_tag tag{};
    if (crypto_available()) crypto_auth(tag.data(), data, n, key.data());
    return tag;
}

bool tag_matches(const auth_key& key, const uint8_t* data, size_t n, const uint8_t* tag) {
    return crypto_available() && crypto_auth_verify(tag, data, n, key.data()) == 0;
}

uint32_t random_u32() { return crypto_available() ? randombytes_random() : 0; }
