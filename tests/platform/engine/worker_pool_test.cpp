// The worker pool: tasks run off the calling thread in the order given, urgent ones first among those
// still waiting, and the pool finishes what it was given before it goes.
#include "platform/engine/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sw {
namespace {

// Holds the pool's thread until released, so that the tasks given meanwhile wait in its queue.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(WorkerPoolTest, UrgentTasksGoBeforeTheWaitingOnesInTheirOwnOrder) {
  WorkerPool pool(1);
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> order;
  auto task = [&](std::string name) {
    return [&, name] {
      std::lock_guard lock(mutex);
      order.push_back(name);
    };
  };
  auto blocker = pool.run([&] { gate.wait(); });
  pool.run(task("a"));
  pool.run(task("b"));
  pool.run(task("urgent 1"), WorkerPool::Priority::Urgent);
  pool.run(task("c"));
  pool.run(task("urgent 2"), WorkerPool::Priority::Urgent);
  gate.release();
  pool.waitIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"urgent 1", "urgent 2", "a", "b", "c"}));
  blocker.get();
}

TEST(WorkerPoolTest, ResultsComeBackFromOtherThreadsAndNothingGivenIsDropped) {
  std::atomic<int> ran{0};
  std::vector<std::future<std::thread::id>> results;
  {
    WorkerPool pool(2);
    for (int i = 0; i < 64; ++i)
      results.push_back(pool.run(
          [&ran] {
            ++ran;
            return std::this_thread::get_id();
          },
          i % 3 == 0 ? WorkerPool::Priority::Urgent : WorkerPool::Priority::Normal));
  }  // the pool finishes every task before its threads are joined
  EXPECT_EQ(ran.load(), 64);
  for (auto& r : results) EXPECT_NE(r.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace sw
