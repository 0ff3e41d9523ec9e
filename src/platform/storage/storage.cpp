/*
 * Finds the application's folders and does their file access: bounded whole-file reads, atomic
 * writes, cleanup of leftover temporaries and a file lock with a time limit. Folder paths are
 * worked out on first use and remembered until they are set or reset. A save goes to a temporary
 * file, is flushed and then renamed over its target; completed saves, removals and renames are
 * passed on to persistChange. Reads and saves first consult a list of injected faults, through
 * which a chosen path can be made to fail.
 */
#include "platform/storage/storage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "platform/storage/durable_folder.h"

#ifndef STORYWALL_BUILD_STREAMING_DIR
#define STORYWALL_BUILD_STREAMING_DIR "streaming"
#endif

namespace sw::storage {
namespace fs = std::filesystem;

namespace {

std::string envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// STORYWALL_ASSETS comes first, then the share folder next to the executable's own folder, then
// the path fixed at build time. A binary in /opt/app/bin looks in
// /opt/app/share/storywall/streaming.
std::string defaultStreamingAssetsPath() {
  std::string fromEnv = envOrEmpty("STORYWALL_ASSETS");
  if (!fromEnv.empty()) return fromEnv;
  std::error_code ec;
  // Gives the binary's real location whatever the working directory is; where the link cannot be
  // read, this step is skipped.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path installed = exe.parent_path() / ".." / "share" / "storywall" / "streaming";
    if (fs::is_directory(installed, ec)) return fs::weakly_canonical(installed, ec).string();
  }
  return STORYWALL_BUILD_STREAMING_DIR;
}

std::string defaultPersistentDataPath() {
  // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
  std::string xdg = envOrEmpty("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return join(xdg, "storywall");
  // Without HOME the result is relative to the working directory: "./.local/share/storywall".
  std::string home = envOrEmpty("HOME");
  return join(home.empty() ? std::string_view(".") : std::string_view(home), ".local/share/storywall");
}

struct Folders {
  std::optional<std::string> streaming;
  std::optional<std::string> data;
  // Whether creating the data folder was tried, even if it failed.
  bool dataReady = false;
};

Folders& folders() {
  static Folders f;
  return f;
}

std::string errnoText(int err) { return std::strerror(err); }

// A fault hits paths that end in suffix, compared as plain text: "save.json" also matches
// "/data/oldsave.json".
struct Fault {
  FaultKind kind;
  std::string suffix;
  int err;
};
struct Faults {
  std::mutex mutex;
  std::vector<Fault> list;
  // Lets accesses skip the mutex while no fault is set.
  std::atomic<bool> any{false};
};
Faults& faults() {
  static Faults f;
  return f;
}
// The injected error number for this kind of access to path, or 0.
int injected(FaultKind kind, const std::string& path) {
  Faults& f = faults();
  if (!f.any.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> lock(f.mutex);
  // The fault added first wins when several match.
  for (const Fault& fault : f.list) {
    if (fault.kind != kind || fault.suffix.size() > path.size()) continue;
    if (path.compare(path.size() - fault.suffix.size(), fault.suffix.size(), fault.suffix) == 0)
      return fault.err;
  }
  return 0;
}

// write may take only part of the bytes, so the loop goes on from where it stopped, and an
// interrupted call is repeated. After false, errno still holds the cause for the caller.
bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", so the result can always be
// opened as a folder name.
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void setStreamingAssetsPath(std::string path) { folders().streaming = std::move(path); }

const std::string& streamingAssetsPath() {
  Folders& f = folders();
  if (!f.streaming) f.streaming = defaultStreamingAssetsPath();
  return *f.streaming;
}

void setPersistentDataPath(std::string path) {
  Folders& f = folders();
  f.data = std::move(path);
  // The new folder may not exist yet, so the next persistentDataPath() tries to create it.
  f.dataReady = false;
}

const std::string& persistentDataPath() {
  Folders& f = folders();
  if (!f.data) f.data = defaultPersistentDataPath();
  if (!f.dataReady) {
    // Marked before the attempt, so a folder that cannot be created is logged once and not on each
    // call; the path is returned either way.
    f.dataReady = true;
    if (!makeDirectories(*f.data)) log::error("storage: cannot create the data folder ", *f.data);
  }
  return *f.data;
}

// Drops set and computed paths alike, so the environment is consulted again on next use.
void useDefaultFolders() { folders() = Folders{}; }

// Puts one slash between the parts however many they bring: "/data//" and "/a" give "/data/a". The
// root "/" keeps its slash, because only folders longer than one character are trimmed.
std::string join(std::string_view folder, std::string_view relative) {
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) return std::string(relative);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  out += relative;
  return out;
}

std::optional<std::string> safeJoin(std::string_view folder, std::string_view relative) {
  auto refuse = [&](const char* why) -> std::optional<std::string> {
    std::string shown(relative);
    for (char& c : shown) {
      if (c == '\0') c = '?';
    }
    log::warn("storage: refused path \"", shown, "\" (", why, ")");
    return std::nullopt;
  };
  if (relative.find('\0') != std::string_view::npos) return refuse("NUL byte");
  if (!relative.empty() && relative.front() == '/') return refuse("absolute");
  // Any ".." segment is refused, not only one that climbs out lexically: a symbolic link inside the folder
  // would make "a/../b" resolve outside it.
  size_t start = 0;
  // Each pass takes one segment; the last has no slash after it and ends with the text. In "a/.."
  // the segments are "a" (0 to 1) and ".." (2 to 4), and the second is refused. A name such as
  // "a..b" passes, since only a whole segment counts.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(start, end - start) == "..") return refuse("leaves the folder");
    start = end + 1;
  }
  return join(folder, relative);
}

std::optional<std::string> safeAssetPath(std::string_view relative) {
  return safeJoin(streamingAssetsPath(), relative);
}

// stat follows links, so a link to a missing file counts as absent; a folder counts as existing.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Really opens the file instead of judging its permission bits; the type check then turns down
// folders and pipes.
bool canRead(const std::string& path) {
  if (injected(FaultKind::Read, path)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok;
}

std::optional<std::string> readFile(const std::string& path, uint64_t maxBytes) {
  // Drops the reason of a failure; callers that need it use readFileUpTo.
  return readFileUpTo(path, std::min(maxBytes, kMaxWholeFileBytes)).bytes;
}

// The size is checked twice, from fstat before reading and against the bytes that arrive, so the
// result never exceeds maxBytes. Failures after the open close the descriptor first, and where
// errno is the cause it is saved before that, because close may change it.
FileRead readFileUpTo(const std::string& path, uint64_t maxBytes) {
  FileRead result;
  auto fail = [&](ReadProblem problem, std::string detail) {
    log::debug("storage: cannot read ", path, ": ", detail);
    result.problem = problem;
    result.detail = std::move(detail);
    return result;
  };
  if (int err = injected(FaultKind::Read, path))
    return fail(err == ENOENT ? ReadProblem::Missing : ReadProblem::Unreadable, errnoText(err));
  // Non-blocking, so that a named pipe in place of a file is refused instead of waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int err = errno;
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist there: it
    // counts as missing too.
    return fail(err == ENOENT || err == ENOTDIR ? ReadProblem::Missing : ReadProblem::Unreadable,
                errnoText(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(ReadProblem::Unreadable, errnoText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ReadProblem::NotAFile, "not a regular file");
  }
  if (uint64_t(st.st_size) > maxBytes) {
    ::close(fd);
    return fail(ReadProblem::TooLarge, std::to_string(uint64_t(st.st_size)) + " bytes");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string out;
  // The size is within the bound by now; a file that shrinks meanwhile only leaves room unused.
  out.reserve(size_t(std::min<uint64_t>(uint64_t(st.st_size), maxBytes)));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(ReadProblem::Unreadable, errnoText(err));
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (out.size() + size_t(n) > maxBytes) {
      ::close(fd);
      return fail(ReadProblem::TooLarge, "more than " + std::to_string(maxBytes) + " bytes");
    }
    out.append(buf, size_t(n));
  }
  ::close(fd);
  result.bytes = std::move(out);
  return result;
}

// The target changes only through the rename, so a reader sees the old content or the new, never a
// part. The temporary lies beside the target because a rename cannot cross file systems. When
// problem is given, the error text goes there instead of to the log.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* problem) {
  auto report = [&](int err) {
    if (problem)
      *problem = errnoText(err);
    else
      log::error("storage: cannot write ", path, ": ", errnoText(err));
    return false;
  };
  if (int err = injected(FaultKind::Write, path)) return report(err);
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep apart the names of concurrent saves, and O_EXCL refuses a file
  // that is already there. temporaryOwner reads the id back from this form, so the two must change
  // together.
  std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // Missing folders are made only once the open has failed for lack of them; the open is then
  // tried one more time.
  if (fd < 0 && errno == ENOENT && makeDirectories(parentOf(path))) {
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  if (fd < 0) return report(errno);
  // The bytes must reach the disk before the rename, or a power cut could leave the target's name
  // on an empty or partial file.
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  // close can report a late write error; it counts only when nothing failed earlier, so err keeps
  // the first cause.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return report(err);
  }
  // Makes the rename itself durable; a failure here leaves a correct file that may not survive a power cut.
  int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  persistChange(path);
  return true;
}

namespace {
// The process id of a name writeFileAtomic made ("x.tmp-123-4"), or 0.
pid_t temporaryOwner(const std::string& name) {
  // Searches from the end, so a target whose own name contains ".tmp-" still works. "x.tmp-123-4"
  // leaves "123-4", with the dash at 3, and yields 123.
  size_t at = name.rfind(".tmp-");
  if (at == std::string::npos || at == 0) return 0;
  std::string rest = name.substr(at + 5);
  size_t dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 >= rest.size()) return 0;
  auto digits = [](std::string_view s) {
    // At most nine digits, so neither stol nor a 32-bit pid_t can overflow.
    return !s.empty() && s.size() < 10 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(std::string_view(rest).substr(0, dash)) || !digits(std::string_view(rest).substr(dash + 1)))
    return 0;
  return pid_t(std::stol(rest.substr(0, dash)));
}
}  // namespace

// Looks at the folder's direct entries only. A folder that cannot be opened gives an empty loop
// and a result of 0.
int sweepStaleTemporaries(const std::string& folder) {
  std::error_code ec;
  int removed = 0;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    pid_t owner = temporaryOwner(name);
    // Owner 0 marks an ordinary file and must not reach kill, which takes 0 for the whole process
    // group. This process's own temporaries stay, as another thread may be saving.
    if (owner <= 0 || owner == ::getpid() || !entry.is_regular_file(ec)) continue;
    // Still running (or not ours to ask about): its save may be in progress.
    if (::kill(owner, 0) == 0 || errno == EPERM) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  if (removed)
    log::info("storage: removed ", removed, " temporary files left by interrupted saves in ", folder);
  return removed;
}

// Judged by whether a folder is there afterwards, so one that existed before counts as success.
bool makeDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

bool removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return false;
  persistChange(path);
  return true;
}

bool renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) {
    // The new name first: cut between the two, both names hold the file rather than neither.
    persistChange(to);
    persistChange(from);
    return true;
  }
  log::warn("storage: cannot rename ", from, " to ", to, ": ", errnoText(errno));
  return false;
}

std::optional<int64_t> creationTime(const std::string& path) {
  // Without statx (the browser build's C library) the modification time stands in for the birth time.
#ifdef STATX_BTIME
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
    // Some file systems keep no birth time; the returned mask tells, and the modification time is
    // used then.
    if (sx.stx_mask & STATX_BTIME) return int64_t(sx.stx_btime.tv_sec);
    return int64_t(sx.stx_mtime.tv_sec);
  }
  // ENOSYS means that the kernel lacks statx, so plain stat can still answer; other errors are
  // final.
  if (errno != ENOSYS) return std::nullopt;
#endif
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return int64_t(st.st_mtime);
}

namespace {
// Rests taken by acquire while another holder had the lock, summed over the process.
std::atomic<uint64_t> gLockPauses{0};
}  // namespace

// Locks a file that must already exist, since the open does not create it. It asks without
// blocking and retries every 2 ms until the deadline, so a waitSeconds of 0 gives up at the first
// refusal. On success the FileLock owns the descriptor, and with it the lock.
std::optional<FileLock> FileLock::acquire(const std::string& path, double waitSeconds, std::string* problem) {
  // The browser's tabs share the folder beyond flock's reach: the page's own lock comes first (not waited
  // for: it is granted between frames).
  if (!dataFolderLockWithinReach()) {
    if (problem) *problem = "held by another process";
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (problem) *problem = errnoText(errno);
    return std::nullopt;
  }
  // Holders keep the lock for one read and one write, a few milliseconds: a short wait is enough, and a
  // holder that is stuck never freezes this process for long.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
    int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
      if (problem) *problem = err == EWOULDBLOCK ? "held by another process" : errnoText(err);
      ::close(fd);
      return std::nullopt;
    }
    gLockPauses.fetch_add(1, std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

uint64_t FileLock::pausesSoFar() { return gLockPauses.load(std::memory_order_relaxed); }

// Releases the lock held so far, then takes over the other's descriptor. The other is left with
// -1, so its destructor does not close what is now owned here.
FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  // Closing the descriptor lets go of the lock.
  if (fd_ >= 0) ::close(fd_);
}

void injectFault(FaultKind kind, std::string suffix, int err) {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.list.push_back({kind, std::move(suffix), err});
  // Raised while the mutex is held: a reader that sees the flag takes the mutex next and so finds
  // the new entry.
  f.any.store(true, std::memory_order_release);
}

void clearFaults() {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.list.clear();
  f.any.store(false, std::memory_order_release);
}

}  // namespace sw::storage
