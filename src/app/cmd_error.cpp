#include "app/cmd_error.h"

#include "app/json_writer.h"
#include "base/app_error.h"
#include "shell/invocation.h"

namespace vemra::app {

CmdError CmdError::from(const AppError& error) {
  return CmdError{app_error_display(error)};
}

std::string cmd_error_json(const CmdError& error) {
  JsonWriter w;
  w.begin_object();
  w.key("message");
  w.string(error.message);
  w.end_object();
  auto text = std::move(w).finish();
  if (text)
    return *text;
  // A message is always meant to be text; bytes that are not UTF-8 are replaced rather than lost.
  return "{\"message\":" + shell::json_string(error.message) + "}";
}

} // namespace vemra::app
