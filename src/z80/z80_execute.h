// SPDX-License-Identifier: GPL-3.0-or-later
// The instruction interpreter of Z80<Bus, kModel>: one function that holds
// the registers in locals for the whole run slice, so that the compiler
// keeps them in host registers across memory writes. Registers are written
// back to `state` (and reloaded) around every call that leaves the
// interpreter: port accesses, the trace hook, deferred bus actions and the
// default model's chained single steps.
//
// Both models share the handlers; what only the exact model does (flags 5
// and 3, MEMPTR, Q, IFF2, the hold-offs) sits in `if constexpr (kExact)`
// branches and helpers that are empty in the default model, so that the
// default model's code is what it was.
//
// The loop runs until lineCycles reaches `limit`; an instruction that needs
// the instruction boundary after it looked at sets the limit to 0, and
// runSlice (z80.h) takes it from there.
#pragma once

#include "z80/z80.h"

namespace kivrel {

// The handlers are laid out one case per line, as a table; the formatter
// leaves them so.
// clang-format off
template <class Bus, Z80Model kModel>
template <bool kSlice>
KIVREL_INTERPRETER_OPTIMIZE void Z80<Bus, kModel>::execute(uint16_t limit) {
    using namespace z80;
    // Flags 5 and 3 that operations building F anew keep from the old F.
    constexpr uint8_t kKeep53 = kExact ? 0 : kFlagsUndocumented;

    MemoryPages pg = bus_.memoryPages();
    uint8_t a = state.a, f = state.f, r = state.r;
    uint16_t bc = state.bc, de = state.de, hl = state.hl;
    uint16_t ix = state.ix, iy = state.iy, sp = state.sp, pc = state.pc;
    uint16_t lc = counters_.lineCycles;
    uint32_t cc = counters_.cycleCount;
    // The first instruction runs now: whatever held interrupts off before it
    // is over. Q's cycle stamp is kept as an age between runs (see flagsStamp_).
    if constexpr (kExact) {
        hidden_.hold = 0;
        flagsStamp_ = cc - flagsStamp_;
    }

    auto save = [&]() KIVREL_LAMBDA_INLINE {
        state.a = a;
        state.f = f;
        state.r = r;
        state.bc = bc;
        state.de = de;
        state.hl = hl;
        state.ix = ix;
        state.iy = iy;
        state.sp = sp;
        state.pc = pc;
        counters_.lineCycles = lc;
        counters_.cycleCount = cc;
    };
    auto load = [&]() KIVREL_LAMBDA_INLINE {
        pg = bus_.memoryPages();
        a = state.a;
        f = state.f;
        r = state.r;
        bc = state.bc;
        de = state.de;
        hl = state.hl;
        ix = state.ix;
        iy = state.iy;
        sp = state.sp;
        pc = state.pc;
        lc = counters_.lineCycles;
        cc = counters_.cycleCount;
    };

#define HI(x) static_cast<uint8_t>((x) >> 8)
#define LO(x) static_cast<uint8_t>(x)
#define SETHI(x, v) x = static_cast<uint16_t>(((x) & 0x00FF) | (static_cast<unsigned>(v) << 8))
#define SETLO(x, v) x = static_cast<uint16_t>(((x) & 0xFF00) | static_cast<uint8_t>(v))

    auto charge = [&](unsigned cycles) KIVREL_LAMBDA_INLINE {
        lc = static_cast<uint16_t>(lc + cycles);
        cc += cycles;
    };
    // Instruction fetches (opcodes, operands, displacements) and data
    // accesses read the same pages; single steps tell a bus that watches
    // memory of the data accesses.
    auto fetch = [&](uint16_t addr) KIVREL_LAMBDA_INLINE -> uint8_t { return pg.read[addr >> 14][addr & 0x3FFF]; };
    auto rd = [&](uint16_t addr) KIVREL_LAMBDA_INLINE -> uint8_t {
        const uint8_t v = pg.read[addr >> 14][addr & 0x3FFF];
        if constexpr (!kSlice && kBusWatchesMemory) {
            if (KIVREL_UNLIKELY(watchingMemory_)) bus_.memoryRead(addr, v);
        }
        return v;
    };
    auto wr = [&](uint16_t addr, uint8_t v) KIVREL_LAMBDA_INLINE {
        pg.write[addr >> 14][addr & 0x3FFF] = v;
        if constexpr (!kSlice && kBusWatchesMemory) {
            if (KIVREL_UNLIKELY(watchingMemory_)) bus_.memoryWrite(addr, v);
        }
    };
    auto rd16 = [&](uint16_t addr) KIVREL_LAMBDA_INLINE -> uint16_t {
        return static_cast<uint16_t>(rd(addr) | (rd(static_cast<uint16_t>(addr + 1)) << 8));
    };
    auto wr16 = [&](uint16_t addr, uint16_t v) KIVREL_LAMBDA_INLINE {
        wr(addr, static_cast<uint8_t>(v));
        wr(static_cast<uint16_t>(addr + 1), static_cast<uint8_t>(v >> 8));
    };
    auto imm8 = [&]() KIVREL_LAMBDA_INLINE -> uint8_t { return fetch(pc++); };
    auto imm16 = [&]() KIVREL_LAMBDA_INLINE -> uint16_t {
        uint16_t v = static_cast<uint16_t>(fetch(pc) | (fetch(static_cast<uint16_t>(pc + 1)) << 8));
        pc = static_cast<uint16_t>(pc + 2);
        return v;
    };
    auto push = [&](uint16_t v) KIVREL_LAMBDA_INLINE {
        sp = static_cast<uint16_t>(sp - 2);
        wr16(sp, v);
    };
    auto pop = [&]() KIVREL_LAMBDA_INLINE -> uint16_t {
        uint16_t v = rd16(sp);
        sp = static_cast<uint16_t>(sp + 2);
        return v;
    };
    auto in = [&](uint16_t port) KIVREL_LAMBDA_INLINE -> uint8_t {
        save();
        uint8_t v = bus_.portRead(port);
        load();
        return v;
    };
    auto out = [&](uint16_t port, uint8_t v) KIVREL_LAMBDA_INLINE {
        save();
        bus_.portWrite(port, v);
        load();
        if (KIVREL_UNLIKELY(deferredNow_)) limit = 0; // the bus deferred an action
    };
    // The exact model's bookkeeping: MEMPTR, flags 5 and 3 of a value, and F
    // written by a flag computation (which Q follows). MEMPTR and Q live in
    // the object, not in locals: they are written often and read seldom,
    // and locals would cost the run loop host registers.
#define WZ(v) do { if constexpr (kExact) hidden_.memptr = static_cast<uint16_t>(v); } while (0)
    auto bits53 = [](unsigned v) KIVREL_LAMBDA_INLINE -> uint8_t {
        if constexpr (kExact) return static_cast<uint8_t>(v & kFlagsUndocumented);
        else return 0;
    };
#define SET_F(v) do { f = static_cast<uint8_t>(v); if constexpr (kExact) flagsStamp_ = cc; } while (0)
    // Q as SCF and CCF find it: F when the previous instruction computed
    // flags (its stamp is their own start, 4 cycles ago), else 0.
#define PREVIOUS_Q (flagsStamp_ == cc - 4 ? f : 0)
    // An instruction whose hold-off the boundary after it must show.
#define HOLD_AFTER(bits) do { hidden_.hold |= (bits); limit = 0; } while (0)
    // The exact model's helpers are macros, or lambdas that capture nothing:
    // a lambda that names a local captures it in both models, and a closure
    // whose captured address one model never reads keeps that local out of
    // host registers in the run loop (half the default model's speed).
    // JP nn, taken JP cc, RET, RETN and RETI land where the bus says.
    auto jumpTo = [&](uint16_t destination) KIVREL_LAMBDA_INLINE { pc = bus_.jumpTarget(destination); };
    auto jr = [&]() KIVREL_LAMBDA_INLINE {
        int8_t e = static_cast<int8_t>(fetch(pc));
        pc = static_cast<uint16_t>(pc + 1 + e);
        WZ(pc);
        charge(5);
    };

    // ---- 8-bit arithmetic and logic on A ----
    auto ADD8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE {
        unsigned res = a + v;
        SET_F(signZeroTable[res & 0xFF] | ((a ^ v ^ res) & kFlagH) |
             (((a ^ ~v) & (a ^ res) & 0x80) >> 5) | (res >> 8) | bits53(res));
        a = static_cast<uint8_t>(res);
    };
    auto ADC8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE {
        unsigned res = a + v + (f & kFlagC);
        SET_F(signZeroTable[res & 0xFF] | ((a ^ v ^ res) & kFlagH) |
             (((a ^ ~v) & (a ^ res) & 0x80) >> 5) | (res >> 8) | bits53(res));
        a = static_cast<uint8_t>(res);
    };
    auto subFlags = [&](uint8_t v, unsigned res) KIVREL_LAMBDA_INLINE -> uint8_t {
        return static_cast<uint8_t>(signZeroTable[res & 0xFF] | ((a ^ v ^ res) & kFlagH) |
                                    (((a ^ v) & (a ^ res) & 0x80) >> 5) | kFlagN |
                                    ((res >> 8) & kFlagC));
    };
    auto SUB8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE {
        unsigned res = static_cast<unsigned>(a) - v;
        SET_F(subFlags(v, res) | bits53(res));
        a = static_cast<uint8_t>(res);
    };
    auto SBC8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE {
        unsigned res = static_cast<unsigned>(a) - v - (f & kFlagC);
        SET_F(subFlags(v, res) | bits53(res));
        a = static_cast<uint8_t>(res);
    };
    // CP takes flags 5 and 3 from the operand, not from the difference.
    auto CP8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE { SET_F(subFlags(v, static_cast<unsigned>(a) - v) | bits53(v)); };
    auto AND8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE {
        a &= v;
        SET_F(flagTable[a] | kFlagH | bits53(a));
    };
    auto XOR8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE {
        a ^= v;
        SET_F(flagTable[a] | bits53(a));
    };
    auto OR8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE {
        a |= v;
        SET_F(flagTable[a] | bits53(a));
    };
    auto INC8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE -> uint8_t {
        uint8_t res = static_cast<uint8_t>(v + 1);
        SET_F((f & kFlagC) | incFlagTable[res] | bits53(res));
        return res;
    };
    auto DEC8 = [&](uint8_t v) KIVREL_LAMBDA_INLINE -> uint8_t {
        uint8_t res = static_cast<uint8_t>(v - 1);
        SET_F((f & kFlagC) | decFlagTable[res] | bits53(res));
        return res;
    };
    // 16-bit arithmetic: flags 5 and 3 from the result's high byte, MEMPTR
    // the first operand plus one.
    auto ADD16 = [&](uint16_t x, uint16_t v) KIVREL_LAMBDA_INLINE -> uint16_t {
        uint32_t res = static_cast<uint32_t>(x) + v;
        SET_F((f & (kFlagS | kFlagZ | kFlagPV)) | (((x ^ v ^ res) >> 8) & kFlagH) | (res >> 16) |
             bits53(res >> 8));
        WZ(x + 1);
        return static_cast<uint16_t>(res);
    };
    auto ADC16 = [&](uint16_t v) KIVREL_LAMBDA_INLINE {
        uint32_t res = static_cast<uint32_t>(hl) + v + (f & kFlagC);
        SET_F(((res >> 8) & kFlagS) | ((res & 0xFFFF) ? 0 : kFlagZ) | (((hl ^ v ^ res) >> 8) & kFlagH) |
             (((~(hl ^ v) & (hl ^ res)) >> 13) & kFlagPV) | (res >> 16) | bits53(res >> 8));
        WZ(hl + 1);
        hl = static_cast<uint16_t>(res);
    };
    auto SBC16 = [&](uint16_t v) KIVREL_LAMBDA_INLINE {
        uint32_t res = static_cast<uint32_t>(hl) - v - (f & kFlagC);
        SET_F(((res >> 8) & kFlagS) | ((res & 0xFFFF) ? 0 : kFlagZ) | (((hl ^ v ^ res) >> 8) & kFlagH) |
             ((((hl ^ v) & (hl ^ res)) >> 13) & kFlagPV) | kFlagN | ((res >> 16) & kFlagC) |
             bits53(res >> 8));
        WZ(hl + 1);
        hl = static_cast<uint16_t>(res);
    };
    // Rotates and shifts of the CB pages: kind from bits 5-3 of the opcode.
    auto rotateShift = [&](unsigned kind, uint8_t v) KIVREL_LAMBDA_INLINE -> uint8_t {
        uint8_t res, carry;
        switch (kind) {
        case 0: carry = v >> 7; res = static_cast<uint8_t>((v << 1) | carry); break;          // RLC
        case 1: carry = v & 1; res = static_cast<uint8_t>((v >> 1) | (carry << 7)); break;    // RRC
        case 2: carry = v >> 7; res = static_cast<uint8_t>((v << 1) | (f & kFlagC)); break;   // RL
        case 3: carry = v & 1; res = static_cast<uint8_t>((v >> 1) | ((f & kFlagC) << 7)); break; // RR
        case 4: carry = v >> 7; res = static_cast<uint8_t>(v << 1); break;                    // SLA
        case 5: carry = v & 1; res = static_cast<uint8_t>((v >> 1) | (v & 0x80)); break;      // SRA
        case 6: carry = v >> 7; res = static_cast<uint8_t>((v << 1) | 1); break;              // SLL
        default: carry = v & 1; res = static_cast<uint8_t>(v >> 1); break;                    // SRL
        }
        SET_F(flagTable[res] | carry | bits53(res));
        return res;
    };
    // BIT: the exact model sets P/V with Z and takes flags 5 and 3 from
    // `hidden` (the register tested, or the high byte of MEMPTR for (HL)
    // and of the address for (IX+d)).
    auto bitTest = [&](unsigned bit, uint8_t v, [[maybe_unused]] uint8_t hidden) KIVREL_LAMBDA_INLINE {
        uint8_t flags = static_cast<uint8_t>((f & kFlagC) | kFlagH | bits53(hidden));
        if (!(v & (1u << bit)))
            flags |= kExact ? (kFlagZ | kFlagPV) : kFlagZ;
        else if (bit == 7)
            flags |= kFlagS;
        SET_F(flags);
    };
    // The exact model's flags of INI/IND/OUTI/OUTD and their repeating
    // forms: v the byte moved, k v plus C+1 or C-1 (input) or plus L after
    // the step (output), b the decremented B, and for an iteration that
    // repeats the address it goes back to, from which flags 5 and 3 come;
    // such an iteration also folds parts of B into H and P/V.
    [[maybe_unused]] auto blockIoFlags = [](uint8_t v, unsigned k, uint8_t b, bool repeats,
                                            uint16_t again) KIVREL_LAMBDA_INLINE -> uint8_t {
        const uint8_t n = (v >> 6) & kFlagN;
        const uint8_t hc = k > 0xFF ? (kFlagH | kFlagC) : 0;
        const uint8_t p = static_cast<uint8_t>((k & 7) ^ b);
        auto parity = [](unsigned x) KIVREL_LAMBDA_INLINE -> uint8_t { return flagTable[x & 0xFF] & kFlagPV; };
        if (!repeats) return static_cast<uint8_t>(signZeroTable[b] | (b & kFlagsUndocumented) | hc | parity(p) | n);
        uint8_t flags = static_cast<uint8_t>((b & kFlagS) | ((again >> 8) & kFlagsUndocumented) | n);
        if (!hc) return static_cast<uint8_t>(flags | parity(p ^ (b & 7)));
        flags |= kFlagC;
        if (n)
            return static_cast<uint8_t>(flags | ((b & 0x0F) == 0x00 ? kFlagH : 0) | parity(p ^ ((b - 1) & 7)));
        return static_cast<uint8_t>(flags | ((b & 0x0F) == 0x0F ? kFlagH : 0) | parity(p ^ ((b + 1) & 7)));
    };
    auto reg8 = [&](unsigned index) KIVREL_LAMBDA_INLINE -> uint8_t {
        switch (index) {
        case 0: return HI(bc);
        case 1: return LO(bc);
        case 2: return HI(de);
        case 3: return LO(de);
        case 4: return HI(hl);
        case 5: return LO(hl);
        case 6: return rd(hl);
        default: return a;
        }
    };
    auto setReg8 = [&](unsigned index, uint8_t v) KIVREL_LAMBDA_INLINE {
        switch (index) {
        case 0: SETHI(bc, v); break;
        case 1: SETLO(bc, v); break;
        case 2: SETHI(de, v); break;
        case 3: SETLO(de, v); break;
        case 4: SETHI(hl, v); break;
        case 5: SETLO(hl, v); break;
        case 6: wr(hl, v); break;
        default: a = v; break;
        }
    };

    do {
        ++r;
        // Tracing runs instructions as single steps (see runCycles).
        if constexpr (!kSlice) {
            if (KIVREL_UNLIKELY(tracing_)) {
                save();
                bus_.traceStep();
                load();
            }
        }
        const uint8_t op = fetch(pc);
        pc = static_cast<uint16_t>(pc + 1);
        // The exact model's handlers would otherwise keep both the opcode's
        // address and the next one live, and GCC then spills one of them to
        // the stack: the model ran about 1.4 times slower. An empty asm that
        // claims to change pc leaves only the incremented value.
#if defined(__GNUC__) && !defined(__clang__)
        if constexpr (kExact) asm("" : "+r"(pc));
#endif
        charge(mainCost[op]);

        switch (op) {
        case 0x00: break; // NOP
        case 0x01: bc = imm16(); break;
        case 0x02: wr(bc, a); WZ(((bc + 1) & 0xFF) | (a << 8)); break;
        case 0x03: ++bc; break;
        case 0x04: SETHI(bc, INC8(HI(bc))); break;
        case 0x05: SETHI(bc, DEC8(HI(bc))); break;
        case 0x06: SETHI(bc, imm8()); break;
        case 0x07: // RLCA
            a = static_cast<uint8_t>((a << 1) | (a >> 7));
            SET_F((f & (kFlagS | kFlagZ | kFlagPV | kKeep53)) | (a & 1) | bits53(a));
            break;
        case 0x08: { // EX AF,AF'
            uint16_t t = state.af2;
            state.af2 = static_cast<uint16_t>((a << 8) | f);
            a = HI(t);
            f = LO(t);
            break;
        }
        case 0x09: hl = ADD16(hl, bc); break;
        case 0x0A: a = rd(bc); WZ(bc + 1); break;
        case 0x0B: --bc; break;
        case 0x0C: SETLO(bc, INC8(LO(bc))); break;
        case 0x0D: SETLO(bc, DEC8(LO(bc))); break;
        case 0x0E: SETLO(bc, imm8()); break;
        case 0x0F: // RRCA
            f = static_cast<uint8_t>((f & (kFlagS | kFlagZ | kFlagPV | kKeep53)) | (a & 1));
            a = static_cast<uint8_t>((a >> 1) | (a << 7));
            SET_F(f | bits53(a));
            break;
        case 0x10: // DJNZ
            SETHI(bc, HI(bc) - 1);
            if (HI(bc)) jr();
            else ++pc;
            break;
        case 0x11: de = imm16(); break;
        case 0x12: wr(de, a); WZ(((de + 1) & 0xFF) | (a << 8)); break;
        case 0x13: ++de; break;
        case 0x14: SETHI(de, INC8(HI(de))); break;
        case 0x15: SETHI(de, DEC8(HI(de))); break;
        case 0x16: SETHI(de, imm8()); break;
        case 0x17: { // RLA
            uint8_t carry = a >> 7;
            a = static_cast<uint8_t>((a << 1) | (f & kFlagC));
            SET_F((f & (kFlagS | kFlagZ | kFlagPV | kKeep53)) | carry | bits53(a));
            break;
        }
        case 0x18: jr(); break;
        case 0x19: hl = ADD16(hl, de); break;
        case 0x1A: a = rd(de); WZ(de + 1); break;
        case 0x1B: --de; break;
        case 0x1C: SETLO(de, INC8(LO(de))); break;
        case 0x1D: SETLO(de, DEC8(LO(de))); break;
        case 0x1E: SETLO(de, imm8()); break;
        case 0x1F: { // RRA
            uint8_t carry = a & 1;
            a = static_cast<uint8_t>((a >> 1) | ((f & kFlagC) << 7));
            SET_F((f & (kFlagS | kFlagZ | kFlagPV | kKeep53)) | carry | bits53(a));
            break;
        }
        case 0x20: if (!(f & kFlagZ)) jr(); else ++pc; break;
        case 0x21: hl = imm16(); break;
        case 0x22: { uint16_t t = imm16(); wr16(t, hl); WZ(t + 1); break; }
        case 0x23: ++hl; break;
        case 0x24: SETHI(hl, INC8(HI(hl))); break;
        case 0x25: SETHI(hl, DEC8(HI(hl))); break;
        case 0x26: SETHI(hl, imm8()); break;
        case 0x27: { // DAA
            const uint8_t lo = a & 0x0F;
            uint8_t h = 0, carry = 0;
            if (!(f & kFlagN)) {
                unsigned t = a;
                if (lo > 9) {
                    h = kFlagH;
                    t += 6;
                } else if (f & kFlagH) {
                    t += 6;
                }
                if (t > 0xFF) {
                    a = static_cast<uint8_t>(t + 0x60);
                    carry = kFlagC;
                } else {
                    a = static_cast<uint8_t>(t);
                    if (a > 0x9F || (f & kFlagC)) {
                        a = static_cast<uint8_t>(a + 0x60);
                        carry = kFlagC;
                    }
                }
            } else {
                if (a > 0x99 || (f & kFlagC)) {
                    a = static_cast<uint8_t>(a - 0x60);
                    carry = kFlagC;
                }
                if (lo > 9 || (f & kFlagH)) {
                    h = lo < 6 ? kFlagH : 0;
                    a = static_cast<uint8_t>(a - 6);
                }
            }
            SET_F(flagTable[a] | h | (f & kFlagN) | carry | bits53(a));
            break;
        }
        case 0x28: if (f & kFlagZ) jr(); else ++pc; break;
        case 0x29: hl = ADD16(hl, hl); break;
        case 0x2A: { uint16_t t = imm16(); hl = rd16(t); WZ(t + 1); break; }
        case 0x2B: --hl; break;
        case 0x2C: SETLO(hl, INC8(LO(hl))); break;
        case 0x2D: SETLO(hl, DEC8(LO(hl))); break;
        case 0x2E: SETLO(hl, imm8()); break;
        case 0x2F: // CPL
            a = static_cast<uint8_t>(~a);
            SET_F((f & (kFlagS | kFlagZ | kFlagPV | kFlagC | kKeep53)) | kFlagH | kFlagN | bits53(a));
            break;
        case 0x30: if (!(f & kFlagC)) jr(); else ++pc; break;
        case 0x31: sp = imm16(); break;
        case 0x32: { uint16_t t = imm16(); wr(t, a); WZ(((t + 1) & 0xFF) | (a << 8)); break; }
        case 0x33: ++sp; break;
        case 0x34: wr(hl, INC8(rd(hl))); break;
        case 0x35: wr(hl, DEC8(rd(hl))); break;
        case 0x36: wr(hl, imm8()); break;
        case 0x37: // SCF
            // The chip forms flags 5 and 3 from A and from the F the previous
            // instruction left, unless that instruction computed flags (Q).
            if constexpr (kExact)
                SET_F((f & (kFlagS | kFlagZ | kFlagPV)) | kFlagC | (((PREVIOUS_Q ^ f) | a) & kFlagsUndocumented));
            else
                f = static_cast<uint8_t>((f & (kFlagS | kFlagZ | kFlagPV | kFlagsUndocumented)) | kFlagC);
            break;
        case 0x38: if (f & kFlagC) jr(); else ++pc; break;
        case 0x39: hl = ADD16(hl, sp); break;
        case 0x3A: { uint16_t t = imm16(); a = rd(t); WZ(t + 1); break; }
        case 0x3B: --sp; break;
        case 0x3C: a = INC8(a); break;
        case 0x3D: a = DEC8(a); break;
        case 0x3E: a = imm8(); break;
        case 0x3F: // CCF
            if constexpr (kExact)
                SET_F((f & (kFlagS | kFlagZ | kFlagPV)) | ((f & kFlagC) ? kFlagH : kFlagC) |
                     (((PREVIOUS_Q ^ f) | a) & kFlagsUndocumented));
            else
                f = static_cast<uint8_t>((f & (kFlagS | kFlagZ | kFlagPV | kFlagsUndocumented)) |
                                         ((f & kFlagC) ? kFlagH : kFlagC));
            break;

        // LD r,r' (0x76 is HALT)
        case 0x40: break; // LD B,B
        case 0x41: SETHI(bc, LO(bc)); break;
        case 0x42: SETHI(bc, HI(de)); break;
        case 0x43: SETHI(bc, LO(de)); break;
        case 0x44: SETHI(bc, HI(hl)); break;
        case 0x45: SETHI(bc, LO(hl)); break;
        case 0x46: SETHI(bc, rd(hl)); break;
        case 0x47: SETHI(bc, a); break;
        case 0x48: SETLO(bc, HI(bc)); break;
        case 0x49: break; // LD C,C
        case 0x4A: SETLO(bc, HI(de)); break;
        case 0x4B: SETLO(bc, LO(de)); break;
        case 0x4C: SETLO(bc, HI(hl)); break;
        case 0x4D: SETLO(bc, LO(hl)); break;
        case 0x4E: SETLO(bc, rd(hl)); break;
        case 0x4F: SETLO(bc, a); break;
        case 0x50: SETHI(de, HI(bc)); break;
        case 0x51: SETHI(de, LO(bc)); break;
        case 0x52: break; // LD D,D
        case 0x53: SETHI(de, LO(de)); break;
        case 0x54: SETHI(de, HI(hl)); break;
        case 0x55: SETHI(de, LO(hl)); break;
        case 0x56: SETHI(de, rd(hl)); break;
        case 0x57: SETHI(de, a); break;
        case 0x58: SETLO(de, HI(bc)); break;
        case 0x59: SETLO(de, LO(bc)); break;
        case 0x5A: SETLO(de, HI(de)); break;
        case 0x5B: break; // LD E,E
        case 0x5C: SETLO(de, HI(hl)); break;
        case 0x5D: SETLO(de, LO(hl)); break;
        case 0x5E: SETLO(de, rd(hl)); break;
        case 0x5F: SETLO(de, a); break;
        case 0x60: SETHI(hl, HI(bc)); break;
        case 0x61: SETHI(hl, LO(bc)); break;
        case 0x62: SETHI(hl, HI(de)); break;
        case 0x63: SETHI(hl, LO(de)); break;
        case 0x64: break; // LD H,H
        case 0x65: SETHI(hl, LO(hl)); break;
        case 0x66: SETHI(hl, rd(hl)); break;
        case 0x67: SETHI(hl, a); break;
        case 0x68: SETLO(hl, HI(bc)); break;
        case 0x69: SETLO(hl, LO(bc)); break;
        case 0x6A: SETLO(hl, HI(de)); break;
        case 0x6B: SETLO(hl, LO(de)); break;
        case 0x6C: SETLO(hl, HI(hl)); break;
        case 0x6D: break; // LD L,L
        case 0x6E: SETLO(hl, rd(hl)); break;
        case 0x6F: SETLO(hl, a); break;
        case 0x70: wr(hl, HI(bc)); break;
        case 0x71: wr(hl, LO(bc)); break;
        case 0x72: wr(hl, HI(de)); break;
        case 0x73: wr(hl, LO(de)); break;
        case 0x74: wr(hl, HI(hl)); break;
        case 0x75: wr(hl, LO(hl)); break;
        case 0x77: wr(hl, a); break;
        case 0x78: a = HI(bc); break;
        case 0x79: a = LO(bc); break;
        case 0x7A: a = HI(de); break;
        case 0x7B: a = LO(de); break;
        case 0x7C: a = HI(hl); break;
        case 0x7D: a = LO(hl); break;
        case 0x7E: a = rd(hl); break;
        case 0x7F: break; // LD A,A
        case 0x76: // HALT: stays on itself until an interrupt moves PC past it
            state.cpuFlags |= cpuflag::kHalted;
            --pc;
            // The rest of the slice would only repeat this HALT (4 cycles and
            // one R count each time): account for the repetitions at once.
            if (kSlice && lc < limit) {
                const unsigned repeats = (limit - lc + 3u) / 4u;
                if (lc + 4u * repeats <= 0xFFFFu) {
                    r = static_cast<uint8_t>(r + repeats);
                    charge(4u * repeats);
                }
            }
            break;

        // ADD, ADC, SUB, SBC, AND, XOR, OR, CP with r or (HL)
        case 0x80: ADD8(HI(bc)); break;
        case 0x81: ADD8(LO(bc)); break;
        case 0x82: ADD8(HI(de)); break;
        case 0x83: ADD8(LO(de)); break;
        case 0x84: ADD8(HI(hl)); break;
        case 0x85: ADD8(LO(hl)); break;
        case 0x86: ADD8(rd(hl)); break;
        case 0x87: ADD8(a); break;
        case 0x88: ADC8(HI(bc)); break;
        case 0x89: ADC8(LO(bc)); break;
        case 0x8A: ADC8(HI(de)); break;
        case 0x8B: ADC8(LO(de)); break;
        case 0x8C: ADC8(HI(hl)); break;
        case 0x8D: ADC8(LO(hl)); break;
        case 0x8E: ADC8(rd(hl)); break;
        case 0x8F: ADC8(a); break;
        case 0x90: SUB8(HI(bc)); break;
        case 0x91: SUB8(LO(bc)); break;
        case 0x92: SUB8(HI(de)); break;
        case 0x93: SUB8(LO(de)); break;
        case 0x94: SUB8(HI(hl)); break;
        case 0x95: SUB8(LO(hl)); break;
        case 0x96: SUB8(rd(hl)); break;
        case 0x97: SUB8(a); break;
        case 0x98: SBC8(HI(bc)); break;
        case 0x99: SBC8(LO(bc)); break;
        case 0x9A: SBC8(HI(de)); break;
        case 0x9B: SBC8(LO(de)); break;
        case 0x9C: SBC8(HI(hl)); break;
        case 0x9D: SBC8(LO(hl)); break;
        case 0x9E: SBC8(rd(hl)); break;
        case 0x9F: SBC8(a); break;
        case 0xA0: AND8(HI(bc)); break;
        case 0xA1: AND8(LO(bc)); break;
        case 0xA2: AND8(HI(de)); break;
        case 0xA3: AND8(LO(de)); break;
        case 0xA4: AND8(HI(hl)); break;
        case 0xA5: AND8(LO(hl)); break;
        case 0xA6: AND8(rd(hl)); break;
        case 0xA7: AND8(a); break;
        case 0xA8: XOR8(HI(bc)); break;
        case 0xA9: XOR8(LO(bc)); break;
        case 0xAA: XOR8(HI(de)); break;
        case 0xAB: XOR8(LO(de)); break;
        case 0xAC: XOR8(HI(hl)); break;
        case 0xAD: XOR8(LO(hl)); break;
        case 0xAE: XOR8(rd(hl)); break;
        case 0xAF: XOR8(a); break;
        case 0xB0: OR8(HI(bc)); break;
        case 0xB1: OR8(LO(bc)); break;
        case 0xB2: OR8(HI(de)); break;
        case 0xB3: OR8(LO(de)); break;
        case 0xB4: OR8(HI(hl)); break;
        case 0xB5: OR8(LO(hl)); break;
        case 0xB6: OR8(rd(hl)); break;
        case 0xB7: OR8(a); break;
        case 0xB8: CP8(HI(bc)); break;
        case 0xB9: CP8(LO(bc)); break;
        case 0xBA: CP8(HI(de)); break;
        case 0xBB: CP8(LO(de)); break;
        case 0xBC: CP8(HI(hl)); break;
        case 0xBD: CP8(LO(hl)); break;
        case 0xBE: CP8(rd(hl)); break;
        case 0xBF: CP8(a); break;

        case 0xC0: if (!(f & kFlagZ)) { pc = pop(); WZ(pc); charge(6); } break;
        case 0xC1: bc = pop(); break;
        case 0xC2: { uint16_t t = imm16(); WZ(t); if (!(f & kFlagZ)) jumpTo(t); break; }
        case 0xC3: { uint16_t t = imm16(); WZ(t); jumpTo(t); break; }
        case 0xC4: { uint16_t t = imm16(); WZ(t); if (!(f & kFlagZ)) { push(pc); pc = t; charge(7); } break; }
        case 0xC5: push(bc); break;
        case 0xC6: ADD8(imm8()); break;
        case 0xC7: push(pc); pc = 0x00; WZ(pc); break;
        case 0xC8: if (f & kFlagZ) { pc = pop(); WZ(pc); charge(6); } break;
        case 0xC9: { uint16_t t = pop(); WZ(t); jumpTo(t); charge(6); break; }
        case 0xCA: { uint16_t t = imm16(); WZ(t); if (f & kFlagZ) jumpTo(t); break; }
        case 0xCB: { // bit operations, rotates and shifts, decoded by fields
            ++r;
            const uint8_t op2 = imm8();
            const unsigned index = op2 & 7, field = (op2 >> 3) & 7;
            uint8_t v;
            if (index == 6) {
                charge((op2 & 0xC0) == 0x40 ? 12 : 15);
                v = rd(hl);
            } else {
                charge(8);
                v = reg8(index);
            }
            switch (op2 >> 6) {
            case 0: setReg8(index, rotateShift(field, v)); break;
            case 1: bitTest(field, v, index == 6 ? HI(hidden_.memptr) : v); break;
            case 2: setReg8(index, static_cast<uint8_t>(v & ~(1u << field))); break;
            default: setReg8(index, static_cast<uint8_t>(v | (1u << field))); break;
            }
            break;
        }
        case 0xCC: { uint16_t t = imm16(); WZ(t); if (f & kFlagZ) { push(pc); pc = t; charge(7); } break; }
        case 0xCD: { uint16_t t = imm16(); WZ(t); push(pc); pc = t; charge(7); break; }
        case 0xCE: ADC8(imm8()); break;
        case 0xCF: push(pc); pc = 0x08; WZ(pc); break;

        case 0xD0: if (!(f & kFlagC)) { pc = pop(); WZ(pc); charge(6); } break;
        case 0xD1: de = pop(); break;
        case 0xD2: { uint16_t t = imm16(); WZ(t); if (!(f & kFlagC)) jumpTo(t); break; }
        case 0xD3: { uint8_t n = imm8(); WZ(((n + 1) & 0xFF) | (a << 8)); out(static_cast<uint16_t>((a << 8) | n), a); break; }
        case 0xD4: { uint16_t t = imm16(); WZ(t); if (!(f & kFlagC)) { push(pc); pc = t; charge(7); } break; }
        case 0xD5: push(de); break;
        case 0xD6: SUB8(imm8()); break;
        case 0xD7: push(pc); pc = 0x10; WZ(pc); break;
        case 0xD8: if (f & kFlagC) { pc = pop(); WZ(pc); charge(6); } break;
        case 0xD9: { // EXX
            uint16_t t = state.bc2; state.bc2 = bc; bc = t;
            t = state.de2; state.de2 = de; de = t;
            t = state.hl2; state.hl2 = hl; hl = t;
            break;
        }
        case 0xDA: { uint16_t t = imm16(); WZ(t); if (f & kFlagC) jumpTo(t); break; }
        case 0xDB: { uint8_t n = imm8(); const uint16_t port = static_cast<uint16_t>((a << 8) | n); WZ(port + 1); a = in(port); break; }
        case 0xDC: { uint16_t t = imm16(); WZ(t); if (f & kFlagC) { push(pc); pc = t; charge(7); } break; }
        case 0xDE: SBC8(imm8()); break;
        case 0xDF: push(pc); pc = 0x18; WZ(pc); break;

        case 0xE0: if (!(f & kFlagPV)) { pc = pop(); WZ(pc); charge(6); } break;
        case 0xE1: hl = pop(); break;
        case 0xE2: { uint16_t t = imm16(); WZ(t); if (!(f & kFlagPV)) jumpTo(t); break; }
        case 0xE3: { uint16_t t = rd16(sp); wr16(sp, hl); hl = t; WZ(t); break; }
        case 0xE4: { uint16_t t = imm16(); WZ(t); if (!(f & kFlagPV)) { push(pc); pc = t; charge(7); } break; }
        case 0xE5: push(hl); break;
        case 0xE6: AND8(imm8()); break;
        case 0xE7: push(pc); pc = 0x20; WZ(pc); break;
        case 0xE8: if (f & kFlagPV) { pc = pop(); WZ(pc); charge(6); } break;
        case 0xE9: pc = hl; break;
        case 0xEA: { uint16_t t = imm16(); WZ(t); if (f & kFlagPV) jumpTo(t); break; }
        case 0xEB: { uint16_t t = de; de = hl; hl = t; break; }
        case 0xEC: { uint16_t t = imm16(); WZ(t); if (f & kFlagPV) { push(pc); pc = t; charge(7); } break; }
        case 0xED: {
            ++r;
            const uint8_t op2 = imm8();
            charge(edCost[op2]);
            switch (op2) {
            case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {
                WZ(bc + 1);
                uint8_t v = in(bc); // IN r,(C); 0x70 only sets the flags
                SET_F((f & kFlagC) | flagTable[v] | bits53(v));
                if (op2 != 0x70) setReg8((op2 >> 3) & 7, v);
                break;
            }
            case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x79:
                WZ(bc + 1);
                out(bc, reg8((op2 >> 3) & 7));
                break;
            case 0x71: WZ(bc + 1); out(bc, 0); break;
            case 0x42: SBC16(bc); break;
            case 0x52: SBC16(de); break;
            case 0x62: SBC16(hl); break;
            case 0x72: SBC16(sp); break;
            case 0x4A: ADC16(bc); break;
            case 0x5A: ADC16(de); break;
            case 0x6A: ADC16(hl); break;
            case 0x7A: ADC16(sp); break;
            case 0x43: { uint16_t t = imm16(); wr16(t, bc); WZ(t + 1); break; }
            case 0x53: { uint16_t t = imm16(); wr16(t, de); WZ(t + 1); break; }
            case 0x63: { uint16_t t = imm16(); wr16(t, hl); WZ(t + 1); break; }
            case 0x73: { uint16_t t = imm16(); wr16(t, sp); WZ(t + 1); break; }
            case 0x4B: { uint16_t t = imm16(); bc = rd16(t); WZ(t + 1); break; }
            case 0x5B: { uint16_t t = imm16(); de = rd16(t); WZ(t + 1); break; }
            case 0x6B: { uint16_t t = imm16(); hl = rd16(t); WZ(t + 1); break; }
            case 0x7B: { uint16_t t = imm16(); sp = rd16(t); WZ(t + 1); break; }
            case 0x44: case 0x4C: case 0x54: case 0x5C: case 0x64: case 0x6C: case 0x74: case 0x7C: {
                uint8_t v = a; // NEG
                a = 0;
                SUB8(v);
                break;
            }
            case 0x45: case 0x55: case 0x65: case 0x75: // RETN
            case 0x4D: case 0x5D: case 0x6D: case 0x7D: // RETI
                if constexpr (kExact) {
                    // Both copy IFF2 to IFF1. When that changes IFF1, no
                    // maskable interrupt is accepted before the next instruction.
                    const bool iff1 = !(state.cpuFlags & cpuflag::kInterruptsDisabled);
                    if (iff1 != (hidden_.iff2 != 0)) HOLD_AFTER(cpuhold::kMaskable);
                    if (hidden_.iff2)
                        state.cpuFlags &= static_cast<uint16_t>(~cpuflag::kInterruptsDisabled);
                    else
                        state.cpuFlags |= cpuflag::kInterruptsDisabled;
                } else if (!(op2 & 0x08)) {
                    state.cpuFlags &= static_cast<uint16_t>(~cpuflag::kNmiInService); // RETN
                }
                {
                    uint16_t t = pop();
                    WZ(t);
                    jumpTo(t);
                }
                charge(6);
                break;
            case 0x46: case 0x4E: case 0x66: case 0x6E: state.im = 0; break;
            case 0x56: case 0x76: state.im = 1; break;
            case 0x5E: case 0x7E: state.im = 2; break;
            case 0x47: state.i = a; break;
            case 0x4F: r = a; state.rBit7 = a; break;
            case 0x57: case 0x5F: // LD A,I and LD A,R: P/V shows IFF2 (the one enable in the default model)
                a = op2 == 0x57 ? state.i : static_cast<uint8_t>((r & 0x7F) | (state.rBit7 & 0x80));
                if constexpr (kExact) {
                    SET_F((f & kFlagC) | signZeroTable[a] | bits53(a) | (hidden_.iff2 ? kFlagPV : 0));
                    HOLD_AFTER(cpuhold::kAfterLdAir);
                } else {
                    f = static_cast<uint8_t>((f & kFlagC) | signZeroTable[a] |
                                             (state.interruptsEnabled() ? kFlagPV : 0));
                }
                break;
            case 0x67: { // RRD
                uint8_t t = rd(hl);
                wr(hl, static_cast<uint8_t>((a << 4) | (t >> 4)));
                a = static_cast<uint8_t>((a & 0xF0) | (t & 0x0F));
                SET_F((f & kFlagC) | flagTable[a] | bits53(a));
                WZ(hl + 1);
                break;
            }
            case 0x6F: { // RLD
                uint8_t t = rd(hl);
                wr(hl, static_cast<uint8_t>((t << 4) | (a & 0x0F)));
                a = static_cast<uint8_t>((a & 0xF0) | (t >> 4));
                SET_F((f & kFlagC) | flagTable[a] | bits53(a));
                WZ(hl + 1);
                break;
            }
            // Block instructions. In the exact model an iteration that repeats
            // takes flags 5 and 3 from the high byte of its own address and
            // leaves MEMPTR at that address plus one.
            case 0xA0: case 0xA8: case 0xB0: case 0xB8: { // LDI, LDD, LDIR, LDDR
                const uint16_t step = (op2 & 0x08) ? 0xFFFF : 1;
                const uint8_t v = rd(hl);
                wr(de, v);
                hl = static_cast<uint16_t>(hl + step);
                de = static_cast<uint16_t>(de + step);
                --bc;
                if constexpr (kExact) {
                    if ((op2 & 0x10) && bc) {
                        charge(5);
                        pc = static_cast<uint16_t>(pc - 2);
                        WZ(pc + 1);
                        SET_F((f & (kFlagS | kFlagZ | kFlagC)) | kFlagPV | bits53(pc >> 8));
                    } else {
                        // Flags 5 and 3 from bits 1 and 3 of A plus the byte copied.
                        const uint8_t n = static_cast<uint8_t>(a + v);
                        SET_F((f & (kFlagS | kFlagZ | kFlagC)) | (bc ? kFlagPV : 0) | ((n & 0x02) << 4) |
                             (n & 0x08));
                    }
                } else {
                    f = static_cast<uint8_t>((f & (kFlagS | kFlagZ | kFlagC | kFlagsUndocumented)) |
                                             (bc ? kFlagPV : 0));
                    if ((op2 & 0x10) && bc) {
                        charge(5);
                        pc = static_cast<uint16_t>(pc - 2);
                    }
                }
                break;
            }
            case 0xA1: case 0xA9: case 0xB1: case 0xB9: { // CPI, CPD, CPIR, CPDR
                const uint8_t v = rd(hl);
                hl = static_cast<uint16_t>(hl + ((op2 & 0x08) ? 0xFFFF : 1));
                const unsigned res = static_cast<unsigned>(a) - v;
                --bc;
                if constexpr (kExact) {
                    const uint8_t h = (a ^ v ^ res) & kFlagH;
                    uint8_t flags = static_cast<uint8_t>((f & kFlagC) | signZeroTable[res & 0xFF] | h |
                                                         (bc ? kFlagPV : 0) | kFlagN);
                    if ((op2 & 0x10) && bc && (res & 0xFF)) {
                        charge(5);
                        pc = static_cast<uint16_t>(pc - 2);
                        WZ(pc + 1);
                        flags |= bits53(pc >> 8);
                    } else {
                        // Flags 5 and 3 from bits 1 and 3 of A - (HL) - H.
                        const uint8_t n = static_cast<uint8_t>(res - (h >> 4));
                        flags |= static_cast<uint8_t>(((n & 0x02) << 4) | (n & 0x08));
                        WZ(hidden_.memptr + ((op2 & 0x08) ? 0xFFFF : 1));
                    }
                    SET_F(flags);
                } else {
                    f = static_cast<uint8_t>((f & kFlagC) | signZeroTable[res & 0xFF] |
                                             ((a ^ v ^ res) & kFlagH) | (bc ? kFlagPV : 0) | kFlagN);
                    if ((op2 & 0x10) && bc && (res & 0xFF)) {
                        charge(5);
                        pc = static_cast<uint16_t>(pc - 2);
                    }
                }
                break;
            }
            case 0xA2: case 0xAA: case 0xB2: case 0xBA: { // INI, IND, INIR, INDR
                if constexpr (kExact) {
                    const uint16_t step = (op2 & 0x08) ? 0xFFFF : 1;
                    const uint8_t v = in(bc);
                    wr(hl, v);
                    hl = static_cast<uint16_t>(hl + step);
                    WZ(bc + step);
                    const unsigned k = v + static_cast<uint8_t>(LO(bc) + step);
                    SETHI(bc, HI(bc) - 1);
                    const bool repeats = (op2 & 0x10) && HI(bc);
                    if (repeats) {
                        charge(5);
                        pc = static_cast<uint16_t>(pc - 2);
                        WZ(pc + 1);
                    }
                    SET_F(blockIoFlags(v, k, HI(bc), repeats, pc));
                } else {
                    const uint8_t v = in(bc);
                    wr(hl, v);
                    hl = static_cast<uint16_t>(hl + ((op2 & 0x08) ? 0xFFFF : 1));
                    SETHI(bc, HI(bc) - 1);
                    f = HI(bc) ? 0x02 : 0x42;
                    if ((op2 & 0x10) && HI(bc)) {
                        charge(5);
                        pc = static_cast<uint16_t>(pc - 2);
                    }
                }
                break;
            }
            case 0xA3: case 0xAB: case 0xB3: case 0xBB: { // OUTI, OUTD, OTIR, OTDR
                if constexpr (kExact) {
                    const uint16_t step = (op2 & 0x08) ? 0xFFFF : 1;
                    const uint8_t v = rd(hl);
                    hl = static_cast<uint16_t>(hl + step);
                    SETHI(bc, HI(bc) - 1); // the port address carries the decremented B
                    WZ(bc + step);
                    out(bc, v);
                    const bool repeats = (op2 & 0x10) && HI(bc);
                    if (repeats) {
                        charge(5);
                        pc = static_cast<uint16_t>(pc - 2);
                        WZ(pc + 1);
                    }
                    SET_F(blockIoFlags(v, v + LO(hl), HI(bc), repeats, pc));
                } else {
                    const uint8_t v = rd(hl);
                    hl = static_cast<uint16_t>(hl + ((op2 & 0x08) ? 0xFFFF : 1));
                    SETHI(bc, HI(bc) - 1); // the port address carries the decremented B
                    out(bc, v);
                    f = HI(bc) ? 0x02 : 0x42;
                    if ((op2 & 0x10) && HI(bc)) {
                        charge(5);
                        pc = static_cast<uint16_t>(pc - 2);
                    }
                }
                break;
            }
            default: break; // undefined: nothing but the cost
            }
            break;
        }
        case 0xEE: XOR8(imm8()); break;
        case 0xEF: push(pc); pc = 0x28; WZ(pc); break;

        case 0xF0: if (!(f & kFlagS)) { pc = pop(); WZ(pc); charge(6); } break;
        case 0xF1: { uint16_t t = pop(); a = HI(t); f = LO(t); break; }
        case 0xF2: { uint16_t t = imm16(); WZ(t); if (!(f & kFlagS)) jumpTo(t); break; }
        case 0xF3: // DI
            state.cpuFlags |= cpuflag::kInterruptsDisabled;
            if constexpr (kExact) hidden_.iff2 = 0;
            break;
        case 0xF4: { uint16_t t = imm16(); WZ(t); if (!(f & kFlagS)) { push(pc); pc = t; charge(7); } break; }
        case 0xF5: push(static_cast<uint16_t>((a << 8) | f)); break;
        case 0xF6: OR8(imm8()); break;
        case 0xF7: push(pc); pc = 0x30; WZ(pc); break;
        case 0xF8: if (f & kFlagS) { pc = pop(); WZ(pc); charge(6); } break;
        case 0xF9: sp = hl; break;
        case 0xFA: { uint16_t t = imm16(); WZ(t); if (f & kFlagS) jumpTo(t); break; }
        case 0xFB:
            if constexpr (kExact) {
                // EI: both enables on; no maskable interrupt before the next instruction.
                state.cpuFlags &= static_cast<uint16_t>(~cpuflag::kInterruptsDisabled);
                hidden_.iff2 = 1;
                HOLD_AFTER(cpuhold::kMaskable);
            } else {
                // EI: the next instruction runs at once, then interrupts are enabled
                save();
                runChained(kChainEnableInterrupts, 0);
                load();
            }
            break;
        case 0xFC: { uint16_t t = imm16(); WZ(t); if (f & kFlagS) { push(pc); pc = t; charge(7); } break; }
        case 0xFE: CP8(imm8()); break;
        case 0xFF: push(pc); pc = 0x38; WZ(pc); break;

        case 0xDD:
        case 0xFD: { // index register pages
            ++r;
            const uint8_t op2 = imm8();
            charge(kExact ? indexCostExact[op2] : indexCost[op2]);
            uint16_t xy = op == 0xDD ? ix : iy;
            // (IX+d): the address is also MEMPTR.
            auto disp = [&]() KIVREL_LAMBDA_INLINE -> uint16_t {
                int8_t d = static_cast<int8_t>(imm8());
                const uint16_t ea = static_cast<uint16_t>(xy + d);
                WZ(ea);
                return ea;
            };
            switch (op2) {
            case 0x09: xy = ADD16(xy, bc); break;
            case 0x19: xy = ADD16(xy, de); break;
            case 0x29: xy = ADD16(xy, xy); break;
            case 0x39: xy = ADD16(xy, sp); break;
            case 0x21: xy = imm16(); break;
            case 0x22: { uint16_t t = imm16(); wr16(t, xy); WZ(t + 1); break; }
            case 0x2A: { uint16_t t = imm16(); xy = rd16(t); WZ(t + 1); break; }
            case 0x23: ++xy; break;
            case 0x2B: --xy; break;
            case 0x24: SETHI(xy, INC8(HI(xy))); break;
            case 0x25: SETHI(xy, DEC8(HI(xy))); break;
            case 0x2C: SETLO(xy, INC8(LO(xy))); break;
            case 0x2D: SETLO(xy, DEC8(LO(xy))); break;
            case 0x26: SETHI(xy, imm8()); break;
            case 0x2E: SETLO(xy, imm8()); break;
            case 0x34: { uint16_t ea = disp(); wr(ea, INC8(rd(ea))); break; }
            case 0x35: { uint16_t ea = disp(); wr(ea, DEC8(rd(ea))); break; }
            case 0x36: { uint16_t ea = disp(); wr(ea, imm8()); break; }
            case 0x44: SETHI(bc, HI(xy)); break;
            case 0x4C: SETLO(bc, HI(xy)); break;
            case 0x54: SETHI(de, HI(xy)); break;
            case 0x5C: SETLO(de, HI(xy)); break;
            case 0x7C: a = HI(xy); break;
            case 0x45: SETHI(bc, LO(xy)); break;
            case 0x4D: SETLO(bc, LO(xy)); break;
            case 0x55: SETHI(de, LO(xy)); break;
            case 0x5D: SETLO(de, LO(xy)); break;
            case 0x7D: a = LO(xy); break;
            case 0x60: SETHI(xy, HI(bc)); break;
            case 0x61: SETHI(xy, LO(bc)); break;
            case 0x62: SETHI(xy, HI(de)); break;
            case 0x63: SETHI(xy, LO(de)); break;
            case 0x65: SETHI(xy, LO(xy)); break;
            case 0x67: SETHI(xy, a); break;
            case 0x68: SETLO(xy, HI(bc)); break;
            case 0x69: SETLO(xy, LO(bc)); break;
            case 0x6A: SETLO(xy, HI(de)); break;
            case 0x6B: SETLO(xy, LO(de)); break;
            case 0x6C: SETLO(xy, HI(xy)); break;
            case 0x6F: SETLO(xy, a); break;
            case 0x64: case 0x6D: break; // LD IXH,IXH and LD IXL,IXL
            case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E:
                setReg8((op2 >> 3) & 7, rd(disp()));
                break;
            case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77: {
                uint16_t ea = disp();
                wr(ea, reg8(op2 & 7));
                break;
            }
            case 0x84: ADD8(HI(xy)); break;
            case 0x8C: ADC8(HI(xy)); break;
            case 0x94: SUB8(HI(xy)); break;
            case 0x9C: SBC8(HI(xy)); break;
            case 0xA4: AND8(HI(xy)); break;
            case 0xAC: XOR8(HI(xy)); break;
            case 0xB4: OR8(HI(xy)); break;
            case 0xBC: CP8(HI(xy)); break;
            case 0x85: ADD8(LO(xy)); break;
            case 0x8D: ADC8(LO(xy)); break;
            case 0x95: SUB8(LO(xy)); break;
            case 0x9D: SBC8(LO(xy)); break;
            case 0xA5: AND8(LO(xy)); break;
            case 0xAD: XOR8(LO(xy)); break;
            case 0xB5: OR8(LO(xy)); break;
            case 0xBD: CP8(LO(xy)); break;
            case 0x86: ADD8(rd(disp())); break;
            case 0x8E: ADC8(rd(disp())); break;
            case 0x96: SUB8(rd(disp())); break;
            case 0x9E: SBC8(rd(disp())); break;
            case 0xA6: AND8(rd(disp())); break;
            case 0xAE: XOR8(rd(disp())); break;
            case 0xB6: OR8(rd(disp())); break;
            case 0xBE: CP8(rd(disp())); break;
            case 0xCB: { // DDCB/FDCB: displacement and operation read as one word, no R count
                const uint16_t w = imm16();
                const uint16_t ea = static_cast<uint16_t>(xy + static_cast<int8_t>(LO(w)));
                const uint8_t op3 = HI(w);
                const unsigned field = (op3 >> 3) & 7;
                const uint8_t v = rd(ea);
                WZ(ea);
                // The exact model also leaves the result in the register the
                // opcode's low bits name (B, C, D, E, H, L or A), as the chip does.
                auto result = [&](uint8_t res) KIVREL_LAMBDA_INLINE -> uint8_t {
                    if constexpr (kExact) {
                        if ((op3 & 7) != 6) setReg8(op3 & 7, res);
                    }
                    return res;
                };
                switch (op3 >> 6) {
                case 0: charge(3); wr(ea, result(rotateShift(field, v))); break;
                case 1: bitTest(field, v, HI(ea)); break;
                case 2: charge(3); wr(ea, result(static_cast<uint8_t>(v & ~(1u << field)))); break;
                default: charge(3); wr(ea, result(static_cast<uint8_t>(v | (1u << field)))); break;
                }
                break;
            }
            case 0xE1: xy = pop(); break;
            case 0xE3: { uint16_t t = rd16(sp); wr16(sp, xy); xy = t; WZ(t); break; }
            case 0xE5: push(xy); break;
            case 0xE9: pc = xy; break;
            case 0xF9: sp = xy; break;
            default:
                // No index meaning: the prefix is ignored and the opcode is
                // fetched again by the run loop as an unprefixed instruction.
                --pc;
                if constexpr (kExact) {
                    // The prefix was an opcode fetch of 4 cycles of its own;
                    // the opcode is counted in R when it is fetched again,
                    // and no interrupt comes in between.
                    --r;
                    HOLD_AFTER(cpuhold::kPrefix);
                }
                break;
            }
            if (op == 0xDD) ix = xy;
            else iy = xy;
            break;
        }
        }
    } while (kSlice && lc < limit);

    save();
    if constexpr (kExact) {
        flagsStamp_ = cc - flagsStamp_;
    }

#undef HI
#undef LO
#undef SETHI
#undef SETLO
#undef WZ
#undef PREVIOUS_Q
#undef SET_F
#undef HOLD_AFTER
}
// clang-format on

} // namespace kivrel
