// A fixed set of threads taking tasks in the order they were queued. With one thread it is the
// dedicated command thread (one task at a time, in order); with more, the pool of the asynchronous
// commands.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vemra::shell {

class WorkerPool {
public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; never blocks. False once the pool is stopping (the task is dropped).
  bool submit(std::function<void()> task);

  // Refuses new tasks, drops the queued ones, lets running ones end and joins the threads. Called
  // by the destructor; safe to call twice.
  void stop();

  // Whether the calling thread is one of this pool's.
  bool is_worker_thread() const;

private:
  // Where one thread waits for work. Each thread has its own, so that a task wakes the thread that
  // went idle last: its caches and its allocator's pages are still warm from its previous task,
  // where a wake-up on a shared condition would pick any of the sleepers.
  struct Waiter {
    std::condition_variable wake;
    bool woken = false;
  };

  void work(Waiter& waiter);

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  // The idle threads, the one that went idle last at the back.
  std::vector<Waiter*> idle_;
  // Owned by the pool, not the threads: a submit may notify a waiter after releasing the lock.
  std::vector<std::unique_ptr<Waiter>> waiters_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

} // namespace vemra::shell
