#pragma once
// The ring's datagrams. Every datagram is a 24-byte header and a payload, at most 512 bytes in
// all, big-endian:
//   0 u32 magic 'TRNG'   4 u8 version (1)   5 u8 kind   6 u16 sender site
//   8 u32 session id     12 u32 sequence (0: not acknowledged)   16 u32 acknowledgement
//   20 u16 payload length   22 u16 zero
// The acknowledgement is cumulative: the highest sequence received in order from the site
// the datagram goes to. On the wire every datagram is followed by a 32-byte tag made over it
// with the key of the session its header names (session 0: the key of joins), derived from
// the key of the session's passphrase; a datagram whose tag fails is no datagram of the ring. Payloads are read through ring_reader, which refuses to read past the
// end, so a short or lying payload is an error, never a read beyond the datagram.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/crypto/message_auth.h"

constexpr uint32_t ring_magic = 0x54524E47;  // 'TRNG'
constexpr uint8_t ring_version = 1;
constexpr size_t ring_header_size = 24;
constexpr size_t ring_datagram_max = 512;
constexpr size_t ring_payload_max = ring_datagram_max - ring_header_size;
constexpr size_t ring_wire_max = ring_datagram_max + auth_tag_size;

enum ring_kind : uint8_t {
    ring_join = 1,          // name: a site asks the host to join
    ring_welcome = 2,       // site, flags, holder, name: the host's answer
    ring_ack = 3,           // header only, not acknowledged itself
    ring_recording = 4,     // u32 record length, u8 header flag, script bytes
    ring_token_ask = 5,     // a site asks for the token
    ring_token_pass = 6,    // u16 the new holder
    ring_item_ask = 7,      // u32 request, u16 code, three names
    ring_item_answer = 8,   // u32 request, u8 needed
    ring_file_begin = 9,    // u32 file, u32 size, name
    ring_file_data = 10,    // u32 file, bytes
    ring_file_end = 11,     // u32 file
    ring_message = 12,      // text
    ring_leave = 13,        // header only
    ring_keepalive = 14,    // header only, not acknowledged itself
    ring_sites = 15,        // u16 count, then (u16 site, name) each
    ring_kind_last = 15,
};

inline bool ring_kind_reliable(uint8_t kind) { return kind != ring_ack && kind != ring_keepalive; }

struct ring_header {
    uint8_t kind = 0;
    uint16_t site = 0;
    uint32_t session = 0;
    uint32_t sequence = 0;
    uint32_t ack = 0;
    uint16_t length = 0;
};

// Checks magic, version, kind, the reserved word and that the payload length is exactly what
// follows the header; false for anything else.
bool parse_ring_header(const uint8_t* data, size_t n, ring_header* out);
// Writes the header (the length taken from `h.length`) into `out` (24 bytes).
void write_ring_header(const ring_header& h, uint8_t* out);

// The key of a session's passphrase, as every site makes it (slow on purpose); false when the
// memory for it cannot be had.
bool ring_passphrase_key(std::string_view passphrase, auth_key* out);
// The key that tags the datagrams of `session` (0: joins), from the passphrase's key.
auth_key ring_session_key(const auth_key& passphrase_key, uint32_t session);
// The datagram as it goes on the wire: its bytes, then the tag under `session_key`.
std::vector<uint8_t> seal_ring_datagram(const auth_key& session_key, const uint8_t* datagram, size_t n);

// Reads a payload field by field; every read fails once anything is missing.
class ring_reader {
public:
    ring_reader(const uint8_t* data, size_t n) : p_(data), left_(n) {}
    bool u8(uint8_t* v);
    bool u16(uint16_t* v);
    bool u32(uint32_t* v);
    // A length-prefixed name of at most `max` characters, into a 256-byte buffer.
    bool pstring(unsigned char* out, size_t max = 255);
    bool ok() const { return ok_; }
    size_t left() const { return ok_ ? left_ : 0; }
    const uint8_t* rest() const { return p_; }

private:
    bool take(size_t n, const uint8_t** at);
    const uint8_t* p_;
    size_t left_;
    bool ok_ = true;
};

// Builds a payload; put_pstring writes the length byte and the characters.
struct ring_writer {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void pstring(const unsigned char* p);
    void raw(const void* d, size_t n);
};

// The payloads, each parsed whole: false when a field is missing, a name too long, or bytes
// are left over where none may be.
struct ring_welcome_payload {
    uint16_t site = 0;       // the joining site's number
    uint8_t flags = 0;       // ring_flag_*
    uint16_t holder = 0;     // who holds the token; 0: nobody
    unsigned char name[256]{};
};
enum : uint8_t { ring_flag_everyone_draws = 1, ring_flag_float_effects = 2 };

struct ring_recording_payload {
    uint32_t record_length = 0;  // for a record header: the whole record's length
    uint8_t header = 0;
    const uint8_t* bytes = nullptr;
    size_t count = 0;
};

struct ring_item_payload {
    uint32_t request = 0;
    uint16_t code = 0;
    unsigned char names[3][256]{};
};

struct ring_file_payload {
    uint32_t file = 0;
    uint32_t size = 0;                // begin
    unsigned char name[256]{};        // begin
    const uint8_t* bytes = nullptr;   // data
    size_t count = 0;                 // data
};

constexpr size_t ring_site_name_max = 31;
constexpr size_t ring_message_max = 200;
constexpr size_t ring_sites_max = 16;

bool parse_join(const uint8_t* p, size_t n, unsigned char* name);
bool parse_welcome(const uint8_t* p, size_t n, ring_welcome_payload* out);
bool parse_recording(const uint8_t* p, size_t n, ring_recording_payload* out);
bool parse_token_pass(const uint8_t* p, size_t n, uint16_t* holder);
bool parse_item_ask(const uint8_t* p, size_t n, ring_item_payload* out);
bool parse_item_answer(const uint8_t* p, size_t n, uint32_t* request, uint8_t* needed);
bool parse_file_begin(const uint8_t* p, size_t n, ring_file_payload* out);
bool parse_file_data(const uint8_t* p, size_t n, ring_file_payload* out);
bool parse_file_end(const uint8_t* p, size_t n, uint32_t* file);
bool parse_message(const uint8_t* p, size_t n, unsigned char* text);
// Up to ring_sites_max (site, name) pairs.
bool parse_sites(const uint8_t* p, size_t n, uint16_t* sites, unsigned char (*names)[256], size_t* count);

// A file name from a peer names one plain file in the ring folder: 1 to 63 bytes, no '/', '\\'
// or ':', no control character, not "." and no "..".
bool ring_safe_name(const unsigned char* name);
