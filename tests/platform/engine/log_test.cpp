// The log is written from worker threads (camera grabs, target preparation, the analytics sender) while the
// main thread logs and listens: no line may be lost or torn.
#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace sw::log {
namespace {

TEST(Log, LinesFromManyThreadsArriveWholeAndAllOfThem) {
  setStderr(false);
  int lines = 0;
  bool torn = false;
  int id = addListener([&](Level, std::string_view message) {
    ++lines;
    if (message.size() != 12 || message.substr(0, 6) != "thread") torn = true;
  });
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) info("thread", t, " ", 1000 + i % 9000);
    });
  // The main thread changes the outputs meanwhile.
  for (int i = 0; i < 200; ++i) setMinLevel(i % 2 ? Level::Info : Level::Debug);
  for (auto& th : threads) th.join();
  removeListener(id);
  setMinLevel(Level::Info);
  setStderr(true);
  EXPECT_EQ(lines, kThreads * kLines);
  EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace sw::log
