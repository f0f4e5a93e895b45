#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The permission bits of a file or folder (a link's target's), as a test compares them with 0700 or 0600.
inline unsigned FileMode(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The bytes of a file as they stand on disk; empty when it cannot be read.
inline std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Root reads and writes past permission bits, so a test of a refused permission cannot run as root.
inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}
