// SPDX-License-Identifier: GPL-3.0-or-later
// The debugger window's two drawn panes, in a fixed-pitch font:
//
// DisassemblyPane: instructions from a first address on, a symbol's name on
// a line of its own before its address, the line at PC marked with an
// arrow, the selected line (the cursor) highlighted and a red dot in the
// margin for each breakpoint. A click in the margin sets or removes the
// line's breakpoint; a click on the text selects the line. The arrow and
// page keys and the wheel move through the code.
//
// MemoryPane: sixteen bytes a row with their characters (bytes A1-DF as
// half-width katakana), either memory as the processor reads it (the system
// ROM where it is mapped) or the RAM itself, also under the ROM. A click
// selects a byte; while editing is allowed two hexadecimal digits typed
// write it and select the next.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/debugger.h"

namespace kivrel::app {

class DisassemblyPane final : public QWidget {
    Q_OBJECT
  public:
    explicit DisassemblyPane(debugger::Debugger& debugger, QWidget* parent = nullptr);

    // The line at address selected, the view moved when it is not in sight.
    void showAddress(uint16_t address);
    void setProgramCounter(uint16_t pc);
    uint16_t programCounter() const { return pc_; }
    uint16_t cursor() const { return cursor_; }
    uint16_t top() const { return top_; }
    // The addresses of the instructions in sight, in order.
    std::vector<uint16_t> visibleAddresses() const;
    // The text of the line of the instruction at address (empty: not in sight).
    std::string lineText(uint16_t address) const;
    void toggleBreakpoint(uint16_t address);

    QSize sizeHint() const override;

  Q_SIGNALS:
    void breakpointsChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Line {
        uint16_t address;
        bool label;
        std::string text;
    };
    void rebuild();
    int visibleRows() const;
    void scrollLines(int count);
    int lineAt(int y) const;

    debugger::Debugger& debugger_;
    uint16_t top_ = 0;
    uint16_t cursor_ = 0;
    uint16_t pc_ = 0;
    std::vector<Line> lines_;
    int charWidth_ = 8;
    int lineHeight_ = 16;
};

class MemoryPane final : public QWidget {
    Q_OBJECT
  public:
    explicit MemoryPane(debugger::Debugger& debugger, QWidget* parent = nullptr);

    // The RAM under the ROM instead of memory as the processor reads it.
    void setShowRam(bool ram);
    bool showRam() const { return showRam_; }
    void setEditable(bool editable);
    // The byte at address selected and in sight.
    void goTo(uint16_t address);
    uint16_t cursor() const { return cursor_; }
    uint16_t top() const { return top_; }
    uint8_t byteAt(uint16_t address) const;
    void writeByte(uint16_t address, uint8_t value);
    // "8000  41 42 ...  AB..." as drawn.
    std::string rowText(uint16_t address) const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    int visibleRows() const;
    void scrollRows(int rows);
    void keepCursorInSight();

    debugger::Debugger& debugger_;
    bool showRam_ = false;
    bool editable_ = false;
    uint16_t top_ = 0;
    uint16_t cursor_ = 0;
    int pendingNibble_ = -1; // the first digit typed of a byte
    int charWidth_ = 8;
    int lineHeight_ = 16;
};

// A byte as the memory dump's character column shows it: printable ASCII,
// half-width katakana for A1-DF, "." for the rest.
QChar memoryCharacter(uint8_t byte);

} // namespace kivrel::app
