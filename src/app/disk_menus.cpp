#include "app/disk_menus.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/qt_host_services.h"
#include "frontend/program_files.h"
#include "frontend/settings.h"
#include "frontend/file_dialogs.h"
#include "frontend/user_interface.h"
#include "machine/machine.h"
#include "storage/disk_drives.h"

namespace kivrel::app {

namespace {

constexpr int kHistoryEntries = Settings::kHistorySize;

QString escapedForMenu(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A disk's name is host text when it came from the file name, and the
// machine's Shift-JIS when a header image names itself.
QString hostText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArray::fromStdString(bytes));
    if (!utf8.hasError()) return text;
    QStringDecoder shiftJis("Shift_JIS");
    if (shiftJis.isValid()) return shiftJis(QByteArray::fromStdString(bytes));
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString pathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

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

std::optional<HistoryTarget> historyTarget(int commandId) {
    if (commandId < kHistoryFirst || commandId > kHistoryLast) return std::nullopt;
    return HistoryTarget{commandId % 2, (commandId - kHistoryFirst) / 2};
}

int historyCommandId(int drive, int entry) {
    return kHistoryFirst + 2 * entry + drive;
}

void recordInHistory(Settings& settings, const std::string& path, const std::string& title) {
    auto& paths = settings.lastDisk;
    auto& titles = settings.lastDiskTitle;
    const auto found = std::find(paths.begin(), paths.end(), path);
    // The entries above the one found (or all but the last) move down one.
    const size_t end = found != paths.end() ? static_cast<size_t>(found - paths.begin())
                                            : static_cast<size_t>(kHistoryEntries - 1);
    for (size_t k = end; k > 0; --k) {
        paths[k] = std::move(paths[k - 1]);
        titles[k] = std::move(titles[k - 1]);
    }
    paths[0] = path;
    titles[0] = title;
}

std::string driveMenuTitle(const DiskDrives& drives, int drive) {
    std::string title = hostText(drives.diskTitle(drive)).toStdString();
    switch (drives.drive(drive).archiveKind) {
    case ArchiveKind::Zip: title += " (ZIP)"; break;
    case ArchiveKind::Lzh: title += " (LHA)"; break;
    case ArchiveKind::PlainFile: break;
    }
    return title;
}

QString historyItemText(const Settings& settings, int entry) {
    QString text = entry < 9 ? QStringLiteral("&%1: ").arg(entry + 1) : QStringLiteral(" : ");
    const std::string& path = settings.lastDisk[static_cast<size_t>(entry)];
    if (path.empty()) return text;
    if (settings.useDiskTitle)
        return text + escapedForMenu(QString::fromStdString(
                          settings.lastDiskTitle[static_cast<size_t>(entry)]));
    return text + escapedForMenu(pathText(path));
}

bool isSnapshotFile(std::string_view path) {
    if (path.size() < 4) return false;
    std::string extension(path.substr(path.size() - 4));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".sm7";
}

DiskMenus::DiskMenus(Machine& machine, MenuSet& menus, FileDialogs& dialogs, UserInterface& ui)
    : machine_(machine), menus_(menus), dialogs_(dialogs), ui_(ui) {}

void DiskMenus::refreshDriveMenu(int drive) {
    const DiskDrives& drives = machine_.fdc.drives();
    if (!drives.hasDisk(drive)) {
        menus_.setEnabled(ejectId(drive), false);
        menus_.setEnabled(protectId(drive), false);
        menus_.setChecked(protectId(drive), false);
        menus_.setText(labelId(drive), QStringLiteral("%1: <No Disk>").arg(driveLetter(drive)));
        return;
    }
    menus_.setEnabled(ejectId(drive), true);
    menus_.setEnabled(protectId(drive), true);
    menus_.setChecked(protectId(drive), drives.drive(drive).writeProtected);
    const std::string title = driveMenuTitle(drives, drive);
    menus_.setText(labelId(drive),
                   QStringLiteral("%1: %2").arg(driveLetter(drive),
                                                escapedForMenu(QString::fromStdString(title))));
    recordInHistory(machine_.settings, drives.drive(drive).imagePath, title);
}

void DiskMenus::refreshHistoryMenu() {
    const Settings& s = machine_.settings;
    for (int entry = 0; entry < kHistoryEntries; ++entry) {
        const QString text = historyItemText(s, entry);
        const bool filled = !s.lastDisk[static_cast<size_t>(entry)].empty();
        for (int drive = 0; drive < 2; ++drive) {
            menus_.setText(historyCommandId(drive, entry), text);
            menus_.setEnabled(historyCommandId(drive, entry), filled);
        }
    }
}

void DiskMenus::refreshAll() {
    refreshDriveMenu(0);
    refreshDriveMenu(1);
    refreshHistoryMenu();
}

bool DiskMenus::insert(int drive, const std::string& path, bool protect) {
    if (!machine_.fdc.drives().insertDisk(drive, path, protect)) {
        ui_.showError(disk::kBadFileMessage);
        return false;
    }
    refreshDriveMenu(drive);
    refreshHistoryMenu();
    return true;
}

bool DiskMenus::chooseDiskFile(int drive, const std::string& proposedName) {
    Settings& s = machine_.settings;
    DiskFileRequest request;
    request.drive = drive;
    request.proposedName = proposedName;
    request.startDirectory = s.startDir;
    request.filterIndex = s.filerIndex;
    const FileDialogResult choice = dialogs_.openFile(DiskFileChooser::requestFor(request));
    if (!choice.accepted) return false;
    s.filerIndex = choice.filterIndex;
    s.startDir = directoryOf(choice.path);
    return insert(drive, choice.path, choice.readOnly);
}

void DiskMenus::insertFromHistory(int commandId) {
    const std::optional<HistoryTarget> target = historyTarget(commandId);
    if (!target) return;
    // A copy: a successful insertion reorders the history.
    const std::string path = machine_.settings.lastDisk[static_cast<size_t>(target->entry)];
    if (path.empty()) return;
    insert(target->drive, path, false);
}

void DiskMenus::eject(int drive) {
    machine_.fdc.drives().ejectDisk(drive);
    refreshDriveMenu(drive);
}

void DiskMenus::protect(int drive) {
    DiskDrives& drives = machine_.fdc.drives();
    if (!drives.hasDisk(drive)) return;
    // Refused for a disk the user opened read-only or whose file is.
    drives.setDiskProtect(drive, !drives.drive(drive).writeProtected);
    menus_.setChecked(protectId(drive), drives.drive(drive).writeProtected);
}

bool DiskMenus::insertDropped(const std::string& path, int drive) {
    if (path.size() > kMaxDroppedPath) {
        ui_.showError(disk::kBadFileMessage);
        return false;
    }
    return insert(drive, path, false);
}

} // namespace kivrel::app
