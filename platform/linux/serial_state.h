// What the Linux backend keeps for serial ports between calls.
#pragma once

#include <map>
#include <mutex>

namespace talven::platform::linux_os {

// Line errors as the driver counts them, from the port's first use on.
struct LineErrorCounts {
  int frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
  bool operator==(const LineErrorCounts&) const = default;
};

// The driver's counters (TIOCGICOUNT) only grow, while a poll reports the
// errors since the last poll: the counts seen last are kept per open port.
// A descriptor number that comes back for another port is re-registered by
// its open. The methods live in serial.cpp.
class LineErrorBook {
 public:
  // Notes the port's counts now; a port whose driver keeps none is left out.
  void Register(int fd);
  // Carries the counts over to the descriptor a port was moved to; nothing
  // happens for a descriptor that is no registered port.
  void Move(int from, int to);
  // True when the counts moved since the last look. A port whose driver
  // keeps no counts is not asked again.
  bool ErrorsSinceLastLook(int fd);

 private:
  std::mutex mutex_;
  std::map<int, LineErrorCounts> seen_;
};

}  // namespace talven::platform::linux_os
