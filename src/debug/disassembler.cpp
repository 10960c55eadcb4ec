// SPDX-License-Identifier: GPL-3.0-or-later
#include "debug/disassembler.h"

namespace kivrel {

namespace {

// Templates: the operation padded to four characters, a space, the operands.
// Lower-case letters are placeholders:
//   b  the next byte               w  the next two bytes (little-endian word)
//   r  relative jump target        i  IX or IY, after the prefix DD or FD
//   m  the next byte as a signed index displacement, "+05" or "-80"
//   o  the displacement already read by an index-CB instruction
using Template = const char*;

// clang-format off
constexpr Template kMainTemplates[256] = {
    /* 00 */ "NOP", "LD   BC,w", "LD   (BC),A", "INC  BC",
    /* 04 */ "INC  B", "DEC  B", "LD   B,b", "RLCA",
    /* 08 */ "EX   AF,AF'", "ADD  HL,BC", "LD   A,(BC)", "DEC  BC",
    /* 0C */ "INC  C", "DEC  C", "LD   C,b", "RRCA",
    /* 10 */ "DJNZ r", "LD   DE,w", "LD   (DE),A", "INC  DE",
    /* 14 */ "INC  D", "DEC  D", "LD   D,b", "RLA",
    /* 18 */ "JR   r", "ADD  HL,DE", "LD   A,(DE)", "DEC  DE",
    /* 1C */ "INC  E", "DEC  E", "LD   E,b", "RRA",
    /* 20 */ "JR   NZ,r", "LD   HL,w", "LD   (w),HL", "INC  HL",
    /* 24 */ "INC  H", "DEC  H", "LD   H,b", "DAA",
    /* 28 */ "JR   Z,r", "ADD  HL,HL", "LD   HL,(w)", "DEC  HL",
    /* 2C */ "INC  L", "DEC  L", "LD   L,b", "CPL",
    /* 30 */ "JR   NC,r", "LD   SP,w", "LD   (w),A", "INC  SP",
    /* 34 */ "INC  (HL)", "DEC  (HL)", "LD   (HL),b", "SCF",
    /* 38 */ "JR   C,r", "ADD  HL,SP", "LD   A,(w)", "DEC  SP",
    /* 3C */ "INC  A", "DEC  A", "LD   A,b", "CCF",
    /* 40 */ "LD   B,B", "LD   B,C", "LD   B,D", "LD   B,E",
    /* 44 */ "LD   B,H", "LD   B,L", "LD   B,(HL)", "LD   B,A",
    /* 48 */ "LD   C,B", "LD   C,C", "LD   C,D", "LD   C,E",
    /* 4C */ "LD   C,H", "LD   C,L", "LD   C,(HL)", "LD   C,A",
    /* 50 */ "LD   D,B", "LD   D,C", "LD   D,D", "LD   D,E",
    /* 54 */ "LD   D,H", "LD   D,L", "LD   D,(HL)", "LD   D,A",
    /* 58 */ "LD   E,B", "LD   E,C", "LD   E,D", "LD   E,E",
    /* 5C */ "LD   E,H", "LD   E,L", "LD   E,(HL)", "LD   E,A",
    /* 60 */ "LD   H,B", "LD   H,C", "LD   H,D", "LD   H,E",
    /* 64 */ "LD   H,H", "LD   H,L", "LD   H,(HL)", "LD   H,A",
    /* 68 */ "LD   L,B", "LD   L,C", "LD   L,D", "LD   L,E",
    /* 6C */ "LD   L,H", "LD   L,L", "LD   L,(HL)", "LD   L,A",
    /* 70 */ "LD   (HL),B", "LD   (HL),C", "LD   (HL),D", "LD   (HL),E",
    /* 74 */ "LD   (HL),H", "LD   (HL),L", "HALT", "LD   (HL),A",
    /* 78 */ "LD   A,B", "LD   A,C", "LD   A,D", "LD   A,E",
    /* 7C */ "LD   A,H", "LD   A,L", "LD   A,(HL)", "LD   A,A",
    /* 80 */ "ADD  A,B", "ADD  A,C", "ADD  A,D", "ADD  A,E",
    /* 84 */ "ADD  A,H", "ADD  A,L", "ADD  A,(HL)", "ADD  A,A",
    /* 88 */ "ADC  A,B", "ADC  A,C", "ADC  A,D", "ADC  A,E",
    /* 8C */ "ADC  A,H", "ADC  A,L", "ADC  A,(HL)", "ADC  A,A",
    /* 90 */ "SUB  B", "SUB  C", "SUB  D", "SUB  E",
    /* 94 */ "SUB  H", "SUB  L", "SUB  (HL)", "SUB  A",
    /* 98 */ "SBC  A,B", "SBC  A,C", "SBC  A,D", "SBC  A,E",
    /* 9C */ "SBC  A,H", "SBC  A,L", "SBC  A,(HL)", "SBC  A,A",
    /* A0 */ "AND  B", "AND  C", "AND  D", "AND  E",
    /* A4 */ "AND  H", "AND  L", "AND  (HL)", "AND  A",
    /* A8 */ "XOR  B", "XOR  C", "XOR  D", "XOR  E",
    /* AC */ "XOR  H", "XOR  L", "XOR  (HL)", "XOR  A",
    /* B0 */ "OR   B", "OR   C", "OR   D", "OR   E",
    /* B4 */ "OR   H", "OR   L", "OR   (HL)", "OR   A",
    /* B8 */ "CP   B", "CP   C", "CP   D", "CP   E",
    /* BC */ "CP   H", "CP   L", "CP   (HL)", "CP   A",
    /* C0 */ "RET  NZ", "POP  BC", "JP   NZ,w", "JP   w",
    /* C4 */ "CALL NZ,w", "PUSH BC", "ADD  A,b", "RST  00H",
    /* C8 */ "RET  Z", "RET", "JP   Z,w", "CB",
    /* CC */ "CALL Z,w", "CALL w", "ADC  A,b", "RST  08H",
    /* D0 */ "RET  NC", "POP  DE", "JP   NC,w", "OUT  (b),A",
    /* D4 */ "CALL NC,w", "PUSH DE", "SUB  b", "RST  10H",
    /* D8 */ "RET  C", "EXX", "JP   C,w", "IN   A,(b)",
    /* DC */ "CALL C,w", "DD", "SBC  A,b", "RST  18H",
    /* E0 */ "RET  PO", "POP  HL", "JP   PO,w", "EX   (SP),HL",
    /* E4 */ "CALL PO,w", "PUSH HL", "AND  b", "RST  20H",
    /* E8 */ "RET  PE", "JP   (HL)", "JP   PE,w", "EX   DE,HL",
    /* EC */ "CALL PE,w", "ED", "XOR  b", "RST  28H",
    /* F0 */ "RET  P", "POP  AF", "JP   P,w", "DI",
    /* F4 */ "CALL P,w", "PUSH AF", "OR   b", "RST  30H",
    /* F8 */ "RET  M", "LD   SP,HL", "JP   M,w", "EI",
    /* FC */ "CALL M,w", "FD", "CP   b", "RST  38H",
};

// Templates for the byte after a lone CB prefix. All 256 entries are filled and none has a
// placeholder, so a CB instruction always decodes as two bytes. The low three bits of the opcode
// pick the operand in the order B, C, D, E, H, L, (HL), A, and the upper bits pick the operation
// and, for BIT, RES and SET, the bit number. For example, 0x46 gives "BIT  0,(HL)" and 0xFF gives
// "SET  7,A".
constexpr Template kCbTemplates[256] = {
    /* 00 */ "RLC  B", "RLC  C", "RLC  D", "RLC  E",
    /* 04 */ "RLC  H", "RLC  L", "RLC  (HL)", "RLC  A",
    /* 08 */ "RRC  B", "RRC  C", "RRC  D", "RRC  E",
    /* 0C */ "RRC  H", "RRC  L", "RRC  (HL)", "RRC  A",
    /* 10 */ "RL   B", "RL   C", "RL   D", "RL   E",
    /* 14 */ "RL   H", "RL   L", "RL   (HL)", "RL   A",
    /* 18 */ "RR   B", "RR   C", "RR   D", "RR   E",
    /* 1C */ "RR   H", "RR   L", "RR   (HL)", "RR   A",
    /* 20 */ "SLA  B", "SLA  C", "SLA  D", "SLA  E",
    /* 24 */ "SLA  H", "SLA  L", "SLA  (HL)", "SLA  A",
    /* 28 */ "SRA  B", "SRA  C", "SRA  D", "SRA  E",
    /* 2C */ "SRA  H", "SRA  L", "SRA  (HL)", "SRA  A",
    /* 30 */ "SLL  B", "SLL  C", "SLL  D", "SLL  E",
    /* 34 */ "SLL  H", "SLL  L", "SLL  (HL)", "SLL  A",
    /* 38 */ "SRL  B", "SRL  C", "SRL  D", "SRL  E",
    /* 3C */ "SRL  H", "SRL  L", "SRL  (HL)", "SRL  A",
    /* 40 */ "BIT  0,B", "BIT  0,C", "BIT  0,D", "BIT  0,E",
    /* 44 */ "BIT  0,H", "BIT  0,L", "BIT  0,(HL)", "BIT  0,A",
    /* 48 */ "BIT  1,B", "BIT  1,C", "BIT  1,D", "BIT  1,E",
    /* 4C */ "BIT  1,H", "BIT  1,L", "BIT  1,(HL)", "BIT  1,A",
    /* 50 */ "BIT  2,B", "BIT  2,C", "BIT  2,D", "BIT  2,E",
    /* 54 */ "BIT  2,H", "BIT  2,L", "BIT  2,(HL)", "BIT  2,A",
    /* 58 */ "BIT  3,B", "BIT  3,C", "BIT  3,D", "BIT  3,E",
    /* 5C */ "BIT  3,H", "BIT  3,L", "BIT  3,(HL)", "BIT  3,A",
    /* 60 */ "BIT  4,B", "BIT  4,C", "BIT  4,D", "BIT  4,E",
    /* 64 */ "BIT  4,H", "BIT  4,L", "BIT  4,(HL)", "BIT  4,A",
    /* 68 */ "BIT  5,B", "BIT  5,C", "BIT  5,D", "BIT  5,E",
    /* 6C */ "BIT  5,H", "BIT  5,L", "BIT  5,(HL)", "BIT  5,A",
    /* 70 */ "BIT  6,B", "BIT  6,C", "BIT  6,D", "BIT  6,E",
    /* 74 */ "BIT  6,H", "BIT  6,L", "BIT  6,(HL)", "BIT  6,A",
    /* 78 */ "BIT  7,B", "BIT  7,C", "BIT  7,D", "BIT  7,E",
    /* 7C */ "BIT  7,H", "BIT  7,L", "BIT  7,(HL)", "BIT  7,A",
    /* 80 */ "RES  0,B", "RES  0,C", "RES  0,D", "RES  0,E",
    /* 84 */ "RES  0,H", "RES  0,L", "RES  0,(HL)", "RES  0,A",
    /* 88 */ "RES  1,B", "RES  1,C", "RES  1,D", "RES  1,E",
    /* 8C */ "RES  1,H", "RES  1,L", "RES  1,(HL)", "RES  1,A",
    /* 90 */ "RES  2,B", "RES  2,C", "RES  2,D", "RES  2,E",
    /* 94 */ "RES  2,H", "RES  2,L", "RES  2,(HL)", "RES  2,A",
    /* 98 */ "RES  3,B", "RES  3,C", "RES  3,D", "RES  3,E",
    /* 9C */ "RES  3,H", "RES  3,L", "RES  3,(HL)", "RES  3,A",
    /* A0 */ "RES  4,B", "RES  4,C", "RES  4,D", "RES  4,E",
    /* A4 */ "RES  4,H", "RES  4,L", "RES  4,(HL)", "RES  4,A",
    /* A8 */ "RES  5,B", "RES  5,C", "RES  5,D", "RES  5,E",
    /* AC */ "RES  5,H", "RES  5,L", "RES  5,(HL)", "RES  5,A",
    /* B0 */ "RES  6,B", "RES  6,C", "RES  6,D", "RES  6,E",
    /* B4 */ "RES  6,H", "RES  6,L", "RES  6,(HL)", "RES  6,A",
    /* B8 */ "RES  7,B", "RES  7,C", "RES  7,D", "RES  7,E",
    /* BC */ "RES  7,H", "RES  7,L", "RES  7,(HL)", "RES  7,A",
    /* C0 */ "SET  0,B", "SET  0,C", "SET  0,D", "SET  0,E",
    /* C4 */ "SET  0,H", "SET  0,L", "SET  0,(HL)", "SET  0,A",
    /* C8 */ "SET  1,B", "SET  1,C", "SET  1,D", "SET  1,E",
    /* CC */ "SET  1,H", "SET  1,L", "SET  1,(HL)", "SET  1,A",
    /* D0 */ "SET  2,B", "SET  2,C", "SET  2,D", "SET  2,E",
    /* D4 */ "SET  2,H", "SET  2,L", "SET  2,(HL)", "SET  2,A",
    /* D8 */ "SET  3,B", "SET  3,C", "SET  3,D", "SET  3,E",
    /* DC */ "SET  3,H", "SET  3,L", "SET  3,(HL)", "SET  3,A",
    /* E0 */ "SET  4,B", "SET  4,C", "SET  4,D", "SET  4,E",
    /* E4 */ "SET  4,H", "SET  4,L", "SET  4,(HL)", "SET  4,A",
    /* E8 */ "SET  5,B", "SET  5,C", "SET  5,D", "SET  5,E",
    /* EC */ "SET  5,H", "SET  5,L", "SET  5,(HL)", "SET  5,A",
    /* F0 */ "SET  6,B", "SET  6,C", "SET  6,D", "SET  6,E",
    /* F4 */ "SET  6,H", "SET  6,L", "SET  6,(HL)", "SET  6,A",
    /* F8 */ "SET  7,B", "SET  7,C", "SET  7,D", "SET  7,E",
    /* FC */ "SET  7,H", "SET  7,L", "SET  7,(HL)", "SET  7,A",
};

// Templates for the byte after an ED prefix. Only rows 40 to 7F and the block rows A0-A3, A8-AB,
// B0-B3 and B8-BB hold text. A null entry makes disassemble show the two bytes read as data, so ED
// 00 becomes "DB   ED,00" when bytes are not listed. Entries with w read a little-endian address,
// which makes those instructions four bytes long and all others two.
constexpr Template kEdTemplates[256] = {
    /* 00 */ nullptr, nullptr, nullptr, nullptr,
    /* 04 */ nullptr, nullptr, nullptr, nullptr,
    /* 08 */ nullptr, nullptr, nullptr, nullptr,
    /* 0C */ nullptr, nullptr, nullptr, nullptr,
    /* 10 */ nullptr, nullptr, nullptr, nullptr,
    /* 14 */ nullptr, nullptr, nullptr, nullptr,
    /* 18 */ nullptr, nullptr, nullptr, nullptr,
    /* 1C */ nullptr, nullptr, nullptr, nullptr,
    /* 20 */ nullptr, nullptr, nullptr, nullptr,
    /* 24 */ nullptr, nullptr, nullptr, nullptr,
    /* 28 */ nullptr, nullptr, nullptr, nullptr,
    /* 2C */ nullptr, nullptr, nullptr, nullptr,
    /* 30 */ nullptr, nullptr, nullptr, nullptr,
    /* 34 */ nullptr, nullptr, nullptr, nullptr,
    /* 38 */ nullptr, nullptr, nullptr, nullptr,
    /* 3C */ nullptr, nullptr, nullptr, nullptr,
    /* 40 */ "IN   B,(C)", "OUT  (C),B", "SBC  HL,BC", "LD   (w),BC",
    /* 44 */ "NEG", "RETN", "IM   0", "LD   I,A",
    /* 48 */ "IN   C,(C)", "OUT  (C),C", "ADC  HL,BC", "LD   BC,(w)",
    /* 4C */ nullptr, "RETI", nullptr, "LD   R,A",
    /* 50 */ "IN   D,(C)", "OUT  (C),D", "SBC  HL,DE", "LD   (w),DE",
    /* 54 */ nullptr, nullptr, "IM   1", "LD   A,I",
    /* 58 */ "IN   E,(C)", "OUT  (C),E", "ADC  HL,DE", "LD   DE,(w)",
    /* 5C */ nullptr, nullptr, "IM   2", "LD   A,R",
    /* 60 */ "IN   H,(C)", "OUT  (C),H", "SBC  HL,HL", "LD   (w),HL",
    /* 64 */ nullptr, nullptr, nullptr, "RRD",
    /* 68 */ "IN   L,(C)", "OUT  (C),L", "ADC  HL,HL", "LD   HL,(w)",
    /* 6C */ nullptr, nullptr, nullptr, "RLD",
    /* 70 */ "IN   0,(C)", "OUT  (C),0", "SBC  HL,SP", "LD   (w),SP",
    /* 74 */ nullptr, nullptr, nullptr, nullptr,
    /* 78 */ "IN   A,(C)", "OUT  (C),A", "ADC  HL,SP", "LD   SP,(w)",
    /* 7C */ nullptr, nullptr, nullptr, nullptr,
    /* 80 */ nullptr, nullptr, nullptr, nullptr,
    /* 84 */ nullptr, nullptr, nullptr, nullptr,
    /* 88 */ nullptr, nullptr, nullptr, nullptr,
    /* 8C */ nullptr, nullptr, nullptr, nullptr,
    /* 90 */ nullptr, nullptr, nullptr, nullptr,
    /* 94 */ nullptr, nullptr, nullptr, nullptr,
    /* 98 */ nullptr, nullptr, nullptr, nullptr,
    /* 9C */ nullptr, nullptr, nullptr, nullptr,
    /* A0 */ "LDI", "CPI", "INI", "OUTI",
    /* A4 */ nullptr, nullptr, nullptr, nullptr,
    /* A8 */ "LDD", "CPD", "IND", "OUTD",
    /* AC */ nullptr, nullptr, nullptr, nullptr,
    /* B0 */ "LDIR", "CPIR", "INIR", "OTIR",
    /* B4 */ nullptr, nullptr, nullptr, nullptr,
    /* B8 */ "LDDR", "CPDR", "INDR", "OTDR",
    /* BC */ nullptr, nullptr, nullptr, nullptr,
    /* C0 */ nullptr, nullptr, nullptr, nullptr,
    /* C4 */ nullptr, nullptr, nullptr, nullptr,
    /* C8 */ nullptr, nullptr, nullptr, nullptr,
    /* CC */ nullptr, nullptr, nullptr, nullptr,
    /* D0 */ nullptr, nullptr, nullptr, nullptr,
    /* D4 */ nullptr, nullptr, nullptr, nullptr,
    /* D8 */ nullptr, nullptr, nullptr, nullptr,
    /* DC */ nullptr, nullptr, nullptr, nullptr,
    /* E0 */ nullptr, nullptr, nullptr, nullptr,
    /* E4 */ nullptr, nullptr, nullptr, nullptr,
    /* E8 */ nullptr, nullptr, nullptr, nullptr,
    /* EC */ nullptr, nullptr, nullptr, nullptr,
    /* F0 */ nullptr, nullptr, nullptr, nullptr,
    /* F4 */ nullptr, nullptr, nullptr, nullptr,
    /* F8 */ nullptr, nullptr, nullptr, nullptr,
    /* FC */ nullptr, nullptr, nullptr, nullptr,
};

// Templates for the opcode after a DD or FD prefix. i becomes IX or IY, iH and iL its halves, and
// (im) the index register plus the signed byte after the opcode. Rows 66 and 6E load the real H
// and L, because upper-case H and L are copied as text. A null entry, such as DD 00, is shown as
// the prefix and opcode as data and is not looked up in the main table. "LD   (im),b" at 36 is the
// longest form: prefix, opcode, displacement, then the immediate byte.
constexpr Template kIndexTemplates[256] = {
    /* 00 */ nullptr, nullptr, nullptr, nullptr,
    /* 04 */ nullptr, nullptr, nullptr, nullptr,
    /* 08 */ nullptr, "ADD  i,BC", nullptr, nullptr,
    /* 0C */ nullptr, nullptr, nullptr, nullptr,
    /* 10 */ nullptr, nullptr, nullptr, nullptr,
    /* 14 */ nullptr, nullptr, nullptr, nullptr,
    /* 18 */ nullptr, "ADD  i,DE", nullptr, nullptr,
    /* 1C */ nullptr, nullptr, nullptr, nullptr,
    /* 20 */ nullptr, "LD   i,w", "LD   (w),i", "INC   i",
    /* 24 */ "INC  iH", "DEC  iH", "LD   iH,b", nullptr,
    /* 28 */ nullptr, "ADD  i,i", "LD   i,(w)", "DEC   i",
    /* 2C */ "INC  iL", "DEC  iL", "LD   iL,b", nullptr,
    /* 30 */ nullptr, nullptr, nullptr, nullptr,
    /* 34 */ "INC  (im)", "DEC  (im)", "LD   (im),b", nullptr,
    /* 38 */ nullptr, "ADD  i,SP", nullptr, nullptr,
    /* 3C */ nullptr, nullptr, nullptr, nullptr,
    /* 40 */ nullptr, nullptr, nullptr, nullptr,
    /* 44 */ "LD   B,iH", "LD   B,iL", "LD   B,(im)", nullptr,
    /* 48 */ nullptr, nullptr, nullptr, nullptr,
    /* 4C */ "LD   C,iH", "LD   C,iL", "LD   C,(im)", nullptr,
    /* 50 */ nullptr, nullptr, nullptr, nullptr,
    /* 54 */ "LD   D,iH", "LD   D,iL", "LD   D,(im)", nullptr,
    /* 58 */ nullptr, nullptr, nullptr, nullptr,
    /* 5C */ "LD   E,iH", "LD   E,iL", "LD   E,(im)", nullptr,
    /* 60 */ "LD   iH,B", "LD   iH,C", "LD   iH,D", "LD   iH,E",
    /* 64 */ "LD   iH,H", "LD   iH,L", "LD   H,(im)", "LD   iH,A",
    /* 68 */ "LD   iL,B", "LD   iL,C", "LD   iL,D", "LD   iL,E",
    /* 6C */ "LD   iL,H", "LD   iL,L", "LD   L,(im)", "LD   iL,A",
    /* 70 */ "LD   (im),B", "LD   (im),C", "LD   (im),D", "LD   (im),E",
    /* 74 */ "LD   (im),H", "LD   (im),L", nullptr, "LD   (im),A",
    /* 78 */ nullptr, nullptr, nullptr, nullptr,
    /* 7C */ "LD   A,iH", "LD   A,iL", "LD   A,(im)", nullptr,
    /* 80 */ nullptr, nullptr, nullptr, nullptr,
    /* 84 */ "ADD  A,iH", "ADD  A,iL", "ADD  A,(im)", nullptr,
    /* 88 */ nullptr, nullptr, nullptr, nullptr,
    /* 8C */ "ADC  A,iH", "ADC  A,iL", "ADC  A,(im)", nullptr,
    /* 90 */ nullptr, nullptr, nullptr, nullptr,
    /* 94 */ "SUB  iH", "SUB  iL", "SUB  (im)", nullptr,
    /* 98 */ nullptr, nullptr, nullptr, nullptr,
    /* 9C */ "SBC  A,iH", "SBC  A,iL", "SBC  A,(im)", nullptr,
    /* A0 */ nullptr, nullptr, nullptr, nullptr,
    /* A4 */ "AND  iH", "AND  iL", "AND  (im)", nullptr,
    /* A8 */ nullptr, nullptr, nullptr, nullptr,
    /* AC */ "XOR  iH", "XOR  iL", "XOR  (im)", nullptr,
    /* B0 */ nullptr, nullptr, nullptr, nullptr,
    /* B4 */ "OR   iH", "OR   iL", "OR   (im)", nullptr,
    /* B8 */ nullptr, nullptr, nullptr, nullptr,
    /* BC */ "CP   iH", "CP   iL", "CP   (im)", nullptr,
    /* C0 */ nullptr, nullptr, nullptr, nullptr,
    /* C4 */ nullptr, nullptr, nullptr, nullptr,
    /* C8 */ nullptr, nullptr, nullptr, nullptr,
    /* CC */ nullptr, nullptr, nullptr, nullptr,
    /* D0 */ nullptr, nullptr, nullptr, nullptr,
    /* D4 */ nullptr, nullptr, nullptr, nullptr,
    /* D8 */ nullptr, nullptr, nullptr, nullptr,
    /* DC */ nullptr, nullptr, nullptr, nullptr,
    /* E0 */ nullptr, "POP  i", nullptr, "EX   (SP),i",
    /* E4 */ nullptr, "PUSH i", nullptr, nullptr,
    /* E8 */ nullptr, "JP   (i)", nullptr, nullptr,
    /* EC */ nullptr, nullptr, nullptr, nullptr,
    /* F0 */ nullptr, nullptr, nullptr, nullptr,
    /* F4 */ nullptr, nullptr, nullptr, nullptr,
    /* F8 */ nullptr, "LD   SP,i", nullptr, nullptr,
    /* FC */ nullptr, nullptr, nullptr, nullptr,
};

// Templates for DD CB and FD CB instructions, indexed by the fourth byte, which follows the
// displacement. Only opcodes whose low three bits are 6 have text. Any other opcode gives a null
// entry, and the four bytes prefix, CB, displacement and opcode are listed as data. The o
// placeholder reuses the displacement read earlier, so DD CB 05 46 reads "BIT  0,(IX+05)".
constexpr Template kIndexCbTemplates[256] = {
    /* 00 */ nullptr, nullptr, nullptr, nullptr,
    /* 04 */ nullptr, nullptr, "RLC  (io)", nullptr,
    /* 08 */ nullptr, nullptr, nullptr, nullptr,
    /* 0C */ nullptr, nullptr, "RRC  (io)", nullptr,
    /* 10 */ nullptr, nullptr, nullptr, nullptr,
    /* 14 */ nullptr, nullptr, "RL   (io)", nullptr,
    /* 18 */ nullptr, nullptr, nullptr, nullptr,
    /* 1C */ nullptr, nullptr, "RR   (io)", nullptr,
    /* 20 */ nullptr, nullptr, nullptr, nullptr,
    /* 24 */ nullptr, nullptr, "SLA  (io)", nullptr,
    /* 28 */ nullptr, nullptr, nullptr, nullptr,
    /* 2C */ nullptr, nullptr, "SRA  (io)", nullptr,
    /* 30 */ nullptr, nullptr, nullptr, nullptr,
    /* 34 */ nullptr, nullptr, "SLL  (io)", nullptr,
    /* 38 */ nullptr, nullptr, nullptr, nullptr,
    /* 3C */ nullptr, nullptr, "SRL  (io)", nullptr,
    /* 40 */ nullptr, nullptr, nullptr, nullptr,
    /* 44 */ nullptr, nullptr, "BIT  0,(io)", nullptr,
    /* 48 */ nullptr, nullptr, nullptr, nullptr,
    /* 4C */ nullptr, nullptr, "BIT  1,(io)", nullptr,
    /* 50 */ nullptr, nullptr, nullptr, nullptr,
    /* 54 */ nullptr, nullptr, "BIT  2,(io)", nullptr,
    /* 58 */ nullptr, nullptr, nullptr, nullptr,
    /* 5C */ nullptr, nullptr, "BIT  3,(io)", nullptr,
    /* 60 */ nullptr, nullptr, nullptr, nullptr,
    /* 64 */ nullptr, nullptr, "BIT  4,(io)", nullptr,
    /* 68 */ nullptr, nullptr, nullptr, nullptr,
    /* 6C */ nullptr, nullptr, "BIT  5,(io)", nullptr,
    /* 70 */ nullptr, nullptr, nullptr, nullptr,
    /* 74 */ nullptr, nullptr, "BIT  6,(io)", nullptr,
    /* 78 */ nullptr, nullptr, nullptr, nullptr,
    /* 7C */ nullptr, nullptr, "BIT  7,(io)", nullptr,
    /* 80 */ nullptr, nullptr, nullptr, nullptr,
    /* 84 */ nullptr, nullptr, "RES  0,(io)", nullptr,
    /* 88 */ nullptr, nullptr, nullptr, nullptr,
    /* 8C */ nullptr, nullptr, "RES  1,(io)", nullptr,
    /* 90 */ nullptr, nullptr, nullptr, nullptr,
    /* 94 */ nullptr, nullptr, "RES  2,(io)", nullptr,
    /* 98 */ nullptr, nullptr, nullptr, nullptr,
    /* 9C */ nullptr, nullptr, "RES  3,(io)", nullptr,
    /* A0 */ nullptr, nullptr, nullptr, nullptr,
    /* A4 */ nullptr, nullptr, "RES  4,(io)", nullptr,
    /* A8 */ nullptr, nullptr, nullptr, nullptr,
    /* AC */ nullptr, nullptr, "RES  5,(io)", nullptr,
    /* B0 */ nullptr, nullptr, nullptr, nullptr,
    /* B4 */ nullptr, nullptr, "RES  6,(io)", nullptr,
    /* B8 */ nullptr, nullptr, nullptr, nullptr,
    /* BC */ nullptr, nullptr, "RES  7,(io)", nullptr,
    /* C0 */ nullptr, nullptr, nullptr, nullptr,
    /* C4 */ nullptr, nullptr, "SET  0,(io)", nullptr,
    /* C8 */ nullptr, nullptr, nullptr, nullptr,
    /* CC */ nullptr, nullptr, "SET  1,(io)", nullptr,
    /* D0 */ nullptr, nullptr, nullptr, nullptr,
    /* D4 */ nullptr, nullptr, "SET  2,(io)", nullptr,
    /* D8 */ nullptr, nullptr, nullptr, nullptr,
    /* DC */ nullptr, nullptr, "SET  3,(io)", nullptr,
    /* E0 */ nullptr, nullptr, nullptr, nullptr,
    /* E4 */ nullptr, nullptr, "SET  4,(io)", nullptr,
    /* E8 */ nullptr, nullptr, nullptr, nullptr,
    /* EC */ nullptr, nullptr, "SET  5,(io)", nullptr,
    /* F0 */ nullptr, nullptr, nullptr, nullptr,
    /* F4 */ nullptr, nullptr, "SET  6,(io)", nullptr,
    /* F8 */ nullptr, nullptr, nullptr, nullptr,
    /* FC */ nullptr, nullptr, "SET  7,(io)", nullptr,
};
// clang-format on

void appendHex2(std::string& s, unsigned v) {
    // Appends the low byte of v as two upper-case hex digits. Bits above the low eight are masked
    // away, which is why callers print a 16-bit value as v >> 8 and then v itself. For v = 0x1A3F
    // the call writes "3F".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    s += kDigits[(v >> 4) & 0x0F];
    s += kDigits[v & 0x0F];
}

void appendDisplacement(std::string& s, uint8_t d) {
    // The sign is always written, then the size of the step: 0x05 gives "+05", 0xFF gives "-01"
    // (256 - 255), and 0x80 gives "-80", the largest step back.
    s += d < 0x80 ? '+' : '-';
    appendHex2(s, d < 0x80 ? d : 256u - d);
}

} // namespace

namespace disassembler {
// Looks up a template without reading any bytes. On the Main page a prefix opcode gives its bare
// name, such as "CB" for 0xCB. A Page value outside the five cases gives null.
const char* instructionTemplate(Page page, uint8_t opcode) {
    switch (page) {
    case Page::Main: return kMainTemplates[opcode];
    case Page::Cb: return kCbTemplates[opcode];
    case Page::Ed: return kEdTemplates[opcode];
    case Page::Index: return kIndexTemplates[opcode];
    case Page::IndexCb: return kIndexCbTemplates[opcode];
    }
    return nullptr;
}
} // namespace disassembler

// Decodes one instruction at address, overwrites line with its listing and returns the address
// after it. bytes must supply every byte the decoded form reads, at most four: DD CB d op, DD 36 d
// n and the ED and index forms with a word.
uint16_t disassemble(uint16_t address, const InstructionBytes& bytes, bool withBytes,
                     std::string& line) {
    // After decoding, p is the instruction's length. next reads bytes in memory order, so each
    // template's placeholders must appear in the order their bytes follow the opcode.
    size_t p = 0; // bytes consumed
    const auto next = [&]() { return bytes[p++]; };

    const uint8_t first = next();
    const char* indexName = nullptr;
    uint8_t indexDisplacement = 0;
    Template t;
    // CB, ED, DD and FD are tested before the main table, so the main table's own entries "CB",
    // "DD", "ED" and "FD" are never used here.
    if (first == 0xCB) {
        t = kCbTemplates[next()];
    } else if (first == 0xED) {
        t = kEdTemplates[next()];
    } else if (first == 0xDD || first == 0xFD) {
        // The same index tables serve both prefixes. Only the register name written for i differs.
        indexName = first == 0xDD ? "IX" : "IY";
        const uint8_t op = next();
        if (op == 0xCB) {
            // After DD CB or FD CB the displacement comes before the opcode, so it is read here
            // and kept for the o placeholder. It cannot be read while walking the template.
            indexDisplacement = next();
            t = kIndexCbTemplates[next()];
        } else {
            t = kIndexTemplates[op];
        }
    } else {
        // Without a prefix, one table lookup covers every other opcode, and all 256 of its entries
        // are filled.
        t = kMainTemplates[first];
    }

    // The text is built apart from the line because the byte columns printed before it depend on
    // p, which is final only after the template is walked.
    std::string text;
    if (t) {
        // All mnemonics and register names are upper case, so each lower-case letter is a
        // placeholder. Any other character, spaces and the quote in "AF'" included, is copied
        // unchanged.
        for (const char* c = t; *c; ++c) {
            switch (*c) {
            // An immediate byte, as two hex digits with no suffix: "LD   B,b" with 06 2A gives "LD
            // B,2A".
            case 'b': appendHex2(text, next()); break;
            case 'w': {
                // A word is stored low byte first and printed high byte first: the bytes 01 34 12
                // turn "LD   BC,w" into "LD   BC,1234".
                const unsigned lo = next();
                const unsigned hi = next();
                appendHex2(text, hi);
                appendHex2(text, lo);
                break;
            }
            case 'r': {
                const auto d = static_cast<int8_t>(next());
                // p has already moved past the offset byte, so the target is counted from the next
                // instruction. JR at 1000 with 18 FE gives 1000 + 2 - 2 = 1000, and 18 05 gives
                // 1007. The 16-bit cast wraps targets past FFFF or below 0000.
                const auto target = static_cast<uint16_t>(address + p + d);
                appendHex2(text, target >> 8);
                appendHex2(text, target);
                break;
            }
            // Falls back to the letter i when no prefix was read. None of the main, CB or ED
            // templates contains it, and the index tables are reached only after DD or FD.
            case 'i': text += indexName ? indexName : "i"; break;
            // The displacement is read where the template names it: DD 46 FB turns "LD   B,(im)"
            // into "LD   B,(IX-05)".
            case 'm': appendDisplacement(text, next()); break;
            case 'o': appendDisplacement(text, indexDisplacement); break;
            default: text += *c; break;
            }
        }
    } else if (!withBytes) {
        text = "DB   ";
        for (size_t k = 0; k < p; ++k) {
            if (k) text += ',';
            appendHex2(text, bytes[k]);
        }
    }

    // The line is rebuilt from empty on each call. It begins with the address as four hex digits
    // and a space.
    line.clear();
    appendHex2(line, address >> 8);
    appendHex2(line, address);
    line += ' ';
    if (withBytes) {
        // There are always four three-character columns, blank where no byte was read, so the text
        // starts at the same column on every line. For example: "1000 18 FE       JR   1000".
        for (size_t k = 0; k < 4; ++k) {
            if (k < p) {
                appendHex2(line, bytes[k]);
                line += ' ';
            } else {
                line += "   ";
            }
        }
    }
    line += text;
    // The instruction length is added with a 16-bit wrap, so NOP at FFFF returns 0000.
    return static_cast<uint16_t>(address + p);
}

} // namespace kivrel
