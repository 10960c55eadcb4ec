// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/disk_menus.h"

#include <QAction>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "app/actions.h"
#include "app/command_ids.h"
#include "app/machine_controller.h"
#include "app/qt_host_services.h"
#include "frontend/disk_files.h"
#include "frontend/file_dialogs.h"
#include "frontend/program_files.h"
#include "frontend/settings.h"
#include "frontend/user_interface.h"

namespace kivrel::app {

namespace {

// The number of history entries. Each entry has two menu items, one per drive, and the loops below
// visit entries 0 to kHistoryEntries - 1.
constexpr int kHistoryEntries = Settings::kHistorySize;

// Doubles every ampersand so that Qt shows a literal "&" instead of treating the next character as
// a mnemonic. For example, "A&B" becomes "A&&B".
QString escapedForMenu(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A disk's name is host text when it came from the file name, and the
// machine's Shift-JIS when a header image names itself.
QString hostText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArray::fromStdString(bytes));
    // The whole string is decoded at once, and any invalid UTF-8 sequence sets hasError. So ASCII
    // or valid UTF-8 text returns here unchanged.
    if (!utf8.hasError()) return text;
    QStringDecoder shiftJis("Shift_JIS");
    // isValid is false when the Qt in use has no Shift_JIS codec; the Latin-1 step below then
    // takes over.
    if (shiftJis.isValid()) return shiftJis(QByteArray::fromStdString(bytes));
    // Latin-1 maps each byte to one character, so this last resort cannot fail, although non-Latin
    // text comes out garbled.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Decodes the path with the local file-name encoding Qt uses for paths, which is not necessarily
// UTF-8.
QString pathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Drive 0 selects drive A's ids and any other drive number selects B's. The three helpers below
// and driveLetter follow the same rule.
int labelId(int drive) {
    return drive == 0 ? kDriveALabel : kDriveBLabel;
}
int ejectId(int drive) {
    return drive == 0 ? kDriveAEject : kDriveBEject;
}
int protectId(int drive) {
    return drive == 0 ? kDriveAProtect : kDriveBProtect;
}
QChar driveLetter(int drive) {
    return QLatin1Char(drive == 0 ? 'A' : 'B');
}

} // namespace

// Ids outside the history range yield nullopt. The drive is the parity of the id itself, which
// matches historyCommandId only while kHistoryFirst is even. For example, kHistoryFirst + 5 gives
// entry 2 and drive 1.
std::optional<HistoryTarget> historyTarget(int commandId) {
    if (commandId < kHistoryFirst || commandId > kHistoryLast) return std::nullopt;
    return HistoryTarget{commandId % 2, (commandId - kHistoryFirst) / 2};
}

// Items are interleaved: both drives' items for an entry sit next to each other. For example,
// entry 2 for drive B is kHistoryFirst + 5.
int historyCommandId(int drive, int entry) {
    return kHistoryFirst + 2 * entry + drive;
}

// Compacts both lists in place and in step, so that titles[k] stays paired with paths[k] and the
// remaining entries keep their order. Every copy of the path goes. The lists keep their length,
// and the vacated tail becomes empty strings, which the menus treat as unfilled. For example, [a,
// b, a, c] with a removed becomes [b, c, "", ""].
void removeFromHistory(Settings& settings, const std::string& path) {
    auto& paths = settings.lastDisk;
    auto& titles = settings.lastDiskTitle;
    size_t kept = 0;
    for (size_t k = 0; k < paths.size(); ++k) {
        if (paths[k] == path) continue;
        paths[kept] = std::move(paths[k]);
        titles[kept] = std::move(titles[k]);
        ++kept;
    }
    // Clears the slots left behind by the compaction; an empty path marks an entry as unused.
    for (; kept < paths.size(); ++kept) {
        paths[kept].clear();
        titles[kept].clear();
    }
}

// The disk's raw name is decoded by hostText and converted back to UTF-8 by toStdString. The
// archive mark then follows, so a disk named GAME read from a ZIP gives "GAME (ZIP)". A plain file
// adds nothing.
std::string DiskMenus::driveMenuTitle(int drive) const {
    DiskFiles& disks = controller_.session().disks();
    std::string title = hostText(disks.diskTitle(drive)).toStdString();
    switch (disks.archiveKind(drive)) {
    case ArchiveKind::Zip: title += " (ZIP)"; break;
    case ArchiveKind::Lzh: title += " (LHA)"; break;
    case ArchiveKind::PlainFile: break;
    }
    return title;
}

QString historyItemText(const Settings& settings, int entry) {
    // Entries 0-8 get the digits 1-9 as mnemonics ("&1: " ... "&9: "). Later entries get no
    // mnemonic.
    QString text = entry < 9 ? QStringLiteral("&%1: ").arg(entry + 1) : QStringLiteral(" : ");
    const std::string& path = settings.lastDisk[static_cast<size_t>(entry)];
    // An unfilled entry shows just its prefix.
    if (path.empty()) return text;
    // Titles are stored as UTF-8, as driveMenuTitle produced them, and are therefore read back
    // with fromStdString. Paths, by contrast, go through the file-name decoding.
    if (settings.useDiskTitle)
        return text + escapedForMenu(QString::fromStdString(
                          settings.lastDiskTitle[static_cast<size_t>(entry)]));
    return text + escapedForMenu(pathText(path));
}

// Only references are kept, so the controller, action set, dialogs and interface must outlive this
// object.
DiskMenus::DiskMenus(MachineController& controller, ActionSet& actions, FileDialogs& dialogs,
                     UserInterface& ui)
    : controller_(controller), actions_(actions), dialogs_(dialogs), ui_(ui) {}

void DiskMenus::refreshDriveMenu(int drive) {
    const DriveStatus status = controller_.machine().drive(drive);
    // An empty drive gets its Eject and Protect items disabled and unchecked and the label "A: <No
    // Disk>". The history is not touched.
    if (status.format == DiskFormat::None) {
        actions_.setEnabled(ejectId(drive), false);
        actions_.setEnabled(protectId(drive), false);
        actions_.setChecked(protectId(drive), false);
        actions_.setText(labelId(drive), QStringLiteral("%1: <No Disk>").arg(driveLetter(drive)));
        return;
    }
    actions_.setEnabled(ejectId(drive), true);
    // A disk out of an archive stays write-protected: its changes could not
    // go back into the archive.
    DiskFiles& files = controller_.session().disks();
    const bool archived = files.archiveKind(drive) != ArchiveKind::PlainFile;
    actions_.setEnabled(protectId(drive), !archived);
    // The check mark follows the drive's actual state, even when the item is greyed because the
    // disk came from an archive.
    actions_.setChecked(protectId(drive), status.writeProtected);
    // The tooltip is cleared for a plain file, so a tip left by an earlier archived disk does not
    // linger. If the action is missing, the tooltip step is skipped.
    if (QAction* protectItem = actions_.action(protectId(drive)))
        protectItem->setToolTip(archived ? QString::fromUtf8(kArchiveProtectTip) : QString());
    // One title serves both the label and the history. The history stores it unescaped, and
    // historyItemText escapes it again when building the item.
    const std::string title = driveMenuTitle(drive);
    actions_.setText(labelId(drive),
                     QStringLiteral("%1: %2").arg(driveLetter(drive),
                                                  escapedForMenu(QString::fromStdString(title))));
    // A disk a snapshot from elsewhere brought in stays out of the history.
    DiskFiles& disks = controller_.session().disks();
    // This is where the history changes, so callers refresh the history menu after this call, not
    // before it.
    if (!disks.untrusted(drive)) recordInHistory(controller_.settings(), disks.path(drive), title);
}

void DiskMenus::refreshHistoryMenu() {
    const Settings& s = controller_.settings();
    for (int entry = 0; entry < kHistoryEntries; ++entry) {
        const QString text = historyItemText(s, entry);
        // The same text goes to both drives' items for the entry, and both are disabled while the
        // entry is unfilled.
        const bool filled = !s.lastDisk[static_cast<size_t>(entry)].empty();
        for (int drive = 0; drive < 2; ++drive) {
            actions_.setText(historyCommandId(drive, entry), text);
            actions_.setEnabled(historyCommandId(drive, entry), filled);
        }
    }
}

void DiskMenus::refreshAll() {
    // The drive menus come first because refreshing them records the drives' disks in the history,
    // which refreshHistoryMenu then shows.
    refreshDriveMenu(0);
    refreshDriveMenu(1);
    refreshHistoryMenu();
}

bool DiskMenus::insert(int drive, const std::string& path, bool protect) {
    if (!controller_.insertDisk(drive, path, protect)) {
        // On failure, the reason comes from the disk files' last problem, and neither menu is
        // refreshed.
        ui_.showError(badFileMessage(path, controller_.session().disks().lastProblem()));
        return false;
    }
    refreshDriveMenu(drive);
    refreshHistoryMenu();
    // The callback is optional; an empty std::function is never called.
    if (inserted) inserted(drive);
    return true;
}

bool DiskMenus::chooseDiskFile(int drive, const std::string& proposedName) {
    Settings& s = controller_.settings();
    DiskFileRequest request;
    request.drive = drive;
    request.proposedName = proposedName;
    request.startDirectory = s.startDir;
    request.filterIndex = s.filerIndex;
    const FileDialogResult choice = dialogs_.openFile(DiskFileChooser::requestFor(request));
    // A cancelled dialog leaves the settings untouched.
    if (!choice.accepted) return false;
    // The filter and folder are remembered on acceptance, even if the chosen file then fails to
    // insert.
    s.filerIndex = choice.filterIndex;
    s.startDir = directoryOf(choice.path);
    // The dialog's read-only choice becomes the insertion's write-protect flag.
    return insert(drive, choice.path, choice.readOnly);
}

void DiskMenus::insertFromHistory(int commandId) {
    const std::optional<HistoryTarget> target = historyTarget(commandId);
    if (!target) return;
    // A copy: a successful insertion reorders the history.
    Settings& s = controller_.settings();
    const std::string path = s.lastDisk[static_cast<size_t>(target->entry)];
    if (path.empty()) return;
    // A history entry is inserted without write protection. This path does the success steps of
    // insert itself, so that a failure can be told apart by its reason.
    if (controller_.insertDisk(target->drive, path, false)) {
        refreshDriveMenu(target->drive);
        refreshHistoryMenu();
        if (inserted) inserted(target->drive);
        return;
    }
    // Read right after the failed insertion, before anything else can replace it.
    const InsertProblem problem = controller_.session().disks().lastProblem();
    if (problem != InsertProblem::NotFound) {
        ui_.showError(badFileMessage(path, problem));
        return;
    }
    // A disk that has gone: its entry may go too.
    if (!ui_.askYesNo(badFileMessage(path, problem) + "\n\n" + kRemoveFromHistoryQuestion)) return;
    // The copied path is used here. Every entry with that path goes, and only the history menu
    // needs a refresh, because the drive keeps its disk.
    removeFromHistory(s, path);
    refreshHistoryMenu();
}

void DiskMenus::eject(int drive) {
    // Captured before ejecting, so that the ejected callback fires only when a disk actually left.
    // The menu is refreshed either way.
    const bool had = controller_.machine().drive(drive).format != DiskFormat::None;
    controller_.ejectDisk(drive);
    refreshDriveMenu(drive);
    if (had && ejected) ejected(drive);
}

void DiskMenus::protect(int drive) {
    if (controller_.machine().drive(drive).format == DiskFormat::None) return;
    // Refused for a disk the user opened read-only or whose file is.
    controller_.toggleDiskProtect(drive);
    // The check mark is read back from the drive rather than flipped, so a refused toggle leaves
    // the item matching the drive.
    actions_.setChecked(protectId(drive), controller_.machine().drive(drive).writeProtected);
}

bool DiskMenus::insertDropped(const std::string& path, int drive) {
    // Dropped files are inserted without write protection, and a failure shows the same message as
    // the dialog path.
    return insert(drive, path, false);
}

} // namespace kivrel::app
