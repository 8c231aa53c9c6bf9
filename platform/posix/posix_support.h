// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Helpers shared by the files of platform/posix and platform/linux; the only
// place where errno is turned into a Status.
#pragma once

#include <cerrno>

#include "platform/platform.h"

namespace talven::platform::posix {

// `call` names the failing system call in the trace ("open",
// "ioctl(TIOCEXCL)"), which gets the errno value before it is lost.
Status FromErrno(int error, const char* call);

// Opens with O_CLOEXEC and moves a descriptor below 3 above the standard
// streams, so that 0 is never a handle. -1 with errno set on failure.
int OpenDescriptor(const char* path, int flags);

// Descriptors travel as 32-bit handles.
inline int ToFd(std::uint32_t handle) {
  return static_cast<int>(handle);
}
inline std::uint32_t ToHandle(int fd) {
  return static_cast<std::uint32_t>(fd);
}

// close() that reports failure as a Status; EINTR counts as closed (Linux
// releases the descriptor before it can be interrupted).
Status CloseDescriptor(int fd);

}  // namespace talven::platform::posix
