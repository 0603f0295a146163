// One copy of the program at a time: a local socket named after the application title. A
// second start asks the first to come to the front and then gives up.
#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtWidgets/QWidget>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/qt/qt_host.h"

namespace {

struct InstanceState {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    std::function<void()> raise;
    int raises = 0;
};

InstanceState& st() {
    static InstanceState* s = new InstanceState;
    return *s;
}

// An abstract socket address (no file to clean up), private to this user.
socklen_t address_for(const std::string& title, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    std::string name = title + "-" + std::to_string(getuid());
    size_t n = std::min(name.size(), sizeof(addr->sun_path) - 2);
    std::memcpy(addr->sun_path + 1, name.data(), n);  // sun_path[0] stays 0: abstract
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
}

}  // namespace

namespace host {

void watch_single_instance() {
    auto& s = st();
    // The notifier needs the application object; the host calls this again once it exists.
    if (s.fd < 0 || s.notifier || !QCoreApplication::instance()) return;
    s.notifier = new QSocketNotifier(s.fd, QSocketNotifier::Read);
    QObject::connect(s.notifier, &QSocketNotifier::activated, [] {
        auto& st_ = st();
        int client = accept4(st_.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) close(client);
        ++st_.raises;
        if (st_.raise) st_.raise();
    });
}

bool claim_single_instance(const std::string& title) {
    auto& s = st();
    sockaddr_un addr;
    socklen_t len = address_for(title, &addr);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;  // no sockets: run alone unchecked
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 4) == 0) {
        if (s.fd >= 0) {
            delete s.notifier;
            close(s.fd);
        }
        s.fd = fd;
        s.notifier = nullptr;
        watch_single_instance();
        return true;
    }
    close(fd);
    // Someone has the name: ask that copy to come to the front.
    int ask = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ask < 0) return false;
    bool reached = connect(ask, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    close(ask);
    return !reached;  // a stale name nobody answers does not stop this copy
}

void set_raise_handler(std::function<void()> raise) { st().raise = std::move(raise); }
int raise_requests() { return st().raises; }

void release_single_instance() {
    auto& s = st();
    if (s.fd < 0) return;
    delete s.notifier;
    s.notifier = nullptr;
    close(s.fd);
    s.fd = -1;
}

}  // namespace host
