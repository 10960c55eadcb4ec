// SPDX-License-Identifier: GPL-3.0-or-later
// An 80-track raw disk image in a temporary folder of its own (under
// TMPDIR), removed with the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kivrel::bench {

class TemporaryDisk {
  public:
    static constexpr size_t kBytes = 327680;

    // The image's bytes, kBytes of them.
    explicit TemporaryDisk(const std::vector<char>& image) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kivrel-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        path_ = dir_ + "/disk.1dd";
        std::ofstream(path_, std::ios::binary)
            .write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    ~TemporaryDisk() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TemporaryDisk(const TemporaryDisk&) = delete;
    TemporaryDisk& operator=(const TemporaryDisk&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string dir_;
    std::string path_;
};

} // namespace kivrel::bench
