/*
 * Starts threads with a chosen stack size through pthreads, since std::thread has no way to set
 * one. Both public functions go through start, which moves the body to the heap; thread_main takes
 * it over there, runs it and swallows whatever it throws. start_detached drops the thread's
 * handle, while run_on_thread joins it before returning.
 */
#include "app/thread_start.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace vemra::app {

namespace {

void* thread_main(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  try {
    (*body)();
  } catch (...) {
    // A failure stays on its thread.
  }
  return nullptr;
}

vemra::expected<pthread_t, std::string> start(std::size_t stack_bytes, std::function<void()> body,
                                              bool detached) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0)
    return vemra::unexpected(std::string(strerror(e)));
  int e = pthread_attr_setstacksize(&attr, stack_bytes);
  if (e == 0 && detached)
    e = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* arg = new std::function<void()>(std::move(body));
  pthread_t thread{};
  if (e == 0)
    e = pthread_create(&thread, &attr, &thread_main, arg);
  pthread_attr_destroy(&attr);
  if (e != 0) {
    // No thread exists here, so thread_main will not free arg. After a successful create it owns
    // arg, and a delete here would be a second one.
    delete arg;
    return vemra::unexpected(std::string(strerror(e)) + " (os error " + std::to_string(e) + ")");
  }
  return thread;
}

} // namespace

vemra::expected<void, std::string> start_detached(std::size_t stack_bytes,
                                                  std::function<void()> body) {
  auto thread = start(stack_bytes, std::move(body), true);
  if (!thread)
    return vemra::unexpected(thread.error());
  return {};
}

vemra::expected<void, std::string> run_on_thread(std::size_t stack_bytes,
                                                 std::function<void()> body) {
  auto thread = start(stack_bytes, std::move(body), false);
  if (!thread)
    return vemra::unexpected(thread.error());
  // An exception from the body has already ended in thread_main, so the caller gets success even
  // then.
  pthread_join(*thread, nullptr);
  return {};
}

} // namespace vemra::app
