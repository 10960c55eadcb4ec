// SPDX-License-Identifier: GPL-3.0-or-later
// The GDB remote protocol over TCP: one client at a time on a port of the
// loopback address. The program only ever listens on 127.0.0.1, and a
// connection whose peer is not a loopback address is closed at once, so the
// machine's memory and registers cannot be reached from another computer.
//
// The server never blocks the front-end: poll() takes what has come, answers
// it and returns, waiting at most the time it is given. After a stop reply
// it answers nothing more in the same call, so that a client that reads one
// packet at a time (DeZog) sees the stop reply and the next answer apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "debugger/gdb_remote.h"

namespace kivrel::debugger {

class Debugger;

class GdbServer {
  public:
    explicit GdbServer(Debugger& debugger);
    ~GdbServer();
    GdbServer(const GdbServer&) = delete;
    GdbServer& operator=(const GdbServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port the system picks, see
    // port()); false with a message when the port cannot be had.
    bool listen(uint16_t port, std::string& error);
    void close();
    bool listening() const { return listener_ >= 0; }
    uint16_t port() const { return port_; }
    bool clientConnected() const { return client_ >= 0; }

    // Accepts a waiting client, reads and answers what it sent, and sends
    // the stop reply of a continue or step once the debugger has stopped.
    // Waits up to timeoutMs for something to arrive (0: not at all).
    void poll(int timeoutMs);

    // The client killed the target ('k'); the run should end.
    bool killRequested() const { return killRequested_; }
    // Connections the server accepted and closed again (for the tests).
    int sessions() const { return sessions_; }

  private:
    void accept();
    void dropClient();
    bool send(const std::string& bytes);

    Debugger& debugger_;
    GdbRemote remote_;
    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    bool killRequested_ = false;
    int sessions_ = 0;
};

} // namespace kivrel::debugger
