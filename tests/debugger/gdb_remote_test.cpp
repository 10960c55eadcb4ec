// SPDX-License-Identifier: GPL-3.0-or-later
// The GDB remote protocol server, talked to as DeZog and z88dk-gdb talk to
// it: a client on a loopback TCP connection finds the known bug of the test
// program with a breakpoint, reads registers and memory, steps, and uses
// watchpoints; and the packet layer's edge cases without a socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "debugger/debugger.h"
#include "debugger/gdb_remote.h"
#include "debugger/gdb_server.h"
#include "support/test_machine.h"

namespace kivrel::debugger {
namespace {

const std::string kProgram = std::string(KIVREL_Z80_DIR) + "/debug_target.bin";
const std::string kLabels = std::string(KIVREL_Z80_DIR) + "/debug_target.lbl";

std::string hexWord(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x", value & 0xFF, value >> 8);
    return text;
}

// A client on the server's port; the server and the machine run in this
// thread between the client's reads.
class GdbClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.bootProgram(kProgram);
        std::string error;
        ASSERT_TRUE(symbols.loadFile(kLabels, error)) << error;
        ASSERT_TRUE(server.listen(0, error)) << error;
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.port());
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        server.poll(100);
        ASSERT_TRUE(server.clientConnected());
        EXPECT_TRUE(debugger.paused()); // a client finds the machine stopped
    }
    void TearDown() override {
        if (client >= 0) ::close(client);
    }

    uint16_t symbol(const char* name) { return symbols.address(name).value_or(0); }

    void sendRaw(const std::string& bytes) {
        ASSERT_EQ(::send(client, bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
    }

    // The next packet from the server, the server polled and the machine
    // run (as a front-end runs it) until one comes; empty after a timeout.
    std::string receive(int rounds = 2000) {
        for (int round = 0; round < rounds; ++round) {
            if (const size_t start = buffer.find('$'); start != std::string::npos) {
                const size_t hash = buffer.find('#', start);
                if (hash != std::string::npos && buffer.size() >= hash + 3) {
                    std::string packet = buffer.substr(start + 1, hash - start - 1);
                    buffer.erase(0, hash + 3);
                    return packet;
                }
            }
            server.poll(0);
            if (!debugger.paused()) debugger.runFrame();
            pollfd wait{client, POLLIN, 0};
            if (::poll(&wait, 1, 1) > 0) {
                char chunk[8192];
                const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
                if (n <= 0) return {};
                buffer.append(chunk, static_cast<size_t>(n));
            }
        }
        return {};
    }

    std::string exchange(const std::string& packet) {
        sendRaw(GdbRemote::frame(packet));
        return receive();
    }

    test::TestMachine tm;
    Debugger debugger{*tm.machine};
    GdbServer server{debugger};
    SymbolTable symbols;
    int client = -1;
    std::string buffer;
};

TEST_F(GdbClientTest, FindsTheKnownBugWithABreakpointRegistersMemoryAndSteps) {
    const std::string supported = exchange("qSupported:swbreak+;hwbreak+");
    EXPECT_NE(supported.find("qXfer:features:read+"), std::string::npos) << supported;
    EXPECT_NE(supported.find("PacketSize="), std::string::npos);
    const std::string xml = exchange("qXfer:features:read:target.xml:0,3fff");
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(xml[0], 'l');
    EXPECT_NE(xml.find("<architecture>z80</architecture>"), std::string::npos);
    EXPECT_LT(xml.size(), 1023u); // z88dk-gdb's reply buffer
    EXPECT_EQ(exchange("?").substr(0, 3), "T02");

    // A breakpoint where the program ends, then continue.
    char packet[32];
    std::snprintf(packet, sizeof packet, "Z0,%x,1", symbol("finish"));
    EXPECT_EQ(exchange(packet), "OK");
    const std::string stop = exchange("c");
    EXPECT_EQ(stop, "T05swbreak:;0b:" + hexWord(symbol("finish")) + ";");

    // Thirteen little-endian registers; PC is register 0B, A is the high byte of AF.
    const std::string registers = exchange("g");
    ASSERT_EQ(registers.size(), 13u * 4);
    EXPECT_EQ(registers.substr(11 * 4, 4), hexWord(symbol("finish")));
    EXPECT_EQ(registers.substr(2, 2), "0a"); // A = 0A, not 0F: the bug
    EXPECT_EQ(exchange("p0b"), hexWord(symbol("finish")));
    EXPECT_EQ(exchange("m9002,1"), "0a");
    std::snprintf(packet, sizeof packet, "m%x,5", symbol("table"));
    EXPECT_EQ(exchange(packet), "0102030405");

    // Memory and registers written, then read back.
    EXPECT_EQ(exchange("M9100,2:beef"), "OK");
    EXPECT_EQ(tm.machine->debug().peekRam(0x9100), 0xBE);
    EXPECT_EQ(exchange("P1=3412"), "OK");
    EXPECT_EQ(debugger.registers().bc, 0x1234);

    // A step: HALT stays at its own address with the processor halted.
    EXPECT_EQ(exchange("s"), "T050b:" + hexWord(symbol("finish")) + ";");
    EXPECT_TRUE(debugger.registers().halted);
}

TEST_F(GdbClientTest, WatchpointsStepsAndInterrupt) {
    exchange("qSupported");
    EXPECT_EQ(exchange("Z2,9000,1"), "OK");
    EXPECT_EQ(exchange("c"), "T05watch:9000;0b:" + hexWord(symbol("after_write")) + ";");
    EXPECT_EQ(exchange("z2,9000,1"), "OK");
    char packet[32];
    std::snprintf(packet, sizeof packet, "Z3,%x,1", symbol("source"));
    EXPECT_EQ(exchange(packet), "OK");
    std::snprintf(packet, sizeof packet, "T05rwatch:%x;0b:", symbol("source"));
    EXPECT_EQ(exchange("c"), packet + hexWord(symbol("after_read")) + ";");

    // z88dk-gdb's step over: "i" and the length of the instruction.
    debugger.removeAll();
    Registers r = debugger.registers();
    r.pc = symbol("main") + 2; // CALL DOUBLE
    debugger.setRegisters(r);
    EXPECT_EQ(exchange("i3"), "T050b:" + hexWord(symbol("after_call")) + ";");

    // Ctrl-C stops a running machine; DeZog sends it with a read of PC.
    r = debugger.registers();
    r.pc = symbol("spin");
    r.bc = 0; // DJNZ from 0 loops 256 times; then the program runs to its HALT
    debugger.setRegisters(r);
    sendRaw("$c#63");
    ASSERT_EQ(receive(50), ""); // no packet while it runs (the '+' is no packet)
    sendRaw(std::string("\x03") + GdbRemote::frame("p0b"));
    const std::string interrupted = receive();
    EXPECT_EQ(interrupted.substr(0, 6), "T020b:");
    EXPECT_EQ(receive(), interrupted.substr(6, 4)); // p0b answers the same PC
    EXPECT_TRUE(debugger.paused());
}

TEST_F(GdbClientTest, DetachRemovesTheClientsBreakpointsAndRunsOn) {
    exchange("Z0,9999,0");
    exchange("Z2,9000,1");
    EXPECT_EQ(debugger.breakpoints().size() + debugger.watchpoints().size(), 2u);
    EXPECT_EQ(exchange("D"), "OK");
    server.poll(0);
    EXPECT_FALSE(server.clientConnected());
    EXPECT_TRUE(debugger.breakpoints().empty());
    EXPECT_TRUE(debugger.watchpoints().empty());
    EXPECT_FALSE(debugger.paused());
    EXPECT_FALSE(server.killRequested());
}

// The packet layer alone: what a broken or hostile client may send.
TEST(GdbRemotePackets, BadInputIsAnsweredNotTrusted) {
    test::TestMachine tm;
    tm.bootProgram(kProgram);
    Debugger debugger(*tm.machine);
    GdbRemote remote(debugger);
    remote.connected();
    std::vector<std::string> out;
    auto answer = [&](const std::string& bytes) {
        out.clear();
        remote.receive(bytes);
        while (remote.handleNext(out)) {
        }
        std::string all;
        for (const std::string& message : out)
            all += message;
        return all;
    };
    struct Case {
        const char* name;
        std::string sent;
        std::string answered;
    };
    const Case cases[] = {
        {"bad checksum", "$g#00", "-"},
        {"unknown packet", GdbRemote::frame("vMustReplyEmpty"), "+$#00"},
        {"register out of range", GdbRemote::frame("p0d"), "+" + GdbRemote::frame("E01")},
        {"short register write", GdbRemote::frame("G0011"), "+" + GdbRemote::frame("E01")},
        {"memory beyond 64K", GdbRemote::frame("m10000,1"), "+" + GdbRemote::frame("E01")},
        {"write length mismatch", GdbRemote::frame("M9000,2:01"), "+" + GdbRemote::frame("E01")},
        {"write of bad hex", GdbRemote::frame("M9000,1:zz"), "+" + GdbRemote::frame("E01")},
        {"another annex", GdbRemote::frame("qXfer:features:read:other.xml:0,10"),
         "+" + GdbRemote::frame("E00")},
        {"noise before a packet", "++--xyz" + GdbRemote::frame("qAttached"),
         "+" + GdbRemote::frame("1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer(c.sent), c.answered) << c.name;
    // A read is cut at the most one reply carries.
    const std::string big = answer(GdbRemote::frame("m0,ffff"));
    EXPECT_EQ(big.size(), 1 + 1 + GdbRemote::kMaxReadLength * 2 + 3);
    // A packet that never ends is dropped once it is longer than any may be.
    EXPECT_EQ(answer("$" + std::string(GdbRemote::kPacketSize + 10, 'a')), "-");
    EXPECT_EQ(answer(GdbRemote::frame("qAttached")), "+" + GdbRemote::frame("1"));
    // Without acknowledgements once the client asked.
    EXPECT_EQ(answer(GdbRemote::frame("QStartNoAckMode")), "+" + GdbRemote::frame("OK"));
    EXPECT_EQ(answer(GdbRemote::frame("qAttached")), GdbRemote::frame("1"));
    // Frames escape what must be escaped.
    EXPECT_EQ(GdbRemote::frame("a#b"), "$a}\x03"
                                       "b#43");
}

TEST(GdbServerAccess, ListensOnTheLoopbackAddressOnly) {
    test::TestMachine tm;
    Debugger debugger(*tm.machine);
    GdbServer server(debugger);
    std::string error;
    ASSERT_TRUE(server.listen(0, error)) << error;
    // Through any other address of this computer the port is closed.
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(::getifaddrs(&interfaces), 0);
    int tried = 0;
    for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        sockaddr_in address = *reinterpret_cast<sockaddr_in*>(i->ifa_addr);
        if ((ntohl(address.sin_addr.s_addr) >> 24) == 127) continue;
        address.sin_port = htons(server.port());
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_NE(::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << i->ifa_name;
        ::close(s);
        ++tried;
    }
    ::freeifaddrs(interfaces);
    server.poll(0);
    EXPECT_FALSE(server.clientConnected());
    // A second server cannot take the same port.
    GdbServer second(debugger);
    EXPECT_FALSE(second.listen(server.port(), error));
    EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
    if (tried == 0) GTEST_SKIP() << "no address but the loopback one to try";
}

} // namespace
} // namespace kivrel::debugger
