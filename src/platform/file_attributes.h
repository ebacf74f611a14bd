// File attribute bits as the library understands them. Only the cloud placeholder bits matter:
// a file carrying any of them is an online-only copy whose content stays with a cloud service
// until it is read. The bit values are those that cloud providers set on their placeholders.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vemra::platform {

// Reading the file makes the provider fetch its content.
inline constexpr std::uint32_t kAttributeRecallOnDataAccess = 0x400000;
// Opening the file makes the provider fetch it.
inline constexpr std::uint32_t kAttributeRecallOnOpen = 0x40000;
// The content is not available locally.
inline constexpr std::uint32_t kAttributeOffline = 0x1000;
// Any of these marks an online-only placeholder.
inline constexpr std::uint32_t kOnlineOnlyMask =
    kAttributeRecallOnDataAccess | kAttributeRecallOnOpen | kAttributeOffline;

inline bool is_online_only(std::uint32_t attributes) {
  return (attributes & kOnlineOnlyMask) != 0;
}

class FileAttributeProvider {
public:
  virtual ~FileAttributeProvider() = default;
  // The attribute bits of the file at `path`; 0 when it has none or cannot be examined.
  virtual std::uint32_t attributes(const std::string& path) const = 0;
};

// Attributes set by hand, for the cases that cannot exist on this machine (cloud placeholders
// are a facility of other platforms). Paths not set report none.
class InjectedFileAttributes final : public FileAttributeProvider {
public:
  void set(const std::string& path, std::uint32_t bits) { bits_[path] = bits; }
  void clear(const std::string& path) { bits_.erase(path); }
  std::uint32_t attributes(const std::string& path) const override {
    auto it = bits_.find(path);
    return it == bits_.end() ? 0 : it->second;
  }

private:
  std::map<std::string, std::uint32_t> bits_;
};

} // namespace vemra::platform
