// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the Linux backend keeps for HID devices between calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "sync/mutex.h"

namespace talven::platform::linux_os {

// Closes a descriptor on every way out of a scope.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ~ScopedDescriptor();
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  // Hands the descriptor on: it is no longer closed here.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

struct HidState {
  // Guards the map below (never held while a device is waited for, nor
  // while another lock is taken); the two roots are set once, at
  // construction. MoveDevice takes it under the registry's list lock.
  sync::Mutex mutex;
  // Where sysfs and the device nodes are: "/sys" and "/dev" on a real system,
  // a temporary tree in tests.
  std::string sysfsRoot;
  std::string devRoot;
  // Open devices whose reports carry an ID byte, by descriptor; others have
  // a 0 put in front of each input report so that it reads as on Windows.
  std::map<int, bool> numberedReports GUARDED_BY(mutex);
};

}  // namespace talven::platform::linux_os
