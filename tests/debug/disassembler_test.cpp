// SPDX-License-Identifier: GPL-3.0-or-later
// The disassembler against templates derived from the Z80 opcode map by the
// text rules (operation padded to four characters, operands without spaces,
// immediate and index placeholders), the defined and undefined opcode sets,
// and whole lines.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "debug/disassembler.h"

namespace kivrel {
namespace {

using disassembler::Page;

std::string op(const std::string& name, const std::string& operands = "") {
    if (operands.empty()) return name;
    std::string s = name;
    s.resize(4, ' ');
    return s + " " + operands;
}

const char* const kReg[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const char* const kPair[] = {"BC", "DE", "HL", "SP"};
const char* const kPair2[] = {"BC", "DE", "HL", "AF"};
const char* const kCond[] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const char* const kShift[] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};
const char* const kBitOp[] = {"", "BIT", "RES", "SET"};

// The eight ALU operations: ADD, ADC and SBC name A, the others do not.
std::string alu(int y, const std::string& operand) {
    const char* const names[] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};
    const bool namesA = y == 0 || y == 1 || y == 3;
    return op(names[y], (namesA ? "A," : "") + operand);
}

std::string mainRule(int o) {
    const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
    switch (x) {
    case 0:
        switch (z) {
        case 0: {
            const std::string first[] = {"NOP", op("EX", "AF,AF'"), op("DJNZ", "r"), op("JR", "r")};
            return y < 4 ? first[y] : op("JR", std::string(kCond[y - 4]) + ",r");
        }
        case 1:
            return q ? op("ADD", std::string("HL,") + kPair[p])
                     : op("LD", std::string(kPair[p]) + ",w");
        case 2: {
            const char* const to[] = {"(BC),A", "(DE),A", "(w),HL", "(w),A"};
            const char* const from[] = {"A,(BC)", "A,(DE)", "HL,(w)", "A,(w)"};
            return op("LD", q ? from[p] : to[p]);
        }
        case 3: return op(q ? "DEC" : "INC", kPair[p]);
        case 4: return op("INC", kReg[y]);
        case 5: return op("DEC", kReg[y]);
        case 6: return op("LD", std::string(kReg[y]) + ",b");
        default: {
            const char* const names[] = {"RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF"};
            return names[y];
        }
        }
    case 1: return o == 0x76 ? "HALT" : op("LD", std::string(kReg[y]) + "," + kReg[z]);
    case 2: return alu(y, kReg[z]);
    default:
        switch (z) {
        case 0: return op("RET", kCond[y]);
        case 1: {
            const std::string second[] = {"RET", "EXX", op("JP", "(HL)"), op("LD", "SP,HL")};
            return q ? second[p] : op("POP", kPair2[p]);
        }
        case 2: return op("JP", std::string(kCond[y]) + ",w");
        case 3: {
            const std::string names[] = {op("JP", "w"),
                                         "CB",
                                         op("OUT", "(b),A"),
                                         op("IN", "A,(b)"),
                                         op("EX", "(SP),HL"),
                                         op("EX", "DE,HL"),
                                         "DI",
                                         "EI"};
            return names[y];
        }
        case 4: return op("CALL", std::string(kCond[y]) + ",w");
        case 5: {
            const std::string second[] = {op("CALL", "w"), "DD", "ED", "FD"};
            return q ? second[p] : op("PUSH", kPair2[p]);
        }
        case 6: return alu(y, "b");
        default: {
            char target[8];
            std::snprintf(target, sizeof target, "%02XH", y * 8);
            return op("RST", target);
        }
        }
    }
}

std::string cbRule(int o) {
    const int x = o >> 6, y = (o >> 3) & 7, z = o & 7;
    if (x == 0) return op(kShift[y], kReg[z]);
    return op(kBitOp[x], std::to_string(y) + "," + kReg[z]);
}

// The defined ED opcodes as listed, and their rules.
const std::set<int> kEdDefined = [] {
    std::set<int> s;
    const std::pair<int, int> ranges[] = {{0x40, 0x4B}, {0x4D, 0x4D}, {0x4F, 0x53}, {0x56, 0x5B},
                                          {0x5E, 0x63}, {0x67, 0x6B}, {0x6F, 0x73}, {0x78, 0x7B},
                                          {0xA0, 0xA3}, {0xA8, 0xAB}, {0xB0, 0xB3}, {0xB8, 0xBB}};
    for (auto [a, b] : ranges)
        for (int o = a; o <= b; ++o)
            s.insert(o);
    return s;
}();

std::string edRule(int o) {
    if (!kEdDefined.count(o)) return "";
    const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
    if (x == 2) {
        const char* const block[4][4] = {{"LDI", "CPI", "INI", "OUTI"},
                                         {"LDD", "CPD", "IND", "OUTD"},
                                         {"LDIR", "CPIR", "INIR", "OTIR"},
                                         {"LDDR", "CPDR", "INDR", "OTDR"}};
        return block[y - 4][z];
    }
    const std::string reg = y == 6 ? "0" : kReg[y];
    switch (z) {
    case 0: return op("IN", reg + ",(C)");
    case 1: return op("OUT", "(C)," + reg);
    case 2: return op(q ? "ADC" : "SBC", std::string("HL,") + kPair[p]);
    case 3:
        return q ? op("LD", std::string(kPair[p]) + ",(w)")
                 : op("LD", std::string("(w),") + kPair[p]);
    case 4: return "NEG";
    case 5: return y == 0 ? "RETN" : "RETI";
    case 6: return op("IM", y == 0 ? "0" : y == 2 ? "1" : "2");
    default: {
        const std::string names[] = {op("LD", "I,A"), op("LD", "R,A"), op("LD", "A,I"),
                                     op("LD", "A,R"), "RRD",           "RLD"};
        return names[y];
    }
    }
}

const std::set<int> kIndexDefined = [] {
    std::set<int> s;
    const std::pair<int, int> ranges[] = {
        {0x09, 0x09}, {0x19, 0x19}, {0x21, 0x26}, {0x29, 0x2E}, {0x34, 0x36}, {0x39, 0x39},
        {0x44, 0x46}, {0x4C, 0x4E}, {0x54, 0x56}, {0x5C, 0x5E}, {0x60, 0x75}, {0x77, 0x77},
        {0x7C, 0x7E}, {0x84, 0x86}, {0x8C, 0x8E}, {0x94, 0x96}, {0x9C, 0x9E}, {0xA4, 0xA6},
        {0xAC, 0xAE}, {0xB4, 0xB6}, {0xBC, 0xBE}, {0xE1, 0xE1}, {0xE3, 0xE3}, {0xE5, 0xE5},
        {0xE9, 0xE9}, {0xF9, 0xF9}};
    for (auto [a, b] : ranges)
        for (int o = a; o <= b; ++o)
            s.insert(o);
    return s;
}();

// The index page: the main page's template with HL as i, H and L as iH and
// iL, (HL) as (im); H and L stay plain beside (im), and as sources in
// 0x60-0x6F; INC and DEC of the pair have the wide gap.
std::string indexRule(int o) {
    if (!kIndexDefined.count(o)) return "";
    if (o == 0x23) return "INC   i";
    if (o == 0x2B) return "DEC   i";
    const int x = o >> 6, y = (o >> 3) & 7, z = o & 7;
    const char* const half[] = {"B", "C", "D", "E", "iH", "iL", "(im)", "A"};
    std::string t;
    if (x == 1) {
        if (z == 6) return op("LD", std::string(kReg[y]) + ",(im)");
        if (y == 6) return op("LD", std::string("(im),") + kReg[z]);
        if (y == 4 || y == 5) return op("LD", std::string(half[y]) + "," + kReg[z]);
        return op("LD", std::string(kReg[y]) + "," + half[z]);
    }
    if (x == 2) return alu(y, half[z]);
    if (x == 0 && z >= 4 && z <= 6) {
        if (z == 4) return op("INC", half[y]);
        if (z == 5) return op("DEC", half[y]);
        return op("LD", std::string(half[y]) + ",b");
    }
    const std::string plain = mainRule(o);
    for (size_t k = 0; k < plain.size(); ++k) {
        if (plain.compare(k, 2, "HL") == 0) {
            t += 'i';
            ++k;
        } else {
            t += plain[k];
        }
    }
    return t;
}

std::string indexCbRule(int o) {
    if ((o & 7) != 6) return "";
    const int x = o >> 6, y = (o >> 3) & 7;
    if (x == 0) return op(kShift[y], "(io)");
    return op(kBitOp[x], std::to_string(y) + ",(io)");
}

std::string actual(Page page, int o) {
    const char* t = disassembler::instructionTemplate(page, static_cast<uint8_t>(o));
    return t ? t : "";
}

TEST(Disassembler, TemplatesOfEveryPage) {
    for (int o = 0; o < 256; ++o) {
        EXPECT_EQ(actual(Page::Main, o), mainRule(o)) << "main " << std::hex << o;
        EXPECT_EQ(actual(Page::Cb, o), cbRule(o)) << "CB " << std::hex << o;
        EXPECT_EQ(actual(Page::Ed, o), edRule(o)) << "ED " << std::hex << o;
        EXPECT_EQ(actual(Page::Index, o), indexRule(o)) << "index " << std::hex << o;
        EXPECT_EQ(actual(Page::IndexCb, o), indexCbRule(o)) << "index-CB " << std::hex << o;
    }
    EXPECT_EQ(kEdDefined.size(), 60u);
    EXPECT_EQ(kIndexDefined.size(), 85u);
    // Spot checks of the forms the rules above build.
    EXPECT_EQ(actual(Page::Index, 0x64), "LD   iH,H");
    EXPECT_EQ(actual(Page::Index, 0x6D), "LD   iL,L");
    EXPECT_EQ(actual(Page::Index, 0x66), "LD   H,(im)");
    EXPECT_EQ(actual(Page::Index, 0x74), "LD   (im),H");
    EXPECT_EQ(actual(Page::Index, 0xE3), "EX   (SP),i");
    EXPECT_EQ(actual(Page::Ed, 0x70), "IN   0,(C)");
    EXPECT_EQ(actual(Page::Ed, 0x71), "OUT  (C),0");
    EXPECT_EQ(actual(Page::Main, 0xD6), "SUB  b");
    EXPECT_EQ(actual(Page::Main, 0xCE), "ADC  A,b");
}

struct Line {
    uint16_t address;
    std::vector<uint8_t> bytes;
    bool withBytes;
    std::string text;
    uint16_t next;
};

TEST(Disassembler, Lines) {
    const Line lines[] = {
        {0x0100, {0x3E, 0x05}, true, "0100 3E 05       LD   A,05", 0x0102},
        {0x0100, {0x3E, 0x05}, false, "0100 LD   A,05", 0x0102},
        {0x0200, {0x18, 0xFE}, false, "0200 JR   0200", 0x0202},
        {0x0000, {0x18, 0x80}, false, "0000 JR   FF82", 0x0002},
        {0x1000, {0x20, 0x7F}, false, "1000 JR   NZ,1081", 0x1002},
        {0x8000, {0x10, 0x00}, false, "8000 DJNZ 8002", 0x8002},
        {0x0000, {0x00}, true, "0000 00          NOP", 0x0001},
        {0x0000, {0xC3, 0x34, 0x12}, true, "0000 C3 34 12    JP   1234", 0x0003},
        {0x0000, {0x08}, false, "0000 EX   AF,AF'", 0x0001},
        {0x0000, {0xFF}, false, "0000 RST  38H", 0x0001},
        {0x0000, {0xD3, 0x1B}, false, "0000 OUT  (1B),A", 0x0002},
        {0x0000, {0xDD, 0x36, 0x05, 0x3F}, true, "0000 DD 36 05 3F LD   (IX+05),3F", 0x0004},
        {0x0000, {0xFD, 0xCB, 0xFE, 0x5E}, false, "0000 BIT  3,(IY-02)", 0x0004},
        {0x0000, {0xDD, 0x7E, 0x80}, false, "0000 LD   A,(IX-80)", 0x0003},
        {0x0000, {0xFD, 0x34, 0x7F}, false, "0000 INC  (IY+7F)", 0x0003},
        {0x0000, {0xDD, 0x23}, false, "0000 INC   IX", 0x0002},
        {0x0000, {0xFD, 0x2B}, false, "0000 DEC   IY", 0x0002},
        {0x0000, {0xDD, 0x26, 0x42}, false, "0000 LD   IXH,42", 0x0003},
        {0x0000, {0xFD, 0x21, 0xCD, 0xAB}, false, "0000 LD   IY,ABCD", 0x0004},
        {0x0000, {0xDD, 0xCB, 0x00, 0x36}, false, "0000 SLL  (IX+00)", 0x0004},
        {0x0000, {0xED, 0x43, 0x00, 0x80}, false, "0000 LD   (8000),BC", 0x0004},
        {0x0000, {0xED, 0xB0}, false, "0000 LDIR", 0x0002},
        {0x0000, {0xCB, 0x37}, false, "0000 SLL  A", 0x0002},
        // Undefined opcodes.
        {0x0000, {0xED, 0x00}, false, "0000 DB   ED,00", 0x0002},
        {0x0000, {0xED, 0x00}, true, "0000 ED 00       ", 0x0002},
        {0x0000, {0xED, 0x4C}, false, "0000 DB   ED,4C", 0x0002},
        {0x0000, {0xDD, 0xCB, 0x05, 0x00}, false, "0000 DB   DD,CB,05,00", 0x0004},
        {0x0000, {0xDD, 0xCB, 0x05, 0x00}, true, "0000 DD CB 05 00 ", 0x0004},
        {0x0000, {0xDD, 0xDD, 0x21, 0x00}, false, "0000 DB   DD,DD", 0x0002},
        {0x0000, {0xFD, 0x00}, false, "0000 DB   FD,00", 0x0002},
        {0x0000, {0xDD, 0x76}, false, "0000 DB   DD,76", 0x0002},
    };
    for (const Line& l : lines) {
        InstructionBytes bytes{};
        for (size_t i = 0; i < l.bytes.size() && i < bytes.size(); ++i)
            bytes[i] = l.bytes[i];
        std::string text;
        EXPECT_EQ(disassemble(l.address, bytes, l.withBytes, text), l.next) << l.text;
        EXPECT_EQ(text, l.text);
    }
}

TEST(Disassembler, ReadsAcrossTheEndOfMemory) {
    std::array<uint8_t, 65536> memory{};
    memory[0xFFFF] = 0xC3; // JP 1234, its operand at 0x0000
    memory[0x0000] = 0x34;
    memory[0x0001] = 0x12;
    memory[0xFFFE] = 0x10; // DJNZ +1 at 0xFFFE: the target wraps
    const auto peek = [&](uint16_t a) { return memory[a]; };
    std::string text;
    EXPECT_EQ(disassemble(peek, 0xFFFF, true, text), 0x0002);
    EXPECT_EQ(text, "FFFF C3 34 12    JP   1234");
    memory[0xFFFF] = 0x01;
    EXPECT_EQ(disassemble(peek, 0xFFFE, false, text), 0x0000);
    EXPECT_EQ(text, "FFFE DJNZ 0001");
}

TEST(Disassembler, LengthOfEveryOpcode) {
    // Lengths from the placeholders: b, m and r one byte, w two, plus the
    // opcode and prefix bytes; undefined opcodes cover what was read.
    for (int page = 0; page < 5; ++page) {
        for (int o = 0; o < 256; ++o) {
            InstructionBytes bytes{};
            size_t length = 0;
            const char* t = nullptr;
            switch (page) {
            case 0:
                if (o == 0xCB || o == 0xDD || o == 0xED || o == 0xFD) continue;
                bytes = {static_cast<uint8_t>(o), 0, 0, 0};
                length = 1;
                t = disassembler::instructionTemplate(Page::Main, static_cast<uint8_t>(o));
                break;
            case 1:
            case 2:
                bytes = {static_cast<uint8_t>(page == 1 ? 0xCB : 0xED), static_cast<uint8_t>(o), 0,
                         0};
                length = 2;
                t = disassembler::instructionTemplate(page == 1 ? Page::Cb : Page::Ed,
                                                      static_cast<uint8_t>(o));
                break;
            case 3:
                if (o == 0xCB) continue;
                bytes = {0xFD, static_cast<uint8_t>(o), 0, 0};
                length = 2;
                t = disassembler::instructionTemplate(Page::Index, static_cast<uint8_t>(o));
                break;
            default:
                bytes = {0xDD, 0xCB, 0x01, static_cast<uint8_t>(o)};
                length = 4;
                break;
            }
            for (const char* c = t; c && *c; ++c)
                length += (*c == 'b' || *c == 'm' || *c == 'r') ? 1 : *c == 'w' ? 2 : 0;
            std::string text;
            EXPECT_EQ(disassemble(0x4000, bytes, false, text), 0x4000 + length)
                << page << " " << std::hex << o;
            EXPECT_EQ(text.find_first_of("bwrimo"), std::string::npos) << text;
        }
    }
}

} // namespace
} // namespace kivrel
