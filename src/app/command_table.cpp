// The command table: every command the front end can invoke, one line each, with its body and
// its parameters in order (see commands.h). Names that are not here are refused by the shell.
#include "app/analysis_commands.h"
#include "app/app_state.h"
#include "app/async_commands.h"
#include "app/build_info.h"
#include "app/commands.h"
#include "app/ipc_records.h"
#include "app/library_commands.h"

namespace vemra::app {

namespace {

Activity activity_status(AppState& state) {
  return activity_snapshot(*state.activity);
}

} // namespace

void register_commands(CommandTable& t) {
  t.sync("activity_status", activity_status, kState);
  t.sync("build_info", build_info);
  t.sync("is_debug_build", is_debug_build);
  register_library_commands(t);
  register_analysis_commands(t);
  register_async_commands(t);
}

} // namespace vemra::app
