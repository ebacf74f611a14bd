#include "shell/http_shell.h"

#include "base/ascii.h"
#include "base/trace.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <future>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace vemra::shell {

namespace {

// Request bodies are command arguments and bridge messages: small texts.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
// Events kept for a stream that does not read; older ones are dropped first.
constexpr std::size_t kMaxQueuedEvents = 10000;
// Threads serving connections: event streams hold one each for as long as they are open.
constexpr std::size_t kServerThreads = 32;
// Short keep-alive so that stopping the server does not wait for idle connections.
constexpr time_t kKeepAliveSeconds = 1;
// Requests one connection may carry. The browser opens only six connections to a host and a
// selection asks one command per document: closing a connection every few requests (the server's
// default is five) would make it connect again in the middle of such a burst.
constexpr std::size_t kKeepAliveRequests = 100000;
// How long the end of a run waits for the event streams to send what is queued.
constexpr auto kDrainLimit = std::chrono::seconds(1);
// How often an idle event stream checks whether the shell has stopped.
constexpr auto kStreamPoll = std::chrono::milliseconds(200);

// Commands one batch request may carry.
constexpr std::size_t kMaxBatch = 1000;

constexpr std::string_view kSchemePrefix = "/vemra";
// A streamed scheme body is read in pieces of this size.
constexpr std::size_t kStreamPiece = 256 * 1024;
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

std::string window_of(const httplib::Request& req) {
  return req.has_param("window") ? req.get_param_value("window") : std::string("main");
}

// "data:" lines of one server-sent event; a line break inside the text starts another line.
std::string sse_event(std::string_view data) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = data.find('\n', start);
    out += "data: ";
    out += data.substr(start, end == std::string_view::npos ? end : end - start);
    out += '\n';
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  out += '\n';
  return out;
}

void write_response(httplib::Response& res, WebResponse response) {
  res.status = response.status;
  std::string content_type;
  for (const auto& [name, value] : response.headers) {
    if (equals_ignoring_ascii_case(name, "Content-Type")) {
      content_type = value;
    } else if (equals_ignoring_ascii_case(name, "Access-Control-Allow-Origin")) {
      // The page and the scheme share this server's origin here, so no other origin needs to
      // read an answer: the scheme's wildcard would let any page read the previews.
      continue;
    } else {
      res.set_header(name, value);
    }
  }
  if (response.stream) {
    // Read in pieces as the client takes them; a body that ends early or fails ends the
    // connection, so the client sees a short answer rather than a wrong one.
    auto buffer = std::make_shared<std::vector<char>>(kStreamPiece);
    res.set_content_provider(static_cast<std::size_t>(response.stream->size()), content_type,
                             [stream = response.stream, buffer](std::size_t, std::size_t length,
                                                                httplib::DataSink& sink) {
                               const std::int64_t got =
                                   stream->read(buffer->data(), std::min(length, buffer->size()));
                               if (got <= 0)
                                 return false;
                               return sink.write(buffer->data(), static_cast<std::size_t>(got));
                             });
  } else {
    // Moved, not copied: a body may be a document's whole text.
    res.body = std::move(response.body);
    if (!content_type.empty())
      res.set_header("Content-Type", content_type);
  }
}

// The server thread waits for the reply; the promise lives with the sink, which may still be
// returning on another thread when the waiter wakes.
struct PendingReply {
  std::shared_ptr<std::promise<std::string>> promise =
      std::make_shared<std::promise<std::string>>();
  std::future<std::string> answer = promise->get_future();
  Reply reply() {
    return Reply([promise = promise](bool ok, std::string json) {
      promise->set_value(answer_envelope(ok, json));
    });
  }
};

// The answers of one batch request, kept until the answer stream takes them: one line each,
// "<index> <envelope>", in the order the commands answer.
struct BatchAnswers {
  std::mutex mutex;
  std::condition_variable answered;
  std::string ready;    // lines not yet sent
  std::size_t left = 0; // commands not yet answered
};

// The reply of the batch's command `index`; it keeps the answers alive, as the stream may have
// ended (the browser went) before the command answers.
Reply batch_reply(const std::shared_ptr<BatchAnswers>& answers, std::size_t index) {
  return Reply([answers, index](bool ok, std::string json) {
    if (trace_enabled())
      trace("http batch #" + std::to_string(index) + " answered");
    std::string line = std::to_string(index) + ' ' + answer_envelope(ok, json);
    // A line break in JSON text can only be white space between tokens: a space does as well.
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    {
      std::lock_guard lock(answers->mutex);
      answers->ready += line;
      --answers->left;
    }
    answers->answered.notify_all();
  });
}

// The bridge message texts of a batch request: a JSON array of strings.
vemra::expected<std::vector<std::string>, std::string> batch_texts(const std::string& body) {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_array())
    return vemra::unexpected(std::string("a batch is an array of messages"));
  if (parsed.size() > kMaxBatch)
    return vemra::unexpected("a batch carries at most " + std::to_string(kMaxBatch) + " messages");
  std::vector<std::string> texts;
  for (auto& item : parsed) {
    if (!item.is_string())
      return vemra::unexpected(std::string("each message of a batch is a JSON text"));
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

} // namespace

struct HttpShell::EventClient {
  std::string window;
  std::deque<std::string> queue; // guarded by HttpShell::mutex_
};

HttpShell::HttpShell(HttpShellOptions options) : options_(std::move(options)) {}

HttpShell::~HttpShell() {
  stop();
}

std::uint16_t HttpShell::wait_until_listening() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return listening_done_; });
  return port_;
}

void HttpShell::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void HttpShell::wake_main_loop() {
  {
    std::lock_guard lock(mutex_);
    wake_pending_ = true;
  }
  wake_.notify_all();
}

vemra::expected<int, std::string> HttpShell::run(const Context& context, Hooks hooks) {
  auto finish_listening = [this](std::uint16_t port) {
    {
      std::lock_guard lock(mutex_);
      listening_done_ = true;
      port_ = port;
    }
    wake_.notify_all();
  };

  core_ = Core::create(context, std::move(hooks), *this);
  server_ = std::make_unique<httplib::Server>();
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server_->set_payload_max_length(kMaxBodyBytes);
  server_->set_keep_alive_timeout(kKeepAliveSeconds);
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  // An answer goes out as headers and body in two writes: with Nagle's algorithm the body would
  // wait for the client's delayed acknowledgement of the headers (40 ms on Linux).
  server_->set_tcp_nodelay(true);
  // Address reuse only: a second server must not share the port with this one.
  server_->set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  add_routes(*server_);

  int port = options_.port == 0
                 ? server_->bind_to_any_port("127.0.0.1")
                 : (server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
  if (port <= 0) {
    core_->shutdown();
    finish_listening(0);
    return vemra::unexpected("the HTTP shell could not listen on 127.0.0.1:" +
                             std::to_string(options_.port));
  }
  own_host_ = "127.0.0.1:" + std::to_string(port);
  std::thread listener([this] { server_->listen_after_bind(); });
  // Stopping a server that has not begun to listen does nothing: wait until it has.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  finish_listening(static_cast<std::uint16_t>(port));

  auto end = [&](int code) {
    {
      std::unique_lock lock(mutex_);
      stop_ = true; // ends the event streams, once they have sent what was queued
      wake_.notify_all();
      wake_.wait_for(lock, kDrainLimit, [this] {
        for (const auto& client : clients_) {
          if (!client->queue.empty())
            return false;
        }
        return true;
      });
    }
    server_->stop();
    listener.join();
    core_->shutdown();
    {
      std::lock_guard lock(mutex_);
      port_ = 0;
    }
    return code;
  };

  for (const WindowSpec& window_spec : context.config.windows) {
    if (auto opened = open_window(window_spec); !opened) {
      end(0);
      return vemra::unexpected(opened.error());
    }
  }
  if (options_.before_setup)
    options_.before_setup();
  if (auto code = core_->run_setup())
    return end(*code);

  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || wake_pending_; });
      if (stop_)
        break;
      wake_pending_ = false;
    }
    core_->run_main_queue();
  }
  return end(0);
}

void HttpShell::add_routes(httplib::Server& server) {
  // Nothing is compressed: on the loopback it saves no time, and the server's compression of a
  // large answer (a megabyte of duplicate sets) takes seconds. The server picks an encoding from
  // this header after the handler runs, so the header goes before routing.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Only this server's own pages and local programs that name it are answered. Any page in a
    // local browser can send a request here, but a page of another origin says so in its Origin,
    // and one that reaches the port under another name (a rebound DNS name) sends that Host.
    const std::string own_origin = "http://" + own_host_;
    if (req.get_header_value("Host") != own_host_ || req.get_header_value_count("Host") != 1 ||
        (req.has_header("Origin") && (req.get_header_value("Origin") != own_origin ||
                                      req.get_header_value_count("Origin") != 1))) {
      res.status = 403;
      res.set_content("This server answers its own pages only.", std::string(kPlainText));
      return httplib::Server::HandlerResponse::Handled;
    }
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Post(R"(/__vemra/invoke/([A-Za-z0-9_\-]*))",
              [this](const httplib::Request& req, httplib::Response& res) {
                PendingReply pending;
                core_->invoke(Invocation{req.matches[1].str(), req.body.empty() ? "{}" : req.body,
                                         window_of(req), pending.reply()});
                res.set_content(pending.answer.get(), "application/json");
              });

  server.Post("/__vemra/message", [this](const httplib::Request& req, httplib::Response& res) {
    PendingReply pending;
    std::string traced; // the command, for the trace
    auto message = parse_bridge_message(req.body);
    if (!message) {
      pending.reply().reject(json_string(message.error()));
    } else if (Reply reply = pending.reply();
               handle_menu_message(window_of(req), *message, reply)) {
    } else if (message->kind == BridgeMessage::Kind::PickFolder) {
      if (!core_->dialogs_enabled() || !options_.pick_folder) {
        reply.reject(json_string("the folder dialog is not available"));
      } else {
        auto path = options_.pick_folder(message->title);
        reply.resolve(path ? json_string(*path) : "null");
      }
    } else {
      traced = message->command;
      if (trace_enabled())
        trace("http " + traced + " received on port " + std::to_string(req.remote_port));
      core_->handle_message(window_of(req), std::move(*message), std::move(reply));
    }
    res.set_content(pending.answer.get(), "application/json");
    if (!traced.empty())
      trace("http " + traced + " answered");
  });
  server.Post("/__vemra/messages", [this](const httplib::Request& req, httplib::Response& res) {
    auto texts = batch_texts(req.body);
    if (!texts) {
      res.status = 400;
      res.set_content(texts.error(), std::string(kPlainText));
      return;
    }
    auto answers = std::make_shared<BatchAnswers>();
    answers->left = texts->size(); // before any command can answer
    const std::string window = window_of(req);
    for (std::size_t i = 0; i < texts->size(); ++i) {
      Reply reply = batch_reply(answers, i);
      auto message = parse_bridge_message((*texts)[i]);
      if (!message) {
        reply.reject(json_string(message.error()));
      } else if (message->kind != BridgeMessage::Kind::Invoke) {
        reply.reject(json_string("only commands are sent together"));
      } else {
        if (trace_enabled())
          trace("http batch " + message->command + " #" + std::to_string(i) + " received on port " +
                std::to_string(req.remote_port));
        core_->handle_message(window, std::move(*message), std::move(reply));
      }
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        std::string(kPlainText), [this, answers](std::size_t, httplib::DataSink& sink) {
          std::string lines;
          bool finished;
          {
            std::unique_lock lock(answers->mutex);
            // Woken by each answer; the limit only lets a stopping shell end the stream.
            answers->answered.wait_for(
                lock, kStreamPoll, [&] { return !answers->ready.empty() || answers->left == 0; });
            lines.swap(answers->ready);
            finished = answers->left == 0;
          }
          if (!lines.empty() && !sink.write(lines.data(), lines.size()))
            return false;
          if (finished) {
            sink.done();
            return true;
          }
          std::lock_guard lock(mutex_);
          return !stop_;
        });
  });
  add_menu_routes(server);

  server.Get("/__vemra/events", [this](const httplib::Request& req, httplib::Response& res) {
    auto client = std::make_shared<EventClient>();
    client->window = window_of(req);
    {
      std::lock_guard lock(mutex_);
      clients_.push_back(client);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, client, greeted = false](std::size_t, httplib::DataSink& sink) mutable {
          if (!greeted) {
            // A comment first, so that a client knows the stream is live before it acts.
            greeted = true;
            static constexpr std::string_view kHello = ": ready\n\n";
            return sink.write(kHello.data(), kHello.size());
          }
          std::deque<std::string> batch;
          bool stopping;
          {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, kStreamPoll, [&] { return stop_ || !client->queue.empty(); });
            stopping = stop_;
            batch.swap(client->queue);
          }
          wake_.notify_all(); // the end of a run waits for the queues to empty
          // What was queued before the end still goes out (a window's last "destroyed").
          for (const std::string& data : batch) {
            if (!sink.write(data.data(), data.size()))
              return false;
          }
          return !stopping && sink.is_writable();
        },
        [this, client](bool) {
          std::lock_guard lock(mutex_);
          clients_.remove(client);
        });
  });

  server.Get("/__vemra/windows", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(windows_json(), "application/json");
  });

  // The custom scheme under its prefix, for every method.
  auto scheme = [this](const httplib::Request& req, httplib::Response& res) {
    // The scheme answers Range requests itself (206 and its Content-Range); the server must not
    // cut the answer again. The request is the server's own, non-const object.
    const_cast<httplib::Request&>(req).ranges.clear();
    std::string_view target = req.target;
    target.remove_prefix(kSchemePrefix.size());
    WebRequest request;
    request.method = req.method;
    request.uri = "vemra://localhost" + std::string(target);
    for (const auto& [name, value] : req.headers)
      request.headers.emplace_back(name, value);
    request.body = req.body;
    auto promise = std::make_shared<std::promise<WebResponse>>();
    auto answer = promise->get_future();
    core_->scheme_request(std::move(request), Responder([promise](WebResponse response) {
                            promise->set_value(std::move(response));
                          }));
    write_response(res, answer.get());
  };
  const std::string scheme_pattern = std::string(kSchemePrefix) + "(/.*)?";
  server.Get(scheme_pattern, scheme);
  server.Post(scheme_pattern, scheme);
  server.Put(scheme_pattern, scheme);
  server.Patch(scheme_pattern, scheme);
  server.Delete(scheme_pattern, scheme);
  server.Options(scheme_pattern, scheme);

  server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    auto asset = find_asset(core_->context(), req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("Not found", std::string(kPlainText));
      return;
    }
    res.set_header("Content-Security-Policy", core_->context().config.content_security_policy);
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(asset->bytes), std::string(asset->content_type));
  });
}

bool HttpShell::handle_menu_message(const std::string& window, BridgeMessage& message,
                                    Reply& reply) {
  switch (message.kind) {
  case BridgeMessage::Kind::Menu: {
    auto bar = parse_menu_bar(message.menu);
    if (!bar) {
      reply.reject(json_string(bar.error()));
      return true;
    }
    std::lock_guard lock(mutex_);
    WindowMenu& menu = menus_[window];
    menu.bar = std::move(*bar);
    ++menu.builds;
    reply.resolve("null");
    return true;
  }
  case BridgeMessage::Kind::MenuUpdate: {
    auto updates = parse_menu_updates(message.menu);
    if (!updates) {
      reply.reject(json_string(updates.error()));
      return true;
    }
    std::lock_guard lock(mutex_);
    WindowMenu& menu = menus_[window];
    if (!menu.bar) {
      reply.reject(json_string("the window has no menu to update"));
      return true;
    }
    apply_menu_updates(*menu.bar, *updates);
    ++menu.updates;
    reply.resolve("null");
    return true;
  }
  case BridgeMessage::Kind::Popup: {
    auto groups = parse_context_menu(message.menu);
    if (!groups) {
      reply.reject(json_string(groups.error()));
      return true;
    }
    std::optional<OpenPopup> replaced;
    {
      std::lock_guard lock(mutex_);
      replaced = std::exchange(popup_, OpenPopup{window, std::move(*groups),
                                                 parse_popup_place(message.menu),
                                                 std::make_shared<Reply>(std::move(reply))});
    }
    // A new context menu closes the one that was open, with nothing chosen.
    if (replaced)
      replaced->reply->resolve("null");
    return true;
  }
  default:
    return false;
  }
}

void HttpShell::add_menu_routes(httplib::Server& server) {
  server.Get("/__vemra/menu", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const WindowMenu& menu = menus_[window_of(req)];
    std::string body = "{\"menu\":" + (menu.bar ? menu_bar_json(*menu.bar) : "null") +
                       ",\"builds\":" + std::to_string(menu.builds) +
                       ",\"updates\":" + std::to_string(menu.updates) + "}";
    res.set_content(body, "application/json");
  });

  server.Post("/__vemra/menu/choose", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string window = window_of(req);
    const std::string id = req.has_param("id") ? req.get_param_value("id") : "";
    bool chosen = false;
    {
      std::lock_guard lock(mutex_);
      const WindowMenu& menu = menus_[window];
      const MenuItem* item = menu.bar ? find_menu_item(*menu.bar, id) : nullptr;
      chosen = item && item->enabled;
    }
    if (chosen)
      chosen = core_->emit(kMenuEvent, menu_event_payload(window, id));
    res.status = chosen ? 200 : 409;
    res.set_content(chosen ? "{\"ok\":true}" : "{\"ok\":false}", "application/json");
  });

  server.Get("/__vemra/popup", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    std::string body = popup_
                           ? "{\"window\":" + json_string(popup_->window) +
                                 ",\"menu\":" + context_menu_json(popup_->groups, popup_->at) + "}"
                           : std::string("null");
    res.set_content(body, "application/json");
  });

  server.Post("/__vemra/popup/choose", [this](const httplib::Request& req, httplib::Response& res) {
    std::optional<OpenPopup> open;
    {
      std::lock_guard lock(mutex_);
      open = std::exchange(popup_, std::nullopt);
    }
    if (!open) {
      res.status = 409;
      res.set_content("{\"ok\":false}", "application/json");
      return;
    }
    const std::string id = req.has_param("id") ? req.get_param_value("id") : "";
    const MenuItem* item = id.empty() ? nullptr : find_menu_item(open->groups, id);
    // As in a native menu, a disabled item cannot be chosen: the menu closes with none.
    open->reply->resolve(item && item->enabled ? json_string(id) : "null");
    res.set_content("{\"ok\":true}", "application/json");
  });
}

void HttpShell::send_to_clients(const std::string& data, const std::string* only_window) {
  {
    std::lock_guard lock(mutex_);
    for (auto& client : clients_) {
      if (only_window && client->window != *only_window)
        continue;
      if (client->queue.size() >= kMaxQueuedEvents)
        client->queue.pop_front();
      client->queue.push_back(data);
    }
  }
  wake_.notify_all();
}

void HttpShell::deliver_event(std::string_view event, const std::string& payload_json) {
  if (trace_enabled())
    trace("event " + std::string(event) + " sent");
  std::string data = "{\"event\":" + json_string(event) + ",\"payload\":" + payload_json + "}";
  send_to_clients(sse_event(data), nullptr);
}

vemra::expected<void, std::string> HttpShell::open_window(const WindowSpec& window_spec) {
  {
    std::lock_guard lock(mutex_);
    if (window_titles_.count(window_spec.label))
      return vemra::unexpected("a window labelled " + window_spec.label + " already exists");
    window_titles_[window_spec.label] = window_spec.title;
  }
  core_->window_opened(window_spec.label);
  return {};
}

void HttpShell::destroy_window(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    if (!window_titles_.erase(label))
      return;
  }
  send_to_clients(sse_event(R"({"window":"destroyed"})"), &label);
  core_->window_event(label, WindowEvent::Destroyed);
  if (core_->window_gone(label))
    stop();
}

void HttpShell::close_window(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    if (!window_titles_.count(label))
      return;
  }
  core_->window_event(label, WindowEvent::CloseRequested);
  destroy_window(label);
}

void HttpShell::set_window_title(const std::string& label, const std::string& title) {
  std::lock_guard lock(mutex_);
  if (auto it = window_titles_.find(label); it != window_titles_.end())
    it->second = title;
}

std::string HttpShell::windows_json() {
  nlohmann::json out = nlohmann::json::array();
  std::lock_guard lock(mutex_);
  for (const auto& [label, title] : window_titles_) {
    out.push_back({{"label", label}, {"title", title}});
  }
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace vemra::shell
