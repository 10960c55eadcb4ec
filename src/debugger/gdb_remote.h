// SPDX-License-Identifier: GPL-3.0-or-later
// The GDB remote serial protocol, spoken for a debugger: packets in, replies
// out, with no socket of its own (gdb_server.h carries it over TCP).
//
// The Z80's registers go as the Z80 clients of this protocol (DeZog's gdb
// remote, z88dk-gdb) read them: thirteen 16-bit registers in target (little
// endian) byte order, numbered
//   0 AF  1 BC  2 DE  3 HL  4 AF'  5 BC'  6 DE'  7 HL'
//   8 IX  9 IY  0A SP  0B PC  0C IR (I high, R low)
// and named in the target description (qXfer:features:read:target.xml)
// with the names GDB's own z80 target uses, under architecture "z80".
//
// Stop replies name PC as register 0B: "T05" for breakpoints and steps
// ("T05swbreak:;" or "T05hwbreak:;" when the client said it understands
// them), "T05watch:ADDR;", "T05rwatch:ADDR;" or "T05awatch:ADDR;" for
// watchpoints (the reason right after the signal, as DeZog reads it), and
// "T02" for an interrupt (Ctrl-C, or the user's pause).
//
// Supported: ? g G p P m M c s (with an optional address), Z0-Z4 and z0-z4,
// k, D, the interrupt byte 0x03, qSupported, qXfer:features:read,
// QStartNoAckMode, qAttached, qC, qfThreadInfo/qsThreadInfo, H, T, and
// z88dk-gdb's "iN" (run until PC has moved on N bytes: its step over).
// Anything else gets the empty reply that says "not supported".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kivrel::debugger {

class Debugger;

class GdbRemote {
  public:
    // A packet's data may be at most this long; the client is told so.
    static constexpr size_t kPacketSize = 0x4000;
    // The most bytes one 'm' reply carries.
    static constexpr size_t kMaxReadLength = 0x1000;

    explicit GdbRemote(Debugger& debugger);
    ~GdbRemote();
    GdbRemote(const GdbRemote&) = delete;
    GdbRemote& operator=(const GdbRemote&) = delete;

    // A client connected: the machine is paused for it.
    void connected();
    // The connection went away: the client's breakpoints and watchpoints
    // are removed and a paused machine runs on.
    void disconnected();

    // Bytes from the client, kept until a whole packet has come.
    void receive(std::string_view bytes);
    // Handles the next whole packet or interrupt in what was received;
    // each reply is one entry of out (each to be sent on its own). False
    // when nothing whole is waiting.
    bool handleNext(std::vector<std::string>& out);
    // After the machine has run: the stop reply for a waiting continue or
    // step once the debugger has stopped. True when one was added.
    bool reportStop(std::vector<std::string>& out);

    // The client ended the session ('k' or 'D'); the connection should close.
    bool finished() const { return finished_; }
    // The client killed the target ('k').
    bool killed() const { return killed_; }
    // A continue or step is waiting for the machine to stop.
    bool running() const { return waitingForStop_; }

    // "$data#checksum", with the characters that must be escaped escaped.
    static std::string frame(std::string_view data);
    static const std::string& targetDescription();

  private:
    std::string handlePacket(std::string_view packet, bool& replyNow);
    std::string stopReply() const;
    std::string readRegisters() const;
    bool writeRegister(unsigned number, uint16_t value);
    std::string setPoint(char type, uint16_t address, uint16_t length, bool insert);

    Debugger& debugger_;
    std::string input_;
    bool ack_ = true;
    bool swbreak_ = false;
    bool hwbreak_ = false;
    bool waitingForStop_ = false;
    bool finished_ = false;
    bool killed_ = false;
    // The breakpoints and watchpoints the client set: (type, address,
    // length) to the debugger's id.
    std::map<std::tuple<char, uint16_t, uint16_t>, int> points_;
};

} // namespace kivrel::debugger
