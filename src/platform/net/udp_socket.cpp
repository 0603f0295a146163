/*
 * A UDP socket over IPv4 whose blocking receive can be woken through a pipe. open() binds the
 * socket and creates the pipe, receive() polls both, and shut_down() writes to the pipe to end the
 * wait. Addresses and ports are in host byte order outside the system calls.
 */
#include "platform/net/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

sockaddr_in to_sockaddr(uint32_t host, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

udp_socket::~udp_socket() { close(); }

bool udp_socket::open(uint32_t host, uint16_t port) {
    close();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a = to_sockaddr(host, port);
    // The members take the new socket only after both calls succeed, so a failure leaves the
    // object closed.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        wake_[0] = wake_[1] = -1;
        return false;
    }
    // Asks for the bound port, since port 0 lets the system pick one.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    fd_ = fd;
    return true;
}

void udp_socket::close() {
    if (fd_ >= 0) ::close(fd_);
    for (int& w : wake_) {
        if (w >= 0) ::close(w);
        w = -1;
    }
    fd_ = -1;
    port_ = 0;
}

bool udp_socket::send_to(const udp_address& to, const void* data, size_t n) {
    if (fd_ < 0) return false;
    sockaddr_in a = to_sockaddr(to.host, to.port);
    ssize_t sent;
    do {
        sent = ::sendto(fd_, data, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(n);
}

long udp_socket::receive(void* buffer, size_t capacity, udp_address* from, int wait_ms, bool* truncated) {
    if (truncated) *truncated = false;
    if (fd_ < 0) return -1;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int r = ::poll(p, 2, wait_ms);
    // A wake-up wins over a waiting datagram; a timeout also gives -1.
    if (r <= 0 || (p[1].revents & POLLIN) || !(p[0].revents & POLLIN)) return -1;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // MSG_TRUNC reports the datagram's full length: 700 bytes into a capacity of 512 give got =
    // 700, so 512 is returned with truncated set.
    ssize_t got = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &len);
    if (got < 0) return -1;
    if (from) *from = udp_address{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
    if (size_t(got) > capacity) {
        if (truncated) *truncated = true;
        got = ssize_t(capacity);
    }
    return long(got);
}

void udp_socket::shut_down() {
    if (wake_[1] >= 0) {
        const char b = 1;
        // The byte is not read back, so later receives also return -1 until the socket is
        // reopened.
        [[maybe_unused]] ssize_t w = ::write(wake_[1], &b, 1);
    }
}

bool parse_ipv4(const char* text, uint32_t* host) {
    in_addr a{};
    if (!text || ::inet_pton(AF_INET, text, &a) != 1) return false;
    *host = ntohl(a.s_addr);
    return true;
}
