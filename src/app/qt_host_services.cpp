// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_host_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>

namespace kivrel::app {

void QtUserInterface::showError(const std::string& text) {
    if (modal) modal(true);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kCaption),
                    QString::fromStdString(text), QMessageBox::Ok, owner_.data());
    box.exec();
    if (modal) modal(false);
}

bool QtUserInterface::askYesNo(const std::string& text) {
    if (modal) modal(true);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kivrel"), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner_.data());
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    const bool yes = box.exec() == QMessageBox::Yes;
    if (modal) modal(false);
    return yes;
}

namespace {

QString filterText(const FileTypeFilter& filter) {
    // "Status (*.sm7)" already names its patterns; Qt reads them from the
    // parentheses, separated by blanks.
    QString patterns = QString::fromStdString(filter.patterns);
    patterns.replace(';', ' ');
    const QString description = QString::fromStdString(filter.description);
    if (description.contains('(')) {
        const int open = description.indexOf('(');
        return description.left(open) + "(" + patterns + ")";
    }
    return description + " (" + patterns + ")";
}

} // namespace

FileDialogResult QtFileDialogs::openFile(const FileDialogRequest& request) {
    return run(request, false);
}

FileDialogResult QtFileDialogs::saveFile(const FileDialogRequest& request) {
    return run(request, true);
}

FileDialogResult QtFileDialogs::run(const FileDialogRequest& request, bool save) {
    QFileDialog dialog(owner_.data(), QString::fromStdString(request.title));
    // Qt's own dialog: the native one cannot carry the read-only box.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const FileTypeFilter& f : request.filters)
        filters << filterText(f);
    dialog.setNameFilters(filters);
    const int selected = request.selectedFilter - 1;
    if (selected >= 0 && selected < filters.size()) dialog.selectNameFilter(filters[selected]);
    if (!request.defaultExtension.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
        // A name typed without an extension gets the chosen type's.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
                const int star = static_cast<int>(filter.indexOf(QStringLiteral("*.")));
                if (star < 0) return;
                QString suffix = filter.mid(star + 2);
                suffix = suffix.left(suffix.indexOf(QRegularExpression("[ );]")));
                if (!suffix.isEmpty() && suffix != QStringLiteral("*"))
                    dialog.setDefaultSuffix(suffix);
            });
    }
    if (!request.initialDirectory.empty())
        dialog.setDirectory(QString::fromStdString(request.initialDirectory));
    if (!request.proposedName.empty())
        dialog.selectFile(QString::fromStdString(request.proposedName));
    QCheckBox* readOnly = nullptr;
    if (!save && request.showReadOnlyBox) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            readOnly = new QCheckBox(QStringLiteral("読み取り専用で開く(&R)"), &dialog);
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
        }
    }

    if (modal) modal(true);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (modal) modal(false);
    FileDialogResult result;
    if (!accepted) return result;
    result.accepted = true;
    result.path = dialog.selectedFiles().first().toStdString();
    result.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.filterIndex <= 0) result.filterIndex = 1;
    result.readOnly = readOnly && readOnly->isChecked();
    return result;
}

FileDialogRequest DiskFileChooser::requestFor(const DiskFileRequest& request) {
    FileDialogRequest dialog;
    dialog.title =
        request.drive == 0 ? "SMCディスクイメージの選択 A:" : "SMCディスクイメージの選択 B:";
    // Every kind of image the drives read; raw images are known by their
    // size, whatever their name ("All Files" shows them).
    dialog.filters = {{"SMC Disk Images (*.1dd *.img *.d88 *.d77 *.zip *.lzh)",
                       "*.1dd;*.img;*.d88;*.d77;*.zip;*.lzh"},
                      {"Archive Files (*.lzh *.zip)", "*.lzh;*.zip"},
                      {"All Files (*.*)", "*"}};
    dialog.selectedFilter = request.filterIndex;
    dialog.initialDirectory = request.startDirectory;
    dialog.proposedName = request.proposedName;
    dialog.defaultExtension = "1dd";
    dialog.showReadOnlyBox = true;
    return dialog;
}

bool DiskFileChooser::chooseDiskFile(const DiskFileRequest& request, DiskFileChoice& choice) {
    const FileDialogResult result = dialogs_.openFile(requestFor(request));
    if (!result.accepted) return false;
    choice.path = result.path;
    choice.readOnly = result.readOnly;
    choice.filterIndex = result.filterIndex;
    return true;
}

bool QtClipboard::readText(std::string& utf8) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    utf8 = clipboard->text().toStdString();
    return true;
}

bool QtClipboard::hasText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasText() && !data->text().isEmpty();
}

} // namespace kivrel::app
