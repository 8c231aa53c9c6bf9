// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// What the Linux backend keeps for serial ports between calls.
#pragma once

#include <map>

#include "sync/mutex.h"

namespace talven::platform::linux_os {

// Line errors as the driver counts them, from the port's first use on.
struct LineErrorCounts {
  int frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
  bool operator==(const LineErrorCounts&) const = default;
};

// The driver's counters (TIOCGICOUNT) only grow, while a poll reports the
// errors since the last poll: the counts seen last are kept per open port.
// A descriptor number that comes back for another port is re-registered by
// its open. The methods live in serial.cpp. Each takes the book's lock for
// a few instructions, never while it asks the driver, and takes no other
// under it.
class LineErrorBook {
 public:
  // Notes the port's counts now; a port whose driver keeps none is left out.
  void Register(int fd) EXCLUDES(mutex_);
  // Carries the counts over to the descriptor a port was moved to; nothing
  // happens for a descriptor that is no registered port. Called (from
  // MoveDevice) with the registry's list lock held.
  void Move(int from, int to) EXCLUDES(mutex_);
  // True when the counts moved since the last look. A port whose driver
  // keeps no counts is not asked again.
  bool ErrorsSinceLastLook(int fd) EXCLUDES(mutex_);

 private:
  sync::Mutex mutex_;
  std::map<int, LineErrorCounts> seen_ GUARDED_BY(mutex_);
};

}  // namespace talven::platform::linux_os
