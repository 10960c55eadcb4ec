// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless_debug.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "debugger/gdb_server.h"
#include "foundation/host_file.h"
#include "rom/builtin_rom.h"

namespace kivrel::headless {

namespace {

using debugger::Expression;
using debugger::WatchAccess;
using debugger::WatchSpace;

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit) {
    HostFile file;
    if (!file.open(path, HostFile::Mode::Read)) return false;
    bytes.clear();
    uint8_t buffer[4096];
    for (;;) {
        const size_t n = file.read(buffer, sizeof buffer);
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > limit) return false;
    }
    return true;
}

// "TEXT if CONDITION": the text and the condition (empty without one).
std::pair<std::string, std::string> splitCondition(const std::string& text) {
    const size_t at = text.find(" if ");
    if (at == std::string::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + 4)};
}

// The machine's character codes of a UTF-8 text: ASCII, and half-width
// katakana as A1-DF. Empty with ok false for anything else.
std::vector<uint8_t> machineCharacters(const std::string& text, bool& ok) {
    std::vector<uint8_t> out;
    ok = true;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
        } else if (c == 0xEF && i + 2 < text.size()) {
            // U+FF61-U+FF9F: EF BD A1-BF, EF BE 80-9F
            const auto b1 = static_cast<uint8_t>(text[i + 1]);
            const auto b2 = static_cast<uint8_t>(text[i + 2]);
            const unsigned code = ((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
            if (code < 0xFF61 || code > 0xFF9F) {
                ok = false;
                return {};
            }
            out.push_back(static_cast<uint8_t>(code - 0xFF61 + 0xA1));
            i += 3;
        } else {
            ok = false;
            return {};
        }
    }
    return out;
}

bool parseDecimal(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

} // namespace

bool DebugOptions::needsDebugger() const {
    return !loads.empty() || !symbols.empty() || !breaks.empty() || !watches.empty() ||
           !portWatches.empty() || !untilPc.empty() || !expectMemory.empty() ||
           !expectText.empty() || !traceRegistersPath.empty() || history > 0 || gdbPort >= 0;
}

std::string debugUsageText() {
    return "debugging (addresses are hexadecimal or symbols; #123 is decimal):\n"
           "  --load-bin FILE@ADDR  load FILE into memory at ADDR at the start of the load\n"
           "                    frame and jump to the entry, as a boot program starts:\n"
           "                    interrupts off, a RET returns to the monitor (repeatable)\n"
           "  --entry ADDR      where the loaded program starts (default: its address)\n"
           "  --load-frame N    the frame the program is loaded at (default 30: the\n"
           "                    built-in ROM has set the machine up by then)\n"
           "  --symbols FILE    symbols: z80asm --label output or NAME ADDR lines\n"
           "  --break 'ADDR [if COND]'  stop there and print the registers (repeatable);\n"
           "                    COND as in A==0D && [HL]!=0 || ZF\n"
           "  --watch '[r|w|rw:]ADDR[-ADDR] [if COND]'  stop after the instruction that\n"
           "                    reads (r) or writes (w, the default) that memory\n"
           "  --watch-port '[r|w|rw:]PORT[-PORT] [if COND]'  the same for ports\n"
           "  --until-pc ADDR   end the run when PC reaches ADDR\n"
           "  --expect-mem ADDR=HEXBYTES  after the run, memory must hold these bytes\n"
           "  --expect-text ROW,COL,TEXT  after the run, the text screen must show TEXT\n"
           "                    at ROW and COL (from 0)\n"
           "  --trace-regs FILE every instruction with its registers into FILE\n"
           "  --trace-from ADDR|@FRAME, --trace-to ADDR|@FRAME  where that trace starts\n"
           "                    and stops (default: the whole run)\n"
           "  --history N       print the last N instructions at the end of the run\n"
           "  --gdb PORT        serve the GDB remote protocol on 127.0.0.1:PORT; the\n"
           "                    run waits for the client and lasts until it detaches\n"
           "  a --break or --watch not reached, or an expectation that does not hold,\n"
           "  ends with status 3\n";
}

int parseDebugOption(int argc, char** argv, int& i, DebugOptions& o, std::string& error) {
    const char* arg = argv[i];
    auto value = [&]() -> const char* {
        if (i + 1 >= argc) {
            error = std::string(arg) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    auto text = [&](std::string& into) {
        const char* v = value();
        if (!v) return -1;
        into = v;
        return 1;
    };
    auto list = [&](std::vector<std::string>& into) {
        const char* v = value();
        if (!v) return -1;
        into.emplace_back(v);
        return 1;
    };
    if (std::strcmp(arg, "--load-bin") == 0) {
        const char* v = value();
        if (!v) return -1;
        const std::string s = v;
        const size_t at = s.rfind('@');
        if (at == std::string::npos || at == 0 || at + 1 == s.size()) {
            error = "--load-bin needs FILE@ADDRESS";
            return -1;
        }
        o.loads.push_back({s.substr(0, at), s.substr(at + 1)});
        return 1;
    }
    if (std::strcmp(arg, "--entry") == 0) return text(o.entry);
    if (std::strcmp(arg, "--load-frame") == 0) {
        const char* v = value();
        if (!v || !parseDecimal(v, o.loadFrame)) {
            if (error.empty()) error = "--load-frame needs a number";
            return -1;
        }
        return 1;
    }
    if (std::strcmp(arg, "--symbols") == 0) return list(o.symbols);
    if (std::strcmp(arg, "--break") == 0) return list(o.breaks);
    if (std::strcmp(arg, "--watch") == 0) return list(o.watches);
    if (std::strcmp(arg, "--watch-port") == 0) return list(o.portWatches);
    if (std::strcmp(arg, "--until-pc") == 0) return text(o.untilPc);
    if (std::strcmp(arg, "--expect-mem") == 0) return list(o.expectMemory);
    if (std::strcmp(arg, "--expect-text") == 0) return list(o.expectText);
    if (std::strcmp(arg, "--trace-regs") == 0) return text(o.traceRegistersPath);
    if (std::strcmp(arg, "--trace-from") == 0) return text(o.traceFrom);
    if (std::strcmp(arg, "--trace-to") == 0) return text(o.traceTo);
    if (std::strcmp(arg, "--history") == 0) {
        const char* v = value();
        if (!v || !parseDecimal(v, o.history) || o.history > 1000000) {
            if (error.empty()) error = "--history needs a number up to 1000000";
            return -1;
        }
        return 1;
    }
    if (std::strcmp(arg, "--gdb") == 0) {
        const char* v = value();
        uint32_t port;
        if (!v || !parseDecimal(v, port) || port > 65535) {
            if (error.empty()) error = "--gdb needs a port number";
            return -1;
        }
        o.gdbPort = static_cast<int>(port);
        return 1;
    }
    return 0;
}

HeadlessDebug::HeadlessDebug(const DebugOptions& options) : options_(options) {}

HeadlessDebug::~HeadlessDebug() {
    gdb_.reset();
    if (debugger_) debugger_->clearRegisterTrace();
    if (traceFile_) std::fclose(traceFile_);
}

bool HeadlessDebug::parseAddress(const std::string& text, uint16_t& address, const char* option) {
    std::string error;
    const auto value = debugger::parseAddress(text, &debugger_->symbols(), error);
    if (!value) {
        std::fprintf(stderr, "kivrel-headless: %s %s: %s\n", option, text.c_str(), error.c_str());
        return false;
    }
    address = *value;
    return true;
}

bool HeadlessDebug::start(Session& session) {
    machine_ = &session.machine();
    debugger_ = std::make_unique<debugger::Debugger>(*machine_);
    debugger::Debugger& d = *debugger_;

    for (const std::string& path : options_.symbols) {
        std::string error;
        if (!d.symbols().loadFile(path, error)) {
            std::fprintf(stderr, "kivrel-headless: --symbols: %s\n", error.c_str());
            return false;
        }
    }
    for (const DebugOptions::Load& load : options_.loads) {
        uint16_t address;
        if (!parseAddress(load.address, address, "--load-bin")) return false;
        std::vector<uint8_t> bytes;
        if (!readWholeFile(load.path, bytes, 0x10000)) {
            std::fprintf(stderr, "kivrel-headless: cannot read %s\n", load.path.c_str());
            return false;
        }
        if (address + bytes.size() > 0x10000) {
            std::fprintf(stderr, "kivrel-headless: %s does not fit in memory at %04X\n",
                         load.path.c_str(), address);
            return false;
        }
        programs_.emplace_back(address, std::move(bytes));
    }
    if (!options_.entry.empty()) {
        uint16_t entry;
        if (!parseAddress(options_.entry, entry, "--entry")) return false;
        entry_ = entry;
    } else if (!programs_.empty()) {
        entry_ = programs_.front().first;
    }

    for (const std::string& text : options_.breaks) {
        const auto [where, condition] = splitCondition(text);
        uint16_t address;
        if (!parseAddress(where, address, "--break")) return false;
        Expression expression;
        if (!condition.empty()) {
            std::string error;
            auto parsed = Expression::parse(condition, &d.symbols(), error);
            if (!parsed) {
                std::fprintf(stderr, "kivrel-headless: --break %s: %s\n", text.c_str(),
                             error.c_str());
                return false;
            }
            expression = std::move(*parsed);
        }
        breakIds_.push_back(d.addBreakpoint(address, std::move(expression)));
    }

    auto addWatches = [&](const std::vector<std::string>& texts, WatchSpace space,
                          const char* option) {
        for (const std::string& text : texts) {
            auto [range, condition] = splitCondition(text);
            WatchAccess access = WatchAccess::Write;
            if (const size_t colon = range.find(':'); colon != std::string::npos) {
                const std::string kind = range.substr(0, colon);
                if (kind == "r")
                    access = WatchAccess::Read;
                else if (kind == "w")
                    access = WatchAccess::Write;
                else if (kind == "rw")
                    access = WatchAccess::Any;
                else {
                    std::fprintf(stderr, "kivrel-headless: %s %s: r, w or rw before the colon\n",
                                 option, text.c_str());
                    return false;
                }
                range = range.substr(colon + 1);
            }
            const size_t dash = range.find('-');
            uint16_t first, last;
            if (!parseAddress(range.substr(0, dash), first, option)) return false;
            last = first;
            if (dash != std::string::npos && !parseAddress(range.substr(dash + 1), last, option))
                return false;
            if (space == WatchSpace::Port && (first > 0xFF || last > 0xFF)) {
                std::fprintf(stderr, "kivrel-headless: %s %s: ports are 00-FF\n", option,
                             text.c_str());
                return false;
            }
            Expression expression;
            if (!condition.empty()) {
                std::string error;
                auto parsed = Expression::parse(condition, &d.symbols(), error);
                if (!parsed) {
                    std::fprintf(stderr, "kivrel-headless: %s %s: %s\n", option, text.c_str(),
                                 error.c_str());
                    return false;
                }
                expression = std::move(*parsed);
            }
            breakIds_.push_back(d.addWatchpoint(space, access, first, last, std::move(expression)));
        }
        return true;
    };
    if (!addWatches(options_.watches, WatchSpace::Memory, "--watch") ||
        !addWatches(options_.portWatches, WatchSpace::Port, "--watch-port"))
        return false;

    if (!options_.untilPc.empty()) {
        uint16_t address;
        if (!parseAddress(options_.untilPc, address, "--until-pc")) return false;
        untilPc_ = address;
        d.addBreakpoint(address);
    }

    if (!options_.traceRegistersPath.empty()) {
        traceFile_ = std::fopen(options_.traceRegistersPath.c_str(), "wb");
        if (!traceFile_) {
            std::fprintf(stderr, "kivrel-headless: cannot write %s\n",
                         options_.traceRegistersPath.c_str());
            return false;
        }
        debugger::Debugger::RegisterTrace trace;
        std::FILE* file = traceFile_;
        trace.output = [file](const std::string& line) {
            std::fputs(line.c_str(), file);
            std::fputc('\n', file);
        };
        auto point = [&](const std::string& text, std::optional<uint16_t>& pc,
                         std::optional<uint32_t>& frame, const char* option) {
            if (text.empty()) return true;
            if (text[0] == '@') {
                uint32_t n;
                if (!parseDecimal(text.substr(1), n)) {
                    std::fprintf(stderr, "kivrel-headless: %s needs ADDR or @FRAME\n", option);
                    return false;
                }
                frame = n;
                return true;
            }
            uint16_t address;
            if (!parseAddress(text, address, option)) return false;
            pc = address;
            return true;
        };
        if (!point(options_.traceFrom, trace.startPc, trace.startFrame, "--trace-from") ||
            !point(options_.traceTo, trace.stopPc, trace.stopFrame, "--trace-to"))
            return false;
        d.setRegisterTrace(std::move(trace));
    }
    if (options_.history > 0) d.setHistoryLength(options_.history);

    if (options_.gdbPort >= 0) {
        gdb_ = std::make_unique<debugger::GdbServer>(d);
        std::string error;
        if (!gdb_->listen(static_cast<uint16_t>(options_.gdbPort), error)) {
            std::fprintf(stderr, "kivrel-headless: %s\n", error.c_str());
            return false;
        }
        std::fprintf(stderr, "kivrel-headless: GDB server on 127.0.0.1:%u\n", gdb_->port());
        std::fflush(stderr);
    }
    session.setFrameRunner(this);
    return true;
}

void HeadlessDebug::beforeFrame(uint32_t frame) {
    if (loaded_ || programs_.empty() || frame < options_.loadFrame) return;
    loaded_ = true;
    for (const auto& [address, bytes] : programs_)
        for (size_t i = 0; i < bytes.size(); ++i)
            debugger_->poke(static_cast<uint16_t>(address + i), bytes[i]);
    // As a boot program starts: interrupts off, and a RET returns to the
    // built-in ROM's monitor (its MONITOR entry keeps the text on the screen,
    // so --expect-text sees what the program printed). Another ROM's entries
    // are unknown: there the return goes to 0000, a restart.
    Registers r = debugger_->registers();
    const uint16_t returnAddress = builtinMonitorIn() ? kBuiltinMonitorEntry : 0x0000;
    r.sp = static_cast<uint16_t>(r.sp - 2);
    debugger_->poke(r.sp, static_cast<uint8_t>(returnAddress));
    debugger_->poke(static_cast<uint16_t>(r.sp + 1), static_cast<uint8_t>(returnAddress >> 8));
    r.pc = *entry_;
    r.iff = false;
    r.halted = false;
    debugger_->setRegisters(r);
}

bool HeadlessDebug::builtinMonitorIn() const {
    const auto rom = builtinSystemRom();
    for (uint16_t a = kBuiltinMonitorEntry; a < kBuiltinMonitorEntry + 3; ++a)
        if (a >= rom.size() || debugger_->peek(a) != rom[a]) return false;
    return true;
}

bool HeadlessDebug::servesGdb() const {
    return gdb_ != nullptr;
}

void HeadlessDebug::serveGdb() {
    if (!gdb_) return;
    gdb_->poll(0);
    // Paused for the client (or waiting for one): answer it until it lets
    // the machine run, detaches or kills it.
    while (!finished_ && (debugger_->paused() || !gdb_->clientConnected())) {
        if (gdb_->killRequested() || (!gdb_->clientConnected() && gdb_->sessions() > 0)) {
            finished_ = true;
            break;
        }
        gdb_->poll(50);
    }
}

bool HeadlessDebug::runMachineFrame() {
    if (gdb_) {
        serveGdb();
        if (finished_) return false;
    }
    const debugger::Debugger::FrameRun run = debugger_->runFrame();
    if (run.stopped && !gdb_) reportStop();
    if (gdb_) {
        // The client learns of a stop at once.
        gdb_->poll(0);
        if (gdb_->killRequested() || (!gdb_->clientConnected() && gdb_->sessions() > 0))
            finished_ = true;
    }
    return run.picture;
}

void HeadlessDebug::reportStop() {
    const debugger::Stop& stop = debugger_->lastStop();
    const std::string line =
        debugger_->describeStop() + ": " + debugger::formatRegisters(debugger_->registers());
    const bool isBreak = std::find(breakIds_.begin(), breakIds_.end(), stop.id) != breakIds_.end();
    if (isBreak) {
        breakReached_ = true;
        std::printf("%s\n", line.c_str());
    } else if (untilPc_ && stop.pc == *untilPc_) {
        std::printf("until-pc %s\n", line.c_str());
    } else {
        // Something else stopped the machine (nothing the options asked
        // for): it runs on.
        debugger_->resume();
        return;
    }
    std::fflush(stdout);
    finished_ = true;
}

bool HeadlessDebug::finish() {
    bool ok = true;
    if (!debugger_) return ok;
    if (!breakIds_.empty() && !breakReached_) {
        std::fprintf(stderr, "kivrel-headless: no --break or --watch was reached\n");
        ok = false;
    }
    for (const std::string& expectation : options_.expectMemory) {
        const size_t equals = expectation.find('=');
        uint16_t address;
        if (equals == std::string::npos ||
            !parseAddress(expectation.substr(0, equals), address, "--expect-mem")) {
            ok = false;
            continue;
        }
        const std::string hex = expectation.substr(equals + 1);
        std::string found;
        bool match = hex.size() % 2 == 0 && !hex.empty();
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            uint32_t expected = 0;
            const bool hexOk = std::isxdigit(static_cast<unsigned char>(hex[i])) &&
                               std::isxdigit(static_cast<unsigned char>(hex[i + 1]));
            if (hexOk) expected = static_cast<uint32_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
            const uint8_t value = debugger_->peek(static_cast<uint16_t>(address + i / 2));
            char text[4];
            std::snprintf(text, sizeof text, "%02X", value);
            found += text;
            if (!hexOk || expected != value) match = false;
        }
        if (!match) {
            std::fprintf(stderr, "kivrel-headless: --expect-mem %s: memory holds %s\n",
                         expectation.c_str(), found.c_str());
            ok = false;
        }
    }
    for (const std::string& expectation : options_.expectText) {
        const size_t comma1 = expectation.find(',');
        const size_t comma2 =
            comma1 == std::string::npos ? comma1 : expectation.find(',', comma1 + 1);
        uint32_t row, column;
        bool charactersOk = false;
        std::vector<uint8_t> wanted;
        if (comma2 != std::string::npos)
            wanted = machineCharacters(expectation.substr(comma2 + 1), charactersOk);
        if (comma2 == std::string::npos || !parseDecimal(expectation.substr(0, comma1), row) ||
            !parseDecimal(expectation.substr(comma1 + 1, comma2 - comma1 - 1), column) ||
            !charactersOk) {
            std::fprintf(stderr,
                         "kivrel-headless: --expect-text %s: ROW,COL,TEXT of ASCII or half-width "
                         "katakana\n",
                         expectation.c_str());
            ok = false;
            continue;
        }
        // The text screen as the CRT controller shows it: from its start
        // address, as many cells a row as it displays.
        const auto crtc = machine_->debug().crtcRegisters();
        const unsigned columns = crtc[1] ? crtc[1] : 80;
        const unsigned start = ((crtc[12] << 8) | crtc[13]) & 0x7FF;
        const auto cram = machine_->debug().cram();
        std::string found;
        bool match = true;
        for (size_t i = 0; i < wanted.size(); ++i) {
            const unsigned cell = (start + row * columns + column + i) & 0x7FF;
            const uint8_t value = cram[cell];
            found += value >= 0x20 && value < 0x7F ? static_cast<char>(value) : '.';
            if (value != wanted[i]) match = false;
        }
        if (!match) {
            std::fprintf(stderr, "kivrel-headless: --expect-text %s: the screen shows \"%s\"\n",
                         expectation.c_str(), found.c_str());
            ok = false;
        }
    }
    if (options_.history > 0) {
        std::printf("the last %zu instructions:\n", debugger_->history().size());
        for (const debugger::HistoryEntry& entry : debugger_->history()) {
            std::string line = debugger_->disassemble(entry.registers.pc);
            if (line.size() < 40) line.resize(40, ' ');
            std::printf("%s%s\n", line.c_str(), debugger::formatRegisters(entry.registers).c_str());
        }
    }
    if (traceFile_) {
        debugger_->clearRegisterTrace();
        if (std::fclose(traceFile_) != 0) {
            std::fprintf(stderr, "kivrel-headless: cannot write %s\n",
                         options_.traceRegistersPath.c_str());
            ok = false;
        }
        traceFile_ = nullptr;
    }
    return ok;
}

} // namespace kivrel::headless
