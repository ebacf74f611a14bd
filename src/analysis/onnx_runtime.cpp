/*
 * Opens ONNX Runtime with dlopen, binds the C API entries it needs by slot number, and runs a
 * model for its first output through them. Loading yields an OrtRuntime over a table that is never
 * freed; sessions and outputs hold a shared pointer to that runtime, so the release functions they
 * need stay reachable. A call that can fail returns a status, which check() turns into an expected
 * while releasing it. Apart from the status, handles travel as void*, so the compiler cannot catch
 * a session passed where a value belongs.
 */
#include "analysis/onnx_runtime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <mutex>

namespace vemra::analysis {

// ---- our declarations of the C API (version 22) ----
//
// Every handle is opaque. Enums travel as int. Each entry is a plain C function pointer in a table
// of pointers; the slot numbers below are the entries' positions in that table.

namespace {

// Never defined, since only its address is passed around; a void* handle does not convert to it by
// accident.
struct OrtStatus;
using Status = OrtStatus*; // null on success; otherwise owned by us, freed with ReleaseStatus

// These cross the C boundary as plain ints and must equal the runtime's own enum numbers; the
// compiler has nothing to check them against.
constexpr int kLoggingWarning = 2;
constexpr int kElementFloat = 1;
constexpr int kElementInt64 = 7;
constexpr int kArenaAllocator = 1;
constexpr int kMemTypeDefault = 0;

using LoggingFunction = void (*)(void* param, int severity, const char* category, const char* logid,
                                 const char* code_location, const char* message);

// Mirrors the struct that OrtGetApiBase points to. Its members are found by position, so their
// order must not change.
struct ApiBase {
  const void* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};

} // namespace

// Copies the slots in use into typed members once, so that call sites need no casts. A new entry
// takes three matching edits: a slot number, a member with the entry's exact C signature, and a
// line in the constructor.
struct OrtApiTable {
  // The slots we call, in table order.
  static constexpr std::size_t kGetErrorMessage = 2;
  static constexpr std::size_t kCreateEnvWithCustomLogger = 4;
  // Slots count pointers, not bytes: with 8-byte pointers, slot 7 is read at byte offset 56. A
  // wrong number still compiles and would call another entry with these arguments.
  static constexpr std::size_t kCreateSession = 7;
  static constexpr std::size_t kRun = 9;
  static constexpr std::size_t kCreateSessionOptions = 10;
  static constexpr std::size_t kSetIntraOpNumThreads = 24;
  static constexpr std::size_t kSessionGetInputCount = 30;
  static constexpr std::size_t kSessionGetOutputCount = 31;
  static constexpr std::size_t kSessionGetInputName = 36;
  static constexpr std::size_t kSessionGetOutputName = 37;
  static constexpr std::size_t kCreateTensorWithDataAsOrtValue = 49;
  static constexpr std::size_t kIsTensor = 50;
  static constexpr std::size_t kGetTensorMutableData = 51;
  static constexpr std::size_t kGetTensorElementType = 60;
  static constexpr std::size_t kGetDimensionsCount = 61;
  static constexpr std::size_t kGetDimensions = 62;
  static constexpr std::size_t kGetTensorShapeElementCount = 64;
  static constexpr std::size_t kGetTensorTypeAndShape = 65;
  static constexpr std::size_t kCreateCpuMemoryInfo = 69;
  static constexpr std::size_t kAllocatorFree = 76;
  static constexpr std::size_t kGetAllocatorWithDefaultOptions = 78;
  static constexpr std::size_t kReleaseStatus = 93;
  static constexpr std::size_t kReleaseMemoryInfo = 94;
  static constexpr std::size_t kReleaseSession = 95;
  static constexpr std::size_t kReleaseValue = 96;
  static constexpr std::size_t kReleaseTensorTypeAndShapeInfo = 99;
  static constexpr std::size_t kReleaseSessionOptions = 100;
  static constexpr std::size_t kSlots = 101;

  // The table's entries, each a pointer to a function of its own type.
  using AnyFunction = void (*)();
  // Borrowed from the loaded library, which load() never closes.
  const AnyFunction* slots;
  void* env = nullptr; // the process-wide environment, created once

  // Checks neither bounds nor type: the slot must exist in the table and Fn must be that entry's
  // real signature.
  template <class Fn> Fn at(std::size_t slot) const { return reinterpret_cast<Fn>(slots[slot]); }

  const char* (*GetErrorMessage)(const OrtStatus*) = nullptr;
  Status (*CreateEnvWithCustomLogger)(LoggingFunction, void*, int, const char*, void**) = nullptr;
  // Takes the environment, the model's path, the options and the place for the new session.
  Status (*CreateSession)(const void*, const char*, const void*, void**) = nullptr;
  // In order: session, run options, input names, input values, their count, output names, their
  // count, and an array that receives one value per output name.
  Status (*Run)(void*, const void*, const char* const*, const void* const*, std::size_t,
                const char* const*, std::size_t, void**) = nullptr;
  Status (*CreateSessionOptions)(void**) = nullptr;
  Status (*SetIntraOpNumThreads)(void*, int) = nullptr;
  Status (*SessionGetInputCount)(const void*, std::size_t*) = nullptr;
  Status (*SessionGetOutputCount)(const void*, std::size_t*) = nullptr;
  Status (*SessionGetInputName)(const void*, std::size_t, void*, char**) = nullptr;
  Status (*SessionGetOutputName)(const void*, std::size_t, void*, char**) = nullptr;
  // In order: memory info, buffer, its length in bytes, shape, number of dimensions, element type
  // and the new value. The length is in bytes while the shape counts elements.
  Status (*CreateTensorWithDataAsOrtValue)(const void*, void*, std::size_t, const std::int64_t*,
                                           std::size_t, int, void**) = nullptr;
  Status (*IsTensor)(const void*, int*) = nullptr;
  Status (*GetTensorMutableData)(void*, void**) = nullptr;
  Status (*GetTensorElementType)(const void*, int*) = nullptr;
  Status (*GetDimensionsCount)(const void*, std::size_t*) = nullptr;
  Status (*GetDimensions)(const void*, std::int64_t*, std::size_t) = nullptr;
  Status (*GetTensorShapeElementCount)(const void*, std::size_t*) = nullptr;
  Status (*GetTensorTypeAndShape)(const void*, void**) = nullptr;
  Status (*CreateCpuMemoryInfo)(int, int, void**) = nullptr;
  Status (*AllocatorFree)(void*, void*) = nullptr;
  Status (*GetAllocatorWithDefaultOptions)(void**) = nullptr;
  // The Release entries return no status, so they are called without check().
  void (*ReleaseStatus)(OrtStatus*) = nullptr;
  void (*ReleaseMemoryInfo)(void*) = nullptr;
  void (*ReleaseSession)(void*) = nullptr;
  void (*ReleaseValue)(void*) = nullptr;
  void (*ReleaseTensorTypeAndShapeInfo)(void*) = nullptr;
  void (*ReleaseSessionOptions)(void*) = nullptr;

  // Only reads pointers and calls nothing; env stays null until load() fills it. decltype takes
  // each cast's type from the member, so a signature is written in one place.
  explicit OrtApiTable(const void* table) : slots(static_cast<const AnyFunction*>(table)) {
    GetErrorMessage = at<decltype(GetErrorMessage)>(kGetErrorMessage);
    CreateEnvWithCustomLogger = at<decltype(CreateEnvWithCustomLogger)>(kCreateEnvWithCustomLogger);
    CreateSession = at<decltype(CreateSession)>(kCreateSession);
    Run = at<decltype(Run)>(kRun);
    CreateSessionOptions = at<decltype(CreateSessionOptions)>(kCreateSessionOptions);
    SetIntraOpNumThreads = at<decltype(SetIntraOpNumThreads)>(kSetIntraOpNumThreads);
    SessionGetInputCount = at<decltype(SessionGetInputCount)>(kSessionGetInputCount);
    SessionGetOutputCount = at<decltype(SessionGetOutputCount)>(kSessionGetOutputCount);
    SessionGetInputName = at<decltype(SessionGetInputName)>(kSessionGetInputName);
    SessionGetOutputName = at<decltype(SessionGetOutputName)>(kSessionGetOutputName);
    CreateTensorWithDataAsOrtValue =
        at<decltype(CreateTensorWithDataAsOrtValue)>(kCreateTensorWithDataAsOrtValue);
    IsTensor = at<decltype(IsTensor)>(kIsTensor);
    GetTensorMutableData = at<decltype(GetTensorMutableData)>(kGetTensorMutableData);
    GetTensorElementType = at<decltype(GetTensorElementType)>(kGetTensorElementType);
    GetDimensionsCount = at<decltype(GetDimensionsCount)>(kGetDimensionsCount);
    GetDimensions = at<decltype(GetDimensions)>(kGetDimensions);
    GetTensorShapeElementCount =
        at<decltype(GetTensorShapeElementCount)>(kGetTensorShapeElementCount);
    GetTensorTypeAndShape = at<decltype(GetTensorTypeAndShape)>(kGetTensorTypeAndShape);
    CreateCpuMemoryInfo = at<decltype(CreateCpuMemoryInfo)>(kCreateCpuMemoryInfo);
    AllocatorFree = at<decltype(AllocatorFree)>(kAllocatorFree);
    GetAllocatorWithDefaultOptions =
        at<decltype(GetAllocatorWithDefaultOptions)>(kGetAllocatorWithDefaultOptions);
    ReleaseStatus = at<decltype(ReleaseStatus)>(kReleaseStatus);
    ReleaseMemoryInfo = at<decltype(ReleaseMemoryInfo)>(kReleaseMemoryInfo);
    ReleaseSession = at<decltype(ReleaseSession)>(kReleaseSession);
    ReleaseValue = at<decltype(ReleaseValue)>(kReleaseValue);
    ReleaseTensorTypeAndShapeInfo =
        at<decltype(ReleaseTensorTypeAndShapeInfo)>(kReleaseTensorTypeAndShapeInfo);
    ReleaseSessionOptions = at<decltype(ReleaseSessionOptions)>(kReleaseSessionOptions);
  }

  // The status's message, the status released; empty for success.
  std::string take_error(Status status) const {
    // Null is accepted, so a caller can also use this just to discard a result. A status that is
    // not null may pass through once only, because it is released below.
    if (status == nullptr)
      return {};
    const char* text = GetErrorMessage(status);
    // Copied before the release, since the text belongs to the status.
    std::string message = text != nullptr ? text : "the runtime failed without a message";
    ReleaseStatus(status);
    return message;
  }
};

namespace {

// Nothing is logged: the runtime's messages are dropped.
void drop_log(void*, int, const char*, const char*, const char*, const char*) {}

// Success, or the runtime's message.
vemra::expected<void, std::string> check(const OrtApiTable& api, Status status) {
  // Takes over the status either way: callers pass a call's result straight in and have nothing to
  // release.
  if (status == nullptr)
    return {};
  return vemra::unexpected(api.take_error(status));
}

// Follows the /proc link to the running program, so the result does not depend on the working
// directory. Empty when the link cannot be read.
std::filesystem::path executable_folder() {
  std::array<char, 4096> buffer{};
  // readlink adds no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0)
    return {};
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)))
      .parent_path();
}

} // namespace

// The order of the checks matters: the version is compared before the table is requested, because
// the slot numbers are tied to that version. The table joins the kept list only once its
// environment exists, so a returned runtime can create sessions at once.
vemra::expected<std::shared_ptr<const OrtRuntime>, std::string>
OrtRuntime::load(const std::filesystem::path& library) {
  // The handle is never closed: the runtime's threads and environment live to the process's end.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves undefined symbols while opening, so an unresolved function fails here and
  // not in the middle of a run.
  if (handle == nullptr) {
    // Reading dlerror clears it, so the one answer is stored and then tested.
    const char* why = ::dlerror();
    return vemra::unexpected("the runtime library " + library.string() + " could not be opened (" +
                             (why != nullptr ? why : "unknown error") + ")");
  }
  using GetApiBase = const ApiBase* (*)();
  auto get_base = reinterpret_cast<GetApiBase>(::dlsym(handle, "OrtGetApiBase"));
  const ApiBase* base = get_base != nullptr ? get_base() : nullptr;
  if (base == nullptr || base->GetVersionString == nullptr || base->GetApi == nullptr)
    return vemra::unexpected("the runtime library " + library.string() + " is not ONNX Runtime");
  const char* version_text = base->GetVersionString();
  std::string version = version_text != nullptr ? version_text : "";
  // An exact match: 1.22.1 is refused just like 1.21.0, and so is a missing version string.
  if (version != kOrtVersion)
    return vemra::unexpected("the runtime library is version " + version + ", but Vemra needs " +
                             std::string(kOrtVersion));
  const void* table = base->GetApi(kOrtApiVersion);
  if (table == nullptr)
    return vemra::unexpected("the runtime library does not offer the interface Vemra uses");
  // Owned by a unique_ptr until it is kept, so the table is freed if the environment cannot be
  // created.
  auto api = std::make_unique<OrtApiTable>(table);
  if (auto made = check(*api, api->CreateEnvWithCustomLogger(&drop_log, nullptr, kLoggingWarning,
                                                             "vemra", &api->env));
      !made)
    return vemra::unexpected(made.error());
  // The table and the environment live as long as the library, which stays loaded: kept here for
  // the life of the process.
  static std::mutex kept_mutex;
  // Never deleted, so no static destructor takes the tables away at exit while a session still
  // needs them.
  static auto* kept = new std::vector<std::unique_ptr<OrtApiTable>>();
  std::lock_guard lock(kept_mutex);
  kept->push_back(std::move(api));
  // The runtime points at the table itself, not at the vector's element, so later push_backs that
  // move the unique_ptrs leave it valid. The lock is still held, so back() is the entry just
  // added.
  return std::make_shared<const OrtRuntime>(kept->back().get(), std::move(version));
}

// The mutex is held through the whole load, so concurrent first callers wait and get the same
// runtime. Only a success is stored; after a failure the next call tries again.
vemra::expected<std::shared_ptr<const OrtRuntime>, std::string> OrtRuntime::shared() {
  static std::mutex mutex;
  static std::shared_ptr<const OrtRuntime> runtime;
  std::lock_guard lock(mutex);
  if (runtime)
    return runtime;
  const std::filesystem::path beside = executable_folder() / "libonnxruntime.so.1";
  std::error_code ec;
  // Existence alone decides: if the library beside the executable is there but fails to load, the
  // configured path is not tried. With the error code, a failed lookup counts as absent instead of
  // throwing.
  const std::filesystem::path chosen = std::filesystem::exists(beside, ec)
                                           ? beside
                                           : std::filesystem::path(VEMRA_ONNXRUNTIME_LIBRARY);
  auto loaded = load(chosen);
  if (!loaded)
    return loaded;
  runtime = *loaded;
  return runtime;
}

// A moved-from output holds null and releases nothing, so the tensor is freed once. Spans obtained
// from data() end with it.
OrtFloatOutput::~OrtFloatOutput() {
  if (value_ != nullptr)
    runtime_->api().ReleaseValue(value_);
}

// Opens the model and then reads its input and output names. The raw handle goes into an
// OrtSession as soon as it exists, so a failure while reading names still releases it.
vemra::expected<std::unique_ptr<OrtSession>, std::string>
OrtSession::create(std::shared_ptr<const OrtRuntime> runtime, const std::filesystem::path& model,
                   int intra_op_threads) {
  const OrtApiTable& api = runtime->api();
  void* options = nullptr;
  if (auto made = check(api, api.CreateSessionOptions(&options)); !made)
    return vemra::unexpected(made.error());
  // Neither this result nor the next is returned at once, so the options are released in one place
  // whichever call fails.
  auto threads = check(api, api.SetIntraOpNumThreads(options, intra_op_threads));
  void* raw = nullptr;
  vemra::expected<void, std::string> created = threads;
  if (threads)
    created = check(api, api.CreateSession(api.env, model.c_str(), options, &raw));
  api.ReleaseSessionOptions(options);
  if (!created)
    return vemra::unexpected(created.error());
  auto session = std::make_unique<OrtSession>(runtime, raw);

  // The default allocator belongs to the runtime and is not released here.
  void* allocator = nullptr;
  if (auto got = check(api, api.GetAllocatorWithDefaultOptions(&allocator)); !got)
    return vemra::unexpected(got.error());
  // Serves inputs and outputs alike, since both pairs of entries share their signatures. Names
  // keep the runtime's index order, which makes outputs_.front() the output that run() asks for.
  auto read_names = [&](auto count_fn, auto name_fn,
                        std::vector<std::string>& out) -> vemra::expected<void, std::string> {
    std::size_t count = 0;
    if (auto counted = check(api, count_fn(raw, &count)); !counted)
      return counted;
    for (std::size_t i = 0; i < count; ++i) {
      char* name = nullptr;
      if (auto named = check(api, name_fn(raw, i, allocator, &name)); !named)
        return named;
      // A null name still takes a place, so positions keep matching the runtime's indexes.
      out.emplace_back(name != nullptr ? name : "");
      // The runtime allocated the name, so its allocator must free it. take_error releases any
      // status, and the message is dropped because the name is already copied.
      if (name != nullptr)
        api.take_error(api.AllocatorFree(allocator, name));
    }
    return {};
  };
  if (auto in = read_names(api.SessionGetInputCount, api.SessionGetInputName, session->inputs_);
      !in)
    return vemra::unexpected(in.error());
  if (auto out = read_names(api.SessionGetOutputCount, api.SessionGetOutputName, session->outputs_);
      !out)
    return vemra::unexpected(out.error());
  return session;
}

// Members are destroyed after this body, so runtime_ still reaches the table here.
OrtSession::~OrtSession() {
  if (session_ != nullptr)
    runtime_->api().ReleaseSession(session_);
}

// Wraps the callers' buffers in tensors without copying, so they must stay alive until the run is
// over. The inputs are released before the output is examined; the output is then checked step by
// step and handed over with its shape and a view of its floats.
vemra::expected<OrtFloatOutput, std::string> OrtSession::run(std::span<const OrtInput> inputs) {
  const OrtApiTable& api = runtime_->api();
  if (outputs_.empty())
    return vemra::unexpected(std::string("the language model has no output"));
  void* memory = nullptr;
  if (auto made = check(api, api.CreateCpuMemoryInfo(kArenaAllocator, kMemTypeDefault, &memory));
      !made)
    return vemra::unexpected(made.error());
  std::vector<void*> values;
  // Captures values by reference, so it frees just the tensors made so far, whether called inside
  // the loop or after the run.
  auto release_inputs = [&] {
    for (void* v : values)
      api.ReleaseValue(v);
    api.ReleaseMemoryInfo(memory);
  };
  std::vector<const char*> names;
  for (const OrtInput& input : inputs) {
    // A batch of one: 12 values give the shape [1, 12] and a buffer of 96 bytes.
    const std::int64_t shape[2] = {1, static_cast<std::int64_t>(input.values.size())};
    void* value = nullptr;
    auto made = check(api, api.CreateTensorWithDataAsOrtValue(memory, input.values.data(),
                                                              input.values.size_bytes(), shape, 2,
                                                              kElementInt64, &value));
    if (!made) {
      release_inputs();
      return vemra::unexpected(made.error());
    }
    // Run pairs names and values by index, so both grow together, and only after the tensor was
    // made.
    values.push_back(value);
    names.push_back(input.name);
  }
  const char* output_name = outputs_.front().c_str();
  // Null asks the runtime to allocate the output itself.
  void* output = nullptr;
  auto ran = check(api, api.Run(session_, nullptr, names.data(), values.data(), values.size(),
                                &output_name, 1, &output));
  release_inputs();
  if (!ran)
    return vemra::unexpected(ran.error());

  // From here the output is ours to release, whatever happens.
  struct ValueGuard {
    const OrtApiTable& api;
    void* value;
    ~ValueGuard() {
      if (value != nullptr)
        api.ReleaseValue(value);
    }
  } pending{api, output};
  int is_tensor = 0;
  if (auto got = check(api, api.IsTensor(output, &is_tensor)); !got)
    return vemra::unexpected(got.error());
  // A model may also answer with a sequence or a map, which the tensor reads below do not fit.
  if (is_tensor != 1)
    return vemra::unexpected(std::string("the language model's answer is not a tensor"));
  void* info = nullptr;
  if (auto got = check(api, api.GetTensorTypeAndShape(output, &info)); !got)
    return vemra::unexpected(got.error());
  int element = 0;
  std::size_t rank = 0;
  std::size_t count = 0;
  std::vector<std::int64_t> dims;
  // Each read runs only if the one before succeeded, and none returns early, so info is released
  // once for all outcomes.
  auto shape_read = check(api, api.GetTensorElementType(info, &element));
  if (shape_read)
    shape_read = check(api, api.GetDimensionsCount(info, &rank));
  if (shape_read) {
    // GetDimensions fills the caller's array, so it needs its rank entries first. A shape of [1,
    // 12, 384] gives rank 3 and a count of 4608.
    dims.resize(rank);
    shape_read = check(api, api.GetDimensions(info, dims.data(), rank));
  }
  if (shape_read)
    shape_read = check(api, api.GetTensorShapeElementCount(info, &count));
  api.ReleaseTensorTypeAndShapeInfo(info);
  if (!shape_read)
    return vemra::unexpected(shape_read.error());
  // Must precede the cast to float below, which would misread other element types.
  if (element != kElementFloat)
    return vemra::unexpected(
        std::string("the language model's answer is not made of 32-bit floats"));
  void* data = nullptr;
  // A shape with a zero in it, such as [1, 0, 384], has count 0; data stays null and the answer
  // carries an empty span.
  if (count > 0) {
    if (auto got = check(api, api.GetTensorMutableData(output, &data)); !got)
      return vemra::unexpected(got.error());
  }
  std::span<const float> floats;
  if (data != nullptr)
    floats = std::span<const float>(static_cast<const float*>(data), count);
  // Ownership moves to the answer.
  pending.value = nullptr;
  return OrtFloatOutput(runtime_, output, std::move(dims), floats);
}

} // namespace vemra::analysis
