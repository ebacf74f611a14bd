/*
 * Routes work between the threads of a shell. Calls that touch windows are queued by post and run
 * on the main thread by run_main_queue, while commands go to a thread of their own and other jobs
 * to two pools. AppHandle and Window are thin fronts that forward to the Core they hold. One mutex
 * guards the window system pointer, the main queue and the window labels; it is released before
 * tasks, hooks or the window system are called. After shutdown the pointer is null, which is how
 * later calls learn that the shell has ended.
 */
#include "shell/core.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>

#include <nlohmann/json.hpp>

namespace vemra::shell {

// ---- texts of the shell ----

std::string json_string(std::string_view text) {
  // Bytes that are not valid UTF-8 become replacement characters; with the default handler dump
  // would throw on them, even while an error is being reported.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Plain text, not JSON: invoke passes it through json_string before it goes into a rejection.
std::string refusal_not_found(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string refusal_state_not_managed(std::string_view field, std::string_view command) {
  return "state not managed for field `" + std::string(field) + "` on command `" +
         std::string(command) + "`: Vemra is still starting";
}

std::string refusal_missing_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string refusal_invalid_args(std::string_view key, std::string_view command,
                                 std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::optional<Asset> find_asset(const Context& context, std::string_view path) {
  // The query goes before the slashes and the empty test, so that "/?viewer=1" shrinks to "/",
  // then to nothing, and finds index.html.
  if (auto q = path.find_first_of("?#"); q != std::string_view::npos)
    path = path.substr(0, q);
  while (!path.empty() && path.front() == '/')
    path.remove_prefix(1);
  if (path.empty())
    path = "index.html";
  for (const Asset& asset : context.assets) {
    if (asset.path == path)
      return asset;
  }
  return std::nullopt;
}

// ---- the handle ----

bool AppHandle::emit(std::string_view event, std::string payload_json) const {
  return core_->emit(event, std::move(payload_json));
}

// The label is checked only at this moment. The Window keeps the core and the label, not the
// window itself, so the window may be gone by the time a method is called.
std::optional<Window> AppHandle::get_window(std::string_view label) const {
  if (!core_->has_window(label))
    return std::nullopt;
  return Window(core_, std::string(label));
}

vemra::expected<void, std::string> AppHandle::create_window(const WindowSpec& window_spec) const {
  return core_->create_window(window_spec);
}

bool AppHandle::spawn(std::function<void()> task) const {
  return core_->spawn(std::move(task));
}

bool AppHandle::spawn_blocking(std::function<void()> task) const {
  return core_->spawn_blocking(std::move(task));
}

bool AppHandle::run_on_main_loop(std::function<void()> task) const {
  return core_->post(std::move(task));
}

const Config& AppHandle::config() const {
  return core_->context().config;
}

void AppHandle::allow_loopback_frames(std::uint16_t port) const {
  core_->allow_loopback_frames(port);
}

ManagedStore& AppHandle::store() const {
  return core_->store();
}

void Window::destroy() const {
  core_->destroy_window(label_);
}
void Window::close() const {
  core_->close_window(label_);
}
void Window::show() const {
  core_->show_window(label_);
}
void Window::set_focus() const {
  core_->focus_window(label_);
}
void Window::set_title(std::string title) const {
  core_->set_window_title(label_, std::move(title));
}

// ---- the core ----

std::shared_ptr<Core> Core::create(const Context& context, Hooks hooks, WindowSystem& windows) {
  return std::shared_ptr<Core>(new Core(context, std::move(hooks), windows));
}

Core::Core(const Context& context, Hooks hooks, WindowSystem& windows)
    : context_(context), hooks_(std::move(hooks)), main_thread_(std::this_thread::get_id()),
      windows_(&windows) {}

// True means that the task was queued, not that it has run: shutdown may still drop it. False
// means that the shell has ended.
bool Core::post(std::function<void()> task) {
  WindowSystem* windows = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!windows_)
      return false;
    main_queue_.push_back(std::move(task));
    if (main_queue_.size() == 1)
      windows = windows_;
  }
  // Only the first task of a batch wakes the loop; run_main_queue takes the whole batch.
  if (windows)
    windows->wake_main_loop();
  return true;
}

void Core::run_main_queue() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // The swap leaves the queue empty and lets the tasks run unlocked. A task may therefore post
    // again; its work joins the next batch and, as the first entry of the queue, wakes the loop
    // anew.
    batch.swap(main_queue_);
  }
  for (auto& task : batch) {
    try {
      task();
    } catch (...) {
      // A failed delivery is dropped, as an event that cannot be sent is.
    }
  }
}

void Core::post_window_request(std::function<void(WindowSystem&)> request) {
  // The queue belongs to the core, so a strong pointer in a queued task would form a cycle and
  // keep the core alive.
  std::weak_ptr<Core> weak = weak_from_this();
  post([weak, request = std::move(request)] {
    auto self = weak.lock();
    if (!self)
      return;
    WindowSystem* windows;
    {
      std::lock_guard lock(self->mutex_);
      // The pointer is read again when the task runs, because shutdown may have cleared it since
      // the request was queued.
      windows = self->windows_;
    }
    if (windows)
      request(*windows);
  });
}

bool Core::emit(std::string_view event, std::string payload_json) {
  // The event is only a view and delivery happens later, so the name needs its own copy.
  std::string name(event);
  // The queued task holds no reference to the core: the window system outlives every task that
  // the main loop runs.
  WindowSystem* windows;
  {
    std::lock_guard lock(mutex_);
    windows = windows_;
  }
  if (!windows)
    return false;
  return post([windows, name = std::move(name), payload = std::move(payload_json)] {
    windows->deliver_event(name, payload);
  });
}

void Core::invoke(Invocation invocation) {
  // Shared ownership lets the task be copied without copying the invocation and its reply.
  auto call = std::make_shared<Invocation>(std::move(invocation));
  std::weak_ptr<Core> weak = weak_from_this();
  command_thread_.submit([weak, call] {
    auto self = weak.lock();
    if (!self)
      return;
    // Without a hook this stays false, so the command is refused as not found, just as when the
    // hook does not know it.
    bool handled = false;
    if (self->hooks_.invoke) {
      try {
        handled = self->hooks_.invoke(self->handle(), *call);
      } catch (const std::exception& e) {
        call->reply.reject(json_string(e.what()));
        return;
      } catch (...) {
        call->reply.reject(json_string("the command failed"));
        return;
      }
    }
    if (!handled)
      call->reply.reject(json_string(refusal_not_found(call->command)));
  });
}

void Core::handle_message(const std::string& window, BridgeMessage message, Reply reply) {
  switch (message.kind) {
  case BridgeMessage::Kind::Invoke:
    invoke(
        Invocation{std::move(message.command), std::move(message.args), window, std::move(reply)});
    return;
  case BridgeMessage::Kind::Emit:
    if (emit(message.event, std::move(message.payload))) {
      reply.resolve("null");
    } else {
      reply.reject(json_string("the event could not be sent"));
    }
    return;
  case BridgeMessage::Kind::Close:
    // The request is only queued, so the answer may reach the page before the window closes.
    close_window(window);
    reply.resolve("null");
    return;
  case BridgeMessage::Kind::SetTitle:
    set_window_title(window, std::move(message.title));
    reply.resolve("null");
    return;
  case BridgeMessage::Kind::Version:
    reply.resolve(json_string(context_.config.version));
    return;
  case BridgeMessage::Kind::PickFolder:
    reply.reject(json_string("the folder dialog is not available"));
    return;
  case BridgeMessage::Kind::Menu:
  case BridgeMessage::Kind::MenuUpdate:
  case BridgeMessage::Kind::Popup:
    // Menus belong to a backend's windows; one without them says so.
    reply.reject(json_string("menus are not available"));
    return;
  }
}

void Core::scheme_request(WebRequest request, Responder responder) {
  if (!hooks_.scheme) {
    responder.respond(WebResponse{
        404,
        {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}},
        ""});
    return;
  }
  try {
    hooks_.scheme(handle(), std::move(request), std::move(responder));
  } catch (...) {
    // The responder, destroyed with the failed call, answers for it.
  }
}

bool Core::spawn(std::function<void()> task) {
  return pool_.submit(std::move(task));
}

bool Core::spawn_blocking(std::function<void()> task) {
  return blocking_pool_.submit(std::move(task));
}

std::size_t Core::blocking_threads() {
  // The lower bound also covers a processor count of 0, which the standard library gives when it
  // cannot tell. So 0 gives 4 threads, 8 processors give 16, and 24 give 32 instead of 48.
  return std::clamp<std::size_t>(2 * std::thread::hardware_concurrency(), 4, 32);
}

bool Core::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return labels_.find(label) != labels_.end();
}

vemra::expected<void, std::string> Core::create_window(const WindowSpec& window_spec) {
  // On the main thread the window is opened directly: waiting here for a queued task would block
  // the very loop that has to run it.
  if (on_main_thread()) {
    WindowSystem* windows;
    {
      std::lock_guard lock(mutex_);
      windows = windows_;
      if (labels_.count(window_spec.label))
        return vemra::unexpected("a window labelled " + window_spec.label + " already exists");
    }
    if (!windows)
      return vemra::unexpected(std::string("the shell has ended"));
    // Called after the lock is released, since window_opened takes the same mutex when the backend
    // reports the new window.
    return windows->open_window(window_spec);
  }
  auto promise = std::make_shared<std::promise<vemra::expected<void, std::string>>>();
  auto result = promise->get_future();
  std::weak_ptr<Core> weak = weak_from_this();
  // Back on the main thread the task calls this same method, which then takes the direct branch
  // above and checks the label there.
  if (!post([weak, window_spec, promise] {
        if (auto self = weak.lock())
          promise->set_value(self->create_window(window_spec));
      })) {
    return vemra::unexpected(std::string("the shell has ended"));
  }
  try {
    return result.get();
  } catch (const std::future_error&) {
    // The main loop ended before it got to the request.
    return vemra::unexpected(std::string("the shell has ended"));
  }
}

// This and the window requests below are queued even when called on the main thread, so they take
// effect in the order of the calls and not before the caller returns.
void Core::destroy_window(std::string label) {
  post_window_request([label = std::move(label)](WindowSystem& w) { w.destroy_window(label); });
}

void Core::close_window(std::string label) {
  post_window_request([label = std::move(label)](WindowSystem& w) { w.close_window(label); });
}

void Core::show_window(std::string label) {
  post_window_request([label = std::move(label)](WindowSystem& w) { w.show_window(label); });
}

void Core::focus_window(std::string label) {
  post_window_request([label = std::move(label)](WindowSystem& w) { w.focus_window(label); });
}

void Core::set_window_title(std::string label, std::string title) {
  post_window_request([label = std::move(label), title = std::move(title)](WindowSystem& w) {
    w.set_window_title(label, title);
  });
}

std::optional<int> Core::run_setup() {
  // No hook counts as a successful start.
  if (!hooks_.setup)
    return std::nullopt;
  vemra::expected<void, std::string> result;
  try {
    result = hooks_.setup(handle());
  } catch (const std::exception& e) {
    // An exception is treated like a returned error: both end in the message and the exit code
    // below.
    result = vemra::unexpected(std::string(e.what()));
  } catch (...) {
    result = vemra::unexpected(std::string("the start-up hook failed"));
  }
  if (result)
    return std::nullopt;
  std::fprintf(stderr, "Failed to setup app: %s\n", result.error().c_str());
  std::fflush(stderr);
  return kSetupFailedExitCode;
}

void Core::window_opened(const std::string& label) {
  std::lock_guard lock(mutex_);
  labels_.insert(label);
}

void Core::window_event(const std::string& label, WindowEvent event) {
  if (!hooks_.window_event)
    return;
  // What the hook throws stops here and does not unwind into the backend's event handling.
  try {
    hooks_.window_event(Window(shared_from_this(), label), event);
  } catch (...) {
  }
}

bool Core::window_gone(const std::string& label) {
  std::lock_guard lock(mutex_);
  // Erasing and testing under one lock keeps the answer exact: with "main" and "viewer" open, the
  // first to go gives false and the second true.
  labels_.erase(label);
  return labels_.empty();
}

void Core::shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    // Cleared first, so that jobs still running on the workers get false from post instead of
    // queueing work that no loop will run.
    windows_ = nullptr;
    dropped.swap(main_queue_);
    labels_.clear();
  }
  // The dropped tasks are destroyed outside the lock, because destroying what they captured may
  // run code that calls into the core.
  dropped.clear();
  command_thread_.stop();
  pool_.stop();
  blocking_pool_.stop();
}

} // namespace vemra::shell
