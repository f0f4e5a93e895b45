#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::util {

// The program's files on disk. Reads never block and never take more than a stated size; writes
// are whole or not at all, and go only where meant:
// - a temporary file is created exclusively (O_EXCL | O_NOFOLLOW) under a random name beside the
//   target, written, flushed, given the replaced file's mode and renamed over the target; the
//   folder is then flushed too, so a crash or a full disk never leaves a cut file, and a link
//   planted at some name in the folder never redirects a save;
// - a target that is a symbolic link stays one: the file it leads to is replaced;
// - an existing file is replaced only when it is a regular file, its owner-write bit is on (the
//   user's "read-only" holds for root as well) and it can be opened for reading: a file that the
//   program could not read is never overwritten with what it knows without it.

// How a file stood when it was read or to be replaced.
enum class FileState {
    Ok,
    Missing,         // nothing at that path
    Unreadable,      // exists, but cannot be opened or read
    NotRegular,      // a folder, a FIFO, a device or a socket
    TooLarge,        // larger than the reader's cap
    WriteProtected,  // the owner-write bit is off
    WriteFailed,     // the new contents could not be written whole
};

// Why a file was not read or not replaced, as a log line says it ("нет доступа на чтение"); for
// TooLarge with the cap that was passed, when one is given.
std::string FileStateText(FileState state, size_t cap = 0);

// Why a write or a creation failed, in words, from the system's error number: "нет места на диске",
// "нет прав на запись" and the like; the system's own text for the rare others.
std::string WriteErrorText(int error);

// The cap of a read that states none; far above any file the program writes.
inline constexpr size_t kDefaultReadCap = size_t{64} << 20;

struct FileRead {
    FileState state = FileState::Missing;
    std::string bytes;  // the whole file when state is Ok
};

// Reads a regular file whole. The file is opened without blocking (a FIFO without a writer, or a
// device, is reported as NotRegular, not waited on), its type is checked on the open descriptor,
// and more than `maxBytes` bytes give TooLarge.
FileRead ReadFileChecked(const std::string& path, size_t maxBytes = kDefaultReadCap);

// The whole file, or nothing when it cannot be read (any state but Ok).
std::optional<std::string> ReadWholeFile(const std::string& path);

struct WriteOptions {
    // Permissions of a file that did not exist (less the umask); a replaced file keeps its own.
    unsigned newFileMode = 0644;
    // An existing target larger than this is left alone (TooLarge): it is a file the program
    // could not have read, so it cannot know what replacing it would lose.
    size_t existingCap = static_cast<size_t>(-1);
};

// Replaces the file at `path` (or the file its symbolic links lead to) whole, as described above.
// Ok, or why nothing was written; the old file is then untouched.
FileState WriteFileWhole(const std::string& path, std::string_view bytes, const WriteOptions& options = {});

// WriteFileWhole with the default options, as a flag.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Temporary files of a save are named "." + the target's name + kTempFileMarker + random letters,
// so that what a killed save left behind can be told from everything else.
inline constexpr std::string_view kTempFileMarker = ".velmo-tmp-";

// Creates the temporary file for `target` in the target's folder with permissions `mode` (less
// the umask), exclusively and without following a link, trying fresh names from `suffix` (random
// letters when empty) while a name is taken. The open descriptor, or -1; `tempPath` receives the
// name.
int CreateTempBeside(const std::string& target, std::string& tempPath, unsigned mode = 0600,
                     const std::function<std::string()>& suffix = {});

// Writes `bytes` to a new temporary file beside `target` (created as CreateTempBeside does) and
// flushes it; its name, or empty when that failed (nothing is left then). For a caller that then
// gives the file its final name itself.
std::string WriteTempBeside(const std::string& target, std::string_view bytes, unsigned mode = 0644,
                            const std::function<std::string()>& suffix = {});

// Removes the temporary files that a save killed before its rename left in `folder`. Returns how
// many were removed.
int RemoveStaleTempFiles(const std::string& folder);

// Writes all of `bytes` to the open descriptor, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes);

// Lines of a text as the program's files hold them: split at LF, a CR before it dropped.
// A final line without an ending is kept; an empty text gives no line.
std::vector<std::string> SplitLines(std::string_view text);

// Lines joined with CR LF after each.
std::string JoinCrLf(const std::vector<std::string>& lines);

}  // namespace velmo::util
