/*
 * Routes a shell invocation to its table entry and supplies the parameter readers with arguments
 * and state. Dispatch finds the entry, wraps the invocation in a Call and runs it at once or on
 * the pool. Argument text is parsed only when a parameter first asks for a key, and the outcome,
 * good or bad, is kept for later keys.
 */
#include "app/commands.h"

#include "app/app_state.h"

namespace vemra::app {

vemra::expected<const JsonValue*, std::string> Call::args(std::string_view key) {
  if (!args_) {
    auto parsed = parse_json_value(args_text_);
    if (!parsed) {
      args_ = vemra::unexpected(malformed_args_text(command_, parsed.error()));
    } else if (parsed->type != JsonValue::Type::Object) {
      args_ = vemra::unexpected(invalid_type(*parsed, "a map of arguments"));
      // This refusal names the key asked for, so only the reason is stored and the full text is
      // built per request.
      args_not_object_ = true;
    } else {
      args_ = std::move(parsed);
    }
  }
  if (*args_)
    return &**args_;
  if (args_not_object_)
    return vemra::unexpected(shell::refusal_invalid_args(key, command_, args_->error()));
  return vemra::unexpected(args_->error());
}

vemra::expected<std::shared_ptr<AppState>, std::string> StateParam::read(Call& call) const {
  auto state = call.app().try_state<AppState>();
  if (!state)
    return vemra::unexpected(shell::refusal_state_not_managed("state", call.command()));
  return state;
}

void CommandTable::add(std::string name, bool async, std::function<void(Call&)> run) {
  entries_[std::move(name)] = Entry{async, std::move(run)};
}

bool CommandTable::dispatch(const shell::AppHandle& app, shell::Invocation& invocation) const {
  auto it = entries_.find(invocation.command);
  // Tested before a Call is built, because its constructor moves the command, arguments and reply
  // out of the invocation.
  if (it == entries_.end())
    return false;
  const Entry& entry = it->second;
  if (!entry.async) {
    Call call(app, invocation);
    entry.run(call);
    return true;
  }
  // Shared with the task, which may run after this function has returned.
  auto call = std::make_shared<Call>(app, invocation);
  // A pool that has stopped drops the task; the call's reply then answers for it.
  app.spawn([run = entry.run, call] { run(*call); });
  return true;
}

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_commands(t);
    return t;
  }();
  return table;
}

bool invoke_handler(shell::AppHandle app, shell::Invocation& invocation) {
  return command_table().dispatch(app, invocation);
}

} // namespace vemra::app
