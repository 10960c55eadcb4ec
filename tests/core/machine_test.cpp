#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kivrel {
namespace {

TEST(Machine, TwoMachinesRunSideBySide) {
    test::TestMachine first, second;
    // LD A,0x42 ; LD (0x8000),A ; HALT   and   LD A,0x17 ; LD (0x8000),A ; HALT
    first.bootRom({0x3E, 0x42, 0x32, 0x00, 0x80, 0xF3, 0x76});
    second.bootRom({0x3E, 0x17, 0x32, 0x00, 0x80, 0xF3, 0x76});
    ASSERT_TRUE(first.runUntilHalt(2));
    ASSERT_TRUE(second.runUntilHalt(2));
    EXPECT_EQ(first->memory.ram()[0x8000], 0x42);
    EXPECT_EQ(second->memory.ram()[0x8000], 0x17);
}

} // namespace
} // namespace kivrel
