#include "platform/storage/asset_source.h"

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

bool FolderAssetSource::exists(std::string_view relative) {
  auto path = pathOf(relative);
  return path && storage::exists(*path);
}

std::optional<std::string> FolderAssetSource::filePath(std::string_view relative) {
  auto path = pathOf(relative);
  if (!path || !storage::exists(*path)) return std::nullopt;
  return path;
}

AssetSource& assetSource() {
  auto& source = current();
  if (!source) source = std::make_unique<FolderAssetSource>();
  return *source;
}

void setAssetSource(std::unique_ptr<AssetSource> source) { current() = std::move(source); }

}  // namespace sw::storage
