// SPDX-License-Identifier: GPL-3.0-or-later
// Expressions, numbers and symbols as a user types them into the debugger.
#include <gtest/gtest.h>

#include <array>

#include "debugger/expression.h"
#include "debugger/symbols.h"

namespace kivrel::debugger {
namespace {

class FixedContext final : public ExpressionContext {
  public:
    Registers regs;
    // Sized to 65536 and zero-filled, so `peek` can index with any 16-bit address and unset bytes
    // read as 0.
    std::array<uint8_t, 65536> memory{};
    Registers registers() const override { return regs; }
    uint8_t peek(uint16_t address) const override { return memory[address]; }
};

TEST(Numbers, AreHexadecimalUnlessMarkedDecimal) {
    struct Case {
        const char* text;
        std::optional<uint16_t> value;
    };
    // Bare digits are hexadecimal, as are "$", "0x" and a trailing "H"; only "#" marks decimal. A
    // value must fit 16 bits, so "#65536" and the five hex digits "10000" fail, as do empty text,
    // a non-hex digit and a lone prefix.
    const Case cases[] = {
        {"10", 0x10},
        {"$1F", 0x1F},
        {"0x1f", 0x1F},
        {"1FH", 0x1F},
        {"C000", 0xC000},
        {"#31", 31},
        {"#65535", 0xFFFF},
        {"#65536", std::nullopt},
        {"10000", std::nullopt},
        {"", std::nullopt},
        {"G1", std::nullopt},
        {"$", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

TEST(Symbols, LoadBothFileFormsAndDescribeAddresses) {
    SymbolTable symbols;
    std::string error;
    // Both line forms: "name: equ value" with an optional colon, EQU in any case and a trailing
    // ";" comment, and plain "name value". The blank line adds nothing, hence four symbols.
    ASSERT_TRUE(symbols.load("main:\tequ $4000\n"
                             "loop: EQU 4010H ; a comment\n"
                             "\n"
                             "print 0x5000\n"
                             "BEEF 6000\n",
                             error))
        << error;
    EXPECT_EQ(symbols.size(), 4u);
    EXPECT_EQ(symbols.address("loop"), 0x4010);
    EXPECT_EQ(symbols.nameAt(0x5000), "print");
    EXPECT_EQ(symbols.describe(0x4000), "main");
    // The nearest name at or below the address plus a hex offset: 0x401A - 0x4010 = 0xA gives
    // "loop+A".
    EXPECT_EQ(symbols.describe(0x401A), "loop+A");
    // No name lies at or below 0x3FFF, so there is nothing to describe.
    EXPECT_EQ(symbols.describe(0x3FFF), "");
    // Here the offset from "print" is exactly 0x100, and that is already refused, so only offsets
    // up to 0xFF are shown.
    EXPECT_EQ(symbols.describe(0x5100), ""); // beyond 256 bytes of the nearest name
    // A name that also reads as a number is the name.
    EXPECT_EQ(symbols.resolve("BEEF"), 0x6000);
    // "BEEE" is no name, so it falls back to its hexadecimal value.
    EXPECT_EQ(symbols.resolve("BEEE"), 0xBEEE);

    // Loading fails on the second line, and the error names that line.
    EXPECT_FALSE(symbols.load("ok 1\nthis is not a symbol\n", error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(Expressions, EvaluateRegistersFlagsMemoryAndOperators) {
    FixedContext context;
    context.regs.af = 0x0D41; // A=0D, ZF and CF set
    context.regs.bc = 0x1234;
    context.regs.hl = 0x8000;
    context.regs.af2 = 0xBEEF;
    context.regs.ix = 0xA1B2;
    context.memory[0x8000] = 0x56;
    context.memory[0x8001] = 0x78;
    SymbolTable symbols;
    symbols.add("buffer", 0x8000);
    symbols.add("A", 0x1111); // a symbol never hides a register

    struct Case {
        const char* text;
        int64_t value;
    };
    // Numbers here are hexadecimal too: "100 >> 4" is 0x100 >> 4 = 0x10. W[] reads little-endian,
    // 56 then 78 giving 0x7856. In the last case comparison binds tighter than "^": (0x1234 >=
    // 0x1000) ^ 1 = 0.
    const Case cases[] = {
        {"A", 0x0D},
        {"a==0d", 1},
        {"B==12 && C==34", 1},
        {"AF'", 0xBEEF},
        {"ixh + ixl", 0xA1 + 0xB2},
        {"ZF && CF && !SF", 1},
        {"[HL]", 0x56},
        {"W[buffer]", 0x7856},
        {"[buffer+1] == 78", 1},
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"#10 - 1", 9},
        {"-1", -1},
        {"~0 & FF", 0xFF},
        {"1 << 4 | 1", 0x11},
        {"100 >> 4", 0x10},
        {"5 / 0", 0}, // no trap on a division by zero
        {"7 % 3", 1},
        {"3 < 4 && 4 <= 4 && 5 > 4 && 5 >= 6 || 1 != 1", 0},
        {"BC >= 1000 ^ 1", 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto expression = Expression::parse(c.text, &symbols, error);
        ASSERT_TRUE(expression) << c.text << ": " << error;
        // Results are int64_t, so "-1" stays negative instead of wrapping to 0xFFFF.
        EXPECT_EQ(expression->evaluate(context), c.value) << c.text;
    }
}

TEST(Expressions, ReportWhatIsWrongAndWhere) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "missing"},
        {"A ==", "missing"},
        {"(A", "\")\""},
        {"[HL", "\"]\""},
        {"nosuchname", "unknown name \"nosuchname\""},
        {"A == 1 2", "unexpected"},
        {"12345", "not a number"},
    };
    for (const Case& c : cases) {
        std::string error;
        // With no symbol table, any word that is not a register is an unknown name.
        EXPECT_FALSE(Expression::parse(c.text, nullptr, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
    }
    // Deep nesting is refused instead of exhausting the stack.
    std::string deep(10000, '(');
    std::string error;
    EXPECT_FALSE(Expression::parse(deep + "1", nullptr, error));
}

TEST(Addresses, AreConstantsOfNumbersAndSymbols) {
    SymbolTable symbols;
    symbols.add("main", 0x4000);
    std::string error;
    EXPECT_EQ(parseAddress("main+10", &symbols, error), 0x4010);
    // An address takes only numbers and symbols, so "DE" is the hex number 0xDE.
    EXPECT_EQ(parseAddress("DE", &symbols, error), 0xDE); // a number here, not a register
    EXPECT_EQ(parseAddress(" 4000 ", &symbols, error), 0x4000);
    // Each is refused: a register, a sum past 16 bits (0xFFFF + 1 = 0x10000), and a memory read.
    EXPECT_FALSE(parseAddress("HL+1", &symbols, error));
    EXPECT_FALSE(parseAddress("FFFF+1", &symbols, error));
    EXPECT_FALSE(parseAddress("[4000]", &symbols, error));
}

} // namespace
} // namespace kivrel::debugger
