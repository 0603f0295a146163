#include "network/ring_wire.h"

#include "platform/core/bytes.h"

bool parse_ring_header(const uint8_t* data, size_t n, ring_header* out) {
    if (!data || n < ring_header_size || n > ring_datagram_max) return false;
    if (be::get32(data) != ring_magic || data[4] != ring_version) return false;
    const uint8_t kind = data[5];
    if (kind == 0 || kind > ring_kind_last) return false;
    if (be::get16(data + 22) != 0) return false;
    const uint16_t length = be::get16(data + 20);
    if (size_t(length) != n - ring_header_size) return false;
    out->kind = kind;
    out->site = be::get16(data + 6);
    out->session = be::get32(data + 8);
    out->sequence = be::get32(data + 12);
    out->ack = be::get32(data + 16);
    out->length = length;
    // Acknowledgements and keep-alives carry no payload and no sequence of their own.
    if (!ring_kind_reliable(kind) && (length != 0 || out->sequence != 0)) return false;
    if (ring_kind_reliable(kind) && out->sequence == 0) return false;
    return true;
}

void write_ring_header(const ring_header& h, uint8_t* out) {
    be::put32(out, ring_magic);
    out[4] = ring_version;
    out[5] = h.kind;
    be::put16(out + 6, h.site);
    be::put32(out + 8, h.session);
    be::put32(out + 12, h.sequence);
    be::put32(out + 16, h.ack);
    be::put16(out + 20, h.length);
    be::put16(out + 22, 0);
}

bool ring_passphrase_key(std::string_view passphrase, auth_key* out) {
    // Salted with the program's own words: the same passphrase makes the same key at every
    // site, and a table of keys guessed for another program is of no use here.
    static constexpr uint8_t salt[auth_salt_size] = {'T', 'e', 's', 's', 'a', 'r', 'o', ' ',
                                                     'r', 'i', 'n', 'g', ' ', 'k', 'e', 'y'};
    return key_from_passphrase(passphrase, salt, out);
}

auth_key ring_session_key(const auth_key& passphrase_key, uint32_t session) {
    return derive_key(passphrase_key, session, "ringsess");
}

std::vector<uint8_t> seal_ring_datagram(const auth_key& session_key, const uint8_t* datagram, size_t n) {
    std::vector<uint8_t> out(datagram, datagram + n);
    const auth_tag tag = make_tag(session_key, datagram, n);
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

bool ring_reader::take(size_t n, const uint8_t** at) {
    if (!ok_ || n > left_) {
        ok_ = false;
        return false;
    }
    *at = p_;
    p_ += n;
    left_ -= n;
    return true;
}

bool ring_reader::u8(uint8_t* v) {
    const uint8_t* at;
    if (!take(1, &at)) return false;
    *v = *at;
    return true;
}

bool ring_reader::u16(uint16_t* v) {
    const uint8_t* at;
    if (!take(2, &at)) return false;
    *v = be::get16(at);
    return true;
}

bool ring_reader::u32(uint32_t* v) {
    const uint8_t* at;
    if (!take(4, &at)) return false;
    *v = be::get32(at);
    return true;
}

bool ring_reader::pstring(unsigned char* out, size_t max) {
    uint8_t n = 0;
    const uint8_t* at;
    if (!u8(&n)) return false;
    if (n > max) {
        ok_ = false;
        return false;
    }
    if (!take(n, &at)) return false;
    out[0] = n;
    for (size_t i = 0; i < n; ++i) out[1 + i] = at[i];
    return true;
}

void ring_writer::u16(uint16_t v) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
}

void ring_writer::u32(uint32_t v) {
    u16(uint16_t(v >> 16));
    u16(uint16_t(v));
}

void ring_writer::pstring(const unsigned char* p) { raw(p, size_t(p[0]) + 1); }

void ring_writer::raw(const void* d, size_t n) {
    auto b = static_cast<const uint8_t*>(d);
    bytes.insert(bytes.end(), b, b + n);
}

namespace {

bool done(const ring_reader& r) { return r.ok() && r.left() == 0; }

}  // namespace

bool parse_join(const uint8_t* p, size_t n, unsigned char* name) {
    ring_reader r(p, n);
    return r.pstring(name, ring_site_name_max) && done(r);
}

bool parse_welcome(const uint8_t* p, size_t n, ring_welcome_payload* out) {
    ring_reader r(p, n);
    return r.u16(&out->site) && r.u8(&out->flags) && r.u16(&out->holder) &&
           r.pstring(out->name, ring_site_name_max) && done(r);
}

bool parse_recording(const uint8_t* p, size_t n, ring_recording_payload* out) {
    ring_reader r(p, n);
    if (!r.u32(&out->record_length) || !r.u8(&out->header) || out->header > 1) return false;
    out->bytes = r.rest();
    out->count = r.left();
    // A record header is 8 bytes and names its own length; other pieces carry no length.
    if (out->header) return out->count == 8 && out->record_length >= 8;
    return out->record_length == 0 && out->count > 0;
}

bool parse_token_pass(const uint8_t* p, size_t n, uint16_t* holder) {
    ring_reader r(p, n);
    return r.u16(holder) && done(r);
}

bool parse_item_ask(const uint8_t* p, size_t n, ring_item_payload* out) {
    ring_reader r(p, n);
    return r.u32(&out->request) && r.u16(&out->code) && r.pstring(out->names[0]) && r.pstring(out->names[1]) &&
           r.pstring(out->names[2]) && done(r);
}

bool parse_item_answer(const uint8_t* p, size_t n, uint32_t* request, uint8_t* needed) {
    ring_reader r(p, n);
    return r.u32(request) && r.u8(needed) && *needed <= 1 && done(r);
}

bool parse_file_begin(const uint8_t* p, size_t n, ring_file_payload* out) {
    ring_reader r(p, n);
    return r.u32(&out->file) && r.u32(&out->size) && r.pstring(out->name) && done(r);
}

bool parse_file_data(const uint8_t* p, size_t n, ring_file_payload* out) {
    ring_reader r(p, n);
    if (!r.u32(&out->file)) return false;
    out->bytes = r.rest();
    out->count = r.left();
    return out->count > 0;
}

bool parse_file_end(const uint8_t* p, size_t n, uint32_t* file) {
    ring_reader r(p, n);
    return r.u32(file) && done(r);
}

bool parse_message(const uint8_t* p, size_t n, unsigned char* text) {
    ring_reader r(p, n);
    return r.pstring(text, ring_message_max) && done(r);
}

bool parse_sites(const uint8_t* p, size_t n, uint16_t* sites, unsigned char (*names)[256], size_t* count) {
    ring_reader r(p, n);
    uint16_t c = 0;
    if (!r.u16(&c) || c > ring_sites_max) return false;
    for (uint16_t i = 0; i < c; ++i)
        if (!r.u16(&sites[i]) || !r.pstring(names[i], ring_site_name_max)) return false;
    *count = c;
    return done(r);
}

bool ring_safe_name(const unsigned char* name) {
    const size_t n = name[0];
    if (n == 0 || n > 63) return false;
    const unsigned char* c = name + 1;
    if (n == 1 && c[0] == '.') return false;
    for (size_t i = 0; i < n; ++i) {
        if (c[i] < 0x20 || c[i] == 0x7F || c[i] == '/' || c[i] == '\\' || c[i] == ':') return false;
        if (i + 1 < n && c[i] == '.' && c[i + 1] == '.') return false;
    }
    return true;
}
