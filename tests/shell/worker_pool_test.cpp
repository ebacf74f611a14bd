#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vemra::shell {
namespace {

TEST(WorkerPool, OneThreadRunsTasksOneAtATimeInOrder) {
  WorkerPool pool(1);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::mutex m;
  std::vector<int> order;
  std::promise<void> done;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool.submit([&, i] {
      int now = ++running;
      most = std::max(most.load(), now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      {
        std::lock_guard lock(m);
        order.push_back(i);
      }
      --running;
      if (i == 19)
        done.set_value();
    }));
  }
  done.get_future().wait();
  EXPECT_EQ(most.load(), 1);
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i)
    expected.push_back(i);
  EXPECT_EQ(order, expected);
}

TEST(WorkerPool, ATaskThatThrowsLeavesThePoolWorking) {
  WorkerPool pool(1);
  pool.submit([] { throw std::runtime_error("no"); });
  std::promise<int> after;
  pool.submit([&] { after.set_value(7); });
  EXPECT_EQ(after.get_future().get(), 7);
}

TEST(WorkerPool, StopDropsQueuedTasksAndRefusesNewOnes) {
  WorkerPool pool(1);
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::promise<void> started;
  std::atomic<int> ran{0};
  pool.submit([gate, &ran, &started] {
    started.set_value();
    gate.wait();
    ++ran;
  });
  // The queued tasks share one token; it is destroyed when the last of them is, which, while the
  // only thread is held, happens only when stop drops them.
  std::promise<void> dropped;
  std::shared_ptr<void> token(nullptr, [&dropped](void*) { dropped.set_value(); });
  for (int i = 0; i < 5; ++i)
    pool.submit([&ran, token] { ++ran; });
  token.reset();
  started.get_future().wait();
  std::thread stopper([&] { pool.stop(); });
  dropped.get_future().wait();
  release.set_value();
  stopper.join();
  EXPECT_EQ(ran.load(), 1); // the running task ended; the queued ones were dropped
  EXPECT_FALSE(pool.submit([] {}));
}

// Tasks queued from many threads while the pool's threads go idle and wake again: none is lost
// and none runs twice, also when a woken thread finds that a busy one took its task.
TEST(WorkerPool, EveryTaskFromManySubmittersRunsOnce) {
  constexpr int kSubmitters = 4;
  constexpr int kEach = 2000;
  WorkerPool pool(8);
  std::atomic<int> ran{0};
  std::promise<void> all_ran;
  std::vector<std::thread> submitters;
  for (int s = 0; s < kSubmitters; ++s) {
    submitters.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(pool.submit([&] {
          if (++ran == kSubmitters * kEach)
            all_ran.set_value();
        }));
      }
    });
  }
  for (auto& t : submitters)
    t.join();
  all_ran.get_future().wait();
  pool.stop();
  EXPECT_EQ(ran.load(), kSubmitters * kEach);
}

TEST(WorkerPool, StopEndsIdleThreadsAndAnotherStopIsHarmless) {
  WorkerPool pool(4);
  std::promise<void> ran;
  pool.submit([&] { ran.set_value(); });
  ran.get_future().wait();
  pool.stop();
  pool.stop();
  EXPECT_FALSE(pool.submit([] {}));
}

} // namespace
} // namespace vemra::shell
