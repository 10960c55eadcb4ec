// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/debugger_panes.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace kivrel::app {

namespace {

constexpr int kMarginColumns = 3; // the breakpoint dot and the PC arrow

// What both panes are: text in the fixed font on the base colour, taking
// the keyboard focus; gives the character cell's width and height.
QSize setUpTextPane(QWidget* pane) {
    // The system's fixed-width font, raised to at least 10 points. The width of '0' serves as
    // every cell's width, since all glyphs of a fixed font advance alike.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(std::max(font.pointSize(), 10));
    pane->setFont(font);
    pane->setFocusPolicy(Qt::StrongFocus);
    pane->setAutoFillBackground(true);
    pane->setBackgroundRole(QPalette::Base);
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(QLatin1Char('0')), metrics.height()};
}

// Upper-case hex padded with zeros to the given digits: hex(0x3A, 4) gives "003A". A value with
// more digits than asked is not cut.
QString hex(unsigned value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Printable ASCII stands for itself. Bytes 0xA1-0xDF map in order onto the half-width katakana
// block starting at U+FF61, so 0xB1 gives U+FF71. Every other byte shows as '.'.
QChar memoryCharacter(uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return QLatin1Char(static_cast<char>(byte));
    if (byte >= 0xA1 && byte <= 0xDF) return QChar(static_cast<char16_t>(0xFF61 + byte - 0xA1));
    return QLatin1Char('.');
}

// ---------------------------------------------------------------- disassembly

DisassemblyPane::DisassemblyPane(debugger::Debugger& debugger, QWidget* parent)
    : QWidget(parent), debugger_(debugger) {
    const QSize cell = setUpTextPane(this);
    charWidth_ = cell.width();
    lineHeight_ = cell.height();
}

QSize DisassemblyPane::sizeHint() const {
    // Room for the three margin columns plus 44 text columns, and 22 lines.
    return {charWidth_ * (kMarginColumns + 44), lineHeight_ * 22};
}

int DisassemblyPane::visibleRows() const {
    // Never below one row, so the rebuild and paging arithmetic still work while the pane is
    // shorter than a line.
    return std::max(1, height() / lineHeight_);
}

// Disassembles forward from top_ until the rows are full. A symbol at an address adds a "name:"
// label line before its instruction. One step can add two lines, so the list may overshoot by one,
// and resize drops the extra. The address wraps at 0xFFFF because it is 16-bit.
void DisassemblyPane::rebuild() {
    lines_.clear();
    uint16_t address = top_;
    const int rows = visibleRows();
    while (static_cast<int>(lines_.size()) < rows) {
        const std::string name = debugger_.symbols().nameAt(address);
        if (!name.empty()) lines_.push_back({address, true, name + ":"});
        uint16_t next = address;
        std::string text = debugger_.disassemble(address, &next);
        lines_.push_back({address, false, std::move(text)});
        address = next;
    }
    lines_.resize(static_cast<size_t>(rows));
    update();
}

std::vector<uint16_t> DisassemblyPane::visibleAddresses() const {
    // Only instruction lines count; labels are skipped, so cursor movement steps over them.
    std::vector<uint16_t> out;
    for (const Line& line : lines_)
        if (!line.label) out.push_back(line.address);
    return out;
}

std::string DisassemblyPane::lineText(uint16_t address) const {
    // Empty when the address is not shown as an instruction line.
    for (const Line& line : lines_)
        if (!line.label && line.address == address) return line.text;
    return {};
}

void DisassemblyPane::showAddress(uint16_t address) {
    cursor_ = address;
    const std::vector<uint16_t> shown = visibleAddresses();
    // In sight and not on the last lines: the view stays.
    const auto at = std::find(shown.begin(), shown.end(), address);
    // shown.end() - at is 1 for the last instruction and 2 for the one before it. A target there,
    // or one out of sight, moves top_ to instructionBefore(address, 3), so earlier instructions
    // are seen above it.
    if (at == shown.end() || shown.end() - at < 3) top_ = debugger_.instructionBefore(address, 3);
    rebuild();
}

void DisassemblyPane::setProgramCounter(uint16_t pc) {
    pc_ = pc;
    // Rebuilds rather than just repainting, so the lines are disassembled from memory as it is
    // now.
    rebuild();
}

void DisassemblyPane::toggleBreakpoint(uint16_t address) {
    // The lines themselves do not change, so a repaint is enough; the signal tells other views
    // that the breakpoints changed.
    debugger_.toggleBreakpoint(address);
    update();
    Q_EMIT breakpointsChanged();
}

void DisassemblyPane::scrollLines(int count) {
    if (count < 0) {
        // Backward steps rely on instructionBefore. Forward steps walk one instruction at a time,
        // using the length that disassemble reports through next.
        top_ = debugger_.instructionBefore(top_, -count);
    } else {
        for (int i = 0; i < count; ++i) {
            uint16_t next = top_;
            debugger_.disassemble(top_, &next);
            top_ = next;
        }
    }
    rebuild();
}

int DisassemblyPane::lineAt(int y) const {
    const int row = y / lineHeight_;
    // -1 for a point above the first line or below the last built line.
    return row >= 0 && row < static_cast<int>(lines_.size()) ? row : -1;
}

void DisassemblyPane::resizeEvent(QResizeEvent*) {
    // The number of rows depends on the height, so a resize rebuilds the lines.
    rebuild();
}

void DisassemblyPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QFontMetrics metrics(font());
    // The margin takes the window colour, stopping 2 pixels short of the text area.
    painter.fillRect(0, 0, charWidth_ * kMarginColumns - 2, height(),
                     colours.color(QPalette::Window));
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        const int y = static_cast<int>(i) * lineHeight_;
        const QRect row(charWidth_ * kMarginColumns, y, width(), lineHeight_);
        QColor textColour = colours.color(QPalette::Text);
        if (!line.label) {
            // The cursor line is fully highlighted while the pane has focus, and only lightly
            // shaded otherwise.
            if (line.address == cursor_ && hasFocus()) {
                painter.fillRect(row, colours.color(QPalette::Highlight));
                textColour = colours.color(QPalette::HighlightedText);
            } else if (line.address == cursor_) {
                painter.fillRect(row, colours.color(QPalette::AlternateBase).darker(110));
            }
            if (line.address == pc_) {
                // The current line: a yellow band and an arrow in the margin.
                if (line.address != cursor_) painter.fillRect(row, QColor(255, 244, 170));
                // A right-pointing triangle centred in the third margin column, reaching a third
                // of the line height above and below the middle.
                const int cx = charWidth_ * 2;
                const int cy = y + lineHeight_ / 2;
                const int h = lineHeight_ / 3;
                const QPoint arrow[3] = {{cx - charWidth_ / 2, cy - h},
                                         {cx + charWidth_ / 2 + 1, cy},
                                         {cx - charWidth_ / 2, cy + h}};
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(230, 160, 0));
                painter.drawPolygon(arrow, 3);
            }
            if (debugger_.hasBreakpoint(line.address)) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(210, 30, 30));
                const int d = std::min(lineHeight_ - 4, charWidth_ + 2);
                painter.drawEllipse(2, y + (lineHeight_ - d) / 2, d, d);
            }
        }
        painter.setPen(line.label ? QColor(0, 110, 40) : textColour);
        // Labels start at the first text column; instructions are indented one column further.
        const int x = charWidth_ * (kMarginColumns + (line.label ? 0 : 1));
        painter.drawText(x, y + metrics.ascent(), QString::fromStdString(line.text));
    }
}

void DisassemblyPane::mousePressEvent(QMouseEvent* event) {
    const int row = lineAt(static_cast<int>(event->position().y()));
    // Clicks on labels or below the last line do nothing.
    if (row < 0 || lines_[static_cast<size_t>(row)].label) return;
    const uint16_t address = lines_[static_cast<size_t>(row)].address;
    // A click in the margin toggles a breakpoint without moving the cursor.
    if (event->position().x() < charWidth_ * kMarginColumns) {
        toggleBreakpoint(address);
        return;
    }
    cursor_ = address;
    update();
}

void DisassemblyPane::keyPressEvent(QKeyEvent* event) {
    const std::vector<uint16_t> shown = visibleAddresses();
    const auto at = std::find(shown.begin(), shown.end(), cursor_);
    switch (event->key()) {
    case Qt::Key_Up:
        // With the cursor on the first line or out of sight, the view scrolls up one instruction
        // and the cursor goes to the new top.
        if (at == shown.end() || at == shown.begin()) {
            scrollLines(-1);
            cursor_ = top_;
        } else {
            cursor_ = *(at - 1);
        }
        break;
    case Qt::Key_Down:
        // at + 1 >= end - 1 holds for the last two instruction lines. The view then scrolls one
        // instruction and the cursor steps to the next instruction, found by disassembling rather
        // than from the shown list.
        if (at == shown.end() || at + 1 >= shown.end() - 1) {
            scrollLines(1);
            if (at == shown.end())
                cursor_ = top_;
            else {
                uint16_t next = cursor_;
                debugger_.disassemble(cursor_, &next);
                cursor_ = next;
            }
        } else {
            cursor_ = *(at + 1);
        }
        break;
    case Qt::Key_PageUp:
        // Pages move by visibleRows() - 2 instructions. Label lines are not counted, so the
        // distance in lines can differ.
        scrollLines(-(visibleRows() - 2));
        cursor_ = top_;
        break;
    case Qt::Key_PageDown:
        scrollLines(visibleRows() - 2);
        cursor_ = top_;
        break;
    // Other keys go to QWidget, so they can reach the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    update();
}

void DisassemblyPane::wheelEvent(QWheelEvent* event) {
    // Every 40 units of wheel angle scroll one instruction, so a usual 120-unit notch scrolls
    // three. Turning the wheel away scrolls up. Deltas under 40 are dropped.
    const int steps = event->angleDelta().y() / 40;
    if (steps != 0) scrollLines(-steps);
    event->accept();
}

// ---------------------------------------------------------------- memory

MemoryPane::MemoryPane(debugger::Debugger& debugger, QWidget* parent)
    : QWidget(parent), debugger_(debugger) {
    const QSize cell = setUpTextPane(this);
    charWidth_ = cell.width();
    lineHeight_ = cell.height();
    // The address, the bytes and all sixteen characters in sight.
    setMinimumWidth(charWidth_ * 74);
}

QSize MemoryPane::sizeHint() const {
    // 72 text columns (address, sixteen bytes, their characters) plus two spare, and ten rows.
    return {charWidth_ * 74, lineHeight_ * 10};
}

int MemoryPane::visibleRows() const {
    return std::max(1, height() / lineHeight_);
}

void MemoryPane::setShowRam(bool ram) {
    // RAM is read through the machine's debug interface instead of the debugger's peek and poke.
    showRam_ = ram;
    update();
}

void MemoryPane::setEditable(bool editable) {
    editable_ = editable;
    // Changing the mode drops a half-typed byte.
    pendingNibble_ = -1;
    update();
}

uint8_t MemoryPane::byteAt(uint16_t address) const {
    return showRam_ ? debugger_.machine().debug().peekRam(address) : debugger_.peek(address);
}

void MemoryPane::writeByte(uint16_t address, uint8_t value) {
    if (showRam_)
        debugger_.machine().debug().pokeRam(address, value);
    else
        debugger_.poke(address, value);
    update();
}

void MemoryPane::goTo(uint16_t address) {
    cursor_ = address;
    pendingNibble_ = -1;
    // The view starts at the cursor's 16-byte row: goTo(0x1234) puts 0x1230 at the top.
    top_ = static_cast<uint16_t>(address & 0xFFF0);
    update();
}

void MemoryPane::keepCursorInSight() {
    const int rows = visibleRows();
    // The row distance is taken in 16-bit wrap-around arithmetic. With top 0x1000, 10 rows and
    // cursor 0x10A5, the offset is 10, so top becomes 0x10A0 - 9*16 = 0x1010, and the cursor ends
    // on the last row. A cursor above the top wraps to a large offset too: top 0x1000 and cursor
    // 0x0FF0 give top 0x0F60.
    const int offset = static_cast<uint16_t>(cursor_ - top_) >> 4;
    if (offset >= rows) top_ = static_cast<uint16_t>((cursor_ & 0xFFF0) - (rows - 1) * 16);
    if (static_cast<uint16_t>(cursor_ - top_) >= 0x8000)
        top_ = static_cast<uint16_t>(cursor_ & 0xFFF0);
}

void MemoryPane::scrollRows(int rows) {
    // Wraps around the 64K address space.
    top_ = static_cast<uint16_t>(top_ + rows * 16);
    update();
}

std::string MemoryPane::rowText(uint16_t address) const {
    // Laid out as painted: the address, two spaces before the first byte, an extra space after the
    // eighth byte, then two spaces and the sixteen characters.
    QString text = hex(address, 4) + QStringLiteral(" ");
    QString characters;
    for (int i = 0; i < 16; ++i) {
        const uint8_t byte = byteAt(static_cast<uint16_t>(address + i));
        text += QLatin1Char(' ') + hex(byte, 2);
        if (i == 7) text += QLatin1Char(' ');
        characters += memoryCharacter(byte);
    }
    return (text + QStringLiteral("  ") + characters).toStdString();
}

void MemoryPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QFontMetrics metrics(font());
    const int rows = visibleRows();
    // Column 56: 4 address columns, 1 space, 16 three-column byte cells, 1 middle gap and 2
    // spaces.
    const int textColumn = 4 + 1 + 16 * 3 + 1 + 2;
    for (int r = 0; r < rows; ++r) {
        const auto address = static_cast<uint16_t>(top_ + r * 16);
        const int y = r * lineHeight_;
        const int baseline = y + metrics.ascent();
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(0, baseline, hex(address, 4));
        for (int i = 0; i < 16; ++i) {
            const auto at = static_cast<uint16_t>(address + i);
            const uint8_t byte = byteAt(at);
            // Byte i's digits start at column 6 + 3i, one column later from the ninth byte on, so
            // byte 8 starts at column 31.
            const int column = 4 + 1 + i * 3 + 1 + (i >= 8 ? 1 : 0);
            QColor colour = colours.color(QPalette::Text);
            // The cursor byte is marked both in the hex columns and in the character columns.
            if (at == cursor_) {
                const QColor back = hasFocus() ? colours.color(QPalette::Highlight)
                                               : colours.color(QPalette::AlternateBase).darker(115);
                painter.fillRect(column * charWidth_ - 1, y, charWidth_ * 2 + 2, lineHeight_, back);
                painter.fillRect((textColumn + i) * charWidth_, y, charWidth_, lineHeight_, back);
                if (hasFocus()) colour = colours.color(QPalette::HighlightedText);
            }
            painter.setPen(colour);
            QString digits = hex(byte, 2);
            // A half-typed byte shows its first digit and an underscore, e.g. "A_".
            if (at == cursor_ && pendingNibble_ >= 0)
                digits = hex(static_cast<unsigned>(pendingNibble_), 1) + QLatin1Char('_');
            painter.drawText(column * charWidth_, baseline, digits);
            painter.drawText((textColumn + i) * charWidth_, baseline,
                             QString(memoryCharacter(byte)));
        }
    }
}

void MemoryPane::mousePressEvent(QMouseEvent* event) {
    // Focus comes first, so the pane takes focus even when the click lands between cells.
    setFocus();
    const int row = static_cast<int>(event->position().y()) / lineHeight_;
    const int column = static_cast<int>(event->position().x()) / charWidth_;
    const int textColumn = 4 + 1 + 16 * 3 + 1 + 2;
    int index = -1;
    if (column >= textColumn && column < textColumn + 16) {
        index = column - textColumn;
    } else if (column >= 6 && column < textColumn - 2) {
        const int c = column - 6;
        index = c < 24 ? c / 3 : (c - 1) / 3;
    }
    if (index < 0 || index > 15) return;
    cursor_ = static_cast<uint16_t>(top_ + row * 16 + index);
    pendingNibble_ = -1;
    update();
}

void MemoryPane::keyPressEvent(QKeyEvent* event) {
    int move = 0;
    switch (event->key()) {
    case Qt::Key_Left: move = -1; break;
    case Qt::Key_Right: move = 1; break;
    case Qt::Key_Up: move = -16; break;
    case Qt::Key_Down: move = 16; break;
    // Pages move by one row fewer than are visible.
    case Qt::Key_PageUp: move = -16 * (visibleRows() - 1); break;
    case Qt::Key_PageDown: move = 16 * (visibleRows() - 1); break;
    default: break;
    }
    if (move != 0) {
        cursor_ = static_cast<uint16_t>(cursor_ + move);
        pendingNibble_ = -1;
        // Only page moves shift the view along with the cursor; the others leave scrolling to
        // keepCursorInSight.
        if (std::abs(move) > 16) top_ = static_cast<uint16_t>(top_ + move);
        keepCursorInSight();
        update();
        return;
    }
    const QString text = event->text();
    bool digit = false;
    // Only a single character that parses as a hex digit (either case) counts.
    const int value = text.size() == 1 ? text.toInt(&digit, 16) : 0;
    // Non-digits, a read-only pane, and Ctrl or Alt combinations go to QWidget, so shortcuts still
    // work.
    if (!digit || !editable_ || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The first digit is held as the high nibble. The second writes the byte and moves on, so
    // typing "4" then "1" stores 0x41 and the cursor advances one byte.
    if (pendingNibble_ < 0) {
        pendingNibble_ = value;
        update();
        return;
    }
    writeByte(cursor_, static_cast<uint8_t>(pendingNibble_ << 4 | value));
    pendingNibble_ = -1;
    cursor_ = static_cast<uint16_t>(cursor_ + 1);
    keepCursorInSight();
    update();
}

void MemoryPane::wheelEvent(QWheelEvent* event) {
    // The same 40-unit steps as the disassembly, here one 16-byte row each.
    const int steps = event->angleDelta().y() / 40;
    if (steps != 0) scrollRows(-steps);
    event->accept();
}

} // namespace kivrel::app
