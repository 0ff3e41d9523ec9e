// Files of the application: the streaming-asset folder (read only), the persistent data folder, whole-file
// reads and atomic writes, existence and creation time, and paths composed from content kept inside a folder.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sw::storage {

// Folders. Defaults: streaming assets from the build tree or the install prefix (share/storywall/streaming),
// persistent data in $XDG_DATA_HOME/storywall (or ~/.local/share/storywall). Both can be set by the host
// (--assets, --data-dir). The data folder is created when first needed.
void setStreamingAssetsPath(std::string path);
const std::string& streamingAssetsPath();
void setPersistentDataPath(std::string path);
const std::string& persistentDataPath();
// Forgets both folders set by the host, so the next use computes the defaults again from the environment.
void useDefaultFolders();

// Joins a folder and a relative "/"-separated path with one "/" between them.
std::string join(std::string_view folder, std::string_view relative);

// The path of a streaming asset given by a relative path composed from content, or none when the relative
// path is absolute or would leave the folder ("..", a NUL byte); a refusal is logged.
std::optional<std::string> safeAssetPath(std::string_view relative);
// The same rule inside any folder.
std::optional<std::string> safeJoin(std::string_view folder, std::string_view relative);

bool exists(const std::string& path);
// Whether a read of the file would get its bytes now: a regular file that opens for reading.
bool canRead(const std::string& path);
// A regular file (a link is followed): what every reader of the application opens; a named pipe or a device
// would block or never end.
bool isRegularFile(const std::string& path);
// The largest file any whole-file read of the application takes (a video, a long narration, a font); a file
// larger than a reader's own bound is refused before anything of it is read or reserved.
inline constexpr uint64_t kMaxWholeFileBytes = uint64_t(256) << 20;
// The whole file, or none when it cannot be read or is larger than maxBytes (logged at debug level).
std::optional<std::string> readFile(const std::string& path, uint64_t maxBytes = kMaxWholeFileBytes);

// Why a bounded read gave no bytes.
enum class ReadProblem {
  None,
  Missing,
  // Something other than a regular file (a folder, a named pipe, a device).
  NotAFile,
  // A file that exists but cannot be read now (no permission, an I/O error); it may be readable later.
  Unreadable,
  // Larger than the reader accepts; nothing of it was read.
  TooLarge,
};
struct FileRead {
  std::optional<std::string> bytes;
  ReadProblem problem = ReadProblem::None;
  // The system's words for the problem ("Permission denied"), or the size for TooLarge.
  std::string detail;
};
// The whole file when it is a regular file of at most maxBytes bytes, otherwise why not. The size is checked
// before anything is read, so a huge or sparse file costs no memory.
FileRead readFileUpTo(const std::string& path, uint64_t maxBytes);
// Replaces the file atomically: writes a temporary file beside it, flushes it to disk and renames it over the
// old one; a crash leaves either the old or the new file, never a torn one. Returns false on failure: logged,
// or, with `problem`, described there for the caller to log in its own words.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* problem = nullptr);
// Removes the temporary files that writeFileAtomic leaves behind when a process dies mid-save
// (NAME.tmp-PID-N, PID no longer running) directly in folder; returns how many it removed. Other files are
// never touched.
int sweepStaleTemporaries(const std::string& folder);
// Creates the folder and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& path);
bool removeFile(const std::string& path);
// Renames (moves) a file; false when it fails.
bool renameFile(const std::string& from, const std::string& to);
// Seconds since the epoch: the file system's birth time where it keeps one, else the modification time; none
// when the file does not exist.
std::optional<int64_t> creationTime(const std::string& path);

// An advisory lock that other processes of the same user honour (two copies of the application on one data
// folder): held from a successful acquire until the object is destroyed.
class FileLock {
 public:
  // Locks the file or folder at path, waiting at most waitSeconds for another holder to let go; none (with
  // the reason in problem) when that wait runs out or the path cannot be opened.
  static std::optional<FileLock> acquire(const std::string& path, double waitSeconds, std::string* problem);
  // How many times acquire() has paused for a holder in this process (tests: a caller that must not wait).
  static uint64_t pausesSoFar();
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Test seam for the failures a data folder can have: while set, reads (Read) or writes (Write) of every path
// ending in `suffix` fail with the error number `err`, as a full or read-only disk, or a record without read
// permission, would. An empty suffix matches every path.
enum class FaultKind { Read, Write };
void injectFault(FaultKind kind, std::string suffix, int err);
void clearFaults();

}  // namespace sw::storage
