// Z80 interpreter.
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
// Flag bits 5 and 3 are never computed: operations that build F anew clear
// them and the others leave them. The interrupt logic is that of a single
// enable flag (no IFF2 copy); interrupts are looked at only at the start of
// a run slice and at the end of a frame.
//
// Bus requirements:
//   const MemoryPages& memoryPages()        page pointers, stable until a port access
//   uint8_t portRead(uint16_t port)
//   void portWrite(uint16_t port, uint8_t value)
//   uint16_t jumpTarget(uint16_t pc)        where a JP/RET to pc really lands
//   void traceStep()                        called before each fetch while tracing
//   void applyChainAction(uint8_t value)    the deferred half of a bus-driven single step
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

template <class Bus> class Z80 {
  public:
    // Kinds of deferred action that follow a single step (see runChained).
    static constexpr uint8_t kChainEnableInterrupts = 0;
    static constexpr uint8_t kChainBusAction = 1;
    // A chain of instructions that each run their successor at once (EI,
    // the ROM switch) is run as a loop of at most this many steps.
    static constexpr int kMaxChain = 16;

    Z80(Bus& bus, CycleCounters& counters) : bus_(bus), counters_(counters) {}

    CpuState state{};
    // A maskable interrupt is waiting (set and cleared by the keyboard).
    uint8_t interruptRequest = 0;

    void setTracing(bool on) { tracing_ = on; }
    bool tracing() const { return tracing_; }

    // Runs instructions until lineCycles reaches runTarget; at least one runs.
    void runCycles() {
        startSlice();
        execute<true>();
    }
    // The start of a run slice: a waiting maskable interrupt is accepted
    // when enabled. A caller that single-steps a slice calls it first.
    void startSlice() {
        if (!(state.cpuFlags & cpuflag::kInterruptsDisabled) && interruptRequest) {
            interruptRequest = 0;
            acceptInterrupt();
        }
    }
    // A deferred bus action waits for the next step (this model applies
    // the ROM switch inside the step that makes it: never).
    bool busActionPending() const { return false; }
    // Single steps tell the bus of every data read and write (a bus with
    // memoryRead(address, value) and memoryWrite(address, value)).
    void setWatchingMemory(bool on) { watchingMemory_ = on; }

    // Exactly one instruction, without looking at interrupts.
    void stepInstruction() { execute<false>(); }

    // Runs the instruction that follows at once and then applies the action:
    // EI enables interrupts after its successor, the ROM switch changes the
    // map after it. A successor that is itself such an instruction queues its
    // action instead of recursing; the queued actions are applied newest
    // first, exactly as nested steps would apply them.
    void runChained(uint8_t kind, uint8_t value) {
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

    void acceptInterrupt() {
        if (state.cpuFlags & cpuflag::kHalted) {
            state.cpuFlags &= static_cast<uint16_t>(~cpuflag::kHalted);
            ++state.pc;
        }
        state.cpuFlags |= cpuflag::kInterruptsDisabled;
        if (state.im == 2) {
            // An idle data bus reads 0xFF: the vector is the word at I*256+0xFF.
            counters_.charge(19);
            push(state.pc);
            state.pc = read16(static_cast<uint16_t>((state.i << 8) | 0xFF));
        } else {
            // Mode 1, and mode 0 with 0xFF (RST 38H) on the idle bus.
            counters_.charge(11);
            push(state.pc);
            state.pc = 0x0038;
        }
    }

    void triggerNmi() {
        if (state.cpuFlags & cpuflag::kNmiInService) return;
        state.cpuFlags |= cpuflag::kNmiInService;
        if (state.cpuFlags & cpuflag::kHalted) {
            state.cpuFlags &= static_cast<uint16_t>(~cpuflag::kHalted);
            ++state.pc;
        }
        push(state.pc);
        state.pc = 0x0066;
    }

    // Processor reset: all registers 0 (PC 0, SP 0, mode 0, interrupts
    // enabled). The machine then gives R a random start.
    void reset() {
        counters_.lineCycles = 0;
        state = CpuState{};
        chainLength_ = 0;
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

    template <bool kSlice> KIVREL_INTERPRETER_OPTIMIZE void execute();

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
};

} // namespace kivrel

#include "z80/z80_execute.h"
