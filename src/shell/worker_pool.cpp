#include "shell/worker_pool.h"

#include <algorithm>

namespace vemra::shell {

WorkerPool::WorkerPool(std::size_t threads) {
  threads = std::max<std::size_t>(threads, 1);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  stop();
}

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty())
      return;
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  // Dropped tasks are destroyed outside the lock: their destructors may answer replies.
  dropped.clear();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach(); // a task that stops its own pool cannot join itself
    } else {
      t.join();
    }
  }
}

bool WorkerPool::is_worker_thread() const {
  std::lock_guard lock(mutex_);
  for (const auto& t : threads_) {
    if (t.get_id() == std::this_thread::get_id())
      return true;
  }
  return false;
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_)
        return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task that throws is dropped like one that ended; whatever it owned answers for it.
    try {
      task();
    } catch (...) {
    }
  }
}

} // namespace vemra::shell
