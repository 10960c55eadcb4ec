// SPDX-License-Identifier: GPL-3.0-or-later
// The drive menus "ドライブA" and "ドライブB": the label showing the inserted
// disk, Open, Eject, Protect, and the history of the 15 disks inserted last
// that both menus share (Alt+1 ... Alt+0 insert entries 1-10 into drive A,
// with Shift into drive B); and files dropped on the main window.
//
// The history is kept in the settings (LastDisk%d, LastDiskTitle%d), entry
// 0 the most recent. Every disk shown in a drive goes to the top of it (an
// entry with the same path moves up, else the oldest entry falls out). Its
// title is the disk's name (a header image's name, else the file name
// without its extension) with " (ZIP)" or " (LHA)" for a disk read out of
// an archive; the menus show titles or paths as UseDiskTitle says.
//
// A disk that cannot be inserted (from the file dialog, the history or a
// drop) shows "ファイルが正しくありません。" with the file and the reason on a
// second line, and the drive keeps the disk it had. A history entry whose
// file has gone offers to remove the entry. A disk read out of an archive
// is write-protected; its Protect item is checked and greyed, with a
// tooltip saying why.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace kivrel {
class FileDialogs;
class UserInterface;
struct Settings;
} // namespace kivrel

namespace kivrel::app {

class ActionSet;
class MachineController;

// A history item's command id (40040-40069) names a drive (even ids A, odd
// ids B) and an entry (0-14).
struct HistoryTarget {
    int drive;
    int entry;
};
std::optional<HistoryTarget> historyTarget(int commandId);
int historyCommandId(int drive, int entry);

// The history item of entry 0-14: "&1: " ... "&9: ", then " : ", and the
// entry's title or path; "&&" for every "&" of those, which the menus would
// take for a mnemonic.
QString historyItemText(const Settings& settings, int entry);

// Takes every entry of the path out of the history; the entries below move up.
void removeFromHistory(Settings& settings, const std::string& path);

inline constexpr const char* kRemoveFromHistoryQuestion = "このディスクを履歴から削除しますか?";
inline constexpr const char* kArchiveProtectTip =
    "アーカイブの中のディスクです。変更をアーカイブに書き戻せないため、書き込み禁止で挿入しています"
    "。";

class DiskMenus {
  public:
    DiskMenus(MachineController& controller, ActionSet& actions, FileDialogs& dialogs,
              UserInterface& ui);

    // The drive's label, Eject and Protect items; a disk in the drive goes
    // to the top of the history.
    void refreshDriveMenu(int drive);
    // The 15 history items of both menus.
    void refreshHistoryMenu();
    // Both drive menus, then the history (start-up, snapshot loads).
    void refreshAll();
    // What the drive menus and the history show of the disk in a drive: its
    // name (host text, a header image's Shift-JIS name decoded) and the
    // archive mark.
    std::string driveMenuTitle(int drive) const;

    // Open: the disk file dialog, starting in the remembered folder.
    // proposedName is the file name the dialog starts with. True when a
    // disk was inserted.
    bool chooseDiskFile(int drive, const std::string& proposedName = {});
    // A history item (40040-40069); an empty entry does nothing.
    void insertFromHistory(int commandId);
    void eject(int drive);
    void protect(int drive);
    // A dropped disk image for the drive (A, or B when dropped on its
    // indicator). False when it could not be inserted (the message shown).
    bool insertDropped(const std::string& path, int drive);

    // Told after a disk went into a drive, or left it (the on-screen messages).
    std::function<void(int drive)> inserted;
    std::function<void(int drive)> ejected;

  private:
    bool insert(int drive, const std::string& path, bool protect);

    MachineController& controller_;
    ActionSet& actions_;
    FileDialogs& dialogs_;
    UserInterface& ui_;
};

} // namespace kivrel::app
