// SPDX-License-Identifier: GPL-3.0-or-later
// The host services the machine and the commands call, on Qt: the error
// box, the file dialogs, the disk file dialog the drives open for a disk
// that could not be inserted again, and the clipboard.
#pragma once

#include <QPointer>
#include <QWidget>

#include "frontend/clipboard.h"
#include "frontend/disk_file_dialog.h"
#include "frontend/file_dialogs.h"
#include "frontend/user_interface.h"

namespace kivrel::app {

// The one error box: "Kivrel エラー", the error icon, modal over the owner
// window, waiting until the user closes it.
class QtUserInterface final : public UserInterface {
  public:
    static constexpr const char* kCaption = "Kivrel エラー";

    void setOwner(QWidget* owner) { owner_ = owner; }
    void showError(const std::string& text) override;
    // "Kivrel", the question icon, Yes and No (No the default).
    bool askYesNo(const std::string& text) override;
    // Called around the box (the emulation pauses while it is up).
    std::function<void(bool open)> modal;

  private:
    QPointer<QWidget> owner_;
};

// Qt's file dialogs. The name filters are built from the request's
// descriptions and patterns; the default extension is appended to a name
// typed without one. The read-only box of open dialogs is a check box
// below the dialog's file list.
class QtFileDialogs final : public FileDialogs {
  public:
    void setOwner(QWidget* owner) { owner_ = owner; }
    FileDialogResult openFile(const FileDialogRequest& request) override;
    FileDialogResult saveFile(const FileDialogRequest& request) override;
    std::function<void(bool open)> modal;

  private:
    FileDialogResult run(const FileDialogRequest& request, bool save);
    QPointer<QWidget> owner_;
};

// The disk file dialog: "SMCディスクイメージの選択 A:" with the disk image,
// archive and all-files types, through the program's file dialogs.
class DiskFileChooser final : public DiskFileDialog {
  public:
    explicit DiskFileChooser(FileDialogs& dialogs) : dialogs_(dialogs) {}
    static FileDialogRequest requestFor(const DiskFileRequest& request);
    bool chooseDiskFile(const DiskFileRequest& request, DiskFileChoice& choice) override;

  private:
    FileDialogs& dialogs_;
};

class QtClipboard final : public HostClipboard {
  public:
    bool readText(std::string& utf8) override;
    static bool hasText();
};

} // namespace kivrel::app
