// The ring's receive path over arbitrary datagrams: header checks, the per-peer window and
// order, then every payload parser on what is delivered.
#include <cstddef>
#include <cstdint>

#include "network/ring_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ring_transport t;
    ring_transport_config c;
    c.session = 0x01020304;
    c.site = 1;
    c.accept_joins = true;
    c.window = 8;
    c.inbox_max = 16;
    // The datagrams come in pieces: u8 sender (0 peer, 1 stranger, else a new address), u16
    // length, then the bytes.
    t.configure(c);
    t.add_peer(2, {0x7F000001, 4000});
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t who = data[at];
        size_t n = (size_t(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (n > size - at) n = size - at;
        const udp_address from{0x7F000001, uint16_t(who == 0 ? 4000 : who == 1 ? 4001 : 4002 + who)};
        t.handle_datagram(data + at, n, from, (who & 0x80) != 0);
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
