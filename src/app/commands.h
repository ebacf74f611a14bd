// Command dispatch: the table of named commands and `invoke_handler`, which the shell calls with
// every invocation on its command thread. A command is one line in register_commands
// (command_table.cpp): its name, its body, and its parameters in order:
//
//   table.sync("tags_of", tags_of, kState, key<std::int64_t>("id"));
//   table.async("list_files", list_files, kState, key<index::Query>("q"));
//
// Parameters are read in that order before the body runs; the first that fails refuses the call
// with the shell's text (state not managed, missing key, invalid args) as a bare JSON string. The
// body gets `AppState&` for kState, `shell::AppHandle` for kApp and the value of each key. It
// returns its answer, or vemra::expected<answer, CmdError>; the answer is written as JSON
// (JsonForm), a failure as {"message": ...}. Sync bodies run on the command thread, one at a time;
// async bodies run on the shell's pool.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "app/cmd_error.h"
#include "app/command_args.h"
#include "app/json_value.h"
#include "app/json_writer.h"
#include "base/expected.h"
#include "shell/shell.h"

namespace vemra::app {

class AppState;

// One invocation as a command sees it: the name, the arguments (parsed once, on first use) and the
// reply.
class Call {
public:
  Call(shell::AppHandle app, shell::Invocation& invocation)
      : app_(std::move(app)), command_(std::move(invocation.command)),
        args_text_(std::move(invocation.args)), reply_(std::move(invocation.reply)) {}

  const std::string& command() const { return command_; }
  const shell::AppHandle& app() const { return app_; }
  shell::Reply& reply() { return reply_; }

  // The argument object, or the call's refusal when the text cannot be read as one: one sentence
  // naming the command for text that is not JSON, the shell's invalid-args refusal of `key` (the
  // argument wanted first) for JSON that is not an object.
  vemra::expected<const JsonValue*, std::string> args(std::string_view key);

private:
  shell::AppHandle app_;
  std::string command_;
  std::string args_text_;
  // Parsed on first use; the error is the whole refusal, or the reason when `args_not_object_`.
  std::optional<vemra::expected<JsonValue, std::string>> args_;
  bool args_not_object_ = false;
  shell::Reply reply_;
};

// ---- parameters ----

// The managed AppState; refused while start-up has not handed it over.
struct StateParam {
  using type = std::shared_ptr<AppState>;
  vemra::expected<type, std::string> read(Call& call) const;
  static AppState& pass(type& v) { return *v; }
};

// The application handle; always there.
struct AppParam {
  using type = shell::AppHandle;
  vemra::expected<type, std::string> read(Call& call) const { return call.app(); }
  static const type& pass(type& v) { return v; }
};

// The JSON argument `name`, read by ArgKind<T>.
template <class T> struct KeyParam {
  using type = T;
  const char* name;
  vemra::expected<type, std::string> read(Call& call) const {
    auto args = call.args(name);
    if (!args)
      return vemra::unexpected(std::move(args).error());
    const JsonValue* value = (*args)->find(name);
    if (!value)
      return vemra::unexpected(shell::refusal_missing_key(call.command(), name));
    auto read = ArgKind<T>::read(*value);
    if (!read)
      return vemra::unexpected(shell::refusal_invalid_args(name, call.command(), read.error()));
    return std::move(*read);
  }
  static type& pass(type& v) { return v; }
};

inline constexpr StateParam kState{};
inline constexpr AppParam kApp{};
template <class T> constexpr KeyParam<T> key(const char* name) {
  return KeyParam<T>{name};
}

// ---- answering ----

template <class T> struct IsExpected : std::false_type {};
template <class T, class E> struct IsExpected<vemra::expected<T, E>> : std::true_type {};

template <class T> void answer_value(Call& call, const T& value) {
  auto json = to_json(value);
  if (json) {
    call.reply().resolve(std::move(*json));
  } else {
    call.reply().reject(shell::json_string(json.error()));
  }
}

// A result that answers later, from another thread: the hand-off of an asynchronous command's
// job (async_commands.h). It takes the call's reply with it.
template <class R>
concept AnswersLater = requires(R result, const shell::AppHandle& app, shell::Reply reply) {
  std::move(result).answer_later(app, std::string_view(), std::move(reply));
};

template <class R> void answer(Call& call, R&& result) {
  using Result = std::remove_cvref_t<R>;
  if constexpr (AnswersLater<Result>) {
    std::move(result).answer_later(call.app(), call.command(), std::move(call.reply()));
  } else if constexpr (IsExpected<Result>::value) {
    if (!result) {
      // A bare text is the shell's own error (the viewer window's); everything else a CmdError.
      if constexpr (std::is_same_v<typename Result::error_type, std::string>) {
        call.reply().reject(shell::json_string(result.error()));
      } else {
        call.reply().reject(cmd_error_json(result.error()));
      }
    } else if constexpr (std::is_void_v<typename Result::value_type>) {
      call.reply().resolve("null");
    } else {
      answer_value(call, *result);
    }
  } else {
    answer_value(call, result);
  }
}

// Reads the parameters in order and runs the body with them; the first refusal answers the call.
template <class Body, class... Params>
void run_command(Call& call, const Body& body, const Params&... params) {
  std::tuple<std::optional<typename Params::type>...> values;
  std::optional<std::string> refusal;
  auto read_one = [&](auto& slot, const auto& param) {
    if (refusal)
      return;
    auto value = param.read(call);
    if (!value) {
      refusal = std::move(value.error());
    } else {
      slot.emplace(std::move(*value));
    }
  };
  std::apply([&](auto&... slots) { (read_one(slots, params), ...); }, values);
  if (refusal) {
    call.reply().reject(shell::json_string(*refusal));
    return;
  }
  std::apply(
      [&](auto&... slots) {
        if constexpr (std::is_void_v<decltype(body(Params::pass(*slots)...))>) {
          body(Params::pass(*slots)...);
          call.reply().resolve("null");
        } else {
          answer(call, body(Params::pass(*slots)...));
        }
      },
      values);
}

// ---- the table ----

class CommandTable {
public:
  template <class Body, class... Params> void sync(std::string name, Body body, Params... params) {
    add(std::move(name), false,
        [body = std::move(body), params...](Call& call) { run_command(call, body, params...); });
  }

  template <class Body, class... Params> void async(std::string name, Body body, Params... params) {
    add(std::move(name), true,
        [body = std::move(body), params...](Call& call) { run_command(call, body, params...); });
  }

  // Runs the invocation (sync now, async on the pool); false when no command has its name.
  bool dispatch(const shell::AppHandle& app, shell::Invocation& invocation) const;

  bool contains(const std::string& name) const { return entries_.count(name) != 0; }

private:
  struct Entry {
    bool async;
    std::function<void(Call&)> run;
  };
  void add(std::string name, bool async, std::function<void(Call&)> run);

  std::unordered_map<std::string, Entry> entries_;
};

// Every command of the application (command_table.cpp).
void register_commands(CommandTable& table);

// The table, built on first use.
const CommandTable& command_table();

// The shell's command hook.
bool invoke_handler(shell::AppHandle app, shell::Invocation& invocation);

// Runs a command's blocking job and maps its loss (the job ended by an exception) to the command's
// lost-job prefix followed by the description of the failure.
template <class Job>
auto run_job(std::string_view lost_prefix, Job&& job)
    -> vemra::expected<std::invoke_result_t<Job&>, CmdError> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
      job();
      return {};
    } else {
      return job();
    }
  } catch (const std::exception& e) {
    return vemra::unexpected(CmdError::with_prefix(
        lost_prefix, std::string("the job ended abnormally (") + e.what() + ")"));
  } catch (...) {
    return vemra::unexpected(CmdError::with_prefix(lost_prefix, "the job ended abnormally"));
  }
}

} // namespace vemra::app
