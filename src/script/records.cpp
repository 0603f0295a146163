/*
 * Converts fields between machine order and their big-endian stored form, and writes and reads
 * whole records. The record_ functions send a record through record_bytes to the receiving
 * sessions, the emit_ functions to one given session; both end in session_put_bytes, which
 * encodes. Reading begins with a header, which is checked and sets how many body bytes remain;
 * field reads use up that count, and session_end_record or session_skip_record passes over the
 * rest. The header goes first with the full length, so a writer must know the body's size
 * beforehand.
 */
#include "script/records.h"

#include <algorithm>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "script/neighbours.h"
#include "script/recording.h"
#include "script/session.h"

// Stores a double in 12 bytes: sign and exponent, the same word again as filler, then a 64-bit
// significand. Negative zero becomes plain zero.
void double_to_extended(double value, uint8_t out[extended_size]) {
    std::memset(out, 0, extended_size);
    if (value == 0.0) return;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Moves the exponent from bias 1023 to bias 16383, a difference of 0x3C00. For 1.0, 0x3FF
    // becomes 0x3FFF.
    uint16_t exponent = uint16_t(((bits >> 52) & 0x7FF) + 0x3C00);
    if (bits >> 63) exponent |= 0x8000;
    // The leading one, implied in a double, is written out as bit 63; the 52 fraction bits sit
    // right below it and the lowest 11 bits are zero, so no precision is lost.
    uint64_t significand = (uint64_t(1) << 63) | ((bits & ((uint64_t(1) << 52) - 1)) << 11);
    be::put16(out, exponent);
    be::put16(out + 2, exponent);
    be::put32(out + 4, uint32_t(significand >> 32));
    be::put32(out + 8, uint32_t(significand));
}

double extended_to_double(const uint8_t in[extended_size]) {
    uint16_t word = be::get16(in);
    if (word == 0) return 0.0;
    uint64_t significand = (uint64_t(be::get32(in + 4)) << 32) | be::get32(in + 8);
    // Takes the bias off modulo 2048, where adding 1024 equals subtracting 0x3C00: for 1.0, 16383
    // + 1024 = 17407, which leaves 1023. Significand bits below a double's precision are cut off,
    // not rounded.
    uint64_t exponent = ((word & 0x7FFFu) + 1024u) % 2048u;
    uint64_t bits = (uint64_t(word >> 15) << 63) | (exponent << 52) |
                    ((significand >> 11) & ((uint64_t(1) << 52) - 1));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// For the three types of fixed size n is ignored; a double takes 12 bytes in the script, not 8.
size_t stored_size(uint16_t n, int16_t type) {
    switch (type) {
    case bo_double: return extended_size;
    case bo_double_block: return double_block_stored_size;
    case bo_header: return script_header_size;
    default: return n;
    }
}

bool encode_field(const void* data, uint16_t n, int16_t type, uint8_t* out) {
    auto in = static_cast<const uint8_t*>(data);
    switch (type) {
    case bo_short: {
        size_t i = 0;
        for (; i + 2 <= n; i += 2) {
            uint16_t v;
            std::memcpy(&v, in + i, 2);
            be::put16(out + i, v);
        }
        if (i < n) out[i] = in[i];  // a stray odd byte goes as it is
        return true;
    }
    case bo_long:
    case bo_fixed:
    case bo_float: {
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            uint32_t v;
            std::memcpy(&v, in + i, 4);
            be::put32(out + i, v);
        }
        // A rest of under four bytes is copied unswapped: with n = 6 one long is turned and two
        // bytes go as they are.
        if (i < n) std::memmove(out + i, in + i, n - i);
        return true;
    }
    case bo_double: {
        double v;
        std::memcpy(&v, in, sizeof v);
        double_to_extended(v, out);
        return true;
    }
    case bo_header: {
        script_record_header h;
        std::memcpy(&h, in, sizeof h);
        be::put16(out, h.id);
        be::put16(out + 2, h.sub);
        be::put32(out + 4, h.length);
        return true;
    }
    case bo_double_block: {
        double_block b;
        std::memcpy(&b, in, sizeof b);
        be::put32(out, 0);
        // After four zero bytes come 33 values of 12 bytes, 400 bytes in all.
        for (int k = 0; k < 33; ++k) double_to_extended(b.values[k], out + 4 + 12 * k);
        return true;
    }
    default:
        if (n) std::memmove(out, in, n);
        return true;
    }
}

// For shorts, longs and raw bytes in and data may be the same buffer, as session_get_bytes uses
// it: each element is read whole before it is written back, and rests are moved with memmove.
bool decode_field(const uint8_t* in, uint16_t n, int16_t type, void* data) {
    auto out = static_cast<uint8_t*>(data);
    switch (type) {
    case bo_short: {
        size_t i = 0;
        for (; i + 2 <= n; i += 2) {
            uint16_t v = be::get16(in + i);
            std::memcpy(out + i, &v, 2);
        }
        if (i < n) out[i] = in[i];
        return true;
    }
    case bo_long:
    case bo_fixed:
    case bo_float: {
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            uint32_t v = be::get32(in + i);
            std::memcpy(out + i, &v, 4);
        }
        if (i < n) std::memmove(out + i, in + i, n - i);
        return true;
    }
    case bo_double: {
        double v = extended_to_double(in);
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    case bo_header: {
        script_record_header h;
        h.id = be::get16(in);
        h.sub = be::get16(in + 2);
        h.length = be::get32(in + 4);
        std::memcpy(out, &h, sizeof h);
        return true;
    }
    case bo_double_block: {
        double_block b;
        // Starts from what the caller's block holds, so any part that the lines below do not set
        // keeps its value.
        std::memcpy(&b, out, sizeof b);
        b.words[0] = 0;
        for (int k = 0; k < 33; ++k) b.values[k] = extended_to_double(in + 4 + 12 * k);
        std::memcpy(out, &b, sizeof b);
        return true;
    }
    default:
        if (n) std::memmove(out, in, n);
        return true;
    }
}

// Bytes for a closed session are dropped silently, as are those for a session that is neither ring
// nor paged and has no chunk.
void session_put_bytes(script_session* script, const void* data, uint16_t n, int16_t type) {
    if (!script || (script->flags & session_closed)) return;
    if (script->kind != session_kind_ring && script->kind != session_kind_paged && !script->chunk)
        return;
    if (type == bo_header && n != script_header_size) return;
    uint8_t piece[double_block_stored_size];
    if (type == bo_double || type == bo_header || type == bo_double_block) {
        encode_field(data, n, type, piece);
        // The record's length goes to the raw writer along with the header, before any of the body
        // arrives.
        uint32_t record_length = type == bo_header ? be::get32(piece + 4) : 0;
        session_write_raw(script, piece, uint32_t(stored_size(n, type)), type == bo_header, record_length);
        return;
    }
    // Arrays go through a small buffer, a whole number of elements at a time.
    auto in = static_cast<const uint8_t*>(data);
    for (uint32_t at = 0; at < n;) {
        // 384 divides by 2 and by 4, so no element is split between pieces, and it fits the
        // buffer. 1000 bytes go as 384, 384 and 232.
        uint32_t take = std::min<uint32_t>(n - at, 384);
        encode_field(in + at, uint16_t(take), type, piece);
        session_write_raw(script, piece, take, false, 0);
        at += take;
    }
}

namespace {

uint16_t bad_header(const char* text) {
    text_alert(text);
    return read_bad_header;
}

uint16_t read_header(script_session* s, script_record_header* h) {
    uint8_t raw[8];
    if (s->flags & session_compact) {
        if (session_read_raw(s, raw, 4)) return read_end_of_script;
        h->id = raw[0];
        h->sub = raw[1];
        int16_t len = int16_t(be::get16(raw + 2));
        uint32_t length;
        if (len == -1) {
            if (session_read_raw(s, raw + 4, 4)) return read_end_of_script;
            length = be::get32(raw + 4);
        } else {
            // A negative length other than -1 is sign-extended and fails the check below: -2 turns
            // into 2 once the 4 is added, and -100 keeps its top bits set.
            length = uint32_t(int32_t(len));
        }
        // Compact lengths count a 4-byte header; adding 4 brings them to the 8-byte convention
        // used everywhere else. A stored 6 becomes 10, a body of 2 bytes. In the long form the
        // four extra length bytes are not counted either.
        h->length = length + 4;
    } else {
        if (session_read_raw(s, raw, 8)) return read_end_of_script;
        decode_field(raw, 8, bo_header, h);
    }
    if (h->id > 256) return bad_header("session_get_bytes: bad token type");
    // A length below the header, odd, too large or running past the script's end would have
    // a reader leave its record or read into the next one.
    if ((h->length & 0xFF000001u) || h->length < script_header_size)
        return bad_header("session_get_bytes: bad token length");
    uint32_t body = h->length - script_header_size;
    // Refused only when all three agree: the body exceeds both counts of what is left and the
    // session cannot continue.
    if (body > s->left_to_read && body > session_bytes_left(s) && !session_may_continue(s))
        return bad_header("session_get_bytes: bad token length");
    s->in_record = true;
    s->record_left = body;
    return 0;
}

}  // namespace

// Does not pass over an unread body. Call session_end_record or session_skip_record first, or body
// bytes will be read as a header.
uint16_t session_get_header(script_session* script, script_record_header* header) {
    if (!script || !header) return read_end_of_script;
    script->in_record = false;
    return read_header(script, header);
}

namespace {

// A field read stays inside the record whose header was read last.
uint16_t read_field_raw(script_session* s, void* buffer, uint32_t size) {
    if (s->in_record) {
        // A field too large for the record is refused before anything is consumed, so the count
        // still holds for session_end_record.
        if (size > s->record_left) return read_end_of_script;
        s->record_left -= size;
    }
    return session_read_raw(s, buffer, size);
}

}  // namespace

// Leaves the session inside the record with nothing left, so a second call does nothing and
// further fields are refused until the next header.
void session_end_record(script_session* s) {
    if (!s || !s->in_record) return;
    uint32_t left = s->record_left;
    s->record_left = 0;
    if (left) session_read_raw(s, nullptr, left);
}

uint16_t session_get_bytes(script_session* script, void* buffer, uint16_t n, int16_t type) {
    if (!script) return read_end_of_script;
    if (type == bo_header) {
        script_record_header h;
        script->in_record = false;
        uint16_t r = read_header(script, &h);
        if (r == 0 && buffer) std::memcpy(buffer, &h, sizeof h);
        return r;
    }
    size_t size = stored_size(n, type);
    // Without a buffer the field is passed over, still counted by its stored size.
    if (!buffer) return read_field_raw(script, nullptr, uint32_t(size));
    // These are larger in the script than in memory, so they cannot be read in place into the
    // caller's buffer.
    if (type == bo_double || type == bo_double_block) {
        uint8_t in[double_block_stored_size];
        uint16_t r = read_field_raw(script, in, uint32_t(size));
        if (r == 0) decode_field(in, n, type, buffer);
        return r;
    }
    // Arrays are read in place, then turned into machine order.
    uint16_t r = read_field_raw(script, buffer, uint32_t(size));
    if (r == 0 && type != bo_raw) {
        auto* p = static_cast<uint8_t*>(buffer);
        decode_field(p, n, type, p);
    }
    return r;
}

// Gives the body as stored, with no change of byte order. It asks for the whole body, so it fails
// once a field of the record has been read.
bool session_get_record_body(script_session* script, const script_record_header& header,
                             void* buffer, size_t capacity) {
    if (header.length < script_header_size) return false;
    uint32_t body = header.length - script_header_size;
    if (!script || body > capacity) return false;
    return read_field_raw(script, buffer, body) == 0;
}

uint16_t session_get_pstring(script_session* script, unsigned char* buffer) {
    unsigned char length = 0;
    uint16_t r = session_get_bytes(script, &length, 1, bo_raw);
    if (r) return r;
    // Length byte and text together are padded to an even size: length 3 needs 3 more bytes,
    // length 4 needs 5 with the pad. The pad ends up in tail and never reaches the caller, whose
    // buffer must hold length + 1 bytes.
    uint16_t rest = (length & 1) ? length : uint16_t(length + 1);
    unsigned char tail[256];
    r = session_get_bytes(script, tail, rest, bo_raw);
    if (r) return r;
    if (buffer) {
        buffer[0] = length;
        std::memcpy(buffer + 1, tail, length);
    }
    return 0;
}

bool session_skip_record(script_session* script, const script_record_header& header) {
    if (!script) return true;
    // Inside a record only the unread rest is passed over, so this also works after some fields
    // were read; otherwise the whole body is, going by the header.
    if (script->in_record) {
        session_end_record(script);
    } else if (header.length > script_header_size) {
        session_read_raw(script, nullptr, header.length - script_header_size);
    }
    return true;
}

namespace {

script_record_header make_header(uint16_t id, uint16_t sub, uint32_t length) {
    script_record_header h;
    h.id = id;
    h.sub = sub;
    h.length = length;
    return h;
}

}  // namespace

// Writes to the given session directly, so unlike record_header it is not held back by
// suspend_recording.
void emit_header(script_session* script, uint16_t id, uint16_t sub, uint32_t length) {
    script_record_header h = make_header(id, sub, length);
    session_put_bytes(script, &h, sizeof h, bo_header);
}

void record_header(uint16_t id, uint16_t sub, uint32_t length) {
    script_record_header h = make_header(id, sub, length);
    record_bytes(&h, sizeof h, bo_header);
}

void record_command(uint16_t id) { record_header(id, 0, 8); }
void record_command_sub(uint16_t id, uint16_t sub) { record_header(id, sub, 8); }

// The setting number travels in the header's sub field; id 5 marks a 4-byte value (8 + 4 = 12), id
// 6 a 2-byte one (8 + 2 = 10).
void record_setting_long(uint16_t setting, uint32_t value) {
    record_header(5, setting, 12);
    record_bytes(&value, 4, bo_long);
}

void record_setting_short(uint16_t setting, uint16_t value) {
    record_header(6, setting, 10);
    record_bytes(&value, 2, bo_short);
}

void record_command_pstring(uint16_t id, const unsigned char* s) {
    uint32_t size = padded_pstring_size(s);
    record_header(id, 0, 8 + size);
    record_bytes(s, uint16_t(1 + s[0]), bo_raw);
    // The header's length already counts this pad. Four characters make 5 bytes plus one zero, a
    // record of 14; without it the length would be odd and read_header would refuse the record.
    if ((1u + s[0]) & 1u) {
        uint8_t pad = 0;
        record_bytes(&pad, 1, bo_raw);
    }
}

void emit_command(script_session* script, uint16_t id) { emit_header(script, id, 0, 8); }
void emit_command_sub(script_session* script, uint16_t id, uint16_t sub) {
    emit_header(script, id, sub, 8);
}

void emit_setting_long(script_session* script, uint16_t setting, uint32_t value) {
    emit_header(script, 5, setting, 12);
    session_put_bytes(script, &value, 4, bo_long);
}

void emit_setting_short(script_session* script, uint16_t setting, uint16_t value) {
    emit_header(script, 6, setting, 10);
    session_put_bytes(script, &value, 2, bo_short);
}

void emit_command_pstring(script_session* script, uint16_t id, const unsigned char* s) {
    uint32_t size = padded_pstring_size(s);
    emit_header(script, id, 0, 8 + size);
    session_put_bytes(script, s, uint16_t(1 + s[0]), bo_raw);
    if ((1u + s[0]) & 1u) {
        uint8_t pad = 0;
        session_put_bytes(script, &pad, 1, bo_raw);
    }
}
