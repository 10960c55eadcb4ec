// SPDX-License-Identifier: GPL-3.0-or-later
#include "debugger/expression.h"

#include <array>
#include <cctype>
#include <vector>

#include "debugger/symbols.h"

namespace kivrel::debugger {

namespace {

enum class Op : uint8_t {
    Constant,
    Register,
    Flag,
    Byte,
    Word,
    Not,
    Complement,
    Negate,
    Multiply,
    Divide,
    Remainder,
    Add,
    Subtract,
    ShiftLeft,
    ShiftRight,
    BitAnd,
    BitXor,
    BitOr,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
    And,
    Or,
};

enum class Reg : uint8_t {
    A,
    F,
    B,
    C,
    D,
    E,
    H,
    L,
    I,
    R,
    AF,
    BC,
    DE,
    HL,
    IX,
    IY,
    SP,
    PC,
    AF2,
    BC2,
    DE2,
    HL2,
    IXH,
    IXL,
    IYH,
    IYL,
};

struct RegisterName {
    const char* name;
    Reg reg;
};

constexpr std::array<RegisterName, 26> kRegisterNames{{
    {"A", Reg::A},     {"F", Reg::F},     {"B", Reg::B},     {"C", Reg::C},     {"D", Reg::D},
    {"E", Reg::E},     {"H", Reg::H},     {"L", Reg::L},     {"I", Reg::I},     {"R", Reg::R},
    {"AF", Reg::AF},   {"BC", Reg::BC},   {"DE", Reg::DE},   {"HL", Reg::HL},   {"IX", Reg::IX},
    {"IY", Reg::IY},   {"SP", Reg::SP},   {"PC", Reg::PC},   {"AF'", Reg::AF2}, {"BC'", Reg::BC2},
    {"DE'", Reg::DE2}, {"HL'", Reg::HL2}, {"IXH", Reg::IXH}, {"IXL", Reg::IXL}, {"IYH", Reg::IYH},
    {"IYL", Reg::IYL},
}};

struct FlagName {
    const char* name;
    uint8_t mask;
};

constexpr std::array<FlagName, 7> kFlagNames{{
    {"SF", 0x80},
    {"ZF", 0x40},
    {"HF", 0x10},
    {"PF", 0x04},
    {"VF", 0x04},
    {"NF", 0x02},
    {"CF", 0x01},
}};

bool sameIgnoringCase(std::string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i]))
            return false;
    return i == a.size() && !b[i];
}

int64_t readRegister(const Registers& r, Reg reg) {
    switch (reg) {
    case Reg::A: return r.af >> 8;
    case Reg::F: return r.af & 0xFF;
    case Reg::B: return r.bc >> 8;
    case Reg::C: return r.bc & 0xFF;
    case Reg::D: return r.de >> 8;
    case Reg::E: return r.de & 0xFF;
    case Reg::H: return r.hl >> 8;
    case Reg::L: return r.hl & 0xFF;
    case Reg::I: return r.i;
    case Reg::R: return r.r;
    case Reg::AF: return r.af;
    case Reg::BC: return r.bc;
    case Reg::DE: return r.de;
    case Reg::HL: return r.hl;
    case Reg::IX: return r.ix;
    case Reg::IY: return r.iy;
    case Reg::SP: return r.sp;
    case Reg::PC: return r.pc;
    case Reg::AF2: return r.af2;
    case Reg::BC2: return r.bc2;
    case Reg::DE2: return r.de2;
    case Reg::HL2: return r.hl2;
    case Reg::IXH: return r.ix >> 8;
    case Reg::IXL: return r.ix & 0xFF;
    case Reg::IYH: return r.iy >> 8;
    case Reg::IYL: return r.iy & 0xFF;
    }
    return 0;
}

} // namespace

struct Expression::Node {
    Op op = Op::Constant;
    int64_t value = 0; // the constant, the register (Reg) or the flag mask
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;

    std::unique_ptr<Node> clone() const {
        auto copy = std::make_unique<Node>();
        copy->op = op;
        copy->value = value;
        if (left) copy->left = left->clone();
        if (right) copy->right = right->clone();
        return copy;
    }

    bool constant() const {
        if (op == Op::Register || op == Op::Flag || op == Op::Byte || op == Op::Word) return false;
        return (!left || left->constant()) && (!right || right->constant());
    }

    int64_t evaluate(const ExpressionContext& context, const Registers& registers) const {
        auto l = [&] { return left->evaluate(context, registers); };
        auto r = [&] { return right->evaluate(context, registers); };
        switch (op) {
        case Op::Constant: return value;
        case Op::Register: return readRegister(registers, static_cast<Reg>(value));
        case Op::Flag: return (registers.af & value) ? 1 : 0;
        case Op::Byte: return context.peek(static_cast<uint16_t>(l()));
        case Op::Word: {
            const auto at = static_cast<uint16_t>(l());
            return context.peek(at) | (context.peek(static_cast<uint16_t>(at + 1)) << 8);
        }
        case Op::Not: return l() == 0;
        case Op::Complement: return ~l() & 0xFFFFFFFF;
        case Op::Negate: return -l();
        case Op::Multiply: return static_cast<int32_t>(l() * r());
        case Op::Divide: {
            const int64_t d = r();
            return d == 0 ? 0 : l() / d;
        }
        case Op::Remainder: {
            const int64_t d = r();
            return d == 0 ? 0 : l() % d;
        }
        case Op::Add: return static_cast<int32_t>(l() + r());
        case Op::Subtract: return static_cast<int32_t>(l() - r());
        case Op::ShiftLeft: {
            const int64_t s = r();
            return s < 0 || s > 31 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(l()) << s);
        }
        case Op::ShiftRight: {
            const int64_t s = r();
            return s < 0 || s > 31 ? 0 : static_cast<int64_t>(static_cast<uint32_t>(l()) >> s);
        }
        case Op::BitAnd: return l() & r();
        case Op::BitXor: return l() ^ r();
        case Op::BitOr: return l() | r();
        case Op::Less: return l() < r();
        case Op::LessEqual: return l() <= r();
        case Op::Greater: return l() > r();
        case Op::GreaterEqual: return l() >= r();
        case Op::Equal: return l() == r();
        case Op::NotEqual: return l() != r();
        case Op::And: return l() != 0 && r() != 0;
        case Op::Or: return l() != 0 || r() != 0;
        }
        return 0;
    }
};

namespace {

using Node = Expression::Node;

// A recursive descent over the text; depth is bounded so that a long run of
// parentheses cannot exhaust the stack.
class Parser {
  public:
    Parser(std::string_view text, const SymbolTable* symbols) : text_(text), symbols_(symbols) {}

    std::unique_ptr<Node> parseAll(std::string& error) {
        auto node = binary(0);
        skipBlanks();
        if (node && pos_ < text_.size())
            fail("unexpected \"" + std::string(text_.substr(pos_, 1)) + "\"");
        if (!error_.empty()) {
            error = error_;
            return nullptr;
        }
        return node;
    }

  private:
    static constexpr int kMaxDepth = 64;

    struct BinaryOp {
        const char* token;
        Op op;
        int level; // 0 binds loosest
    };
    // Longer tokens first, so that "<=" is not read as "<".
    static constexpr std::array<BinaryOp, 18> kBinaryOps{{
        {"||", Op::Or, 0},
        {"&&", Op::And, 1},
        {"==", Op::Equal, 5},
        {"!=", Op::NotEqual, 5},
        {"<=", Op::LessEqual, 6},
        {">=", Op::GreaterEqual, 6},
        {"<<", Op::ShiftLeft, 7},
        {">>", Op::ShiftRight, 7},
        {"|", Op::BitOr, 2},
        {"^", Op::BitXor, 3},
        {"&", Op::BitAnd, 4},
        {"<", Op::Less, 6},
        {">", Op::Greater, 6},
        {"+", Op::Add, 8},
        {"-", Op::Subtract, 8},
        {"*", Op::Multiply, 9},
        {"/", Op::Divide, 9},
        {"%", Op::Remainder, 9},
    }};
    static constexpr int kTopLevel = 9;

    void fail(const std::string& message) {
        if (error_.empty()) error_ = message + " at column " + std::to_string(pos_ + 1);
    }

    void skipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }

    bool take(std::string_view token) {
        skipBlanks();
        if (text_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }

    const BinaryOp* peekBinary(int level) {
        skipBlanks();
        for (const BinaryOp& b : kBinaryOps) {
            const std::string_view token = b.token;
            if (b.level != level || text_.substr(pos_, token.size()) != token) continue;
            // "&" is not the start of "&&", "|" not of "||", "<" not of "<<".
            const std::string_view next = text_.substr(pos_ + token.size(), 1);
            if (token.size() == 1 &&
                (next == token || (token == "<" && next == "=") || (token == ">" && next == "=")))
                continue;
            if (token == "<" && next == "<") continue;
            if (token == ">" && next == ">") continue;
            return &b;
        }
        return nullptr;
    }

    static std::unique_ptr<Node> make(Op op, int64_t value = 0, std::unique_ptr<Node> left = {},
                                      std::unique_ptr<Node> right = {}) {
        auto node = std::make_unique<Node>();
        node->op = op;
        node->value = value;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::unique_ptr<Node> binary(int level) {
        if (level > kTopLevel) return unary();
        auto left = binary(level + 1);
        while (left) {
            const BinaryOp* op = peekBinary(level);
            if (!op) break;
            pos_ += std::string_view(op->token).size();
            auto right = binary(level + 1);
            if (!right) return nullptr;
            left = make(op->op, 0, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<Node> unary() {
        if (++depth_ > kMaxDepth) {
            fail("too deeply nested");
            return nullptr;
        }
        std::unique_ptr<Node> node;
        skipBlanks();
        if (take("!")) {
            if (auto operand = unary()) node = make(Op::Not, 0, std::move(operand));
        } else if (take("~")) {
            if (auto operand = unary()) node = make(Op::Complement, 0, std::move(operand));
        } else if (take("-")) {
            if (auto operand = unary()) node = make(Op::Negate, 0, std::move(operand));
        } else {
            node = primary();
        }
        --depth_;
        return node;
    }

    std::unique_ptr<Node> bracketed(Op op) {
        auto inner = binary(0);
        if (!inner) return nullptr;
        if (!take("]")) {
            fail("missing \"]\"");
            return nullptr;
        }
        return make(op, 0, std::move(inner));
    }

    std::unique_ptr<Node> primary() {
        skipBlanks();
        if (pos_ >= text_.size()) {
            fail("a value is missing");
            return nullptr;
        }
        if (take("(")) {
            auto inner = binary(0);
            if (!inner) return nullptr;
            if (!take(")")) {
                fail("missing \")\"");
                return nullptr;
            }
            return inner;
        }
        if (take("[")) return bracketed(Op::Byte);

        // A word: a number, a register, a flag, a symbol, or W[.
        const size_t start = pos_;
        while (pos_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (!std::isalnum(c) && c != '_' && c != '.' && c != '@' && c != '?' && c != '$' &&
                c != '#')
                break;
            ++pos_;
        }
        // The alternate registers end in an apostrophe.
        if (pos_ < text_.size() && text_[pos_] == '\'') ++pos_;
        const std::string_view word = text_.substr(start, pos_ - start);
        if (word.empty()) {
            fail("a value is missing");
            return nullptr;
        }
        if (sameIgnoringCase(word, "W") && take("[")) return bracketed(Op::Word);
        if (std::isdigit(static_cast<unsigned char>(word.front())) || word.front() == '$' ||
            word.front() == '#') {
            if (const auto number = parseNumber(word)) return make(Op::Constant, *number);
            pos_ = start;
            fail("\"" + std::string(word) + "\" is not a number from 0 to FFFF");
            return nullptr;
        }
        for (const RegisterName& r : kRegisterNames)
            if (sameIgnoringCase(word, r.name))
                return make(Op::Register, static_cast<int64_t>(r.reg));
        for (const FlagName& f : kFlagNames)
            if (sameIgnoringCase(word, f.name)) return make(Op::Flag, f.mask);
        if (symbols_)
            if (const auto address = symbols_->address(word)) return make(Op::Constant, *address);
        if (const auto number = parseNumber(word)) return make(Op::Constant, *number);
        pos_ = start;
        fail("unknown name \"" + std::string(word) + "\"");
        return nullptr;
    }

    std::string_view text_;
    const SymbolTable* symbols_;
    size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
};

} // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression::Expression(const Expression& other)
    : root_(other.root_ ? other.root_->clone() : nullptr), text_(other.text_) {}

Expression& Expression::operator=(const Expression& other) {
    if (this != &other) {
        root_ = other.root_ ? other.root_->clone() : nullptr;
        text_ = other.text_;
    }
    return *this;
}

std::optional<Expression> Expression::parse(std::string_view text, const SymbolTable* symbols,
                                            std::string& error) {
    Parser parser(text, symbols);
    auto root = parser.parseAll(error);
    if (!root) {
        if (error.empty()) error = "empty expression";
        return std::nullopt;
    }
    Expression expression;
    expression.root_ = std::move(root);
    expression.text_ = std::string(text);
    return expression;
}

bool Expression::constant() const {
    return !root_ || root_->constant();
}

int64_t Expression::evaluate(const ExpressionContext& context) const {
    if (!root_) return 1;
    return root_->evaluate(context, context.registers());
}

namespace {
// Constants only: nothing is read.
class NoMachine final : public ExpressionContext {
  public:
    Registers registers() const override { return {}; }
    uint8_t peek(uint16_t) const override { return 0; }
};
} // namespace

std::optional<uint16_t> parseAddress(std::string_view text, const SymbolTable* symbols,
                                     std::string& error) {
    // A bare name that is also a register ("DE", "C000" is not one) is read
    // as the number or symbol it spells: an address never reads a register.
    std::string_view trimmed = text;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front())))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
        trimmed.remove_suffix(1);
    if (symbols)
        if (const auto resolved = symbols->resolve(trimmed)) return resolved;
    if (const auto number = parseNumber(trimmed)) return number;

    const auto expression = Expression::parse(text, symbols, error);
    if (!expression) return std::nullopt;
    if (!expression->constant()) {
        error = "an address cannot read registers or memory";
        return std::nullopt;
    }
    const int64_t value = expression->evaluate(NoMachine{});
    if (value < 0 || value > 0xFFFF) {
        error = "the address is not from 0 to FFFF";
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

} // namespace kivrel::debugger
