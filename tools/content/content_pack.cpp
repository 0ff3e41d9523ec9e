/*
 * Turns relative names into files of one content folder, and collected problems into text.
 * Pack::path is the gate: exists, read and list ask it before they touch the disk, so a refused
 * name ends as a missing file or an empty list. It judges the text of the name alone and does not
 * resolve links. Nothing is cached, so a later call sees the folder as it then stands.
 */
#include "content/content_pack.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/storage/asset_source.h"
#include "platform/storage/storage.h"

namespace sw::content {

namespace fs = std::filesystem;

bool Report::has(std::string_view fragment, std::string_view path) const {
  return std::any_of(problems_.begin(), problems_.end(), [&](const Problem& p) {
    return (path.empty() || p.path == path) && p.message.find(fragment) != std::string::npos;
  });
}

std::string Report::text() const {
  std::string out;
  for (const Problem& p : problems_) {
    if (!p.path.empty()) out += p.path + ": ";
    out += p.message + "\n";
  }
  return out;
}

std::optional<std::string> Pack::path(std::string_view relative) const {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos ||
      relative.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  // Whole components are compared, so "a/../b" is refused while "a..b/c" passes.
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return dir_ + "/" + std::string(relative);
}

bool Pack::exists(std::string_view relative) const {
  auto p = path(relative);
  // With an error code the lookup does not throw; a failed one counts as no file.
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

std::optional<std::string> Pack::read(std::string_view relative, std::string* problem) const {
  auto p = path(relative);
  if (!p) {
    if (problem) *problem = "refused path";
    return std::nullopt;
  }
  const bool text = relative.size() >= 5 && relative.substr(relative.size() - 5) == ".json";
  const uint64_t bound = text ? storage::kMaxTextAssetBytes : storage::kMaxWholeFileBytes;
  storage::FileRead r = storage::readFileUpTo(*p, bound);
  // On success `problem` keeps whatever it held, so the returned optional is what tells success
  // from failure.
  if (problem) {
    if (r.problem == storage::ReadProblem::TooLarge)
      *problem = "too large (" + r.detail + "; at most " + std::to_string(bound) + ")";
    else if (r.problem != storage::ReadProblem::None)
      *problem = "missing or unreadable";
  }
  return std::move(r.bytes);
}

std::vector<std::string> Pack::list(std::string_view folder, std::string_view suffix) const {
  std::vector<std::string> out;
  auto root = path(folder);
  std::error_code ec;
  if (!root || !fs::is_directory(*root, ec)) return out;
  // Folders that are links are followed as the application's reads follow them, to a bounded depth so that a
  // link to a folder above cannot loop.
  constexpr int kMaxDepth = 16;
  fs::path base = fs::path(dir_).lexically_normal();
  // "packs/a/" keeps its slash when normalised and has an empty filename; its parent path is
  // "packs/a", the form the relative names are taken from.
  if (base.filename().empty()) base = base.parent_path();
  for (auto it = fs::recursive_directory_iterator(*root, fs::directory_options::follow_directory_symlink, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Entries directly in the root have depth 0, so files are listed down to depth 16 and folders
    // at that depth are not entered.
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    if (!it->is_regular_file(ec)) continue;
    // The path inside the pack, not where a link leads: the application reads the file by that path, and
    // the link's target may lie anywhere the pack's installer put it.
    std::string rel = it->path().lexically_normal().lexically_relative(base).generic_string();
    if (rel.size() >= suffix.size() && rel.compare(rel.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(rel);
    }
  }
  // Directory iteration has no defined order; sorting makes runs comparable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace sw::content
