// The ring over loopback: recording packets through the reliable transport (bytes a second),
// an item request's round trip, and a plain UDP echo of the same sizes beside them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "network/ring_transport.h"
#include "network/ring_wire.h"
#include "platform/net/udp_socket.h"

namespace {

struct ring_pair {
    ring_transport host, joiner;
    uint16_t joined = 0;
    ring_pair() {
        ring_transport_config h;
        h.bind_host = udp_loopback;
        h.session = 99;
        h.site = 1;
        h.accept_joins = true;
        host.start(h, nullptr);
        ring_transport_config j;
        j.bind_host = udp_loopback;
        joiner.start(j, nullptr);
        joiner.add_peer(1, {udp_loopback, host.port()});
        const unsigned char name[] = {1, 'B'};
        joiner.send(1, ring_join, name, sizeof name);
        ring_delivery d;
        while (!host.take(&d)) std::this_thread::yield();
        joined = d.site;
    }
};

void BM_RingRecordingPackets(benchmark::State& state) {
    ring_pair p;
    const std::vector<uint8_t> payload(size_t(state.range(0)), 0x5A);
    constexpr int batch = 256;
    for (auto _ : state) {
        int sent = 0, got = 0;
        ring_delivery d;
        while (got < batch) {
            if (sent < batch && p.joiner.send(1, ring_recording, payload.data(), payload.size())) ++sent;
            while (p.host.take(&d)) ++got;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * batch * state.range(0));
}
BENCHMARK(BM_RingRecordingPackets)->Arg(64)->Arg(483)->UseRealTime();

void BM_RingItemRoundTrip(benchmark::State& state) {
    ring_pair p;
    std::atomic<bool> stop{false};
    std::thread answer([&] {
        ring_delivery d;
        while (!stop) {
            if (p.host.take(&d)) {
                const uint8_t reply[5] = {0, 0, 0, 1, 1};
                p.host.send(d.site, ring_item_answer, reply, sizeof reply);
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::vector<uint8_t> ask(size_t(state.range(0)), 1);
    for (auto _ : state) {
        p.joiner.send(1, ring_item_ask, ask.data(), ask.size());
        ring_delivery d;
        while (!p.joiner.take(&d)) std::this_thread::yield();
    }
    stop = true;
    answer.join();
}
BENCHMARK(BM_RingItemRoundTrip)->Arg(32)->Arg(483)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainUdpEcho(benchmark::State& state) {
    udp_socket a, b;
    a.open(udp_loopback, 0);
    b.open(udp_loopback, 0);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        uint8_t buffer[ring_datagram_max];
        while (!stop) {
            udp_address from;
            bool truncated;
            const long n = b.receive(buffer, sizeof buffer, &from, 20, &truncated);
            if (n >= 0) b.send_to(from, buffer, size_t(n));
        }
    });
    const std::vector<uint8_t> payload(size_t(state.range(0)), 0x5A);
    uint8_t buffer[ring_datagram_max];
    for (auto _ : state) {
        a.send_to({udp_loopback, b.local_port()}, payload.data(), payload.size());
        udp_address from;
        bool truncated;
        while (a.receive(buffer, sizeof buffer, &from, 100, &truncated) < 0) {
        }
    }
    stop = true;
    b.shut_down();
    echo.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainUdpEcho)->Arg(64)->Arg(483)->Arg(32)->UseRealTime();

}  // namespace
