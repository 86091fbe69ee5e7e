// Root passes every file permission check, so a test that needs a write
// refused (a read-only directory) runs that part in a child that has given
// up the capabilities behind it. The child keeps its user id: it can still
// reach a checkout in a directory that only its owner may enter, which a
// switch to another user could not.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qu::test {

// From here on, and across exec, this process obeys file modes as an
// ordinary user does; a no-op for one that never had the capabilities.
// Async-signal-safe, for a forked child. False when they could not be given up.
inline bool ObeyFileModes() {
  constexpr int kCaps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
  // Out of the bounding set where allowed (it takes CAP_SETPCAP); the
  // no-new-privileges flag below keeps exec from giving them back anyway.
  for (int cap : kCaps) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &head, data) != 0) return false;
  for (int cap : kCaps) {
    const unsigned bit = 1u << (cap % 32);
    data[cap / 32].effective &= ~bit;
    data[cap / 32].permitted &= ~bit;
    data[cap / 32].inheritable &= ~bit;
  }
  if (::syscall(SYS_capset, &head, data) != 0) return false;
  // Root's exec would fill the sets again from the bounding set.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (::syscall(SYS_capget, &head, data) != 0) return false;
  for (int cap : kCaps)
    if (data[cap / 32].effective & (1u << (cap % 32))) return false;
  return true;
}

}  // namespace qu::test
