// SPDX-License-Identifier: GPL-3.0-or-later
// Z80 disassembler: one instruction at an address becomes one line of text.
//
// Lines are "AAAA " (the address), then, with byte columns, four columns of
// "XX " or three spaces, then the instruction ("LD   A,05": the operation
// padded to four characters, a space, the operands). An undefined opcode is
// written as "DB   " and its bytes without byte columns, and as an empty text
// with them. Operands are hexadecimal without suffix, restart targets with
// an H suffix.
//
// Memory is read through a side-effect-free view of the processor's read
// path, so the ROM is seen where it is mapped.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kivrel {

// The longest instruction is four bytes; a disassembly never needs more.
using InstructionBytes = std::array<uint8_t, 4>;

// Disassembles the instruction whose bytes start at address; returns the
// address of the next instruction (wrapping after 0xFFFF).
uint16_t disassemble(uint16_t address, const InstructionBytes& bytes, bool withBytes,
                     std::string& line);

// Reads the four bytes from address on (wrapping) with peek(address).
template <class Peek> InstructionBytes peekInstruction(const Peek& peek, uint16_t address) {
    InstructionBytes b;
    for (uint16_t i = 0; i < 4; ++i)
        b[i] = peek(static_cast<uint16_t>(address + i));
    return b;
}

// The same reading memory with peek.
template <class Peek>
uint16_t disassemble(const Peek& peek, uint16_t address, bool withBytes, std::string& line) {
    return disassemble(address, peekInstruction(peek, address), withBytes, line);
}

// The instruction template tables, exposed for the tests: null for an
// undefined opcode.
namespace disassembler {
enum class Page { Main, Cb, Ed, Index, IndexCb };
const char* instructionTemplate(Page page, uint8_t opcode);
} // namespace disassembler

} // namespace kivrel
