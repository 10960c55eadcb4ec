// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/debugger_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/debugger_panes.h"

namespace kivrel::app {

namespace {

using debugger::Debugger;
using debugger::WatchAccess;
using debugger::WatchSpace;

constexpr const char* kRegisterNames[14] = {"AF", "BC",  "DE",  "HL",  "IX",  "IY", "SP",
                                            "PC", "AF'", "BC'", "DE'", "HL'", "I",  "R"};

QString hex(unsigned value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

uint16_t* registerField(Registers& r, int index) {
    uint16_t* const fields[12] = {&r.af, &r.bc, &r.de,  &r.hl,  &r.ix,  &r.iy,
                                  &r.sp, &r.pc, &r.af2, &r.bc2, &r.de2, &r.hl2};
    return index < 12 ? fields[index] : nullptr;
}

QString flagText(uint8_t f) {
    static constexpr char kNames[] = "SZ5H3PNC";
    QString text;
    for (int bit = 7; bit >= 0; --bit)
        text += (f >> bit & 1) ? QLatin1Char(kNames[7 - bit]) : QLatin1Char('-');
    return text;
}

} // namespace

DebuggerWindow::DebuggerWindow(Session& session, ChooseFile chooseSymbolFile, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session),
      chooseSymbolFile_(std::move(chooseSymbolFile)),
      debugger_(std::make_unique<Debugger>(session.machine())) {
    setObjectName(QStringLiteral("debuggerWindow"));
    setWindowTitle(QStringLiteral("デバッガ"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    // ---- the buttons ----
    auto* buttons = new QHBoxLayout;
    runButton_ = new QPushButton(QStringLiteral("一時停止"));
    buttons->addWidget(runButton_);
    connect(runButton_, &QPushButton::clicked, this, [this] { runOrPause(); });
    struct Step {
        const char* text;
        void (DebuggerWindow::*command)();
    };
    const Step steps[5] = {{"ステップイン", &DebuggerWindow::stepInto},
                           {"ステップオーバー", &DebuggerWindow::stepOver},
                           {"ステップアウト", &DebuggerWindow::stepOut},
                           {"カーソルまで実行", &DebuggerWindow::runToCursor},
                           {"次のフレームまで", &DebuggerWindow::runToFrameEnd}};
    for (int i = 0; i < 5; ++i) {
        stepButtons_[i] = new QPushButton(QString::fromUtf8(steps[i].text));
        const auto command = steps[i].command;
        connect(stepButtons_[i], &QPushButton::clicked, this,
                [this, command] { (this->*command)(); });
        buttons->addWidget(stepButtons_[i]);
    }
    buttons->addStretch();
    auto* symbolsButton = new QPushButton(QStringLiteral("シンボル読込..."));
    connect(symbolsButton, &QPushButton::clicked, this, [this] {
        if (!chooseSymbolFile_) return;
        const std::string path = chooseSymbolFile_();
        if (!path.empty()) loadSymbols(path);
    });
    buttons->addWidget(symbolsButton);

    // ---- the disassembly ----
    disassembly_ = new DisassemblyPane(*debugger_);
    codeAddress_ = new QLineEdit;
    codeAddress_->setObjectName(QStringLiteral("codeAddress"));
    codeAddress_->setPlaceholderText(QStringLiteral("アドレス / シンボル"));
    connect(codeAddress_, &QLineEdit::returnPressed, this, [this] { goToCode(); });
    auto* codeHeader = new QHBoxLayout;
    codeHeader->addWidget(new QLabel(QStringLiteral("移動:")));
    codeHeader->addWidget(codeAddress_);
    auto* codeBox = new QGroupBox(QStringLiteral("逆アセンブル"));
    auto* codeLayout = new QVBoxLayout(codeBox);
    codeLayout->addLayout(codeHeader);
    codeLayout->addWidget(disassembly_, 1);

    // ---- the registers ----
    auto* registerBox = new QGroupBox(QStringLiteral("レジスタ"));
    auto* grid = new QGridLayout(registerBox);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < 14; ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(kRegisterNames[i]));
        edit->setFont(fixed);
        edit->setMaxLength(i < 12 ? 4 : 2);
        edit->setInputMask(i < 12 ? QStringLiteral(">HHHH") : QStringLiteral(">HH"));
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
        connect(edit, &QLineEdit::editingFinished, this, [this] { registerEdited(); });
        registers_[i] = edit;
        // AF..PC on the left, the alternates and I, R on the right.
        const int row = i < 8 ? i : i - 8;
        const int column = i < 8 ? 0 : 3;
        grid->addWidget(new QLabel(QString::fromLatin1(kRegisterNames[i])), row, column);
        grid->addWidget(edit, row, column + 1);
    }
    flags_ = new QLabel;
    flags_->setFont(fixed);
    grid->addWidget(new QLabel(QStringLiteral("F")), 6, 3);
    grid->addWidget(flags_, 6, 4);
    iff_ = new QCheckBox(QStringLiteral("IFF"));
    halted_ = new QCheckBox(QStringLiteral("HALT"));
    im_ = new QComboBox;
    im_->addItems({QStringLiteral("IM 0"), QStringLiteral("IM 1"), QStringLiteral("IM 2")});
    connect(iff_, &QCheckBox::clicked, this, [this] { registerEdited(); });
    connect(halted_, &QCheckBox::clicked, this, [this] { registerEdited(); });
    connect(im_, &QComboBox::activated, this, [this] { registerEdited(); });
    auto* modes = new QHBoxLayout;
    modes->addWidget(iff_);
    modes->addWidget(im_);
    modes->addWidget(halted_);
    modes->addStretch();
    grid->addLayout(modes, 8, 0, 1, 6);
    // Labels beside their boxes, a gap between the two columns; what is left
    // over goes to the right.
    grid->setColumnMinimumWidth(2, 24);
    grid->setColumnStretch(5, 1);

    // ---- the stack ----
    stack_ = new QListWidget;
    stack_->setFont(fixed);
    auto* stackBox = new QGroupBox(QStringLiteral("スタック"));
    auto* stackLayout = new QVBoxLayout(stackBox);
    stackLayout->addWidget(stack_);

    // ---- memory ----
    memory_ = new MemoryPane(*debugger_);
    auto* memoryAddress = new QLineEdit;
    memoryAddress->setObjectName(QStringLiteral("memoryAddress"));
    memoryAddress->setPlaceholderText(QStringLiteral("アドレス / シンボル"));
    connect(memoryAddress, &QLineEdit::returnPressed, this, [this, memoryAddress] {
        std::string error;
        const auto address = debugger::parseAddress(memoryAddress->text().toStdString(),
                                                    &debugger_->symbols(), error);
        if (!address) {
            status_->setText(QString::fromStdString(error));
            return;
        }
        memory_->goTo(*address);
        memory_->setFocus();
    });
    auto* memorySource = new QComboBox;
    memorySource->setObjectName(QStringLiteral("memorySource"));
    memorySource->addItems(
        {QStringLiteral("CPUから見たメモリ"), QStringLiteral("RAM (ROMの下も)")});
    connect(memorySource, &QComboBox::currentIndexChanged, this,
            [this](int index) { memory_->setShowRam(index == 1); });
    auto* memoryHeader = new QHBoxLayout;
    memoryHeader->addWidget(new QLabel(QStringLiteral("移動:")));
    memoryHeader->addWidget(memoryAddress);
    memoryHeader->addWidget(memorySource);
    auto* memoryBox = new QGroupBox(QStringLiteral("メモリ"));
    auto* memoryLayout = new QVBoxLayout(memoryBox);
    memoryLayout->addLayout(memoryHeader);
    memoryLayout->addWidget(memory_, 1);

    // ---- watchpoints ----
    watchpoints_ = new QTreeWidget;
    watchpoints_->setRootIsDecorated(false);
    watchpoints_->setHeaderLabels({QStringLiteral("対象"), QStringLiteral("範囲"),
                                   QStringLiteral("アクセス"), QStringLiteral("回数")});
    watchpoints_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    watchRange_ = new QLineEdit;
    watchRange_->setObjectName(QStringLiteral("watchRange"));
    watchRange_->setPlaceholderText(QStringLiteral("8000-80FF"));
    watchRange_->setMinimumWidth(
        watchRange_->fontMetrics().horizontalAdvance(QStringLiteral("cursor_row-cursor_col")));
    watchAccess_ = new QComboBox;
    watchAccess_->addItems(
        {QStringLiteral("書込"), QStringLiteral("読込"), QStringLiteral("読書")});
    watchSpace_ = new QComboBox;
    watchSpace_->addItems({QStringLiteral("メモリ"), QStringLiteral("ポート")});
    auto* addWatch = new QPushButton(QStringLiteral("追加"));
    auto* removeWatch = new QPushButton(QStringLiteral("削除"));
    connect(addWatch, &QPushButton::clicked, this, [this] { addWatchpoint(); });
    connect(watchRange_, &QLineEdit::returnPressed, this, [this] { addWatchpoint(); });
    connect(removeWatch, &QPushButton::clicked, this, [this] { removeWatchpoint(); });
    auto* watchForm = new QHBoxLayout;
    watchForm->addWidget(watchRange_, 1);
    watchForm->addWidget(watchSpace_);
    watchForm->addWidget(watchAccess_);
    watchForm->addWidget(addWatch);
    watchForm->addWidget(removeWatch);
    auto* watchBox = new QGroupBox(QStringLiteral("ウォッチポイント"));
    auto* watchLayout = new QVBoxLayout(watchBox);
    watchLayout->addWidget(watchpoints_);
    watchLayout->addLayout(watchForm);

    // ---- the whole window ----
    auto* right = new QVBoxLayout;
    right->addWidget(registerBox);
    right->addWidget(stackBox, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(codeBox, 3);
    top->addLayout(right, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(memoryBox, 3);
    bottom->addWidget(watchBox, 2);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("debuggerStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(top, 3);
    layout->addLayout(bottom, 2);
    layout->addWidget(status_);

    // ---- the keys, only while this window has the focus ----
    struct Key {
        QKeyCombination keys;
        void (DebuggerWindow::*command)();
    };
    const Key keys[] = {
        {QKeyCombination(Qt::Key_F5), &DebuggerWindow::runOrPause},
        {QKeyCombination(Qt::CTRL, Qt::Key_F11), &DebuggerWindow::stepInto},
        {QKeyCombination(Qt::CTRL, Qt::Key_F10), &DebuggerWindow::stepOver},
        {QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_F11), &DebuggerWindow::stepOut},
        {QKeyCombination(Qt::CTRL, Qt::Key_F8), &DebuggerWindow::runToCursor},
        {QKeyCombination(Qt::CTRL, Qt::Key_F6), &DebuggerWindow::runToFrameEnd},
        {QKeyCombination(Qt::CTRL, Qt::Key_F9), &DebuggerWindow::toggleBreakpointAtCursor},
    };
    for (const Key& key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key.keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        const auto command = key.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] { (this->*command)(); });
    }
    runButton_->setToolTip(QStringLiteral("F5"));
    const char* tips[5] = {"Ctrl+F11", "Ctrl+F10", "Ctrl+Shift+F11", "Ctrl+F8", "Ctrl+F6"};
    for (int i = 0; i < 5; ++i)
        stepButtons_[i]->setToolTip(QString::fromLatin1(tips[i]));
    disassembly_->setToolTip(
        QStringLiteral("左端のクリックまたは Ctrl+F9 でブレークポイントを設定/解除"));

    // The registers, stack and memory are shown again four times a second:
    // the machine runs, or a reset or a loaded state changed it while held.
    liveTimer_ = new QTimer(this);
    liveTimer_->setInterval(250);
    connect(liveTimer_, &QTimer::timeout, this, [this] {
        if (!isVisible()) return;
        showRegisters();
        showStack();
        memory_->update();
        showWatchpoints();
        const uint16_t pc = debugger_->registers().pc;
        if (debugger_->paused() && pc != disassembly_->programCounter()) {
            disassembly_->setProgramCounter(pc);
            updateControls();
        }
    });
    liveTimer_->start();

    session_.setFrameRunner(this);
    resize(1100, 760);
    // The machine runs on as it did; F5 stops it where it is.
    stopped();
}

DebuggerWindow::~DebuggerWindow() {
    session_.setFrameRunner(nullptr);
}

QLineEdit* DebuggerWindow::registerBox(const QString& name) const {
    for (int i = 0; i < 14; ++i)
        if (name == QLatin1String(kRegisterNames[i])) return registers_[i];
    return nullptr;
}

bool DebuggerWindow::runMachineFrame() {
    const Debugger::FrameRun run = debugger_->runFrame();
    if (run.stopped && !stopQueued_) {
        // The window is shown after the frame, out of the machine's run.
        stopQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            stopQueued_ = false;
            if (!debugger_->paused()) return;
            stopped();
            bringToFront();
        });
    }
    return run.picture;
}

void DebuggerWindow::bringToFront() {
    show();
    raise();
    activateWindow();
    disassembly_->setFocus();
}

void DebuggerWindow::refresh() {
    const uint16_t pc = debugger_->registers().pc;
    disassembly_->setProgramCounter(pc);
    showRegisters();
    showStack();
    showWatchpoints();
    memory_->update();
    updateControls();
}

void DebuggerWindow::stopped() {
    const uint16_t pc = debugger_->registers().pc;
    disassembly_->showAddress(pc);
    refresh();
}

void DebuggerWindow::startedRunning() {
    updateControls();
}

void DebuggerWindow::updateControls() {
    const bool paused = debugger_->paused();
    if (paused != held_) {
        held_ = paused;
        Q_EMIT holdChanged(paused);
    }
    runButton_->setText(paused ? QStringLiteral("続行") : QStringLiteral("一時停止"));
    for (QPushButton* b : stepButtons_)
        b->setEnabled(paused);
    for (QLineEdit* r : registers_)
        r->setReadOnly(!paused);
    iff_->setEnabled(paused);
    halted_->setEnabled(paused);
    im_->setEnabled(paused);
    memory_->setEditable(paused);
    status_->setText(paused ? QString::fromStdString(debugger_->describeStop())
                            : QStringLiteral("実行中"));
}

void DebuggerWindow::showRegisters() {
    const Registers r = debugger_->registers();
    Registers copy = r;
    for (int i = 0; i < 14; ++i) {
        if (registers_[i]->hasFocus() && debugger_->paused()) continue; // being edited
        const unsigned value = i < 12 ? *registerField(copy, i) : (i == 12 ? r.i : r.r);
        registers_[i]->setText(hex(value, i < 12 ? 4 : 2));
    }
    flags_->setText(flagText(static_cast<uint8_t>(r.af & 0xFF)));
    iff_->setChecked(r.iff);
    halted_->setChecked(r.halted);
    im_->setCurrentIndex(std::min<int>(r.im, 2));
}

void DebuggerWindow::registerEdited() {
    if (!debugger_->paused()) return;
    Registers r = debugger_->registers();
    for (int i = 0; i < 14; ++i) {
        bool ok = false;
        const unsigned value = registers_[i]->text().toUInt(&ok, 16);
        if (!ok) continue;
        if (i < 12)
            *registerField(r, i) = static_cast<uint16_t>(value);
        else if (i == 12)
            r.i = static_cast<uint8_t>(value);
        else
            r.r = static_cast<uint8_t>(value);
    }
    r.iff = iff_->isChecked();
    r.halted = halted_->isChecked();
    r.im = static_cast<uint8_t>(im_->currentIndex());
    const uint16_t pcBefore = debugger_->registers().pc;
    if (r == debugger_->registers()) return;
    debugger_->setRegisters(r);
    if (r.pc != pcBefore) disassembly_->showAddress(r.pc);
    refresh();
}

void DebuggerWindow::showStack() {
    const Registers r = debugger_->registers();
    stack_->clear();
    for (int i = 0; i < 16; ++i) {
        const auto at = static_cast<uint16_t>(r.sp + 2 * i);
        const unsigned word = debugger_->peek(at) | debugger_->peek(static_cast<uint16_t>(at + 1))
                                                        << 8;
        QString line = hex(at, 4) + QStringLiteral("  ") + hex(word, 4);
        const std::string name = debugger_->symbols().describe(static_cast<uint16_t>(word));
        if (!name.empty()) line += QStringLiteral("  ") + QString::fromStdString(name);
        stack_->addItem(line);
    }
}

void DebuggerWindow::showWatchpoints() {
    const auto& list = debugger_->watchpoints();
    const int selected = watchpoints_->currentIndex().row();
    watchpoints_->clear();
    for (const debugger::Watchpoint& w : list) {
        QString range = hex(w.first, w.space == WatchSpace::Port ? 2 : 4);
        if (w.last != w.first)
            range += QLatin1Char('-') + hex(w.last, w.space == WatchSpace::Port ? 2 : 4);
        const QString access = w.access == WatchAccess::Write  ? QStringLiteral("書込")
                               : w.access == WatchAccess::Read ? QStringLiteral("読込")
                                                               : QStringLiteral("読書");
        auto* item = new QTreeWidgetItem(
            {w.space == WatchSpace::Port ? QStringLiteral("ポート") : QStringLiteral("メモリ"),
             range, access, QString::number(w.hits)});
        item->setData(0, Qt::UserRole, w.id);
        watchpoints_->addTopLevelItem(item);
    }
    if (selected >= 0 && selected < watchpoints_->topLevelItemCount())
        watchpoints_->setCurrentItem(watchpoints_->topLevelItem(selected));
}

void DebuggerWindow::addWatchpoint() {
    const QString text = watchRange_->text().trimmed();
    const qsizetype dash = text.indexOf(QLatin1Char('-'), 1);
    const QString firstText = dash < 0 ? text : text.left(dash);
    const QString lastText = dash < 0 ? text : text.mid(dash + 1);
    std::string error;
    const auto first =
        debugger::parseAddress(firstText.trimmed().toStdString(), &debugger_->symbols(), error);
    const auto last = first ? debugger::parseAddress(lastText.trimmed().toStdString(),
                                                     &debugger_->symbols(), error)
                            : std::nullopt;
    if (!first || !last || *last < *first) {
        status_->setText(error.empty() ? QStringLiteral("範囲が正しくありません")
                                       : QString::fromStdString(error));
        return;
    }
    const WatchSpace space =
        watchSpace_->currentIndex() == 1 ? WatchSpace::Port : WatchSpace::Memory;
    const WatchAccess access = watchAccess_->currentIndex() == 0   ? WatchAccess::Write
                               : watchAccess_->currentIndex() == 1 ? WatchAccess::Read
                                                                   : WatchAccess::Any;
    debugger_->addWatchpoint(space, access, *first, *last);
    watchRange_->clear();
    showWatchpoints();
}

void DebuggerWindow::removeWatchpoint() {
    QTreeWidgetItem* item = watchpoints_->currentItem();
    if (!item) return;
    debugger_->remove(item->data(0, Qt::UserRole).toInt());
    showWatchpoints();
}

void DebuggerWindow::goToCode() {
    std::string error;
    const auto address =
        debugger::parseAddress(codeAddress_->text().toStdString(), &debugger_->symbols(), error);
    if (!address) {
        status_->setText(QString::fromStdString(error));
        return;
    }
    disassembly_->showAddress(*address);
    disassembly_->setFocus();
}

bool DebuggerWindow::loadSymbols(const std::string& path) {
    std::string error;
    const bool loaded = debugger_->symbols().loadFile(path, error);
    if (!loaded) QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
    disassembly_->showAddress(disassembly_->cursor());
    refresh();
    return loaded;
}

// ---------------------------------------------------------------- commands

void DebuggerWindow::runOrPause() {
    if (debugger_->paused()) {
        debugger_->resume();
        startedRunning();
    } else {
        debugger_->pause();
        stopped();
    }
}

void DebuggerWindow::stepInto() {
    if (!debugger_->paused()) return;
    debugger_->stepInto();
    startedRunning();
}

void DebuggerWindow::stepOver() {
    if (!debugger_->paused()) return;
    debugger_->stepOver();
    startedRunning();
}

void DebuggerWindow::stepOut() {
    if (!debugger_->paused()) return;
    debugger_->stepOut();
    startedRunning();
}

void DebuggerWindow::runToCursor() {
    if (!debugger_->paused()) return;
    debugger_->runTo(disassembly_->cursor());
    startedRunning();
}

void DebuggerWindow::runToFrameEnd() {
    if (!debugger_->paused()) return;
    debugger_->runToFrameEnd();
    startedRunning();
}

void DebuggerWindow::toggleBreakpointAtCursor() {
    disassembly_->toggleBreakpoint(disassembly_->cursor());
}

// ---------------------------------------------------------------- the window

void DebuggerWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) Q_EMIT activationChanged(isActiveWindow());
    QWidget::changeEvent(event);
}

void DebuggerWindow::closeEvent(QCloseEvent* event) {
    // A closed window holds nothing up: the machine runs on. Its breakpoints
    // stay, and a stop at one brings the window back.
    if (debugger_->paused()) {
        debugger_->resume();
        updateControls();
    }
    event->accept();
}

} // namespace kivrel::app
