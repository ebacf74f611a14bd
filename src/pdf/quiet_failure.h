// Keeping the PDF object reader silent. qpdf reports what it meets to a logger; ours wraps the one
// the process had, and drops every report made on a thread whose quiet flag is set, so a reader
// thread never writes to standard error while it reads a PDF.
#pragma once

#include <memory>

class QPDFLogger;

namespace vemra::pdf {

// Installs the wrapping logger once per process (safe to call from many threads at once).
void install_quiet_failure_hook();

// The logger to give every document we load.
std::shared_ptr<QPDFLogger> quiet_failure_logger();

bool quiet_flag();

// Sets the calling thread's quiet flag for one scope and restores the previous value after it.
class QuietScope {
public:
  QuietScope();
  ~QuietScope();
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

private:
  bool previous_;
};

} // namespace vemra::pdf
