// Where streaming assets are read from: a plain folder on desktop; an application package reader can take its
// place on platforms that ship assets inside the package.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sw::storage {

// Reads assets by a relative "/"-separated path. Paths composed from content that would leave the asset root
// are refused (logged) and behave as missing files.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<std::string> read(std::string_view relative) = 0;
  // The asset when it holds at most maxBytes bytes; a larger one is refused with a log line. A source that
  // can tell the size before reading (a folder) reads nothing of a larger asset.
  virtual std::optional<std::string> readUpTo(std::string_view relative, uint64_t maxBytes);
  virtual bool exists(std::string_view relative) = 0;
  // The asset as a file of the file system, for readers that stream from a file (long narrations); none
  // when the source has no such file (a package) or the asset does not exist.
  virtual std::optional<std::string> filePath(std::string_view /*relative*/) { return std::nullopt; }
};

// Assets in a folder of the file system. Without a root it follows streamingAssetsPath(), so --assets and
// setStreamingAssetsPath() take effect on the next read.
class FolderAssetSource : public AssetSource {
 public:
  FolderAssetSource() = default;
  explicit FolderAssetSource(std::string root) : root_(std::move(root)) {}
  std::optional<std::string> read(std::string_view relative) override;
  std::optional<std::string> readUpTo(std::string_view relative, uint64_t maxBytes) override;
  bool exists(std::string_view relative) override;
  std::optional<std::string> filePath(std::string_view relative) override;

 private:
  std::optional<std::string> pathOf(std::string_view relative) const;
  std::optional<std::string> root_;
};

// The source every asset read goes through; a FolderAssetSource on streamingAssetsPath() until replaced.
AssetSource& assetSource();
// Replaces it; none restores the default folder source.
void setAssetSource(std::unique_ptr<AssetSource> source);

inline std::optional<std::string> readAsset(std::string_view relative) {
  return assetSource().read(relative);
}
// The largest JSON text asset read (a story, the title list, a narration's timings): hundreds of times the
// largest one the pack holds.
inline constexpr uint64_t kMaxTextAssetBytes = uint64_t(2) << 20;
inline std::optional<std::string> readTextAsset(std::string_view relative) {
  return assetSource().readUpTo(relative, kMaxTextAssetBytes);
}
inline bool assetExists(std::string_view relative) { return assetSource().exists(relative); }

}  // namespace sw::storage
