// SPDX-License-Identifier: GPL-3.0-or-later
// Expressions a user types into the debugger: addresses ("4000", "$4000",
// "MAIN+3") and the conditions of breakpoints and watchpoints
// ("A==$0D && [HL]!=0", "BC>=1000H || ZF").
//
//   numbers      $1F, 0x1F, 1FH (hexadecimal), 31 (decimal)
//   symbols      names from the symbol table
//   registers    A F B C D E H L I R, AF BC DE HL IX IY SP PC, the
//                alternates AF' BC' DE' HL', IXH IXL IYH IYL
//   flags        SF ZF HF PF VF NF CF (0 or 1)
//   memory       [x] the byte at x as the processor reads it, W[x] the
//                little-endian word at x
//   operators    ( ) ! ~ unary -, * / %, + -, << >>, &, ^, |,
//                < <= > >=, == !=, &&, ||  (C's precedence)
//
// Register and flag names are not case sensitive and win over a symbol of
// the same name, so that a condition means the same whatever symbols are
// loaded.
// Values are computed in 32 bits; a condition holds when it is not zero.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace kivrel::debugger {

class SymbolTable;

// What an expression reads when it is evaluated.
class ExpressionContext {
  public:
    virtual Registers registers() const = 0;
    virtual uint8_t peek(uint16_t address) const = 0;

  protected:
    ~ExpressionContext() = default;
};

class Expression {
  public:
    struct Node;

    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    Expression(const Expression& other);
    Expression& operator=(const Expression& other);

    // Parses text; symbols may be null. On failure returns nothing and sets
    // error to a message naming what is wrong and where.
    static std::optional<Expression> parse(std::string_view text, const SymbolTable* symbols,
                                           std::string& error);

    // An empty expression (a breakpoint without a condition) is true.
    bool empty() const { return root_ == nullptr; }
    const std::string& text() const { return text_; }
    // Reads no register or memory: its value is known without a machine.
    bool constant() const;

    int64_t evaluate(const ExpressionContext& context) const;
    bool holds(const ExpressionContext& context) const { return empty() || evaluate(context) != 0; }

  private:
    std::unique_ptr<Node> root_;
    std::string text_;
};

// An address: an expression without registers or memory, 0-0xFFFF.
std::optional<uint16_t> parseAddress(std::string_view text, const SymbolTable* symbols,
                                     std::string& error);

} // namespace kivrel::debugger
