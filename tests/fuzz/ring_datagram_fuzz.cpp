// The ring's receive path over arbitrary datagrams: the tag check, header checks, the per-peer
// window and order, then every payload parser on what is delivered. Most pieces are sealed here
// with the session's key (as a site that knows the passphrase sends them), so that the fuzzer
// reaches past the tag; the others go as they are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/ring_transport.h"
#include "platform/core/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ring_transport t;
    ring_transport_config c;
    for (size_t i = 0; i < c.key.size(); ++i) c.key[i] = uint8_t(i * 37 + 1);
    c.session = 0x01020304;
    c.site = 1;
    c.accept_joins = true;
    c.window = 8;
    c.inbox_max = 16;
    // The datagrams come in pieces: u8 sender (low bits: 0 peer, 1 stranger, else a new
    // address; 0x40: sent as it is, no tag added; 0x80: cut by the socket), u16 length, then
    // the bytes.
    t.configure(c);
    t.add_peer(2, {0x7F000001, 4000});
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t who = data[at];
        size_t n = (size_t(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (n > size - at) n = size - at;
        const uint8_t sender = who & 0x3F;
        const udp_address from{0x7F000001, uint16_t(sender == 0 ? 4000 : sender == 1 ? 4001 : 4002 + sender)};
        if ((who & 0x40) || n < 12) {
            t.handle_datagram(data + at, n, from, (who & 0x80) != 0);
        } else {
            const std::vector<uint8_t> sealed =
                seal_ring_datagram(ring_session_key(c.key, be::get32(data + at + 8)), data + at, n);
            t.handle_datagram(sealed.data(), sealed.size(), from, (who & 0x80) != 0);
        }
        at += n;
        ring_delivery d;
        while (t.take(&d)) {
            const uint8_t* p = d.payload.data();
            const size_t m = d.payload.size();
            unsigned char name[256];
            ring_welcome_payload w;
            ring_recording_payload r;
            ring_item_payload item;
            ring_file_payload f;
            uint16_t holder, sites[ring_sites_max];
            unsigned char names[ring_sites_max][256];
            size_t count;
            uint32_t request;
            uint8_t needed;
            parse_join(p, m, name);
            parse_welcome(p, m, &w);
            parse_recording(p, m, &r);
            parse_token_pass(p, m, &holder);
            if (parse_item_ask(p, m, &item)) ring_safe_name(item.names[0]);
            parse_item_answer(p, m, &request, &needed);
            if (parse_file_begin(p, m, &f)) ring_safe_name(f.name);
            parse_file_data(p, m, &f);
            parse_file_end(p, m, &request);
            parse_message(p, m, name);
            parse_sites(p, m, sites, names, &count);
        }
        ring_lost_peer lost;
        while (t.take_lost(&lost)) {
        }
    }
    t.timer_pass(0);
    return 0;
}
