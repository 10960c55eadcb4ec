// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/key_help_window.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivrel::app {

KeyHelpWindow::KeyHelpWindow(const std::vector<KeyHelpEntry>& entries, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("キー操作一覧"));
    auto* table = new QTableWidget(static_cast<int>(entries.size()), 2, this);
    table->setObjectName(QStringLiteral("keys"));
    table->setHorizontalHeaderLabels({QStringLiteral("キー"), QStringLiteral("操作")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const KeyHelpEntry& entry = entries[static_cast<size_t>(row)];
        table->setItem(row, 0, new QTableWidgetItem(entry.keys));
        table->setItem(row, 1, new QTableWidgetItem(entry.action));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // Tall enough for every row on most screens; the table scrolls beyond.
    const int rows = std::min(static_cast<int>(entries.size()), 24);
    table->setMinimumSize(table->horizontalHeader()->length() + 24,
                          table->horizontalHeader()->height() +
                              rows * table->verticalHeader()->defaultSectionSize() + 4);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
}

} // namespace kivrel::app
