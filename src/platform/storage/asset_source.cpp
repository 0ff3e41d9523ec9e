/*
 * Turns relative asset names into file reads and keeps the one source that asset reads share. The
 * folder source joins every name to its root through a single check, so a refused name ends as
 * nullopt or false before the file system is touched. The shared source sits in a function-local
 * static, filled on first use and swapped under the same mutex.
 */
#include "platform/storage/asset_source.h"

#include <algorithm>
#include <mutex>

#include "platform/engine/log.h"
#include "platform/storage/storage.h"

namespace sw::storage {
namespace {
std::unique_ptr<AssetSource>& current() {
  static std::unique_ptr<AssetSource> source;
  return source;
}
}  // namespace

std::optional<std::string> FolderAssetSource::pathOf(std::string_view relative) const {
  return safeJoin(root_ ? *root_ : streamingAssetsPath(), relative);
}

std::optional<std::string> FolderAssetSource::read(std::string_view relative) {
  auto path = pathOf(relative);
  if (!path) return std::nullopt;
  return readFile(*path);
}

std::optional<std::string> FolderAssetSource::readUpTo(std::string_view relative, uint64_t maxBytes) {
  auto path = pathOf(relative);
  if (!path) return std::nullopt;
  // The caller's limit can only lower the general one; the file's size is compared with the
  // smaller of the two before reading.
  FileRead r = readFileUpTo(*path, std::min(maxBytes, kMaxWholeFileBytes));
  if (r.problem == ReadProblem::TooLarge)
    log::warn("storage: ", relative, " is too large (", r.detail, ", at most ", maxBytes, "); not read");
  return std::move(r.bytes);
}

std::optional<std::string> AssetSource::readUpTo(std::string_view relative, uint64_t maxBytes) {
  auto bytes = read(relative);
  // The base version learns the size only by reading the whole asset; one of exactly maxBytes
  // bytes still passes.
  if (bytes && bytes->size() > maxBytes) {
    log::warn("storage: ", relative, " is too large (", bytes->size(), " bytes, at most ", maxBytes,
              "); not used");
    return std::nullopt;
  }
  return bytes;
}

bool FolderAssetSource::exists(std::string_view relative) {
  auto path = pathOf(relative);
  return path && storage::exists(*path);
}

std::optional<std::string> FolderAssetSource::filePath(std::string_view relative) {
  auto path = pathOf(relative);
  if (!path || !storage::exists(*path)) return std::nullopt;
  return path;
}

// Pictures are read on the worker pool too: the default source is made once, whichever thread asks first.
std::mutex& sourceMutex() {
  static std::mutex m;
  return m;
}

AssetSource& assetSource() {
  std::lock_guard lock(sourceMutex());
  auto& source = current();
  // Also reached after setAssetSource was given an empty pointer.
  if (!source) source = std::make_unique<FolderAssetSource>();
  return *source;
}

void setAssetSource(std::unique_ptr<AssetSource> source) {
  std::lock_guard lock(sourceMutex());
  current() = std::move(source);
}

}  // namespace sw::storage
