#include "util/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::util {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that a path leads to through its symbolic links, as lstat() found it there.
struct LinkEnd {
    std::string path;
    int lstatError = 0;  // errno of the lstat() of `path`; 0 when something stands there
    struct stat st {};
};

// Follows the links of `path`; nothing for a loop or an unreadable link. A dangling link gives
// the name it points at, where a save then creates the file.
std::optional<LinkEnd> FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        LinkEnd end;
        if (::lstat(path.c_str(), &end.st) != 0) {
            end.lstatError = errno;
        }
        if (end.lstatError != 0 || !S_ISLNK(end.st.st_mode)) {
            end.path = std::move(path);
            return end;
        }
        std::string target(static_cast<size_t>(end.st.st_size > 0 ? end.st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
            return std::nullopt;
        }
        target.resize(static_cast<size_t>(n));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return std::nullopt;
}

std::string RandomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string letters(12, '\0');
    for (char& c : letters) {
        c = kLetters[pick(device)];
    }
    return letters;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Whether an existing target may be replaced; Ok also for a target that does not exist yet.
FileState CheckReplaceable(const LinkEnd& target, const WriteOptions& options) {
    if (target.lstatError != 0) {
        // Anything but "no such file" (a folder on the way that is a file, or that may not be
        // searched) means no file can be made there either.
        return target.lstatError == ENOENT ? FileState::Ok : FileState::WriteFailed;
    }
    if (!S_ISREG(target.st.st_mode)) {
        return FileState::NotRegular;
    }
    if ((target.st.st_mode & S_IWUSR) == 0) {
        return FileState::WriteProtected;
    }
    if (static_cast<unsigned long long>(target.st.st_size) > options.existingCap) {
        return FileState::TooLarge;
    }
    const int fd = ::open(target.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return FileState::Unreadable;
    }
    ::close(fd);
    return FileState::Ok;
}

// Writes `bytes` to a new temporary file beside `target` and flushes it; its name, or empty when
// that failed (nothing is left then). When `like` is given, the file first takes over its owner,
// group and mode, so it is never readable by more than the file it replaces.
std::string WriteTemp(const std::string& target, std::string_view bytes, unsigned mode,
                      const std::function<std::string()>& suffix, const struct stat* like) {
    std::string temp;
    const int fd = CreateTempBeside(target, temp, like != nullptr ? 0600 : mode, suffix);
    if (fd < 0) {
        return {};
    }
    bool ok = true;
    if (like != nullptr) {
        // A user's chmod 600 survives; a save run by root does not take the user's file away from them.
        if (like->st_uid != ::geteuid() || like->st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd, like->st_uid, like->st_gid);
        }
        ok = ::fchmod(fd, like->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

}  // namespace

std::string WriteErrorText(int error) {
    switch (error) {
        case ENOSPC:
            return "нет места на диске";
        case EDQUOT:
            return "исчерпана дисковая квота";
        case EACCES:
        case EPERM:
            return "нет прав на запись";
        case EROFS:
            return "диск только для чтения";
        case ENOTDIR:
        case EEXIST:
            return "на месте папки лежит файл";
        case ENOENT:
            return "папки нет (или ссылка ведёт в никуда)";
        case EFBIG:
            return "файл больше разрешённого размера";
        case EIO:
            return "ошибка ввода-вывода";
        default:
            return std::strerror(error);
    }
}

std::string FileStateText(FileState state, size_t cap) {
    switch (state) {
        case FileState::Ok:
            return "готово";
        case FileState::Missing:
            return "файла нет";
        case FileState::Unreadable:
            return "нет доступа на чтение";
        case FileState::NotRegular:
            return "это не обычный файл (папка, канал или устройство)";
        case FileState::TooLarge:
            if (cap >= (size_t{1} << 20) && cap % (size_t{1} << 20) == 0) {
                return "файл больше " + std::to_string(cap >> 20) + " МБ";
            }
            return cap > 0 ? "файл больше " + std::to_string(cap) + " байт" : "файл слишком велик";
        case FileState::WriteProtected:
            return "файл защищён от записи";
        case FileState::WriteFailed:
            return "ошибка записи";
    }
    return {};
}

FileRead ReadFileChecked(const std::string& path, size_t maxBytes) {
    FileRead result;
    // O_NONBLOCK: opening a FIFO that nobody writes to would otherwise wait for ever. The type is
    // checked on the open descriptor, so what is read is what was checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.state = (errno == ENOENT || errno == ENOTDIR) ? FileState::Missing : FileState::Unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.state = FileState::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        result.state = FileState::NotRegular;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result.state = FileState::TooLarge;
    } else {
        result.state = FileState::Ok;
        result.bytes.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                result.state = FileState::Unreadable;
                break;
            }
            if (n == 0) {
                break;
            }
            // A file that grows while it is read is held to the same cap.
            if (result.bytes.size() + static_cast<size_t>(n) > maxBytes) {
                result.state = FileState::TooLarge;
                break;
            }
            result.bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (result.state != FileState::Ok) {
        result.bytes.clear();
        result.bytes.shrink_to_fit();
    }
    return result;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    FileRead read = ReadFileChecked(path);
    if (read.state != FileState::Ok) {
        return std::nullopt;
    }
    return std::move(read.bytes);
}

int CreateTempBeside(const std::string& target, std::string& tempPath, unsigned mode,
                     const std::function<std::string()>& suffix) {
    const std::string stem = FolderOf(target) + "/." + NameOf(target) + std::string(kTempFileMarker);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + (suffix ? suffix() : RandomLetters());
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST && errno != ELOOP) {
            break;
        }
    }
    tempPath.clear();
    return -1;
}

FileState WriteFileWhole(const std::string& path, std::string_view bytes, const WriteOptions& options) {
    const std::optional<LinkEnd> target = FollowLinks(path);
    if (!target) {
        return FileState::Unreadable;
    }
    if (const FileState state = CheckReplaceable(*target, options); state != FileState::Ok) {
        return state;
    }
    const bool exists = target->lstatError == 0;
    const std::string temp =
        WriteTemp(target->path, bytes, options.newFileMode, {}, exists ? &target->st : nullptr);
    if (temp.empty()) {
        return FileState::WriteFailed;
    }
    // rename() replaces the target in one step: readers see the old file or the new one, never a cut one.
    if (std::rename(temp.c_str(), target->path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return FileState::WriteFailed;
    }
    SyncFolder(FolderOf(target->path));
    return FileState::Ok;
}

std::string WriteTempBeside(const std::string& target, std::string_view bytes, unsigned mode,
                            const std::function<std::string()>& suffix) {
    return WriteTemp(target, bytes, mode, suffix, nullptr);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    return WriteFileWhole(path, bytes) == FileState::Ok;
}

int RemoveStaleTempFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() < 2 || name.front() != '.' || name.find(kTempFileMarker) == std::string_view::npos) {
            continue;
        }
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        // unlink() never follows a link: a link of that name is removed, not what it leads to.
        if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
            ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

}  // namespace velmo::util
