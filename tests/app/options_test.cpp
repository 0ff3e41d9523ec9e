// Command-line options of the host.
#include <gtest/gtest.h>

#include <vector>

#include "app/host.h"

namespace sw::host {
namespace {

std::optional<Options> parse(std::vector<const char*> args, std::string& error) {
  args.insert(args.begin(), "storywall");
  return parseOptions(int(args.size()), const_cast<char**>(args.data()), error);
}

TEST(OptionsTest, ReadsEveryOption) {
  std::string error;
  auto o = parse({"--headless", "--fps", "30", "--until", "2.5", "--seed", "7", "--snapshot-at", "1=a.json",
                  "--snapshot-at", "2=b.json", "--screenshot-at", "0.5=c.png", "--size", "300x400", "--log", "l.txt",
                  "--assets", "/a", "--data-dir", "/d", "--script", "s.txt", "--camera", "virtual"},
                 error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->fps, 30);
  EXPECT_EQ(*o->until, 2.5);
  EXPECT_EQ(o->seed, 7u);
  ASSERT_EQ(o->snapshots.size(), 2u);
  EXPECT_EQ(o->snapshots[1], (std::pair<double, std::string>{2, "b.json"}));
  EXPECT_EQ(o->screenshots[0].second, "c.png");
  EXPECT_EQ(o->width, 300);
  EXPECT_EQ(o->height, 400);
  EXPECT_EQ(o->dataDir, "/d");
  EXPECT_EQ(o->camera, "virtual");
}

TEST(OptionsTest, RejectsBadValues) {
  const std::vector<std::vector<const char*>> bad = {
      {"--fps", "0"}, {"--until"}, {"--until", "x"}, {"--snapshot-at", "a.json"}, {"--snapshot-at", "-1=a"},
      {"--size", "12"}, {"--size", "0x100"}, {"--bogus"},
      // Numbers that would never end a run, or overflow converting to an integer.
      {"--until", "1e308"}, {"--fps", "1e9"}, {"--seed", "1e30"}, {"--seed", "1.5"}, {"--seed", "-1"},
      // An empty folder would silently mean the real data folder.
      {"--data-dir", ""}, {"--assets", ""}, {"--camera", ""}};
  for (auto& args : bad) {
    std::string error;
    EXPECT_FALSE(parse(args, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace sw::host
