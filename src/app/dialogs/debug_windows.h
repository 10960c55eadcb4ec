// SPDX-License-Identifier: GPL-3.0-or-later
// The debugging windows: "メモリダンプ" (256 bytes of main RAM, bytes
// changeable through "データ変更") and "アセンブラ表示" (sixteen instructions
// from the program counter on). Both are modal, drawn in a fixed-pitch font
// 16 pixels high in character cells, with a scroll bar over the whole 64 KB
// (one position per 16 bytes), a close button "閉じる" and a right-click
// menu with "アドレス入力". The arrow, page, Home and End keys and the mouse
// wheel scroll as the scroll bar does.
//
// What they show is frontend/memory_view.h's; where they stand and their
// histories are kept in the session's debug views between openings.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>

#include "frontend/memory_view.h"

class QScrollBar;

namespace kivrel::app {

class CharacterPage;

// The shape both windows share: the character page, the scroll bar and the
// close button, sized in cells of the window font.
class DebugWindow : public QDialog {
  public:
    int charWidth() const { return charWidth_; }
    int lineHeight() const { return lineHeight_; }
    QScrollBar* scrollBar() const { return scrollBar_; }

  protected:
    // The text area is textColumns x textRows cells; the page's rows are
    // drawn from cell (firstColumn, firstRow) on.
    DebugWindow(QWidget* parent, const QString& title, int textColumns, double textRows,
                int firstColumn, int firstRow, int pageColumns);

    void wheelEvent(QWheelEvent* event) override;

    // A scroll request; returns whether the start changed.
    virtual bool scrollView(ScrollCode code, int thumbPosition) = 0;
    virtual int scrollPosition() const = 0;
    // The page to draw, a string the view keeps and rebuilds in place.
    void setPage(const std::string& text, std::string_view header = {});
    // After the start changed: scroll bar and page follow.
    void viewChanged();

  private:
    void scrollBarAction(int action);

    int charWidth_ = 8;
    int lineHeight_ = 16;
    CharacterPage* page_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    bool movingBar_ = false; // the window itself is moving the bar
};

class MemoryDumpWindow : public DebugWindow {
  public:
    MemoryDumpWindow(MachineDebug& machine, DebugViewState& state, QWidget* parent);
    ~MemoryDumpWindow() override;

    MemoryDumpView& view() { return view_; }
    // The pop-up menu's commands.
    void enterAddress();
    void changeData();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool scrollView(ScrollCode code, int thumbPosition) override;
    int scrollPosition() const override { return view_.scrollPosition(); }

  private:
    MemoryDumpView view_;
};

class DisassemblyWindow : public DebugWindow {
  public:
    DisassemblyWindow(const MachineDebug& machine, DebugViewState& state, uint16_t programCounter,
                      QWidget* parent);
    ~DisassemblyWindow() override;

    DisassemblyView& view() { return view_; }
    void enterAddress();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool scrollView(ScrollCode code, int thumbPosition) override;
    int scrollPosition() const override { return view_.scrollPosition(); }

  private:
    DisassemblyView view_;
};

} // namespace kivrel::app
