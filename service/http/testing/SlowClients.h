#pragma once
// For tests of servers against slow clients: raw connections from a loopback address of their own
// (127.0.0.2 and up), so that a server's bounds per client address can tell them apart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

// A connection to 127.0.0.1:port from the address from; -1 when it fails.
inline int ConnectFrom(const char* from, int port, int receiveBuffer = 0) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

inline void SendText(int s, const std::string& text) {
    ::send(s, text.data(), text.size(), MSG_NOSIGNAL);
}

// What the server has sent so far, without waiting; into ended whether it closed the connection.
inline std::string ReceivedSoFar(int s, bool& ended) {
    std::string got;
    char buf[4096];
    ended = false;
    for (;;) {
        const ssize_t n = ::recv(s, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        return got;
    }
}

// True once the server has closed the connection, whatever it answered before.
inline bool Closed(int s) {
    bool ended = false;
    ReceivedSoFar(s, ended);
    return ended;
}
