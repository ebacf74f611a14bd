// The per-thread quiet flag and the logger that obeys it.
#include "pdf/quiet_failure.h"

// clang 14 needs JSON complete before qpdf's object handles mention it.
#include <qpdf/JSON.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFLogger.hh>

#include <mutex>

namespace vemra::pdf {

namespace {

thread_local bool quiet = false;

// Forwards to the reporter installed before us unless the writing thread is quiet.
class QuietPipeline : public Pipeline {
public:
  explicit QuietPipeline(std::shared_ptr<Pipeline> previous)
      : Pipeline("vemra quiet failure", nullptr), previous_(std::move(previous)) {}
  void write(unsigned char const* data, size_t len) override {
    if (!quiet && previous_)
      previous_->write(data, len);
  }
  void finish() override {
    if (!quiet && previous_)
      previous_->finish();
  }

private:
  std::shared_ptr<Pipeline> previous_;
};

std::once_flag installed;
std::shared_ptr<QPDFLogger> logger;

} // namespace

void install_quiet_failure_hook() {
  std::call_once(installed, [] {
    const std::shared_ptr<QPDFLogger> previous = QPDFLogger::defaultLogger();
    auto wrapped = QPDFLogger::create();
    wrapped->setInfo(std::make_shared<QuietPipeline>(previous->getInfo(true)));
    wrapped->setWarn(std::make_shared<QuietPipeline>(previous->getWarn(true)));
    wrapped->setError(std::make_shared<QuietPipeline>(previous->getError(true)));
    logger = std::move(wrapped);
  });
}

std::shared_ptr<QPDFLogger> quiet_failure_logger() {
  install_quiet_failure_hook();
  return logger;
}

bool quiet_flag() {
  return quiet;
}

QuietScope::QuietScope() : previous_(quiet) {
  quiet = true;
}
QuietScope::~QuietScope() {
  quiet = previous_;
}

} // namespace vemra::pdf
