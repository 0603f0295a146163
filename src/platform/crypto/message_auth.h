#pragma once
// Message authentication for what travels between copies of the program: a key stretched from
// a passphrase, keys derived from it for one numbered purpose, tags that only a holder of the
// key can make, and numbers from the system's cryptographic random source. Over libsodium.
// Every call is safe from any thread once crypto_available() has answered true.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t auth_key_size = 32;
constexpr size_t auth_tag_size = 32;
constexpr size_t auth_salt_size = 16;
using auth_key = std::array<uint8_t, auth_key_size>;
using auth_tag = std::array<uint8_t, auth_tag_size>;

// Starts the library once; false when it cannot (no random source), and every other call then
// fails or answers zeros.
bool crypto_available();

// A key stretched from the passphrase with a memory-hard hash, so that guessing passphrases
// against a captured message is slow (about a tenth of a second and 64 MB a guess). False when
// the memory cannot be had.
bool key_from_passphrase(std::string_view passphrase, const uint8_t (&salt)[auth_salt_size], auth_key* out);

// The key for purpose `id` within `context` (8 characters), derived from `master`: keys of two
// ids or two contexts tell nothing of each other.
auth_key derive_key(const auth_key& master, uint64_t id, const char (&context)[9]);

// The tag of `n` bytes under the key, and its check (in constant time).
auth_tag make_tag(const auth_key& key, const uint8_t* data, size_t n);
bool tag_matches(const auth_key& key, const uint8_t* data, size_t n, const uint8_t* tag);

// A 32-bit number from the cryptographic random source.
uint32_t random_u32();
