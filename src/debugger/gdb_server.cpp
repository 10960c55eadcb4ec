// SPDX-License-Identifier: GPL-3.0-or-later
#include "debugger/gdb_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "debugger/debugger.h"

namespace kivrel::debugger {

namespace {

bool setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool isLoopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr)) return true;
        // An IPv4 loopback address mapped into IPv6.
        return IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

} // namespace

GdbServer::GdbServer(Debugger& debugger) : debugger_(debugger), remote_(debugger) {}

GdbServer::~GdbServer() {
    close();
}

bool GdbServer::listen(uint16_t port, std::string& error) {
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot create a socket: ") + std::strerror(errno);
        return false;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0 || !setNonBlocking(fd)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    return true;
}

void GdbServer::close() {
    dropClient();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    port_ = 0;
}

void GdbServer::accept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (client_ >= 0 || !isLoopback(peer) || !setNonBlocking(fd)) {
        // One client at a time, and only from this computer.
        ::close(fd);
        return;
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    client_ = fd;
    remote_.connected();
}

void GdbServer::dropClient() {
    if (client_ < 0) return;
    ::close(client_);
    client_ = -1;
    ++sessions_;
    remote_.disconnected();
}

bool GdbServer::send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd wait{client_, POLLOUT, 0};
            if (::poll(&wait, 1, 1000) > 0) continue;
        }
        return false;
    }
    return true;
}

void GdbServer::poll(int timeoutMs) {
    if (listener_ < 0) return;
    pollfd fds[2] = {{listener_, POLLIN, 0}, {client_, POLLIN, 0}};
    const nfds_t count = client_ >= 0 ? 2 : 1;
    if (::poll(fds, count, timeoutMs) > 0 && (fds[0].revents & POLLIN)) accept();
    if (client_ < 0) return;

    // What has come.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n > 0) {
            remote_.receive({buffer, static_cast<size_t>(n)});
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            dropClient();
            return;
        }
        if (errno != EINTR) break;
    }

    std::vector<std::string> out;
    bool stopSent = remote_.reportStop(out);
    while (!stopSent) {
        const size_t before = out.size();
        if (!remote_.handleNext(out)) break;
        for (size_t i = before; i < out.size(); ++i)
            stopSent = stopSent || out[i].starts_with("$T") || out[i].starts_with("+$T");
        if (remote_.finished()) break;
    }
    for (const std::string& message : out)
        if (!send(message)) {
            dropClient();
            return;
        }
    if (remote_.finished()) {
        killRequested_ = killRequested_ || remote_.killed();
        dropClient();
    }
}

} // namespace kivrel::debugger
