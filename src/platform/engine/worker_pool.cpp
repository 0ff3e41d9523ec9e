/*
 * Runs posted jobs on a fixed set of threads that share one queue under one mutex. Urgent jobs sit
 * at the front, counted by urgent_. On destruction the workers first empty the queue and then
 * exit, so jobs already posted still run.
 */
#include "platform/engine/worker_pool.h"

namespace sw {

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool pool(2);
  return pool;
}

void WorkerPool::post(std::function<void()> job, Priority priority) {
  {
    std::lock_guard lock(mutex_);
    // Urgent tasks keep the order they were given in among themselves, ahead of the others.
    if (priority == Priority::Urgent) {
      // With one urgent and three other jobs queued, a new urgent one goes in at index 1.
      jobs_.insert(jobs_.begin() + std::ptrdiff_t(urgent_), std::move(job));
      ++urgent_;
    } else {
      jobs_.push_back(std::move(job));
    }
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // While urgent_ is above zero the front job is an urgent one, so taking it lowers the count.
      if (urgent_ > 0) --urgent_;
      ++running_;
    }
    job();
    // Releases the job's captures before it stops counting as running, so waitIdle does not return
    // ahead of their destructors.
    job = nullptr;
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

void WorkerPool::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

}  // namespace sw
