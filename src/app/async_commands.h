// The frame of the asynchronous commands. The dispatcher runs each one as a task on the shell's
// pool; the body reads its state and arguments, runs its short on-task steps and returns a Handoff:
// the slow job, moved into a thread of the pool for blocking work. The task's thread is free at
// once; when the job ends, its outcome is mapped and written as the answer on the job's thread.
// A job that throws, or that the pool drops before it runs, is lost: the command answers its
// lost-job prefix followed by what happened to the job.
//
//   Handoff<std::vector<FileRow>> list_files(AppState& state, Query& q) {
//     return run_library_task(state, [q = std::move(q)](Library& l) { return query_files(l, q); });
//   }
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/app_state.h"
#include "app/cmd_error.h"
#include "app/commands.h"
#include "app/json_writer.h"
#include "base/app_error.h"
#include "base/expected.h"
#include "base/trace.h"
#include "index/library.h"
#include "shell/shell.h"

namespace vemra::app {

// The lost-job prefix of the library commands (the browse, search and duplicate commands).
inline constexpr std::string_view kSearchLostPrefix = "Vemra could not finish the search: ";

// Writes a job's outcome into the reply: the value as its JSON answer, a CmdError as {message}.
template <class T> void answer_reply(shell::Reply& reply, const vemra::expected<T, CmdError>& out) {
  if (!out) {
    reply.reject(cmd_error_json(out.error()));
    return;
  }
  auto json = to_json(*out);
  if (json) {
    reply.resolve(std::move(*json));
  } else {
    reply.reject(shell::json_string(json.error()));
  }
}

// The reply of one handed-off job. Dropped without an answer (the pool stopped before the job
// ran, or its answer could not be delivered), it answers the job's loss itself.
class JobTicket {
public:
  JobTicket(shell::Reply reply, std::string_view lost_prefix, std::string_view command)
      : reply(std::move(reply)), lost_prefix(lost_prefix), command(command) {}
  ~JobTicket() {
    if (!reply.answered())
      reply.reject(cmd_error_json(lost("was cancelled before it finished")));
  }
  JobTicket(const JobTicket&) = delete;
  JobTicket& operator=(const JobTicket&) = delete;

  // The loss of the job: the prefix, then the task and what became of it.
  CmdError lost(std::string_view what) const {
    return CmdError::with_prefix(lost_prefix, "the task " + command + " " + std::string(what));
  }

  shell::Reply reply;
  std::string lost_prefix;
  std::string command;
};

template <class T> class Handoff {
public:
  using Result = vemra::expected<T, CmdError>;
  using Job = std::function<Result()>;

  Handoff(std::string_view lost_prefix, Job job)
      : lost_prefix_(lost_prefix), job_(std::move(job)) {}

  // An answer known on the task already (an on-task step failed): no job is started.
  static Handoff answered(Result result) {
    Handoff h(std::string_view(), nullptr);
    h.early_ = std::make_shared<Result>(std::move(result));
    return h;
  }

  // Called by the dispatcher with the call's reply (commands.h).
  void answer_later(const shell::AppHandle& app, std::string_view command, shell::Reply reply) && {
    if (early_) {
      answer_reply(reply, *early_);
      return;
    }
    auto ticket = std::make_shared<JobTicket>(std::move(reply), lost_prefix_, command);
    // A pool that has stopped drops the job; the ticket then answers for it. The answer is
    // written where the job ended: going back to the task pool first would only add a wake-up
    // of another thread to every command's latency.
    app.spawn_blocking([ticket, job = std::move(job_)] {
      TraceSpan span("job ", ticket->command);
      answer_reply(ticket->reply, run(*ticket, job));
    });
  }

private:
  static Result run(const JobTicket& ticket, const Job& job) {
    try {
      return job();
    } catch (const std::exception& e) {
      return vemra::unexpected(ticket.lost(std::string("ended abnormally: ") + e.what()));
    } catch (...) {
      return vemra::unexpected(ticket.lost("ended abnormally"));
    }
  }

  std::string lost_prefix_;
  Job job_;
  std::shared_ptr<Result> early_;
};

// The value type of a library operation's result, void becoming null.
template <class R> struct LibraryValue { using type = typename R::value_type; };
template <class R>
requires std::is_void_v<typename R::value_type>
struct LibraryValue<R> {
  using type = std::nullptr_t;
};

// The frame of the library commands: the job holds a new reference to the library and the
// command's arguments (moved into `operation`), runs the one operation, and maps its AppError to
// a CmdError with the error's text.
template <class Operation>
auto run_library_task(AppState& state, Operation operation)
    -> Handoff<typename LibraryValue<std::invoke_result_t<Operation&, index::Library&>>::type> {
  using Raw = std::invoke_result_t<Operation&, index::Library&>;
  using T = typename LibraryValue<Raw>::type;
  return Handoff<T>(
      kSearchLostPrefix,
      [db = state.db, operation = std::move(operation)]() -> vemra::expected<T, CmdError> {
        auto result = operation(*db);
        if (!result)
          return vemra::unexpected(CmdError::from(result.error()));
        if constexpr (std::is_void_v<typename Raw::value_type>) {
          return nullptr;
        } else {
          return std::move(*result);
        }
      });
}

// Every asynchronous command, into the table (one call in register_commands), and the groups it
// is made of.
void register_async_commands(CommandTable& table);
void register_browse_commands(CommandTable& table);
void register_cloud_commands(CommandTable& table);
void register_folder_suggestion_commands(CommandTable& table);
void register_viewer_window_command(CommandTable& table);
// open_file and show_in_folder: synchronous, but the desktop hand-offs' own.
void register_desktop_commands(CommandTable& table);

} // namespace vemra::app
