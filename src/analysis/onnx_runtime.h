// ONNX Runtime 1.22.0, loaded at run time with dlopen and called through our own declarations of
// the few entries of its C API table that the embedding run needs (the library ships without
// headers). The runtime and its one process-wide environment are kept once loaded. Every failure
// is the runtime's own message, or a lower-case fragment of ours when the library itself is wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"

namespace vemra::analysis {

// The only runtime version whose API table we declare.
inline constexpr std::string_view kOrtVersion = "1.22.0";
inline constexpr std::uint32_t kOrtApiVersion = 22;

struct OrtApiTable;

class OrtRuntime {
public:
  // Loads the library at `library` and checks its version; refuses any version but kOrtVersion.
  // Each call loads afresh (for tests); the application uses shared().
  static vemra::expected<std::shared_ptr<const OrtRuntime>, std::string>
  load(const std::filesystem::path& library);
  // The process's runtime: the first of the library beside the executable and the one the build
  // was configured with, loaded on first use and kept for the life of the process.
  static vemra::expected<std::shared_ptr<const OrtRuntime>, std::string> shared();

  const OrtApiTable& api() const { return *api_; }
  std::string_view version() const { return version_; }

  OrtRuntime(const OrtApiTable* api, std::string version)
      : api_(api), version_(std::move(version)) {}

private:
  const OrtApiTable* api_;
  std::string version_;
};

// One int64 input tensor of shape [1, n] over the caller's buffer.
struct OrtInput {
  const char* name;
  std::span<std::int64_t> values;
};

// The first output of a run, read as 32-bit floats; released when dropped.
class OrtFloatOutput {
public:
  OrtFloatOutput(std::shared_ptr<const OrtRuntime> runtime, void* value,
                 std::vector<std::int64_t> dims, std::span<const float> data)
      : runtime_(std::move(runtime)), value_(value), dims_(std::move(dims)), data_(data) {}
  OrtFloatOutput(OrtFloatOutput&& other) noexcept
      : runtime_(std::move(other.runtime_)), value_(std::exchange(other.value_, nullptr)),
        dims_(std::move(other.dims_)), data_(other.data_) {}
  OrtFloatOutput(const OrtFloatOutput&) = delete;
  OrtFloatOutput& operator=(const OrtFloatOutput&) = delete;
  OrtFloatOutput& operator=(OrtFloatOutput&&) = delete;
  ~OrtFloatOutput();

  const std::vector<std::int64_t>& dims() const { return dims_; }
  // Exactly the elements the runtime says the tensor holds.
  std::span<const float> data() const { return data_; }

private:
  std::shared_ptr<const OrtRuntime> runtime_;
  void* value_;
  std::vector<std::int64_t> dims_;
  std::span<const float> data_;
};

// An inference session on one model file. Not safe for concurrent runs: callers serialise.
class OrtSession {
public:
  static vemra::expected<std::unique_ptr<OrtSession>, std::string>
  create(std::shared_ptr<const OrtRuntime> runtime, const std::filesystem::path& model,
         int intra_op_threads);
  OrtSession(const OrtSession&) = delete;
  OrtSession& operator=(const OrtSession&) = delete;
  ~OrtSession();

  const std::vector<std::string>& input_names() const { return inputs_; }
  const std::vector<std::string>& output_names() const { return outputs_; }

  // Runs with the inputs (each of shape [1, n]) and answers the first output. A session without
  // outputs, or a first output that is not a float tensor, fails.
  vemra::expected<OrtFloatOutput, std::string> run(std::span<const OrtInput> inputs);

  OrtSession(std::shared_ptr<const OrtRuntime> runtime, void* session)
      : runtime_(std::move(runtime)), session_(session) {}

private:
  std::shared_ptr<const OrtRuntime> runtime_;
  void* session_;
  std::vector<std::string> inputs_;
  std::vector<std::string> outputs_;
};

} // namespace vemra::analysis
