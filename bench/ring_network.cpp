// The ring over loopback: recording packets through the reliable transport (bytes a second),
// an item request's round trip, and a plain UDP echo of the same sizes beside them; a table of
// the ratios follows the runs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "network/ring_transport.h"
#include "network/ring_wire.h"
#include "platform/net/udp_socket.h"

namespace {

using bench_clock = std::chrono::steady_clock;
// A wait on the ring longer than this means a peer was dropped: the run is skipped, not hung.
constexpr auto kStalled = std::chrono::seconds(10);

// Two transports in one process, joined over loopback. If the join does not arrive within
// kStalled, the constructor returns with joined still 0, so users must test joined before relying
// on the pair.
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
        // The host must already be started here, since its port is asked for. The peer number 1 is
        // the host's own site, and the later sends from the joiner use the same number.
        joiner.add_peer(1, {udp_loopback, host.port()});
        const unsigned char name[] = {1, 'B'};
        joiner.send(1, ring_join, name, sizeof name);
        ring_delivery d;
        const auto until = bench_clock::now() + kStalled;
        while (!host.take(&d))
            if (bench_clock::now() > until) return;
            else std::this_thread::yield();
        // The site on the first delivery is taken as the joiner's number; any nonzero value counts
        // as a successful join.
        joined = d.site;
    }
};

// One iteration moves 256 packets from joiner to host, sending and receiving on the same thread.
// At 483 bytes that is 123,648 payload bytes; headers are not counted.
void BM_RingRecordingPackets(benchmark::State& state) {
    ring_pair p;
    if (!p.joined) {
        state.SkipWithError("the host did not take the join");
        return;
    }
    const std::vector<uint8_t> payload(size_t(state.range(0)), 0x5A);
    constexpr int batch = 256;
    const auto start = bench_clock::now();
    for (auto _ : state) {
        int sent = 0, got = 0;
        ring_delivery d;
        // The deadline is renewed for each batch, so it limits a stall and not the length of the
        // whole run.
        const auto until = bench_clock::now() + kStalled;
        while (got < batch) {
            // A refused send is not counted and is tried again on the next pass, after the host
            // has been drained. Sending and draining have to alternate, because this thread is the
            // one that empties the host.
            if (sent < batch && p.joiner.send(1, ring_recording, payload.data(), payload.size())) ++sent;
            while (p.host.take(&d)) ++got;
            if (bench_clock::now() > until) {
                state.SkipWithError("recording packets stalled: a peer was dropped");
                // Leaves before the rate is stored, so a stalled run appears as missing in the
                // table.
                return;
            }
        }
    }
    const double seconds = seconds_since(start);
    state.SetBytesProcessed(int64_t(state.iterations()) * batch * state.range(0));
    if (seconds > 0)
        bench_rates()[{"recording", int(state.range(0))}] =
            double(state.iterations()) * batch * double(state.range(0)) / seconds;
}
BENCHMARK(BM_RingRecordingPackets)->Arg(64)->Arg(483)->UseRealTime();

// Measures one request at a time: the joiner asks, a second thread answers for the host, and the
// next request waits for that answer. The reply is five bytes whatever the size of the request.
void BM_RingItemRoundTrip(benchmark::State& state) {
    ring_pair p;
    std::atomic<bool> stop{false};
    std::thread answer([&] {
        ring_delivery d;
        while (!stop) {
            // While this thread runs it alone uses the host, and the benchmark loop uses the
            // joiner alone.
            if (p.host.take(&d)) {
                const uint8_t reply[5] = {0, 0, 0, 1, 1};
                p.host.send(d.site, ring_item_answer, reply, sizeof reply);
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::vector<uint8_t> ask(size_t(state.range(0)), 1);
    const auto start = bench_clock::now();
    for (auto _ : state) {
        // A failed join is handled here with break instead of an early return, because the
        // answering thread is already running: destroying a std::thread that has not been joined
        // ends the program.
        if (!p.joined || !p.joiner.send(1, ring_item_ask, ask.data(), ask.size())) {
            state.SkipWithError("the item request was not sent: a peer was dropped");
            break;
        }
        ring_delivery d;
        const auto until = bench_clock::now() + kStalled;
        bool answered = true;
        while (!p.joiner.take(&d))
            if (bench_clock::now() > until) {
                // The break leaves only the waiting loop, so the flag carries the failure out to
                // the check below it.
                answered = false;
                break;
            } else {
                std::this_thread::yield();
            }
        if (!answered) {
            state.SkipWithError("no answer to the item request: a peer was dropped");
            break;
        }
    }
    const double seconds = seconds_since(start);
    // The thread must have finished before the pair it refers to goes out of scope.
    stop = true;
    answer.join();
    // This entry is seconds per trip, not a rate, although it is kept in the same map.
    if (state.iterations() > 0) bench_rates()[{"round trip", int(state.range(0))}] = seconds / double(state.iterations());
}
BENCHMARK(BM_RingItemRoundTrip)->Arg(32)->Arg(483)->UseRealTime()->Unit(benchmark::kMillisecond);

// The baseline without the ring's protocol. It waits for each echo before it sends again, whereas
// the recording run can have up to 256 packets under way; the recording ratio includes that
// difference.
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
            // The timeout lets the thread look at stop again even when no datagram arrives. A
            // negative result is not echoed, while an empty datagram is.
            const long n = b.receive(buffer, sizeof buffer, &from, 20, &truncated);
            if (n >= 0) b.send_to(from, buffer, size_t(n));
        }
    });
    const std::vector<uint8_t> payload(size_t(state.range(0)), 0x5A);
    uint8_t buffer[ring_datagram_max];
    const auto start = bench_clock::now();
    for (auto _ : state) {
        a.send_to({udp_loopback, b.local_port()}, payload.data(), payload.size());
        udp_address from;
        bool truncated;
        // A datagram lost on loopback is sent again after the receive's timeout.
        while (a.receive(buffer, sizeof buffer, &from, 100, &truncated) < 0)
            a.send_to({udp_loopback, b.local_port()}, payload.data(), payload.size());
    }
    const double seconds = seconds_since(start);
    // The flag is set before the socket is shut down, so a receive that ends because of the
    // shutdown finds stop already true and the loop ends.
    stop = true;
    b.shut_down();
    echo.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    if (seconds > 0 && state.iterations() > 0) {
        // The same run yields both figures: bytes a second, counted one way, for the recording
        // rows, and seconds per trip for the item rows.
        bench_rates()[{"echo", int(state.range(0))}] = double(state.iterations()) * double(state.range(0)) / seconds;
        bench_rates()[{"echo trip", int(state.range(0))}] = seconds / double(state.iterations());
    }
}
// Sizes 64 and 483 pair with the recording runs, 32 and 483 with the item requests. A size changed
// there must be changed here and in print_ratios.
BENCHMARK(BM_PlainUdpEcho)->Arg(64)->Arg(483)->Arg(32)->UseRealTime();

void print_ratios() {
    // A missing entry reads as 0, which the rows below take to mean that there is no ratio to
    // print.
    auto rate = [](const char* who, int size) {
        auto it = bench_rates().find({who, size});
        return it == bench_rates().end() ? 0.0 : it->second;
    };
    std::printf("\nring / plain UDP echo of the same size\n%-24s %10s %10s %7s\n", "case", "ring", "echo", "ratio");
    for (int size : {64, 483}) {
        const double ours = rate("recording", size), theirs = rate("echo", size);
        std::printf("%-24s %10.3f", ("recording " + std::to_string(size) + " B, MB/s").c_str(), ours / 1e6);
        if (ours > 0 && theirs > 0) std::printf(" %10.3f %7.2f\n", theirs / 1e6, ours / theirs);
        else std::printf(" %10s %7s\n", "-", "-");
    }
    // These rows compare times, so a ratio above 1 means the ring is slower, the reverse of the
    // recording rows. A stored 0.00005 s prints as 0.050 ms.
    for (int size : {32, 483}) {
        const double ours = rate("round trip", size), theirs = rate("echo trip", size);
        std::printf("%-24s %10.3f", ("item ask " + std::to_string(size) + " B, ms").c_str(), ours * 1e3);
        if (ours > 0 && theirs > 0) std::printf(" %10.3f %7.2f\n", theirs * 1e3, ours / theirs);
        else std::printf(" %10s %7s\n", "-", "-");
    }
}

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then(argc, argv, nullptr, print_ratios); }
