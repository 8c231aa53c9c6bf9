// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <new>

#include "platform/linux/system_state.h"
#include "platform/posix/posix_support.h"
#include "sync/mutex.h"

namespace talven::platform {

Status SystemPlatform::CloseDevice(DeviceHandle device) {
  const int fd = posix::ToFd(device);
  // A serial port's exclusive claim (TIOCEXCL) belongs to the terminal, not
  // to this descriptor, and outlives it where the terminal stays (a
  // pseudo-terminal): give it up so that the port can be opened again.
  if (::isatty(fd) == 1) ::ioctl(fd, TIOCNXCL);
  return posix::CloseDescriptor(fd);
}

// The new descriptor shares the open file with the old one, so the flock()
// claim stays, and TIOCEXCL belongs to the terminal anyway: only the records
// kept by descriptor number have to follow.
Status SystemPlatform::MoveDevice(DeviceHandle device, std::uint32_t lowest, DeviceHandle* moved) {
  if (moved == nullptr || lowest > static_cast<std::uint32_t>(INT_MAX)) return Status::kFailed;
  const int from = posix::ToFd(device);
  const int to = ::fcntl(from, F_DUPFD_CLOEXEC, static_cast<int>(lowest));
  if (to < 0) return posix::FromErrno(errno, "fcntl(F_DUPFD_CLOEXEC)");
  try {
    state_->lineErrors.Move(from, to);
    sync::MutexLock lock(state_->hid.mutex);
    auto& numbered = state_->hid.numberedReports;
    if (const auto entry = numbered.find(from); entry != numbered.end()) {
      numbered.insert_or_assign(to, entry->second);
      numbered.erase(from);
    } else {
      numbered.erase(to);
    }
  } catch (const std::bad_alloc&) {
    ::close(to);
    return Status::kNoMemory;
  }
  ::close(from);
  *moved = posix::ToHandle(to);
  return Status::kOk;
}

}  // namespace talven::platform
