// Stands in for a runtime library of another version: its entry point answers "1.21.0".
#include <cstdint>

namespace {

struct ApiBase {
  const void* (*get_api)(std::uint32_t);
  const char* (*get_version)();
};

const void* no_api(std::uint32_t) {
  return nullptr;
}
const char* version() {
  return "1.21.0";
}

const ApiBase kBase = {&no_api, &version};

} // namespace

extern "C" __attribute__((visibility("default"))) const ApiBase* OrtGetApiBase() {
  return &kBase;
}
