#pragma once
#include <fcntl.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

// This process's open descriptors on `path` and whether each closes on
// exec (a child started meanwhile, such as the browser, must not get them).
struct OpenFile {
    int fd;
    bool closeOnExec;
};

inline std::vector<OpenFile> openFilesOn(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    std::vector<OpenFile> out;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) != real || linkError) continue;
        int fd = std::stoi(entry.path().filename().string());
        out.push_back({fd, (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0});
    }
    return out;
}

} // namespace testing_support
