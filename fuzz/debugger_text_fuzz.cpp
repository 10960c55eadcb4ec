// SPDX-License-Identifier: GPL-3.0-or-later
// Symbol files and the expressions a user types: any text is loaded as a
// symbol file, then each of its lines is parsed as an expression and
// evaluated on fixed registers and memory. Nothing may crash, loop or read
// outside its input; a parsed expression evaluates without failing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "debugger/expression.h"
#include "debugger/symbols.h"

namespace {

class FixedContext final : public kivrel::debugger::ExpressionContext {
  public:
    kivrel::Registers registers() const override {
        kivrel::Registers r;
        r.af = 0x1234;
        r.hl = 0x8000;
        r.sp = 0xFFFE;
        return r;
    }
    uint8_t peek(uint16_t address) const override { return static_cast<uint8_t>(address * 7); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kivrel::debugger::SymbolTable symbols;
    std::string error;
    symbols.load(text, error);
    const FixedContext context;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (auto expression = kivrel::debugger::Expression::parse(line, &symbols, error))
            (void)expression->evaluate(context);
        (void)kivrel::debugger::parseAddress(line, &symbols, error);
        start = end + 1;
    }
    (void)symbols.describe(0x4000);
    return 0;
}
