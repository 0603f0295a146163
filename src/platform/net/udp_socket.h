#pragma once
// IPv4 UDP sockets for the ring network: one bound socket per owner, datagrams sent to and
// received from (address, port) pairs in host order. A receive waits at most a given number
// of milliseconds, so the thread that reads can look at its stop flag; shutting the socket
// down from another thread wakes that read at once.
#include <cstddef>
#include <cstdint>

struct udp_address {
    uint32_t host = 0;  // IPv4, host order (0x7F000001 is 127.0.0.1)
    uint16_t port = 0;
    bool operator==(const udp_address&) const = default;
};

constexpr uint32_t udp_loopback = 0x7F000001;

class udp_socket {
public:
    udp_socket() = default;
    ~udp_socket();
    udp_socket(const udp_socket&) = delete;
    udp_socket& operator=(const udp_socket&) = delete;

    // Binds to `host` (0: every interface) and `port` (0: any free one); false on failure.
    bool open(uint32_t host, uint16_t port);
    void close();
    bool is_open() const { return fd_ >= 0; }
    uint16_t local_port() const { return port_; }

    // False when the datagram could not be handed to the system.
    bool send_to(const udp_address& to, const void* data, size_t n);
    // The datagram's length (0 is a valid empty datagram), -1 when none came within
    // `wait_ms` or the socket is shut down. Longer datagrams are cut to `capacity`; `truncated`
    // then tells.
    long receive(void* buffer, size_t capacity, udp_address* from, int wait_ms, bool* truncated);
    // Wakes a receive waiting on another thread; later receives return -1 at once.
    void shut_down();

private:
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
};

// Parses dotted IPv4 text ("127.0.0.1"); false when it is not one.
bool parse_ipv4(const char* text, uint32_t* host);
