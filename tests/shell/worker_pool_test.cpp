#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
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
  for (int i = 0; i < 5; ++i)
    pool.submit([&ran] { ++ran; });
  started.get_future().wait();
  std::thread stopper([&] { pool.stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.set_value();
  stopper.join();
  EXPECT_EQ(ran.load(), 1); // the running task ended; the queued ones were dropped
  EXPECT_FALSE(pool.submit([] {}));
}

} // namespace
} // namespace vemra::shell
