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
// A regular file (a link is followed): what every reader of the application opens; a named pipe or a device
// would block or never end.
bool isRegularFile(const std::string& path);
// The whole file, or none when it cannot be read (logged at debug level).
std::optional<std::string> readFile(const std::string& path);
// Replaces the file atomically: writes a temporary file beside it, flushes it to disk and renames it over the
// old one; a crash leaves either the old or the new file, never a torn one. Returns false (logged) on
// failure.
bool writeFileAtomic(const std::string& path, std::string_view bytes);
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

}  // namespace sw::storage
