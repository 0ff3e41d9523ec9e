// Reading the font table of the streaming assets.
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/text/font_file_check.h"
#include "platform/text/text_engine.h"

#ifdef STORYWALL_TEXT_WITH_STORAGE
#include "platform/storage/storage.h"
#endif

namespace sw::text {
namespace {

// A font file named by the table must stay inside the streaming assets: relative, no "..", no NUL, no '\'.
bool isSafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos ||
      path.find('\\') != std::string::npos) {
    return false;
  }
  size_t start = 0;
  // The test is made on whole components: "a/../b" yields "a", then ".." and is refused, while
  // "a..b" is one component and passes. A trailing slash leaves start equal to the size, where
  // compare still accepts the position; one further it would throw.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool TextEngine::loadFontTable(std::string_view json, const AssetReader& read) {
  std::optional<Json> parsed = parseJson(json, "the font table");
  // A failed parse becomes a null value, which is not an object, so it ends in the same error as a
  // table of the wrong shape.
  Json table = parsed ? std::move(*parsed) : Json();
  if (!table.is_object() || !table.contains("fonts") || !table["fonts"].is_array()) {
    log::error("text: the font table is not a JSON object with a \"fonts\" array");
    return false;
  }
  int loaded = 0;
  // Bold links wait until every entry has been tried, so an entry may name a bold font listed
  // further down.
  std::vector<std::pair<std::string, std::string>> bolds;
  for (const auto& entry : table["fonts"]) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("file") || !entry["file"].is_string()) {
      log::error("text: font table entry without a \"name\" and a \"file\" text: ", excerpt(entry));
      continue;
    }
    std::string name = entry["name"].get<std::string>();
    std::string file = entry["file"].get<std::string>();
    if (!isSafeRelativePath(file)) {
      log::error("text: font table entry \"", name, "\" names a file outside the assets: \"", file, "\"");
      continue;
    }
    // An empty reader counts as a failed read, so each entry is logged and skipped instead of the
    // call throwing.
    std::optional<std::string> bytes = read ? read(file) : std::nullopt;
    if (!bytes) {
      log::error("text: cannot read font file \"", file, "\" of font \"", name, "\"");
      continue;
    }
    // A font cut short or with a flipped bit would draw broken glyphs, or none: the table's other fonts
    // stand in for it, as for a missing file.
    if (std::string problem = fontFileProblem(*bytes); !problem.empty()) {
      log::error("text: font file \"", file, "\" of font \"", name, "\" is damaged (", problem,
                 "); it is not used");
      continue;
    }
    // A font that addFont refuses is neither counted nor given a bold link.
    if (!addFont(name, std::move(*bytes))) continue;
    ++loaded;
    if (entry.contains("bold") && entry["bold"].is_string())
      bolds.emplace_back(name, entry["bold"].get<std::string>());
  }
  for (const auto& [name, bold] : bolds) setBoldVariant(name, bold);
  if (table.contains("default") && table["default"].is_string()) {
    setDefaultFont(table["default"].get<std::string>());
  }
  // One usable font is enough for success; entries that failed have been logged and do not undo
  // the others.
  return loaded > 0;
}

bool TextEngine::loadFontTableFromStreamingAssets() {
#ifdef STORYWALL_TEXT_WITH_STORAGE
  // The same reader serves the table and the fonts it lists, so a "file" value is relative to the
  // streaming folder, not to the table's own folder: a font beside the table is written
  // "fonts/NAME".
  auto readAsset = [](const std::string& relative) -> std::optional<std::string> {
    std::optional<std::string> path = storage::safeAssetPath(relative);
    if (!path) return std::nullopt;
    return storage::readFile(*path);
  };
  std::optional<std::string> table = readAsset("fonts/fonts.json");
  if (!table) {
    log::error("text: no font table \"fonts/fonts.json\" in the streaming assets (",
               storage::streamingAssetsPath(), ")");
    return false;
  }
  return loadFontTable(*table, readAsset);
#else
  log::error("text: this build reads no streaming assets; fonts must be added directly");
  return false;
#endif
}

}  // namespace sw::text
