#include "config/program_files.h"

#include <filesystem>
#include <system_error>

#include "core/host_file.h"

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

} // namespace

std::string ProgramFiles::findReadable(const std::string& fileName) const {
    if (isRegularFile(fixedDir + fileName)) return fixedDir + fileName;
    if (programDir != fixedDir && isRegularFile(programDir + fileName)) return programDir + fileName;
    return fixedDir + fileName;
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
    if (directoryWritable(files.programDir) || userDataDir.empty()) return files;
    std::error_code ec;
    std::filesystem::create_directories(userDataDir, ec);
    files.fixedDir = withSeparator(userDataDir);
    return files;
}

std::string currentProgramFile(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return exe.string();
}

} // namespace kivrel
