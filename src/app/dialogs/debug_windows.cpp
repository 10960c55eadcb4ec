// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/debug_windows.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <optional>

namespace kivrel::app {

namespace {

QFont windowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(16);
    font.setFixedPitch(true);
    return font;
}

QString hexAddress(uint16_t address) {
    return QString::fromStdString(hexAddressText(address));
}

// Lists the history, oldest first so the most recent entry is nearest the
// text, and shows text.
void fillHistory(QComboBox* box, const ValueHistory& history, bool bytes, const QString& text) {
    box->clear();
    for (int i = history.size() - 1; i >= 0; --i)
        box->addItem(bytes ? QString::fromStdString(hexDataText(static_cast<uint8_t>(history[i])))
                           : hexAddress(history[i]));
    box->setEditText(text);
    box->lineEdit()->selectAll();
}

QComboBox* historyBox(QWidget* parent, int id, const ValueHistory& history, bool bytes,
                      const QString& text) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("control%1").arg(id));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setFont(windowFont());
    box->setMinimumContentsLength(6);
    fillHistory(box, history, bytes, text);
    return box;
}

QHBoxLayout* okCancelRow(QDialog* dialog) {
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// "アドレス入力": the address typed or picked from the history, read as
// hexadecimal, or nothing on Cancel.
std::optional<uint16_t> askAddress(QWidget* owner, const ValueHistory& history, uint16_t current) {
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("アドレス入力"));
    QComboBox* address = historyBox(&dialog, 1060, history, false, hexAddress(current));
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("16進アドレス"), &dialog));
    row->addWidget(address, 1);
    layout->addLayout(row);
    layout->addLayout(okCancelRow(&dialog));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    address->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return parseHexAddress(address->currentText().toStdString());
}

// "データ変更": "書き込み" writes one byte and leaves the dialog open for
// the next; OK and Cancel close it without writing.
class DataChangeDialog : public QDialog {
  public:
    DataChangeDialog(MemoryDumpView& view, QWidget* owner) : QDialog(owner), view_(view) {
        setWindowTitle(QStringLiteral("データ変更"));
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(QStringLiteral("16進アドレス"), this), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("データ"), this), 1, 0);
        auto* write = new QPushButton(QStringLiteral("書き込み"), this);
        write->setObjectName(QStringLiteral("control1062"));
        write->setAutoDefault(false);
        grid->addWidget(write, 1, 2);
        const DebugViewState& state = view.state();
        address_ =
            historyBox(this, 1060, state.dumpAddressHistory, false, hexAddress(view.selected()));
        data_ = historyBox(this, 1061, state.dumpDataHistory, true,
                           QString::fromStdString(hexDataText(view.byteAt(view.selected()))));
        grid->addWidget(address_, 0, 1);
        grid->addWidget(data_, 1, 1);
        connect(write, &QPushButton::clicked, this, [this] {
            const QString address = address_->currentText();
            const QString data = data_->currentText();
            if (!view_.writeData(address.toStdString(), data.toStdString())) return;
            // The histories grew.
            fillHistory(address_, view_.state().dumpAddressHistory, false, address);
            fillHistory(data_, view_.state().dumpDataHistory, true, data);
        });
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addLayout(okCancelRow(this));
        layout->setSizeConstraint(QLayout::SetFixedSize);
        data_->setFocus();
    }

  private:
    MemoryDumpView& view_;
    QComboBox* address_ = nullptr;
    QComboBox* data_ = nullptr;
};

} // namespace

// The text area: the view's page drawn cell by cell, so every character
// stands in its own column whatever the font's spacing.
class CharacterPage : public QWidget {
  public:
    CharacterPage(QWidget* parent, const QFont& font, int charWidth, int lineHeight,
                  int firstColumn, int firstRow, int columns)
        : QWidget(parent), font_(font), charWidth_(charWidth), lineHeight_(lineHeight),
          firstColumn_(firstColumn), firstRow_(firstRow), columns_(columns) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setText(const std::string* text, std::string_view header) {
        text_ = text;
        header_ = QString::fromLatin1(header.data(), static_cast<qsizetype>(header.size()));
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setFont(font_);
        painter.setPen(Qt::black);
        const int ascent = QFontMetrics(font_).ascent();
        // The dump's column header stands half a line from the top.
        for (int i = 0; i < header_.size(); ++i)
            painter.drawText(QPoint((1 + i) * charWidth_, lineHeight_ / 2 + ascent), header_.at(i));
        if (text_ == nullptr) return;
        const int rows = static_cast<int>(text_->size()) / columns_;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns_; ++column) {
                const char c = (*text_)[static_cast<size_t>(row * columns_ + column)];
                if (c == ' ') continue;
                painter.drawText(QPoint((firstColumn_ + column) * charWidth_,
                                        (firstRow_ + row) * lineHeight_ + ascent),
                                 QString(QLatin1Char(c)));
            }
    }

  private:
    QFont font_;
    int charWidth_, lineHeight_, firstColumn_, firstRow_, columns_;
    const std::string* text_ = nullptr;
    QString header_;
};

// ---------------------------------------------------------------- shape

DebugWindow::DebugWindow(QWidget* parent, const QString& title, int textColumns, double textRows,
                         int firstColumn, int firstRow, int pageColumns)
    : QDialog(parent) {
    setWindowTitle(title);
    const QFont font = windowFont();
    const QFontMetrics metrics(font);
    charWidth_ = std::max(metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('0')));
    lineHeight_ = metrics.lineSpacing(); // height plus external leading

    const int textWidth = textColumns * charWidth_;
    const int textHeight = static_cast<int>(textRows * lineHeight_);
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    const QSize button = close->sizeHint().expandedTo(QSize(80, 0));
    const int width = textWidth + barWidth;
    const int height = textHeight + button.height() + 6;
    setFixedSize(width, height);

    page_ =
        new CharacterPage(this, font, charWidth_, lineHeight_, firstColumn, firstRow, pageColumns);
    page_->setGeometry(0, 0, textWidth, textHeight);
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setGeometry(textWidth, 0, barWidth, textHeight);
    scrollBar_->setRange(0, kScrollPositions - 1);
    scrollBar_->setPageStep(kScrollPage);
    scrollBar_->setSingleStep(1);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    connect(scrollBar_, &QScrollBar::actionTriggered, this, &DebugWindow::scrollBarAction);
    // Anything that moves the bar without an action (the wheel over it)
    // counts as dragging the thumb there.
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int position) {
        if (position != scrollPosition() && scrollView(ScrollCode::ThumbTrack, position))
            viewChanged();
        else if (position != scrollPosition())
            scrollBar_->setValue(scrollPosition());
    });
    close->setGeometry((width - button.width()) / 2, height - 3 - button.height(), button.width(),
                       button.height());

    const struct {
        QKeySequence keys;
        ScrollCode code;
    } keys[] = {{Qt::Key_Up, ScrollCode::LineUp},
                {Qt::Key_Down, ScrollCode::LineDown},
                {Qt::Key_PageUp, ScrollCode::PageUp},
                {Qt::Key_PageDown, ScrollCode::PageDown},
                {Qt::Key_Home, ScrollCode::Top},
                {Qt::Key_End, ScrollCode::Bottom},
                {Qt::CTRL | Qt::Key_Home, ScrollCode::Top},
                {Qt::CTRL | Qt::Key_End, ScrollCode::Bottom}};
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(k.keys, this);
        const ScrollCode code = k.code;
        connect(shortcut, &QShortcut::activated, this, [this, code] {
            if (scrollView(code, 0)) viewChanged();
        });
    }
}

void DebugWindow::setPage(const std::string& text, std::string_view header) {
    page_->setText(&text, header);
}

void DebugWindow::viewChanged() {
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setValue(scrollPosition());
    page_->update();
}

void DebugWindow::scrollBarAction(int action) {
    if (movingBar_) return;
    ScrollCode code = ScrollCode::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageDown; break;
    case QAbstractSlider::SliderToMinimum: code = ScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: code = ScrollCode::Bottom; break;
    case QAbstractSlider::SliderMove: code = ScrollCode::ThumbTrack; break;
    default: break;
    }
    // The bar's own step is replaced by the view's rule: the position is
    // always the start address / 16.
    scrollView(code, scrollBar_->sliderPosition());
    movingBar_ = true;
    scrollBar_->setSliderPosition(scrollPosition());
    movingBar_ = false;
    page_->update();
}

void DebugWindow::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    bool moved = false;
    for (int i = 0; i < 3 * std::abs(notches); ++i)
        moved |= scrollView(notches > 0 ? ScrollCode::LineUp : ScrollCode::LineDown, 0);
    if (moved) viewChanged();
    event->accept();
}

// ---------------------------------------------------------------- memory dump

MemoryDumpWindow::MemoryDumpWindow(MachineDebug& machine, DebugViewState& state, QWidget* parent)
    : DebugWindow(parent, QStringLiteral("メモリダンプ"), 55, 18.5, 1, 2, MemoryDumpView::kColumns),
      view_(state, machine) {
    setPage(view_.page(), MemoryDumpView::kHeader);
    viewChanged();
}

MemoryDumpWindow::~MemoryDumpWindow() = default;

bool MemoryDumpWindow::scrollView(ScrollCode code, int thumbPosition) {
    return view_.scroll(code, thumbPosition);
}

void MemoryDumpWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse)
        view_.selectAt(event->pos().x(), event->pos().y(), charWidth(), lineHeight());
    else
        view_.selectAt(-1, -1, charWidth(), lineHeight());
    QMenu menu(this);
    menu.addAction(QStringLiteral("アドレス:%1").arg(hexAddress(view_.selected())))
        ->setEnabled(false);
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("データ変更(&D)...")), &QAction::triggered, this,
            &MemoryDumpWindow::changeData);
    connect(menu.addAction(QStringLiteral("アドレス入力(&A)...")), &QAction::triggered, this,
            &MemoryDumpWindow::enterAddress);
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("閉じる(&C)")), &QAction::triggered, this,
            &QDialog::accept);
    menu.exec(event->globalPos());
}

void MemoryDumpWindow::enterAddress() {
    const std::optional<uint16_t> address =
        askAddress(this, view_.state().dumpAddressHistory, view_.selected());
    if (!address) return;
    view_.enterAddress(*address);
    viewChanged();
}

void MemoryDumpWindow::changeData() {
    DataChangeDialog dialog(view_, this);
    const bool ok = dialog.exec() == QDialog::Accepted;
    view_.dataDialogClosed(ok);
    viewChanged(); // a write may have changed the shown bytes
}

// ---------------------------------------------------------------- disassembly

DisassemblyWindow::DisassemblyWindow(const MachineDebug& machine, DebugViewState& state,
                                     uint16_t programCounter, QWidget* parent)
    : DebugWindow(parent, QStringLiteral("アセンブラ表示"), 37, 17.5, 1, 1,
                  DisassemblyView::kColumns),
      view_(state, machine, programCounter) {
    setPage(view_.page());
    viewChanged();
}

DisassemblyWindow::~DisassemblyWindow() = default;

bool DisassemblyWindow::scrollView(ScrollCode code, int thumbPosition) {
    return view_.scroll(code, thumbPosition);
}

void DisassemblyWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("アドレス:%1").arg(hexAddress(view_.start())))->setEnabled(false);
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("アドレス入力(&A)...")), &QAction::triggered, this,
            &DisassemblyWindow::enterAddress);
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("閉じる(&C)")), &QAction::triggered, this,
            &QDialog::accept);
    menu.exec(event->globalPos());
}

void DisassemblyWindow::enterAddress() {
    const std::optional<uint16_t> address =
        askAddress(this, view_.state().disasmAddressHistory, view_.start());
    if (!address) return;
    view_.enterAddress(*address);
    viewChanged();
}

} // namespace kivrel::app
