#pragma once

#include <filesystem>
#include <sys/stat.h>

// The permission bits of a file or folder, as a test compares them with 0700 or 0600.
inline unsigned FileMode(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}
