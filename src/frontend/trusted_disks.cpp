// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/trusted_disks.h"

#include <algorithm>

#include "foundation/host_file.h"
#include "frontend/command_line.h"
#include "frontend/disk_files.h"

namespace kivrel {

namespace {

bool recordable(std::string_view path) {
    return !path.empty() && path.size() <= kMaxImagePathBytes &&
           path.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// Puts the paths in front of the list, dropping their older entries and
// what goes beyond kMaxTrustedDisks.
void putFirst(std::vector<std::string>& list, const std::vector<std::string>& paths) {
    std::vector<std::string> merged;
    for (const std::string& path : paths)
        if (recordable(path) && std::find(merged.begin(), merged.end(), path) == merged.end())
            merged.push_back(path);
    for (const std::string& path : list)
        if (std::find(merged.begin(), merged.end(), path) == merged.end()) merged.push_back(path);
    if (merged.size() > kMaxTrustedDisks) merged.resize(kMaxTrustedDisks);
    list = std::move(merged);
}

} // namespace

std::vector<std::string> parseTrustedDisks(std::string_view text) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < text.size() && paths.size() < kMaxTrustedDisks) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (recordable(line) && std::find(paths.begin(), paths.end(), line) == paths.end())
            paths.emplace_back(line);
        start = end + 1;
    }
    return paths;
}

std::string trustedDisksText(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        text += path;
        text += '\n';
    }
    return text;
}

std::vector<std::string> TrustedDisks::read() const {
    if (recordFile_.empty()) return {};
    std::string text(kMaxTrustedDisksFileSize + 1, '\0');
    size_t length = 0;
    if (!readFilePrefix(recordFile_, reinterpret_cast<uint8_t*>(text.data()), text.size(),
                        &length) ||
        length > kMaxTrustedDisksFileSize)
        return {};
    text.resize(length);
    return parseTrustedDisks(text);
}

bool TrustedDisks::contains(const std::string& imagePath) const {
    if (std::find(thisRun_.begin(), thisRun_.end(), imagePath) != thisRun_.end()) return true;
    const std::vector<std::string> recorded = read();
    return std::find(recorded.begin(), recorded.end(), imagePath) != recorded.end();
}

std::string TrustedDisks::pathForStandIn(const std::string& standIn) const {
    std::vector<std::string> candidates = thisRun_;
    const std::vector<std::string> recorded = read();
    candidates.insert(candidates.end(), recorded.begin(), recorded.end());
    for (const std::string& path : candidates)
        if (path != standIn && stateNameOf(path) == standIn) return path;
    return {};
}

bool TrustedDisks::add(const std::vector<std::string>& imagePaths) {
    putFirst(thisRun_, imagePaths);
    if (recordFile_.empty()) return true;
    // Another instance may have recorded its disks meanwhile: the file is
    // read again and merged, not overwritten from memory.
    std::vector<std::string> recorded = read();
    const std::vector<std::string> before = recorded;
    putFirst(recorded, imagePaths);
    if (recorded == before) return true;
    const std::string text = trustedDisksText(recorded);
    ReplacingFileWriter writer;
    return writer.open(recordFile_) && writer.write(text.data(), text.size()) == text.size() &&
           writer.commit();
}

} // namespace kivrel
