// Makes file permission bits bite in tests that run as root: while an EnforcedPermissions lives,
// the calling thread has no power to read or search past them (its effective capabilities
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH are dropped, and given back afterwards). Without it a
// root test process reads a folder of mode 000 as if nothing were wrong.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vemra::test {

class EnforcedPermissions {
public:
  EnforcedPermissions() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0)
      return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~EnforcedPermissions() {
    if (active_)
      ::syscall(SYS_capset, &header_, saved_);
  }
  EnforcedPermissions(const EnforcedPermissions&) = delete;
  EnforcedPermissions& operator=(const EnforcedPermissions&) = delete;

private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

} // namespace vemra::test
