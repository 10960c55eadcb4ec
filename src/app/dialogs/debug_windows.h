// The debugging windows: "メモリダンプ" (256 bytes of main RAM, bytes
// changeable through "データ変更") and "アセンブラ表示" (sixteen instructions
// from the program counter on). Both are modal, drawn in a fixed-pitch font
// 16 pixels high in character cells, with a scroll bar over the whole 64 KB,
// a close button "閉じる" and a right-click menu with "アドレス入力".
//
// What they show is debug/memory_view.h's; where they stand and their
// histories are kept in machine.debugViews between openings.
#pragma once

#include <QDialog>
#include <memory>

namespace kivrel {
class Machine;
class MemoryDumpView;
class DisassemblyView;
} // namespace kivrel

namespace kivrel::app {

class CharacterPage;

// The shape both windows share: the character page, the scroll bar and the
// close button, laid out in cells of the window font.
class DebugWindow : public QDialog {
public:
    ~DebugWindow() override;

    int charWidth() const { return charWidth_; }
    int lineHeight() const { return lineHeight_; }
    CharacterPage* page() const { return page_; }
    class QScrollBar* scrollBar() const { return scrollBar_; }

protected:
    // textColumns x textRows: the text area in cells (55 x 18.5 for the
    // dump, 37 x 17.5 for the disassembly).
    DebugWindow(QWidget* parent, const QString& title, int textColumns, double textRows);

    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // A scroll bar request; returns whether the start changed.
    virtual bool scrollView(int code, int thumbPosition) = 0;
    virtual int scrollPosition() const = 0;
    void viewChanged();
    // The rows of the page, where they are drawn.
    virtual void drawPage() = 0;

    CharacterPage* page_ = nullptr;

private:
    void scrollBy(int code);

    int charWidth_ = 8;
    int lineHeight_ = 16;
    class QScrollBar* scrollBar_ = nullptr;
    bool updatingScrollBar_ = false;
};

class MemoryDumpWindow : public DebugWindow {
public:
    MemoryDumpWindow(Machine& machine, QWidget* parent);
    ~MemoryDumpWindow() override;

    MemoryDumpView& view() { return *view_; }
    // The pop-up menu's commands (also for tests).
    void enterAddress();
    void changeData();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool scrollView(int code, int thumbPosition) override;
    int scrollPosition() const override;
    void drawPage() override;

private:
    std::unique_ptr<MemoryDumpView> view_;
};

class DisassemblyWindow : public DebugWindow {
public:
    DisassemblyWindow(Machine& machine, QWidget* parent);
    ~DisassemblyWindow() override;

    DisassemblyView& view() { return *view_; }
    void enterAddress();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool scrollView(int code, int thumbPosition) override;
    int scrollPosition() const override;
    void drawPage() override;

private:
    std::unique_ptr<DisassemblyView> view_;
};

} // namespace kivrel::app
