#include "shell/worker_pool.h"

#include <algorithm>

namespace vemra::shell {

WorkerPool::WorkerPool(std::size_t threads) {
  threads = std::max<std::size_t>(threads, 1);
  waiters_.reserve(threads);
  idle_.reserve(threads);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    waiters_.push_back(std::make_unique<Waiter>());
    threads_.emplace_back([this, waiter = waiters_.back().get()] { work(*waiter); });
  }
}

WorkerPool::~WorkerPool() {
  stop();
}

bool WorkerPool::submit(std::function<void()> task) {
  Waiter* wake = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return false;
    queue_.push_back(std::move(task));
    if (!idle_.empty()) {
      wake = idle_.back();
      idle_.pop_back();
      wake->woken = true;
    }
  }
  // With no thread idle, a busy one takes the task when it ends its own.
  if (wake)
    wake->wake.notify_one();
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
    idle_.clear();
  }
  for (auto& waiter : waiters_)
    waiter->wake.notify_one();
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

void WorkerPool::work(Waiter& waiter) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // Woken, a thread can still find the queue empty (a busy thread took the task first);
      // it then goes back to the top of the idle threads.
      while (!stopping_ && queue_.empty()) {
        waiter.woken = false;
        idle_.push_back(&waiter);
        waiter.wake.wait(lock, [&] { return waiter.woken || stopping_; });
      }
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
