// SPDX-License-Identifier: GPL-3.0-or-later
#include "debugger/gdb_remote.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "debugger/debugger.h"

namespace kivrel::debugger {

namespace {

constexpr char kInterrupt = 0x03;
constexpr unsigned kRegisterCount = 13;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal number of at most maxDigits digits, the whole text.
bool parseHex(std::string_view text, size_t maxDigits, uint32_t& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

void appendByte(std::string& out, uint8_t value) {
    static const char digits[] = "0123456789abcdef";
    out += digits[value >> 4];
    out += digits[value & 15];
}

void appendWord(std::string& out, uint16_t value) {
    appendByte(out, static_cast<uint8_t>(value));
    appendByte(out, static_cast<uint8_t>(value >> 8));
}

// A little-endian word of four hex digits.
bool parseWord(std::string_view text, uint16_t& value) {
    uint32_t low, high;
    if (text.size() != 4 || !parseHex(text.substr(0, 2), 2, low) ||
        !parseHex(text.substr(2, 2), 2, high))
        return false;
    value = static_cast<uint16_t>(low | (high << 8));
    return true;
}

// "ADDR,LENGTH" of hex numbers: an address below 0x10000 and a length.
bool parseRange(std::string_view text, uint16_t& address, uint32_t& length) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    uint32_t a;
    if (!parseHex(text.substr(0, comma), 8, a) || a > 0xFFFF) return false;
    if (!parseHex(text.substr(comma + 1), 8, length)) return false;
    address = static_cast<uint16_t>(a);
    return true;
}

uint16_t registerValue(const Registers& r, unsigned number) {
    switch (number) {
    case 0: return r.af;
    case 1: return r.bc;
    case 2: return r.de;
    case 3: return r.hl;
    case 4: return r.af2;
    case 5: return r.bc2;
    case 6: return r.de2;
    case 7: return r.hl2;
    case 8: return r.ix;
    case 9: return r.iy;
    case 10: return r.sp;
    case 11: return r.pc;
    case 12: return static_cast<uint16_t>((r.i << 8) | r.r);
    default: return 0;
    }
}

void setRegisterValue(Registers& r, unsigned number, uint16_t value) {
    switch (number) {
    case 0: r.af = value; break;
    case 1: r.bc = value; break;
    case 2: r.de = value; break;
    case 3: r.hl = value; break;
    case 4: r.af2 = value; break;
    case 5: r.bc2 = value; break;
    case 6: r.de2 = value; break;
    case 7: r.hl2 = value; break;
    case 8: r.ix = value; break;
    case 9: r.iy = value; break;
    case 10: r.sp = value; break;
    case 11: r.pc = value; break;
    case 12:
        r.i = static_cast<uint8_t>(value >> 8);
        r.r = static_cast<uint8_t>(value);
        break;
    default: break;
    }
}

} // namespace

GdbRemote::GdbRemote(Debugger& debugger) : debugger_(debugger) {}

GdbRemote::~GdbRemote() {
    for (const auto& [point, id] : points_)
        debugger_.remove(id);
}

const std::string& GdbRemote::targetDescription() {
    // Kept short: z88dk-gdb reads a reply of at most 1023 characters.
    static const std::string xml =
        "<?xml version=\"1.0\"?><!DOCTYPE target SYSTEM \"gdb-target.dtd\">"
        "<target version=\"1.0\"><architecture>z80</architecture>"
        "<feature name=\"org.gnu.gdb.z80.cpu\">"
        "<reg name=\"af\" bitsize=\"16\" regnum=\"0\"/>"
        "<reg name=\"bc\" bitsize=\"16\"/>"
        "<reg name=\"de\" bitsize=\"16\"/>"
        "<reg name=\"hl\" bitsize=\"16\"/>"
        "<reg name=\"af'\" bitsize=\"16\"/>"
        "<reg name=\"bc'\" bitsize=\"16\"/>"
        "<reg name=\"de'\" bitsize=\"16\"/>"
        "<reg name=\"hl'\" bitsize=\"16\"/>"
        "<reg name=\"ix\" bitsize=\"16\"/>"
        "<reg name=\"iy\" bitsize=\"16\"/>"
        "<reg name=\"sp\" bitsize=\"16\" type=\"data_ptr\"/>"
        "<reg name=\"pc\" bitsize=\"16\" type=\"code_ptr\"/>"
        "<reg name=\"ir\" bitsize=\"16\"/>"
        "</feature></target>";
    return xml;
}

std::string GdbRemote::frame(std::string_view data) {
    std::string out = "$";
    uint8_t sum = 0;
    for (char c : data) {
        if (c == '$' || c == '#' || c == '}' || c == '*') {
            out += '}';
            sum = static_cast<uint8_t>(sum + '}');
            c = static_cast<char>(c ^ 0x20);
        }
        out += c;
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    }
    out += '#';
    appendByte(out, sum);
    return out;
}

void GdbRemote::connected() {
    input_.clear();
    ack_ = true;
    swbreak_ = hwbreak_ = false;
    waitingForStop_ = false;
    finished_ = killed_ = false;
    debugger_.pause();
}

void GdbRemote::disconnected() {
    for (const auto& [point, id] : points_)
        debugger_.remove(id);
    points_.clear();
    waitingForStop_ = false;
    if (debugger_.paused()) debugger_.resume();
}

void GdbRemote::receive(std::string_view bytes) {
    input_.append(bytes);
}

bool GdbRemote::handleNext(std::vector<std::string>& out) {
    for (;;) {
        // Acknowledgements and noise between packets are skipped.
        size_t start = 0;
        while (start < input_.size() && input_[start] != '$' && input_[start] != kInterrupt)
            ++start;
        input_.erase(0, start);
        if (input_.empty()) return false;

        if (input_[0] == kInterrupt) {
            input_.erase(0, 1);
            debugger_.pause();
            if (waitingForStop_) {
                waitingForStop_ = false;
                out.push_back(frame(stopReply()));
            }
            return true;
        }

        const size_t hash = input_.find('#');
        if (hash == std::string::npos) {
            if (input_.size() > kPacketSize + 4) {
                // Longer than any packet may be: dropped, the client asked again.
                input_.clear();
                if (ack_) out.push_back("-");
                return true;
            }
            return false;
        }
        if (input_.size() < hash + 3) return false;

        // Unescape the data and check the sum.
        std::string data;
        uint8_t sum = 0;
        bool escaped = false;
        for (size_t i = 1; i < hash; ++i) {
            const char c = input_[i];
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
            if (escaped) {
                data += static_cast<char>(c ^ 0x20);
                escaped = false;
            } else if (c == '}') {
                escaped = true;
            } else {
                data += c;
            }
        }
        uint32_t expected;
        const bool sumOk =
            parseHex(std::string_view(input_).substr(hash + 1, 2), 2, expected) && expected == sum;
        input_.erase(0, hash + 3);
        if (!sumOk && ack_) {
            out.push_back("-");
            return true;
        }

        // The acknowledgement goes out even for QStartNoAckMode itself.
        std::string message = ack_ ? "+" : "";
        bool replyNow = true;
        const std::string reply = handlePacket(data, replyNow);
        if (replyNow) message += frame(reply);
        if (!message.empty()) out.push_back(std::move(message));
        return true;
    }
}

bool GdbRemote::reportStop(std::vector<std::string>& out) {
    if (!waitingForStop_ || !debugger_.paused()) return false;
    waitingForStop_ = false;
    out.push_back(frame(stopReply()));
    return true;
}

std::string GdbRemote::stopReply() const {
    const Stop& stop = debugger_.lastStop();
    std::string reply;
    switch (stop.reason) {
    case StopReason::Paused:
    case StopReason::None: reply = "T02"; break;
    case StopReason::Watchpoint: {
        reply = "T05";
        const char* kind = "awatch";
        for (const auto& [point, id] : points_)
            if (id == stop.id) {
                const char type = std::get<0>(point);
                kind = type == '2' ? "watch" : type == '3' ? "rwatch" : "awatch";
            }
        char text[24];
        std::snprintf(text, sizeof text, "%s:%x;", kind, stop.address);
        reply += text;
        break;
    }
    case StopReason::Breakpoint: {
        reply = "T05";
        for (const auto& [point, id] : points_)
            if (id == stop.id) {
                if (std::get<0>(point) == '0' && swbreak_) reply += "swbreak:;";
                if (std::get<0>(point) == '1' && hwbreak_) reply += "hwbreak:;";
            }
        break;
    }
    default: reply = "T05"; break;
    }
    reply += "0b:"; // the program counter: register 0x0B of the target description
    appendWord(reply, debugger_.registers().pc);
    reply += ';';
    return reply;
}

std::string GdbRemote::readRegisters() const {
    const Registers r = debugger_.registers();
    std::string out;
    for (unsigned n = 0; n < kRegisterCount; ++n)
        appendWord(out, registerValue(r, n));
    return out;
}

bool GdbRemote::writeRegister(unsigned number, uint16_t value) {
    if (number >= kRegisterCount) return false;
    Registers r = debugger_.registers();
    setRegisterValue(r, number, value);
    debugger_.setRegisters(r);
    return true;
}

std::string GdbRemote::setPoint(char type, uint16_t address, uint16_t length, bool insert) {
    const auto key = std::make_tuple(type, address, length);
    if (!insert) {
        const auto it = points_.find(key);
        if (it == points_.end()) return "OK"; // removing what is not there is harmless
        debugger_.remove(it->second);
        points_.erase(it);
        return "OK";
    }
    if (points_.count(key)) return "OK";
    int id;
    if (type == '0' || type == '1') {
        id = debugger_.addBreakpoint(address);
    } else {
        const WatchAccess access = type == '2'   ? WatchAccess::Write
                                   : type == '3' ? WatchAccess::Read
                                                 : WatchAccess::Any;
        const uint32_t last = static_cast<uint32_t>(address) + (length ? length : 1) - 1;
        id = debugger_.addWatchpoint(WatchSpace::Memory, access, address,
                                     static_cast<uint16_t>(last > 0xFFFF ? 0xFFFF : last));
    }
    points_[key] = id;
    return "OK";
}

std::string GdbRemote::handlePacket(std::string_view packet, bool& replyNow) {
    replyNow = true;
    if (packet.empty()) return {};
    const char command = packet[0];
    const std::string_view args = packet.substr(1);

    switch (command) {
    case '?': return stopReply();
    case 'g': return readRegisters();
    case 'G': {
        if (args.size() < 12 * 4 || args.size() % 4 != 0 || args.size() > kRegisterCount * 4)
            return "E01";
        Registers r = debugger_.registers();
        for (unsigned n = 0; n * 4 < args.size(); ++n) {
            uint16_t value;
            if (!parseWord(args.substr(n * 4, 4), value)) return "E01";
            setRegisterValue(r, n, value);
        }
        debugger_.setRegisters(r);
        return "OK";
    }
    case 'p': {
        uint32_t number;
        if (!parseHex(args, 4, number) || number >= kRegisterCount) return "E01";
        std::string out;
        appendWord(out, registerValue(debugger_.registers(), number));
        return out;
    }
    case 'P': {
        const size_t equals = args.find('=');
        uint32_t number;
        uint16_t value;
        if (equals == std::string_view::npos || !parseHex(args.substr(0, equals), 4, number) ||
            !parseWord(args.substr(equals + 1), value) || !writeRegister(number, value))
            return "E01";
        return "OK";
    }
    case 'm': {
        uint16_t address;
        uint32_t length;
        if (!parseRange(args, address, length)) return "E01";
        if (length > kMaxReadLength) length = kMaxReadLength;
        std::string out;
        for (uint32_t i = 0; i < length; ++i)
            appendByte(out, debugger_.peek(static_cast<uint16_t>(address + i)));
        return out;
    }
    case 'M': {
        const size_t colon = args.find(':');
        uint16_t address;
        uint32_t length;
        if (colon == std::string_view::npos || !parseRange(args.substr(0, colon), address, length))
            return "E01";
        const std::string_view bytes = args.substr(colon + 1);
        if (bytes.size() != static_cast<size_t>(length) * 2) return "E01";
        for (uint32_t i = 0; i < length; ++i) {
            uint32_t value;
            if (!parseHex(bytes.substr(i * 2, 2), 2, value)) return "E01";
            debugger_.poke(static_cast<uint16_t>(address + i), static_cast<uint8_t>(value));
        }
        return "OK";
    }
    case 'c':
    case 's': {
        if (!args.empty()) {
            uint32_t address;
            if (!parseHex(args, 4, address)) return "E01";
            Registers r = debugger_.registers();
            r.pc = static_cast<uint16_t>(address);
            debugger_.setRegisters(r);
        }
        if (command == 'c')
            debugger_.resume();
        else
            debugger_.stepInto();
        waitingForStop_ = true;
        replyNow = false;
        return {};
    }
    case 'i': {
        // z88dk-gdb's step over: "i" and the instruction's length in decimal.
        unsigned length = 0;
        for (char c : args) {
            if (c < '0' || c > '9' || length > 4) return {};
            length = length * 10 + static_cast<unsigned>(c - '0');
        }
        if (length < 1 || length > 4) return {};
        debugger_.stepOverBytes(static_cast<uint16_t>(length));
        waitingForStop_ = true;
        replyNow = false;
        return {};
    }
    case 'Z':
    case 'z': {
        // "Ztype,addr,kind" with an optional condition list after ';'.
        std::string_view rest = args;
        if (const size_t semicolon = rest.find(';'); semicolon != std::string_view::npos)
            rest = rest.substr(0, semicolon);
        if (rest.size() < 2 || rest[1] != ',' || rest[0] < '0' || rest[0] > '4') return {};
        uint16_t address;
        uint32_t length;
        if (!parseRange(rest.substr(2), address, length) || length > 0x10000) return "E01";
        return setPoint(rest[0], address, static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length),
                        command == 'Z');
    }
    case 'k':
        finished_ = killed_ = true;
        replyNow = false;
        return {};
    case 'D': finished_ = true; return "OK";
    case 'H': return "OK";
    case 'T': return "OK";
    case 'q':
        if (packet.starts_with("qSupported")) {
            swbreak_ = packet.find("swbreak+") != std::string_view::npos;
            hwbreak_ = packet.find("hwbreak+") != std::string_view::npos;
            char text[96];
            std::snprintf(text, sizeof text,
                          "PacketSize=%zx;qXfer:features:read+;swbreak+;hwbreak+;"
                          "QStartNoAckMode+",
                          kPacketSize);
            return text;
        }
        if (packet.starts_with("qXfer:features:read:")) {
            const std::string_view rest = packet.substr(20);
            const size_t colon = rest.find(':');
            if (colon == std::string_view::npos || rest.substr(0, colon) != "target.xml")
                return "E00";
            uint32_t length;
            // The offset may exceed 64K in principle; the description is short.
            const std::string_view range = rest.substr(colon + 1);
            const size_t comma = range.find(',');
            uint32_t offset;
            if (comma == std::string_view::npos || !parseHex(range.substr(0, comma), 8, offset) ||
                !parseHex(range.substr(comma + 1), 8, length))
                return "E01";
            const std::string& xml = targetDescription();
            if (offset >= xml.size()) return "l";
            const size_t count = std::min<size_t>({length, xml.size() - offset, kPacketSize - 1});
            return (offset + count >= xml.size() ? "l" : "m") + xml.substr(offset, count);
        }
        if (packet == "qAttached") return "1";
        if (packet == "qC") return "QC1";
        if (packet == "qfThreadInfo") return "m1";
        if (packet == "qsThreadInfo") return "l";
        if (packet.starts_with("qSymbol")) return "OK";
        return {};
    case 'Q':
        if (packet == "QStartNoAckMode") {
            // The acknowledgement of this very packet is still sent.
            ack_ = false;
            return "OK";
        }
        return {};
    default: return {};
    }
}

} // namespace kivrel::debugger
