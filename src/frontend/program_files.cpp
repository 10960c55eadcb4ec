// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/program_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/host_file.h"
#include "frontend/command_line.h"

namespace kivrel {

namespace {

std::string withSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != '/'
#ifdef _WIN32
        && dir.back() != '\\'
#endif
    )
        dir += '/';
    return dir;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The installed data directory beside the program's directory, when there
// is one: "/usr/bin/" gives "/usr/share/kivrel/".
std::string sharedDirectoryFor(const std::string& programDir) {
    if (programDir.empty()) return {};
    const std::filesystem::path shared =
        std::filesystem::path(programDir + ProgramFiles::kSharedDirFromProgram).lexically_normal();
    std::error_code ec;
    if (!std::filesystem::is_directory(shared, ec)) return {};
    return withSeparator(shared.string());
}

// A copy of a small file, written whole through a temporary file; false
// (and nothing left behind) when the source cannot be read completely or
// the copy cannot be written.
bool copySmallFile(const std::string& from, const std::string& to) {
    constexpr size_t kMaxBytes = 1 << 20;
    std::vector<uint8_t> bytes(kMaxBytes + 1);
    size_t length = 0;
    if (!readFilePrefix(from, bytes.data(), bytes.size(), &length) || length > kMaxBytes)
        return false;
    ReplacingFileWriter copy;
    if (!copy.open(to)) return false;
    if (copy.write(bytes.data(), length) != length) return false;
    return copy.commit();
}

} // namespace

std::string ProgramFiles::findReadable(const std::string& fileName) const {
    if (isRegularFile(fixedDir + fileName)) return fixedDir + fileName;
    for (const std::string& directory : readOnlyDirectories())
        if (isRegularFile(directory + fileName)) return directory + fileName;
    return fixedDir + fileName;
}

std::vector<std::string> ProgramFiles::readOnlyDirectories() const {
    std::vector<std::string> directories;
    if (programDir != fixedDir) directories.push_back(programDir);
    if (!sharedDir.empty() && sharedDir != fixedDir && sharedDir != programDir)
        directories.push_back(sharedDir);
    return directories;
}

ProgramFiles ProgramFiles::inDirectory(const std::string& directory) {
    ProgramFiles files;
    files.programDir = withSeparator(directory);
    files.fixedDir = files.programDir;
    return files;
}

std::string directoryOf(const std::string& path) {
#ifdef _WIN32
    const size_t cut = path.find_last_of("/\\:");
#else
    const size_t cut = path.find_last_of('/');
#endif
    if (cut == std::string::npos) return {};
    return path.substr(0, cut + 1);
}

bool replaceableFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return !ec;
    HostFile file;
    return file.open(path, HostFile::Mode::ReadWrite);
}

std::string userDataDirectory(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base
    // directory rules ask.
    std::string base;
    if (xdgDataHome && xdgDataHome[0] == '/') {
        base = xdgDataHome;
    } else if (home && home[0] == '/') {
        base = withSeparator(home) + ".local/share";
    } else {
        return {};
    }
    return withSeparator(base) + "Kivrel/";
}

bool directoryWritable(const std::string& directory) {
    if (directory.empty()) return false;
    // A probe file of a name of its own, created exclusively and removed at
    // once: probes left behind by a killed run never get in the way.
    ReplacingFileWriter probe;
    const bool created = probe.open(directory + ".kivrel-write-probe");
    probe.discard();
    return created;
}

ProgramFiles locateProgramFiles(const std::string& programFile, const std::string& userDataDir) {
    ProgramFiles files;
    files.programDir = directoryOf(programFile);
    files.fixedDir = files.programDir;
    files.sharedDir = sharedDirectoryFor(files.programDir);
    // An installed program writes to the user's data directory even where
    // it could write to its own folder (run by root, or installed under
    // the home folder): a bin folder is no place for settings and disks.
    const bool installed = !files.sharedDir.empty();
    if ((!installed && directoryWritable(files.programDir)) || userDataDir.empty()) return files;
    std::error_code ec;
    std::filesystem::create_directories(userDataDir, ec);
    files.fixedDir = withSeparator(userDataDir);
    return files;
}

std::vector<std::string> withFirstStartDisk(const ProgramFiles& files,
                                            std::vector<std::string> arguments) {
    const bool diskNamed =
        std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& a) { return !a.empty() && !isSnapshotPath(a); });
    std::error_code ec;
    if (diskNamed || std::filesystem::exists(files.settingsPath(), ec) || ec) return arguments;
    std::string disk = files.findReadable(ProgramFiles::kDemoDiskFileName);
    if (!isRegularFile(disk)) return arguments;
    const std::string ownCopy = files.fixedDir + ProgramFiles::kDemoDiskFileName;
    if (disk != ownCopy && ownCopy.size() <= kMaxImagePathBytes && copySmallFile(disk, ownCopy))
        disk = ownCopy;
    if (disk.size() > kMaxImagePathBytes) return arguments;
    arguments.insert(arguments.begin(), disk);
    return arguments;
}

std::string currentProgramFile(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return exe.string();
}

} // namespace kivrel
