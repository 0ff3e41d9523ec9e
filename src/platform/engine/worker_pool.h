// A small pool of worker threads for work the main thread hands off (decoding pictures): tasks run in the
// order given (urgent ones before every task still waiting), on up to `threads` threads; their results come
// back through futures.
//
//   std::future<int> f = WorkerPool::shared().run([] { return decode(); });
//   ... later, on the main thread: if (ready(f)) use(f.get());
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sw {

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  // Finishes the tasks already given, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process's pool: two threads, so that the main thread and the renderer keep their cores.
  static WorkerPool& shared();

  // Blocks until every task given so far has run (tests, shutdown points).
  void waitIdle();

  enum class Priority { Normal, Urgent };

  template <class F>
  auto run(F task, Priority priority = Priority::Normal) -> std::future<decltype(task())> {
    using R = decltype(task());
    auto job = std::make_shared<std::packaged_task<R()>>(std::move(task));
    std::future<R> result = job->get_future();
    post([job] { (*job)(); }, priority);
    return result;
  }

 private:
  void post(std::function<void()> job, Priority priority);
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  int running_ = 0;
  std::deque<std::function<void()>> jobs_;
  // How many of the first jobs_ are urgent.
  size_t urgent_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace sw
