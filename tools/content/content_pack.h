// A content folder under validation, and the report of the problems found in it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw::content {

struct Problem {
  // Relative to the content folder; empty for the folder as a whole.
  std::string path;
  std::string message;
};

class Report {
 public:
  void add(std::string path, std::string message) {
    problems_.push_back({std::move(path), std::move(message)});
  }
  const std::vector<Problem>& problems() const { return problems_; }
  bool ok() const { return problems_.empty(); }
  // True when some problem's path equals `path` (or `path` is empty) and its message contains `fragment`.
  bool has(std::string_view fragment, std::string_view path = {}) const;
  // "path: message", one line per problem.
  std::string text() const;

 private:
  std::vector<Problem> problems_;
};

// Files of one content folder by relative path. A relative path composed from content ("sounds/fx/" +
// actionID) is refused when it would leave the folder.
class Pack {
 public:
  explicit Pack(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  // The full path, or none when `relative` is absolute or climbs out of the folder.
  std::optional<std::string> path(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The file's bytes, or none when it is missing, unreadable or larger than the application would read
  // (JSON texts 2 MiB, any other file 256 MiB: sizes taken before anything is read); `problem` says which.
  std::optional<std::string> read(std::string_view relative, std::string* problem = nullptr) const;
  // Every regular file below a relative folder whose name ends with `suffix`, as relative paths, sorted.
  std::vector<std::string> list(std::string_view folder, std::string_view suffix) const;

 private:
  std::string dir_;
};

}  // namespace sw::content
