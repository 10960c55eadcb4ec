// SPDX-License-Identifier: GPL-3.0-or-later
// Z80 interpreter in two models, chosen at compile time:
//
//   Z80Model::Default  the model the machine has always run. Flag bits 5
//       and 3 are never computed: operations that build F anew clear them
//       and the others leave them. One interrupt enable flag (no IFF2
//       copy); EI runs the instruction that follows inside its own step.
//   Z80Model::Exact    the NMOS Z80 as far as it is known: flags 5 and 3
//       everywhere (BIT from the internal address latch MEMPTR, SCF and
//       CCF from the flags latch Q), IFF1 and IFF2, the one-instruction
//       hold-off after EI, every T-state including the index forms and
//       the interrupt responses, R counted once per opcode fetch.
//
// The processor knows nothing of the machine around it. It reaches memory
// through the bus's page table (four 16 KB read pages and four write
// pages, so that reads are inlined and never cost a call) and ports through
// the bus's portRead/portWrite with the full 16-bit port address.
//
// Timing is counted per instruction: the base cost from the page's table is
// charged as the opcode is fetched, before the handler runs, and the handler
// adds the extra cost of the path it takes (taken jumps, calls and returns,
// repeated block instructions). Memory and port accesses add nothing; a
// device may charge extra cycles through the shared CycleCounters.
//
// Interrupts are looked at only at the start of a run slice, at the end of
// a frame (acceptInterrupt) and when the machine raises an NMI.
//
// Bus requirements:
//   const MemoryPages& memoryPages()        page pointers, stable until a port access
//   uint8_t portRead(uint16_t port)
//   void portWrite(uint16_t port, uint8_t value)
//   uint16_t jumpTarget(uint16_t pc)        where a JP/RET to pc really lands
//   void traceStep()                        called before each fetch while tracing
//   void applyChainAction(uint8_t value)    a deferred bus action (deferBusAction), due now
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "z80/cpu_state.h"
#include "z80/z80_tables.h"

// GCC's straight-line vectoriser packs the interpreter's register locals
// into vector registers, which halves its speed; keep it off for the run loop.
#if defined(__GNUC__) && !defined(__clang__)
#define KIVREL_INTERPRETER_OPTIMIZE __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define KIVREL_INTERPRETER_OPTIMIZE
#endif

#if defined(__GNUC__)
#define KIVREL_ALWAYS_INLINE inline __attribute__((always_inline))
#define KIVREL_NOINLINE __attribute__((noinline))
#define KIVREL_LIKELY(x) __builtin_expect(!!(x), 1)
#define KIVREL_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define KIVREL_LAMBDA_INLINE __attribute__((always_inline))
#else
#define KIVREL_ALWAYS_INLINE inline
#define KIVREL_NOINLINE
#define KIVREL_LIKELY(x) (x)
#define KIVREL_UNLIKELY(x) (x)
#define KIVREL_LAMBDA_INLINE
#endif

namespace kivrel {

struct MemoryPages {
    const uint8_t* read[4];
    uint8_t* write[4];
};

// The processor models; see the top of this file.
enum class Z80Model : uint8_t { Default, Exact };

template <class Bus, Z80Model kModel = Z80Model::Default> class Z80 {
  public:
    static constexpr bool kExact = kModel == Z80Model::Exact;

    // Kinds of deferred action that follow a single step (see runChained).
    static constexpr uint8_t kChainEnableInterrupts = 0;
    static constexpr uint8_t kChainBusAction = 1;
    // A chain of instructions that each defer an action until after their
    // successor (EI in the default model, the ROM switch) holds at most
    // this many actions; a longer one applies the newest action at once.
    static constexpr int kMaxChain = 16;
    // Before an interrupt is accepted, at most this many single steps are
    // run to reach an instruction boundary where nothing holds it off.
    static constexpr int kMaxSettleSteps = 64;

    Z80(Bus& bus, CycleCounters& counters) : bus_(bus), counters_(counters) {}

    CpuState state{};
    // A maskable interrupt is waiting (set and cleared by the keyboard).
    uint8_t interruptRequest = 0;

    void setTracing(bool on) { tracing_ = on; }
    bool tracing() const { return tracing_; }

    // Runs instructions until lineCycles reaches runTarget; at least one
    // runs. A waiting maskable interrupt is accepted first when enabled.
    void runCycles() {
        startSlice();
        if (KIVREL_UNLIKELY(tracing_))
            runTraced();
        else
            runSlice();
    }
    // The start of a run slice: a waiting maskable interrupt is accepted
    // when enabled. A caller that single-steps a slice calls it first.
    void startSlice() {
        if (!(state.cpuFlags & cpuflag::kInterruptsDisabled) && interruptRequest) {
            if (maskableHeldOff()) settle(&Z80::maskableHeldOff);
            if (!(state.cpuFlags & cpuflag::kInterruptsDisabled) && interruptRequest &&
                !maskableHeldOff()) {
                interruptRequest = 0;
                takeMaskable();
            }
        }
    }
    // Single steps tell the bus of every data read and write (a bus with
    // memoryRead(address, value) and memoryWrite(address, value)).
    void setWatchingMemory(bool on) { watchingMemory_ = on; }

    // Exactly one instruction, without looking at interrupts. A deferred
    // bus action waits for the next step when this one defers it, and is
    // applied at the end of this one when it was deferred by the last.
    void stepInstruction() {
        execute<false>(0);
        if (KIVREL_UNLIKELY(pendingCount_ > 0)) {
            if (deferredNow_)
                deferredNow_ = false; // the next step runs the successor first
            else
                applyPending();
        }
    }

    // Called by the bus while the processor writes to a port: value goes
    // back to bus.applyChainAction once the instruction that follows this
    // one has completed. That successor always runs before the run slice
    // ends and before any interrupt is accepted. An action deferred by the
    // successor itself waits for its own successor, and the actions are
    // then applied newest first, as nested single steps would apply them.
    void deferBusAction(uint8_t value) {
        if (chainLength_ > 0) { // inside a default-model EI chain: join it
            if (chainLength_ < kMaxChain)
                chain_[chainLength_++] = {kChainBusAction, value};
            else
                bus_.applyChainAction(value);
            return;
        }
        if (pendingCount_ == kMaxChain) {
            bus_.applyChainAction(value); // chain too long: no successor
            return;
        }
        pending_[pendingCount_++] = {kChainBusAction, value};
        deferredNow_ = true;
    }
    bool busActionPending() const { return pendingCount_ > 0; }

    // The default model's EI: runs the instruction that follows at once and
    // then enables interrupts. A successor that is itself such an
    // instruction queues its action instead of recursing; the queued
    // actions are applied newest first, exactly as nested steps would apply
    // them. kChainBusAction is the older entry to deferBusAction.
    void runChained(uint8_t kind, uint8_t value) {
        if (kind == kChainBusAction) {
            deferBusAction(value);
            return;
        }
        if (chainLength_ > 0) {
            if (chainLength_ < kMaxChain) {
                chain_[chainLength_++] = {kind, value};
            } else {
                applyChainAction({kind, value}); // chain too long: no successor step
            }
            return;
        }
        chain_[0] = {kind, value};
        chainLength_ = 1;
        int queued;
        do {
            queued = chainLength_;
            stepInstruction();
        } while (chainLength_ > queued);
        while (chainLength_ > 0)
            applyChainAction(chain_[--chainLength_]);
    }

    // Accepts the maskable interrupt now; the caller has checked that it is
    // enabled. An instruction boundary that holds interrupts off (a bus
    // action still due, and in the exact model EI's successor or a prefix)
    // is first stepped past; false when the interrupt was then disabled or
    // is still held off.
    bool acceptInterrupt() {
        if (maskableHeldOff()) {
            settle(&Z80::maskableHeldOff);
            if ((state.cpuFlags & cpuflag::kInterruptsDisabled) || maskableHeldOff()) return false;
        }
        takeMaskable();
        return true;
    }

    // An edge on the NMI line. The default model ignores it while an NMI
    // is in service (until RETN); the exact model accepts every edge except
    // one during the response to the previous.
    void triggerNmi() {
        if constexpr (kExact) {
            if (hidden_.hold & cpuhold::kAfterNmi) return;
        } else {
            if (state.cpuFlags & cpuflag::kNmiInService) return;
        }
        if (nmiHeldOff()) {
            settle(&Z80::nmiHeldOff);
            if (nmiHeldOff()) return;
        }
        if constexpr (kExact) {
            leaveHalt();
            state.cpuFlags |= cpuflag::kInterruptsDisabled; // IFF1 only; IFF2 keeps its value
            ++state.r;
            counters_.charge(11);
            push(state.pc);
            state.pc = 0x0066;
            hidden_.memptr = 0x0066;
            flagsStamp_ = 1; // the response computes no flags: Q is 0
            hidden_.hold = cpuhold::kAfterNmi;
        } else {
            state.cpuFlags |= cpuflag::kNmiInService;
            leaveHalt();
            push(state.pc);
            state.pc = 0x0066;
        }
    }

    // Processor reset. The default model clears every register (PC 0, SP 0,
    // mode 0, interrupts enabled); the exact model does what the chip does:
    // PC, I and R 0, mode 0, both interrupt enables off, AF and SP 0xFFFF,
    // the other registers kept. The machine then gives R a random start.
    // Deferred bus actions are dropped.
    void reset() {
        counters_.lineCycles = 0;
        if constexpr (kExact) {
            state.pc = 0;
            state.i = 0;
            state.r = 0;
            state.rBit7 = 0;
            state.im = 0;
            state.cpuFlags = cpuflag::kInterruptsDisabled;
            state.a = 0xFF;
            state.f = 0xFF;
            state.sp = 0xFFFF;
        } else {
            state = CpuState{};
        }
        hidden_ = CpuHiddenState{};
        flagsStamp_ = 1;
        chainLength_ = 0;
        pendingCount_ = 0;
        deferredNow_ = false;
    }

    // The state outside the 30-byte block (meaningful in the exact model).
    CpuHiddenState hiddenState() const {
        CpuHiddenState hidden = hidden_;
        hidden.q = flagsStamp_ == 0 ? state.f : 0;
        return hidden;
    }
    void setHiddenState(const CpuHiddenState& hidden) {
        hidden_ = hidden;
        flagsStamp_ = hidden.q == state.f ? 0 : 1;
    }
    // After `state` was loaded from a 30-byte block alone: IFF2 follows
    // IFF1, MEMPTR and Q are 0, nothing is held off, no bus action is due.
    void settleLoadedState() {
        hidden_ = CpuHiddenState{};
        hidden_.iff2 = (state.cpuFlags & cpuflag::kInterruptsDisabled) ? 0 : 1;
        flagsStamp_ = 1;
        pendingCount_ = 0;
        deferredNow_ = false;
    }

    // Reads memory as the processor would, without side effects.
    uint8_t peek(uint16_t address) const {
        return bus_.memoryPages().read[address >> 14][address & 0x3FFF];
    }

  private:
    struct ChainEntry {
        uint8_t kind;
        uint8_t value;
    };

    void applyChainAction(ChainEntry e) {
        if (e.kind == kChainEnableInterrupts)
            state.cpuFlags &= static_cast<uint16_t>(~cpuflag::kInterruptsDisabled);
        else
            bus_.applyChainAction(e.value);
    }
    // The deferred bus actions, newest first.
    void applyPending() {
        while (pendingCount_ > 0)
            applyChainAction(pending_[--pendingCount_]);
    }

    bool maskableHeldOff() const {
        if (pendingCount_ > 0) return true;
        if constexpr (kExact) return hidden_.hold & (cpuhold::kMaskable | cpuhold::kPrefix);
        return false;
    }
    bool nmiHeldOff() const {
        if (pendingCount_ > 0) return true;
        if constexpr (kExact) return hidden_.hold & cpuhold::kPrefix;
        return false;
    }
    void settle(bool (Z80::*heldOff)() const) {
        for (int i = 0; i < kMaxSettleSteps && (this->*heldOff)(); ++i)
            stepInstruction();
    }
    void leaveHalt() {
        if (state.cpuFlags & cpuflag::kHalted) {
            state.cpuFlags &= static_cast<uint16_t>(~cpuflag::kHalted);
            ++state.pc;
        }
    }

    void takeMaskable() {
        leaveHalt();
        state.cpuFlags |= cpuflag::kInterruptsDisabled;
        if constexpr (kExact) {
            // NMOS: an interrupt accepted right after LD A,I or LD A,R
            // clears the P/V copy of IFF2 the instruction has just made.
            if (hidden_.hold & cpuhold::kAfterLdAir) state.f &= static_cast<uint8_t>(~z80::kFlagPV);
            hidden_.iff2 = 0;
            flagsStamp_ = 1; // the response computes no flags: Q is 0
            hidden_.hold = 0;
            ++state.r; // the acknowledge cycle refreshes like an opcode fetch
            // Two wait states in the acknowledge cycle. Mode 0 reads 0xFF
            // (RST 38H) from the idle bus, as mode 1 does.
            counters_.charge(state.im == 2 ? 19 : 13);
        } else {
            counters_.charge(state.im == 2 ? 19 : 11);
        }
        push(state.pc);
        if (state.im == 2) {
            // An idle data bus reads 0xFF: the vector is the word at I*256+0xFF.
            state.pc = read16(static_cast<uint16_t>((state.i << 8) | 0xFF));
        } else {
            state.pc = 0x0038;
        }
        if constexpr (kExact) hidden_.memptr = state.pc;
    }

    uint16_t read16(uint16_t a) const {
        return static_cast<uint16_t>(peek(a) | (peek(static_cast<uint16_t>(a + 1)) << 8));
    }
    void push(uint16_t v) {
        const MemoryPages& pg = bus_.memoryPages();
        state.sp = static_cast<uint16_t>(state.sp - 2);
        uint16_t a = state.sp;
        pg.write[a >> 14][a & 0x3FFF] = static_cast<uint8_t>(v);
        a = static_cast<uint16_t>(a + 1);
        pg.write[a >> 14][a & 0x3FFF] = static_cast<uint8_t>(v >> 8);
    }

    // A run slice while tracing: single steps, each with the trace hook
    // before it, so that the slice loop itself never looks at tracing. It
    // ends where the slice loop would: at the target, but never between an
    // instruction that deferred a bus action and its successor.
    KIVREL_NOINLINE void runTraced() {
        do {
            stepInstruction();
        } while (counters_.lineCycles < counters_.runTarget || pendingCount_ > 0);
    }

    // A run slice. The interpreter's loop stops when lineCycles reaches
    // `limit`: the slice's target, or 0 after an instruction that needs the
    // instruction boundary looked at (one that deferred a bus action, and in
    // the exact model EI, RETN/RETI, LD A,I/R and a lone prefix, whose
    // hold-off must stay visible if the slice ends there and be dropped if
    // it does not). Those boundaries are handled here, out of the loop, so
    // that the loop keeps its host registers.
    void runSlice() {
        uint16_t limit = pendingCount_ > 0 ? 0 : counters_.runTarget;
        for (;;) {
            execute<true>(limit);
            if (KIVREL_LIKELY(pendingCount_ == 0) && counters_.lineCycles >= counters_.runTarget)
                return; // the usual end
            if (pendingCount_ > 0) {
                if (deferredNow_) {
                    // The instruction that has just run deferred a bus
                    // action: its successor runs first, whatever the target.
                    deferredNow_ = false;
                    limit = 0;
                    continue;
                }
                applyPending();
            }
            if (counters_.lineCycles >= counters_.runTarget) return;
            // The slice goes on: the next instruction ends any hold-off.
            if constexpr (kExact) hidden_.hold = 0;
            limit = counters_.runTarget;
        }
    }

    // Runs instructions until lineCycles reaches limit (kSlice) or exactly one.
    template <bool kSlice> KIVREL_INTERPRETER_OPTIMIZE void execute(uint16_t limit);

    Bus& bus_;
    CycleCounters& counters_;
    bool tracing_ = false;
    bool watchingMemory_ = false;
    static constexpr bool kBusWatchesMemory = requires(Bus & b) {
        b.memoryRead(uint16_t{}, uint8_t{});
        b.memoryWrite(uint16_t{}, uint8_t{});
    };
    int chainLength_ = 0;
    ChainEntry chain_[kMaxChain]{};
    // Deferred bus actions, oldest first; deferredNow_ while the
    // instruction that deferred the newest has not yet been followed.
    int pendingCount_ = 0;
    bool deferredNow_ = false;
    ChainEntry pending_[kMaxChain]{};
    // The exact model's state beyond the block. Q is not kept as a value:
    // setF stamps flagsStamp_ with the cycle count whenever an instruction
    // computes flags, and SCF/CCF compare the stamp with their own start.
    // Between runs flagsStamp_ holds the age of the stamp in cycles (0: the
    // last instruction computed flags), so that a rebase of the cycle count
    // between runs does not matter.
    CpuHiddenState hidden_{};
    uint32_t flagsStamp_ = 1;
};

} // namespace kivrel

#include "z80/z80_execute.h"
