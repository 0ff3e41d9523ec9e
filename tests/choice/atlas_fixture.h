// A streaming-asset folder of small sprite-sheet atlases written for a test, with a helper to write more.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image/image_codec.h"
#include "platform/storage/storage.h"

namespace sw::choice::testing {

namespace fs = std::filesystem;

// Gives a test its own folder of sprite-sheet atlases and makes it the streaming-assets path while
// the AssetFolder object lives. atlas turns AtlasFrame entries into JSON and picture makes a PNG;
// both store their result through write, with paths relative to the folder. The path is set for
// the whole process, so only one such object should be alive at a time.
struct AtlasFrame {
  std::string name;
  int x, y, w, h;
  bool rotated = false;
};

class AssetFolder {
 public:
  explicit AssetFolder(const std::string& tag) {
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = fs::temp_directory_path() / ("storywall-" + tag + "-" + std::to_string(::getpid()));
    // An interrupted run may have left a folder of the same name, whose files would mix with the
    // new ones.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    storage::setStreamingAssetsPath(dir_.string());
  }
  ~AssetFolder() {
    fs::remove_all(dir_);
    storage::useDefaultFolders();
  }
  // A copy would delete the folder in its destructor while the other object still used it.
  AssetFolder(const AssetFolder&) = delete;
  AssetFolder& operator=(const AssetFolder&) = delete;

  const fs::path& dir() const { return dir_; }

  void write(const std::string& relative, const std::string& bytes) const {
    fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be read at once.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A plain picture of one colour.
  void picture(const std::string& relative, int w, int h, uint8_t red = 200) const {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 255);
    // Steps through the red byte of each pixel; green, blue and alpha stay 255.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
    auto png = image::encodePng(w, h, rgba);
    write(relative, std::string(png.begin(), png.end()));
  }
  // An atlas file of untrimmed 100 x 100 sources (frames inside the source at 0, 0) naming imageName, and
  // its picture unless withPicture is off.
  void atlas(const std::string& jsonPath, const std::string& imageName, const std::vector<AtlasFrame>& frames,
             int w = 256, int h = 256, bool withPicture = true) const {
    std::string json = R"({"frames":{)";
    for (size_t i = 0; i < frames.size(); ++i) {
      const AtlasFrame& f = frames[i];
      // Names go in unescaped, so they must not contain quotes or backslashes.
      json += (i ? "," : "") + std::string("\"") + f.name + "\":{\"frame\":{\"x\":" + std::to_string(f.x) +
              ",\"y\":" + std::to_string(f.y) + ",\"w\":" + std::to_string(f.w) +
              ",\"h\":" + std::to_string(f.h) + "},\"rotated\":" + (f.rotated ? "true" : "false") +
              R"(,"trimmed":false,"spriteSourceSize":{"x":0,"y":0,"w":)" + std::to_string(f.w) +
              ",\"h\":" + std::to_string(f.h) + "},\"sourceSize\":{\"w\":" + std::to_string(f.w) +
              ",\"h\":" + std::to_string(f.h) + "}}";
    }
    json += R"(},"meta":{"image":")" + imageName + R"(","size":{"w":)" + std::to_string(w) +
            ",\"h\":" + std::to_string(h) + "}}}";
    write(jsonPath, json);
    if (withPicture) {
      // The picture goes beside the JSON: textures/3/3-0.json naming 3-0.png gives
      // textures/3/3-0.png.
      fs::path folder = fs::path(jsonPath).parent_path();
      picture((folder / imageName).string(), w, h);
    }
  }

 private:
  fs::path dir_;
};

}  // namespace sw::choice::testing
