// SPDX-License-Identifier: GPL-3.0-or-later
// The debugger window on a real program running the typewriter ROM: a
// breakpoint stops the machine and the window shows the stop, a step moves
// PC, the memory pane and the watchpoints reach the machine, and the
// window's keys stay its own.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/command_ids.h"
#include "app/debugger_panes.h"
#include "app/debugger_window.h"
#include "program_fixture.h"

namespace kivrel::app {
namespace {

class DebuggerWindowTest : public ProgramTest {
  public:
    DebuggerWindow& open() {
        program->commands().handleCommand(kDebugger);
        DebuggerWindow* window = program->commands().debuggerWindow();
        EXPECT_TRUE(window && window->isVisible());
        return *window;
    }
    uint16_t symbol(DebuggerWindow& window, const char* name) {
        return window.debugger().symbols().address(name).value_or(0);
    }
};

TEST_F(DebuggerWindowTest, BreakpointStopsTheMachineAndAStepMovesOn) {
    ASSERT_TRUE(start());
    frames(10); // the title is up; the ROM polls the keyboard
    DebuggerWindow& window = open();
    ASSERT_TRUE(window.loadSymbols(KIVREL_Z80_DIR "/typewriter.lbl"));
    const uint16_t waitKey = symbol(window, "wait_key");
    ASSERT_NE(waitKey, 0);

    // The code's go-to box takes a symbol; the key sets the breakpoint on
    // the selected line.
    auto* go = window.findChild<QLineEdit*>(QStringLiteral("codeAddress"));
    ASSERT_NE(go, nullptr);
    go->setText(QStringLiteral("wait_key"));
    Q_EMIT go->returnPressed();
    EXPECT_EQ(window.disassembly().cursor(), waitKey);
    window.toggleBreakpointAtCursor();
    EXPECT_TRUE(window.debugger().hasBreakpoint(waitKey));

    frames(2);
    ASSERT_TRUE(eventually([&] { return window.debugger().paused(); }));
    QCoreApplication::processEvents();
    const QString pc = QStringLiteral("%1").arg(waitKey, 4, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(window.registerBox(QStringLiteral("PC"))->text(), pc);
    EXPECT_EQ(window.disassembly().cursor(), waitKey);
    EXPECT_TRUE(window.status().text().contains(QStringLiteral("wait_key")))
        << window.status().text().toStdString();
    EXPECT_NE(window.disassembly().lineText(waitKey).find("IN"), std::string::npos);

    // While stopped the frames run nothing, and keep no rewind states.
    const Registers stoppedAt = machine().debug().registers();
    EXPECT_TRUE(program->controller().debuggerHold());
    const size_t rewindFrames = program->controller().rewindBuffer().frames();
    frames(3);
    EXPECT_EQ(machine().debug().registers(), stoppedAt);
    EXPECT_EQ(program->controller().rewindBuffer().frames(), rewindFrames);

    // One step: past IN A,(1B) (two bytes).
    window.stepInto();
    frames(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(machine().debug().registers().pc, waitKey + 2);
    EXPECT_EQ(window.registerBox(QStringLiteral("PC"))->text(),
              QStringLiteral("%1").arg(waitKey + 2, 4, 16, QLatin1Char('0')).toUpper());

    // An edited register reaches the processor.
    QLineEdit* bc = window.registerBox(QStringLiteral("BC"));
    bc->setText(QStringLiteral("1234"));
    Q_EMIT bc->editingFinished();
    EXPECT_EQ(machine().debug().registers().bc, 0x1234);
}

TEST_F(DebuggerWindowTest, MemoryEditsAndWatchpointsReachTheMachine) {
    ASSERT_TRUE(start());
    frames(10);
    DebuggerWindow& window = open();
    ASSERT_TRUE(window.loadSymbols(KIVREL_Z80_DIR "/typewriter.lbl"));
    window.runOrPause(); // stop
    ASSERT_TRUE(window.debugger().paused());
    MemoryPane& memory = window.memory();

    auto* address = window.findChild<QLineEdit*>(QStringLiteral("memoryAddress"));
    address->setText(QStringLiteral("cursor_col"));
    Q_EMIT address->returnPressed();
    EXPECT_EQ(memory.cursor(), 0x8021);
    QTest::keyClicks(&memory, QStringLiteral("4F"));
    EXPECT_EQ(machine().debug().peekRam(0x8021), 0x4F);
    EXPECT_EQ(memory.cursor(), 0x8022);

    // Over the ROM: the processor's view keeps showing the ROM, the write
    // went to the RAM beneath, which the other view shows.
    ASSERT_TRUE(machine().debug().romMapped());
    const uint8_t rom = machine().debug().peek(0x0010);
    const auto ramByte = static_cast<uint8_t>(rom ^ 0xFF);
    memory.goTo(0x0010);
    QTest::keyClicks(&memory, QStringLiteral("%1").arg(ramByte, 2, 16, QLatin1Char('0')));
    EXPECT_EQ(memory.byteAt(0x0010), rom);
    EXPECT_EQ(machine().debug().peekRam(0x0010), ramByte);
    window.findChild<QComboBox*>(QStringLiteral("memorySource"))->setCurrentIndex(1);
    EXPECT_EQ(memory.byteAt(0x0010), ramByte);

    // Running, the bytes cannot be typed over.
    window.runOrPause();
    memory.goTo(0x8030);
    const uint8_t before = machine().debug().peekRam(0x8030);
    QTest::keyClicks(&memory, QStringLiteral("%1").arg(before ^ 0x11, 2, 16, QLatin1Char('0')));
    EXPECT_EQ(machine().debug().peekRam(0x8030), before);

    // A watchpoint over a range of symbols: the typed key's write of the
    // cursor stops the machine.
    auto* range = window.findChild<QLineEdit*>(QStringLiteral("watchRange"));
    range->setText(QStringLiteral("cursor_row-cursor_col"));
    Q_EMIT range->returnPressed();
    ASSERT_EQ(window.debugger().watchpoints().size(), 1u);
    EXPECT_EQ(window.debugger().watchpoints()[0].first, 0x8020);
    EXPECT_EQ(window.debugger().watchpoints()[0].last, 0x8021);
    tap(Qt::Key_A, kX11A);
    frames(10);
    ASSERT_TRUE(window.debugger().paused());
    EXPECT_EQ(window.debugger().lastStop().reason, debugger::StopReason::Watchpoint);
    EXPECT_EQ(window.debugger().lastStop().address, 0x8021);
}

TEST_F(DebuggerWindowTest, TheWindowsKeysStayOutOfTheMachineAndTheMachineRunsOn) {
    ASSERT_TRUE(start());
    frames(10);
    DebuggerWindow& window = open();
    ASSERT_TRUE(eventually([&] { return window.isActiveWindow(); }));
    // The activation moving to the debugger window holds nothing up.
    EXPECT_EQ(program->runState(), RunControl::kRunning);

    QTest::keyClick(&window.disassembly(), Qt::Key_F5);
    EXPECT_TRUE(window.debugger().paused());
    QTest::keyClick(&window.disassembly(), Qt::Key_F5);
    EXPECT_FALSE(window.debugger().paused());
    // A letter typed in the window is not the machine's.
    QTest::keyClick(&window.disassembly(), Qt::Key_A);
    frames(10);
    EXPECT_NE(typedAt(0), 'A');
    // The same key on the picture types.
    tap(Qt::Key_A, kX11A);
    frames(10);
    EXPECT_EQ(typedAt(0), 'A');
}

} // namespace
} // namespace kivrel::app
