// CmdError, the error of every command body: one whole sentence for the user, sent to the front
// end as {"message": ...}.
#pragma once

#include <string>
#include <string_view>

namespace vemra {
struct AppError;
}

namespace vemra::app {

struct CmdError {
  std::string message;

  // The error's display text.
  static CmdError from(const AppError& error);
  // A command's own prefix followed by the cause ("Could not open " + path + ": " + cause).
  static CmdError with_prefix(std::string_view prefix, std::string_view cause) {
    return CmdError{std::string(prefix) + std::string(cause)};
  }

  friend bool operator==(const CmdError&, const CmdError&) = default;
};

// The JSON object {"message": ...}.
std::string cmd_error_json(const CmdError& error);

} // namespace vemra::app
